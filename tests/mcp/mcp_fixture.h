#pragma once

// Helpers of the MCP tests: the configurations of our own failure server and of the npm peers.

#include "mcp/mcp_models.h"
#include "support/run_task.h"
#include "support/test_paths.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>

namespace quenda::test {

inline QString fakeServerScript() {
    return QDir(sourceDir()).filePath("tests/mcp/fixtures/fake_mcp_server.mjs");
}

// A stdio server running our fake with the given options.
inline McpServerConfig fakeServer(const QString& name, const QStringList& options = {}) {
    McpServerConfig config;
    config.name = name;
    config.type = McpTransportType::stdio;
    config.command = QStringLiteral("node");
    config.args = QStringList{fakeServerScript(), QStringLiteral("--name=") + name} + options;
    return config;
}

// The path of an npm peer's entry script; fails the test loudly when it is not installed.
inline QString peerScript(const QString& relative) {
    const QString modules = nodeModulesDir();
    const QString path = QDir(modules).filePath(relative);
    if (!QFileInfo::exists(path))
        ADD_FAILURE() << "test peer missing: " << path.toStdString() << " (run scripts/deps.sh test)";
    return path;
}

inline QString everythingScript() {
    return peerScript(QStringLiteral("@modelcontextprotocol/server-everything/dist/index.js"));
}

inline QString filesystemScript() {
    return peerScript(QStringLiteral("@modelcontextprotocol/server-filesystem/dist/index.js"));
}

inline McpServerConfig everythingStdio(const QString& name) {
    McpServerConfig config;
    config.name = name;
    config.command = QStringLiteral("node");
    config.args = {everythingScript(), QStringLiteral("stdio")};
    return config;
}

} // namespace quenda::test
