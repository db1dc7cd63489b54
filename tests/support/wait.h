#pragma once

#include <functional>

namespace quenda::test {

// Runs the event loop until `done` holds or `ms` milliseconds have passed; returns `done()`.
bool waitUntil(const std::function<bool()>& done, int ms = 5000);

// Runs the event loop for `ms` milliseconds.
void spin(int ms);

} // namespace quenda::test
