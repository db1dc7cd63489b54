#pragma once

// An MCP server run as a child process: one JSON object per line on its standard input and
// output; what it writes to standard error is kept (the last 64 KB) to explain failures.

#include "mcp/mcp_models.h"
#include "mcp/mcp_transport.h"
#include "platform/process_tree.h"

#include <QByteArray>
#include <QPointer>
#include <QProcess>
#include <QStringDecoder>

#include <chrono>
#include <memory>

namespace quenda {

namespace mcp_detail {
// A started child and its process tree; registered while it may run, so that quitting can end it.
struct ChildProcess {
    ChildProcess();
    ~ChildProcess();
    QProcess process;
    ProcessTree tree;
};
} // namespace mcp_detail

class StdioMcpTransport : public McpTransport {
    Q_OBJECT
public:
    // How much of the child's standard error is kept.
    static constexpr qsizetype stderrLimit = 64 * 1024;

    StdioMcpTransport(QString command, QStringList args, McpStringMap env, QObject* parent = nullptr);
    // A child still running is ended with its tree (terminate, then kill after a grace).
    ~StdioMcpTransport() override;

    // Starts the child. Throws McpException when the command is not found or does not start.
    QCoro::Task<> connect();
    QCoro::Task<> send(Json message) override;
    QCoro::Task<> close() override;

    // What the child wrote to standard error since the last connect (its last 64 KB).
    QString lastStderr() const { return _stderr; }
    // The child's process id, 0 when none runs.
    qint64 processId() const;

    // The environment a child gets: the application's, then `env`, then PATH augmented.
    static QProcessEnvironment childEnvironment(const McpStringMap& env);

    // Ends every child that any transport still runs: terminate, wait up to `grace` for all of
    // them together, kill what is left. For quitting; blocks for at most `grace` and a moment.
    static void endAllChildren(std::chrono::milliseconds grace);

    // The time a closed child gets to exit after the terminate signal before it is killed.
    static constexpr std::chrono::milliseconds closeGrace{2000};

private:
    void readStdout();
    void readStderr();
    void processLine(QStringView line);
    void releaseChild();

    QString _command;
    QStringList _args;
    McpStringMap _env;
    std::unique_ptr<mcp_detail::ChildProcess> _child;
    QStringDecoder _stdoutDecoder{QStringDecoder::Utf8};
    QStringDecoder _stderrDecoder;
    QString _lineBuffer;
    bool _pendingCr = false;
    QString _stderr;
};

} // namespace quenda
