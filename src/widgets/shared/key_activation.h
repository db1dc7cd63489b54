#pragma once

// Makes a painted control usable from the keyboard: Tab reaches it (a click does not take the
// focus from where the user types), Space or Enter activates it, and it is told when the keyboard
// focus comes and goes so that it can look as it does under the pointer.

#include <QWidget>

#include <functional>

namespace quenda {

void enableKeyboardActivation(QWidget* control, std::function<void()> activate,
                              std::function<void(bool focused)> focusChanged);

} // namespace quenda
