/*
 * Gives tests the source and build folders fixed at compile time, the installed node_modules
 * folder, and a free loopback port.
 */
#include "support/test_paths.h"

#include <QDir>
#include <QFileInfo>
#include <QTcpServer>
#include <gtest/gtest.h>

namespace quenda::test {

QString sourceDir() {
    return QStringLiteral(QUENDA_SOURCE_DIR);
}

QString binaryDir() {
    return QStringLiteral(QUENDA_BINARY_DIR);
}

QString nodeModulesDir() {
    const QString dir = QDir(sourceDir()).filePath("node_modules");
    if (!QFileInfo(dir).isDir()) {
        ADD_FAILURE() << "node_modules is missing: run scripts/test.sh (it runs npm ci) before the tests";
        return {};
    }
    return dir;
}

// Port 0 lets the system pick one; the listener closes on return, so the port may be taken again
// before the caller binds it. Returns 0 when listening fails.
quint16 freePort() {
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0)) return 0;
    return server.serverPort();
}

} // namespace quenda::test
