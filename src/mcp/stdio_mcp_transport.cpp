/*
 * Runs an MCP server as a child process and speaks to it over its standard streams. Each
 * ChildProcess adds itself to a static set when built and removes itself when destroyed, so
 * endAllChildren can reach every live child. connect starts the process. readStdout splits
 * standard output into lines, and processLine turns each object line into a message. readStderr
 * keeps a bounded tail of standard error. releaseChild detaches the child and hands a running one
 * to ChildEnder, which terminates the tree, kills it after the grace and deletes itself once the
 * process has finished.
 */
#include "mcp/stdio_mcp_transport.h"

#include "platform/command_interpreter.h"
#include "platform/program_lookup.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QTimer>

#include <qcoro/qcoroprocess.h>

#include <set>

namespace quenda {

namespace mcp_detail {

namespace {
// A function-local static, built on first use and shared by every transport; it holds raw pointers
// and owns nothing.
std::set<ChildProcess*>& runningChildren() {
    static std::set<ChildProcess*> children;
    return children;
}
} // namespace

ChildProcess::ChildProcess() {
    runningChildren().insert(this);
}

ChildProcess::~ChildProcess() {
    runningChildren().erase(this);
    // Reached for a child still running, as when no application instance exists; the kill blocks
    // here for up to one second.
    if (process.state() != QProcess::NotRunning) {
        tree.kill();
        process.kill();
        process.waitForFinished(1000);
    }
}

} // namespace mcp_detail

using mcp_detail::ChildProcess;
using mcp_detail::runningChildren;

namespace {

// Owns a closed child until it has exited: asks its tree to end, kills it after the grace, and
// goes away once it is gone, so that closing never blocks the event loop.
class ChildEnder : public QObject {
public:
    ChildEnder(std::unique_ptr<ChildProcess> child, std::chrono::milliseconds grace)
        : _child(std::move(child)) {
        // Connected before the terminate, so the exit that terminate causes still reaches finish.
        QObject::connect(&_child->process, &QProcess::finished, this, [this] { finish(); });
        _child->tree.terminate();
        // An already exited child emits no finished signal, so finish is queued for the next loop
        // turn and the object is not deleted inside its own constructor.
        if (_child->process.state() == QProcess::NotRunning) {
            QTimer::singleShot(0, this, [this] { finish(); });
            return;
        }
        // The timer uses this object as its context, so it cannot fire once finish has deleted the
        // ender.
        QTimer::singleShot(grace, this, [this] {
            _child->tree.kill();
            _child->process.kill();
        });
    }

private:
    void finish() {
        // Members of the group that outlived their leader go too.
        if (_child->tree.alive())
            _child->tree.kill();
        deleteLater();
    }
    std::unique_ptr<ChildProcess> _child;
};

} // namespace

StdioMcpTransport::StdioMcpTransport(QString command, QStringList args, McpStringMap env, QObject* parent)
    : McpTransport(parent), _command(std::move(command)), _args(std::move(args)), _env(std::move(env)),
      _stderrDecoder(commandOutputDecoder()) {}

StdioMcpTransport::~StdioMcpTransport() {
    releaseChild();
}

qint64 StdioMcpTransport::processId() const {
    return _child ? _child->process.processId() : 0;
}

// PATH is read before `env` is applied and is written again afterwards, so a PATH in `env` is
// replaced by the augmented application PATH.
QProcessEnvironment StdioMcpTransport::childEnvironment(const McpStringMap& env) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString appPath = environment.value(QStringLiteral("PATH"));
    for (const auto& [key, value] : env)
        environment.insert(key, value);
    environment.insert(QStringLiteral("PATH"), augmentedPath(appPath));
    return environment;
}

QCoro::Task<> StdioMcpTransport::connect() {
    // connect may run again on the same transport: the old child is released and all per-run state
    // is reset, so a partial line or a pending CR is not carried into the new run.
    releaseChild();
    _stderr.clear();
    _lineBuffer.clear();
    _pendingCr = false;
    _stdoutDecoder = QStringDecoder(QStringDecoder::Utf8);
    _stderrDecoder = commandOutputDecoder();

    const QProcessEnvironment environment = childEnvironment(_env);
    const QString workingFolder = QDir::currentPath();
    const std::optional<ProgramLaunch> launch =
        resolveProgramLaunch(_command, _args, environment.value(QStringLiteral("PATH")), workingFolder);
    if (!launch)
        throw McpException(QStringLiteral("Failed to start ") + _command +
                           QStringLiteral(": command not found (searched PATH)"));

    auto child = std::make_unique<ChildProcess>();
    QProcess* process = &child->process;
    process->setProcessEnvironment(environment);
    process->setWorkingDirectory(workingFolder);
    process->setProcessChannelMode(QProcess::SeparateChannels);
    ProcessTree::prepare(*process);
#ifdef Q_OS_WIN
    if (launch->useNativeArguments)
        process->setNativeArguments(launch->nativeArguments);
#endif
    // These connections use this transport as their context, and releaseChild removes them, so a
    // released child's late output or exit never reaches the transport.
    QObject::connect(process, &QProcess::readyReadStandardOutput, this, &StdioMcpTransport::readStdout);
    QObject::connect(process, &QProcess::readyReadStandardError, this, &StdioMcpTransport::readStderr);
    QObject::connect(process, &QProcess::finished, this, [this] {
        readStdout();
        readStderr();
        closeMessages();
    });
    // Kept so the code can check, after the await, whether a close or another connect has replaced
    // `_child`.
    ChildProcess* raw = child.get();
    _child = std::move(child);
    // With native arguments, the whole command line comes from setNativeArguments and the argument
    // list stays empty.
    if (launch->useNativeArguments)
        process->start(launch->program, QStringList{});
    else
        process->start(launch->program, launch->arguments);

    QPointer<StdioMcpTransport> self(this);
    // Waits up to 30 s without blocking the loop; meanwhile the transport may be destroyed, closed
    // or connected again.
    const bool started = co_await qCoro(process).waitForStarted(std::chrono::seconds(30));
    if (!self)
        throw McpException(QStringLiteral("Transport closed"));
    // `_child` no longer being this attempt's child means it was released during the wait; the
    // attempt fails without touching the new child.
    if (_child.get() != raw)
        throw McpException(QStringLiteral("Failed to start ") + _command + QStringLiteral(": closed"));
    if (!started) {
        const QString reason = process->errorString();
        releaseChild();
        throw McpException(QStringLiteral("Failed to start ") + _command + QStringLiteral(": ") + reason);
    }
    // The tree adopts the process only after it has started.
    raw->tree.adopt(*process);
}

void StdioMcpTransport::readStdout() {
    if (!_child)
        return;
    const QByteArray bytes = _child->process.readAllStandardOutput();
    if (bytes.isEmpty())
        return;
    // The decoder keeps its state across chunks, so a UTF-8 character split between two reads is
    // decoded once it is complete.
    const QString text = _stdoutDecoder.decode(bytes);
    // Lines end at LF, CR LF or a lone CR; a CR at the end of a chunk may be followed by the LF
    // of the next one.
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // Example: chunk "a\r" emits "a" and sets `_pendingCr`; the next chunk "\n{...}" skips its
        // leading LF instead of ending an empty line.
        if (c == QLatin1Char('\n') && _pendingCr && i == 0) {
            _pendingCr = false;
            start = 1;
            continue;
        }
        _pendingCr = false;
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
            _lineBuffer.append(QStringView(text).mid(start, i - start));
            const QString line = std::exchange(_lineBuffer, QString());
            if (c == QLatin1Char('\r')) {
                if (i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
                    ++i;
                else if (i + 1 == text.size())
                    _pendingCr = true;
            }
            start = i + 1;
            // Handlers of the emitted message may close the transport, which releases `_child`.
            processLine(line);
            if (!_child)
                return; // closed while a message was handled
        }
    }
    _lineBuffer.append(QStringView(text).mid(start));
}

void StdioMcpTransport::processLine(QStringView line) {
    if (line.trimmed().isEmpty())
        return;
    const Json message = parseJsonLenient(line.toUtf8());
    if (message.is_discarded() || !message.is_object())
        return; // log lines and other noise on standard output
    addMessage(message);
}

void StdioMcpTransport::readStderr() {
    if (!_child)
        return;
    const QByteArray bytes = _child->process.readAllStandardError();
    if (bytes.isEmpty())
        return;
    _stderr.append(_stderrDecoder.decode(bytes));
    // Only the last 64 K UTF-16 units are kept, so a size of 65,540 gives a cut of 4. A cut
    // landing on a low surrogate moves one further, so the text never starts with half a pair.
    if (_stderr.size() > stderrLimit) {
        qsizetype cut = _stderr.size() - stderrLimit;
        if (_stderr[cut].isLowSurrogate())
            ++cut;
        _stderr.remove(0, cut);
    }
}

QCoro::Task<> StdioMcpTransport::send(Json message) {
    // With no running child, the message is dropped without an error.
    if (!_child || _child->process.state() != QProcess::Running)
        co_return;
    // A compact dump keeps the message on one line, because string newlines are escaped; invalid
    // UTF-8 is replaced instead of throwing.
    QByteArray line = QByteArray::fromStdString(message.dump(-1, ' ', false, Json::error_handler_t::replace));
    line.append('\n');
    _child->process.write(line); // a failed write shows as the child's end
    co_return;
}

QCoro::Task<> StdioMcpTransport::close() {
    releaseChild();
    closeMessages();
    co_return;
}

void StdioMcpTransport::releaseChild() {
    if (!_child)
        return;
    std::unique_ptr<ChildProcess> child = std::move(_child);
    // Removes every connection from the process to this transport, including the finished handler,
    // so close ends the stream itself.
    QObject::disconnect(&child->process, nullptr, this, nullptr);
    // An exited child only has stragglers of its tree killed and is then destroyed at once.
    if (child->process.state() == QProcess::NotRunning) {
        if (child->tree.alive())
            child->tree.kill();
        return;
    }
    // Closing standard input gives the server end of file, so it can exit on its own before the
    // grace ends.
    child->process.closeWriteChannel();
    if (QCoreApplication::instance())
        new ChildEnder(std::move(child), closeGrace);
    // else the child's destructor kills it
}

void StdioMcpTransport::endAllChildren(std::chrono::milliseconds grace) {
    const std::set<ChildProcess*> children = runningChildren();
    for (ChildProcess* child : children)
        child->tree.terminate();
    // One deadline is shared by all waits: with a grace of 2000 ms and a first child taking 1500
    // ms, the rest share the remaining 500 ms.
    const QDeadlineTimer deadline(grace);
    for (ChildProcess* child : children) {
        if (child->process.state() != QProcess::NotRunning)
            child->process.waitForFinished(std::max<qint64>(1, deadline.remainingTime()));
    }
    for (ChildProcess* child : children) {
        if (child->tree.alive())
            child->tree.kill();
        // Each child still running after the kill is waited for up to one more second.
        if (child->process.state() != QProcess::NotRunning) {
            child->process.kill();
            child->process.waitForFinished(1000);
        }
    }
}

} // namespace quenda
