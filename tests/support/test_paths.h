#pragma once

#include <QString>

namespace quenda::test {

// The repository root and the build folder of this test run.
QString sourceDir();
QString binaryDir();

// node_modules of the repository (the third-party test peers). Fails the calling test loudly
// (ADD_FAILURE) and returns "" when the peers are not installed.
QString nodeModulesDir();

// A TCP port on 127.0.0.1 that was free a moment ago.
quint16 freePort();

} // namespace quenda::test
