/*
 * Keeps the configured MCP servers with their live state, saves them to a JSON file, and owns a
 * transport and client for each connected server. connect builds the transport, runs the handshake
 * and tool listing, and records either the tools or an error. A per-name generation counter,
 * bumped by endConnection and dispose, lets an attempt or reconnect timer still in flight notice
 * it was superseded and leave no trace. When an enabled server's connection is lost, up to three
 * reconnects follow with doubling delays. toolIndex and toolDefinitions give connected tools
 * unique ids, and executeTool routes a call back by id.
 */
#include "mcp/mcp_service.h"

#include "mcp/mcp_tool_id.h"
#include "mcp/stdio_mcp_transport.h"
#include "mcp/streamable_http_mcp_transport.h"
#include "utils/app_directories.h"
#include "utils/atomic_file.h"

#include <QDebug>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTimer>

#include <qcoro/qcorotimer.h>

#include <chrono>

namespace quenda {

McpService::McpService(QString configPath, QObject* parent)
    : QObject(parent), _configPath(std::move(configPath)) {
    // An empty path means mcp_config.json in the app support directory.
    if (_configPath.isEmpty())
        _configPath = AppDirectories::getAppSupportDirectory() + QStringLiteral("/mcp_config.json");
}

McpService::~McpService() {
    dispose();
}

McpServerState* McpService::find(const QString& name) {
    for (McpServerState& state : _states)
        if (state.config.name == name)
            return &state;
    return nullptr;
}

std::optional<McpServerState> McpService::server(const QString& name) const {
    for (const McpServerState& state : _states)
        if (state.config.name == name)
            return state;
    return std::nullopt;
}

// A live stdio transport reports its current stderr; otherwise the text saved when its client was
// last dropped or failed is returned.
QString McpService::serverStderr(const QString& name) const {
    if (auto transport = _transports.value(name))
        if (auto* stdio = qobject_cast<StdioMcpTransport*>(transport.get()))
            return stdio->lastStderr();
    return _stderr.value(name);
}

qint64 McpService::serverProcessId(const QString& name) const {
    if (auto transport = _transports.value(name))
        if (auto* stdio = qobject_cast<StdioMcpTransport*>(transport.get()))
            return stdio->processId();
    return 0;
}

// Replaces a state of the same name in place, keeping its list position; new names go at the end.
void McpService::putState(McpServerState state) {
    if (McpServerState* existing = find(state.config.name))
        *existing = std::move(state);
    else
        _states.append(std::move(state));
}

void McpService::notify() {
    if (!_disposed)
        emit changed();
}

void McpService::load() {
    // A missing file is not an error and leaves _loadFailed unset.
    if (!QFileInfo::exists(_configPath))
        return;
    try {
        const QByteArray bytes = readWholeFile(_configPath);
        const Json document = Json::parse(bytes.toStdString());
        if (!document.is_array())
            throw JsonFormatError("not a list");
        for (const Json& element : document) {
            McpServerState state;
            state.config = McpServerConfig::fromJson(element);
            putState(std::move(state));
        }
    } catch (const std::exception& error) {
        // The servers read so far stay; the file is kept aside before it is next written.
        qWarning().noquote() << "[McpService] mcp_config.json unreadable:" << error.what();
        // Makes the next save set the unreadable file aside before writing over it.
        _loadFailed = true;
    }
    notify();
}

void McpService::save() {
    Json list = Json::array();
    for (const McpServerState& state : _states)
        list.push_back(state.config.toJson());
    try {
        // Only the first save after a failed load sets the old file aside. The flag clears once
        // that succeeds, even if the write then fails.
        if (_loadFailed && QFileInfo::exists(_configPath))
            keepUnreadableFileAside(_configPath);
        _loadFailed = false;
        writeFileAtomically(_configPath, QByteArray::fromStdString(list.dump(2)));
    } catch (const std::exception& error) {
        qWarning().noquote() << "[McpService] save failed:" << error.what();
        if (!_disposed)
            emit saveFailed(QString::fromUtf8(error.what()));
    }
}

void McpService::connectAll() {
    // Starts each enabled server's connection without waiting for it.
    for (const McpServerState& state : std::as_const(_states))
        if (state.config.enabled)
            connect(state.config.name);
}

void McpService::cancelReconnect(const QString& name) {
    if (QTimer* timer = _reconnectTimers.take(name)) {
        timer->stop();
        timer->deleteLater();
    }
}

void McpService::cancelWatcher(const QString& name) {
    if (_watchers.contains(name))
        QObject::disconnect(_watchers.take(name));
}

// Saves a stdio server's last stderr before its transport goes. Closing the client is preferred,
// because it also fails pending requests before closing the transport.
void McpService::dropClient(const QString& name) {
    std::shared_ptr<McpClient> client = _clients.take(name);
    std::shared_ptr<McpTransport> transport = _transports.take(name);
    if (auto* stdio = qobject_cast<StdioMcpTransport*>(transport.get()))
        _stderr.insert(name, stdio->lastStderr());
    if (client)
        client->close();
    else if (transport)
        transport->close();
}

void McpService::endConnection(const QString& name) {
    // Bumping the generation first lets any connect in flight, or any queued reconnect for this
    // name, see that it is stale.
    _generation[name] += 1;
    cancelReconnect(name);
    cancelWatcher(name);
    dropClient(name);
}

QCoro::Task<> McpService::connect(QString name) {
    if (_disposed || !find(name))
        co_return;
    // One attempt per generation: a second connect in the same generation returns early. One after
    // endConnection proceeds, even while the old attempt still runs.
    const quint64 generation = _generation.value(name);
    if (_connecting.contains(name) && _connecting.value(name) == generation)
        co_return;
    _connecting.insert(name, generation);
    QPointer<McpService> self(this);
    // The guard clears the mark on every exit, but only while no newer attempt has replaced it.
    auto unmark = qScopeGuard([&] {
        if (self && _connecting.value(name) == generation)
            _connecting.remove(name);
    });
    // Anything that ends this server's connection meanwhile makes this attempt give up.
    auto current = [&] { return self && !self->_disposed && self->_generation.value(name) == generation; };

    // Clears any previous connection first. This does not bump the generation, so the attempt does
    // not invalidate itself.
    cancelReconnect(name);
    cancelWatcher(name);
    dropClient(name);
    _stderr.remove(name);

    McpServerState* state = find(name);
    state->status = McpServerStatus::connecting;
    state->error.reset();
    notify();

    // A copy of the config, because the state pointer is looked up again after the awaits below.
    const McpServerConfig config = state->config;
    std::shared_ptr<McpTransport> transport;
    StdioMcpTransport* stdio = nullptr;
    if (config.type == McpTransportType::streamableHttp) {
        transport =
            std::make_shared<StreamableHttpMcpTransport>(config.url.value_or(QString()), config.headers);
    } else {
        auto child =
            std::make_shared<StdioMcpTransport>(config.command.value_or(QString()), config.args, config.env);
        stdio = child.get();
        transport = child;
    }
    _transports.insert(name, transport);

    std::shared_ptr<McpClient> client;
    QList<McpTool> tools;
    std::optional<QString> failure;
    try {
        if (stdio) {
            // Starting a process blocks the event loop for a few milliseconds (fork and exec):
            // servers asked for together start one per turn of the loop, 3 ms apart, so the window
            // keeps drawing while many connect at once.
            const int slot = _launchesThisTurn++;
            // E.g. three stdio servers asked for together: the first launches at once and
            // schedules the counter reset for the next turn of the loop, the second waits 3 ms and
            // the third 6 ms.
            if (slot == 0)
                QTimer::singleShot(0, this, [this] { _launchesThisTurn = 0; });
            else
                co_await QCoro::sleepFor(std::chrono::milliseconds(3 * slot));
            if (!current())
                throw McpException(QStringLiteral("Connection ended"));
            co_await stdio->connect();
        }
        if (!current())
            throw McpException(QStringLiteral("Connection ended"));
        client = std::make_shared<McpClient>(transport);
        client->setTimeLimits(_limits);
        co_await client->initialize();
        if (!current())
            throw McpException(QStringLiteral("Connection ended"));
        tools = co_await client->listTools();
    } catch (const McpException& error) {
        failure = error.text();
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }

    // A superseded attempt closes what it built; the server's status is left to whatever
    // superseded it.
    if (!current()) {
        // Disconnected, updated, removed or disposed meanwhile: this attempt leaves no trace.
        if (client)
            client->close();
        else
            transport->close();
        co_return;
    }
    // Looked up again, since the list may have changed during the awaits.
    state = find(name);
    if (!state) {
        transport->close();
        co_return;
    }

    // The handshake can succeed while the message stream closed right after; that counts as a
    // failure.
    if (!failure && transport->messagesClosed())
        failure = McpException(QStringLiteral("Transport closed unexpectedly")).text();

    if (!failure) {
        state->tools = tools;
        state->status = McpServerStatus::connected;
        state->error.reset();
        _clients.insert(name, client);
        _attempts.remove(name);
        // The watcher fires when the transport closes, removes itself, and retries only while the
        // server is still enabled.
        _watchers.insert(name, QObject::connect(transport.get(), &McpTransport::closed, this, [this, name] {
                             cancelWatcher(name);
                             McpServerState* lost = find(name);
                             if (!_disposed && lost && lost->config.enabled)
                                 _triggerReconnect(name);
                         }));
        qDebug().noquote() << "[McpService] connected" << name << "tools:" << tools.size();
    } else {
        QString error = *failure;
        // The trimmed stderr is appended to the error that is shown; the untrimmed text is kept
        // for serverStderr.
        if (stdio) {
            const QString stderrText = stdio->lastStderr().trimmed();
            _stderr.insert(name, stdio->lastStderr());
            if (!stderrText.isEmpty())
                error += QLatin1Char('\n') + stderrText;
        }
        state->status = McpServerStatus::error;
        state->tools.clear();
        state->error = error;
        _transports.remove(name);
        if (client)
            client->close();
        else
            transport->close();
        qDebug().noquote() << "[McpService] connect failed" << name << *failure;
        // Retries only when this connect was itself a reconnect, i.e. an attempt count exists; a
        // first failure just reports the error.
        if (_attempts.contains(name) && state->config.enabled && !_disposed) {
            notify();
            _triggerReconnect(name);
            co_return;
        }
    }
    notify();
}

void McpService::_triggerReconnect(const QString& name) {
    McpServerState* state = find(name);
    if (_disposed || !state || !state->config.enabled)
        return;
    // Attempts count 1 to 3; a fourth call gives up, clears the count and reports the loss.
    const int attempt = _attempts.value(name) + 1;
    _attempts.insert(name, attempt);
    if (attempt > 3) {
        _attempts.remove(name);
        state->status = McpServerStatus::error;
        state->tools.clear();
        state->error = QStringLiteral("Connection lost. Reconnect failed after 3 attempts.");
        notify();
        return;
    }
    state->status = McpServerStatus::connecting;
    state->error.reset();
    notify();
    cancelReconnect(name);
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    // The delay doubles per attempt: with a unit d, attempts 1, 2 and 3 wait 2d, 4d and 8d.
    timer->setInterval(_delayUnit * (1 << attempt));
    const quint64 generation = _generation.value(name);
    // The captured generation lets a disconnect, update or removal made before the timer fires
    // cancel this retry.
    QObject::connect(timer, &QTimer::timeout, this, [this, name, timer, generation] {
        if (_reconnectTimers.value(name) == timer)
            _reconnectTimers.remove(name);
        timer->deleteLater();
        McpServerState* current = find(name);
        if (_disposed || !current || !current->config.enabled || _generation.value(name) != generation)
            return;
        connect(name);
    });
    _reconnectTimers.insert(name, timer);
    timer->start();
}

QCoro::Task<> McpService::disconnect(QString name) {
    endConnection(name);
    // Clearing the retry count makes a later reconnect start again from the first attempt.
    _attempts.remove(name);
    if (McpServerState* state = find(name)) {
        state->status = McpServerStatus::disconnected;
        state->tools.clear();
    }
    notify();
    co_return;
}

QCoro::Task<> McpService::addServer(McpServerConfig config) {
    const QString name = config.name;
    // Adding a name that already exists replaces its config, ending the old connection first.
    if (find(name))
        endConnection(name);
    McpServerState state;
    state.config = config;
    putState(std::move(state));
    save();
    notify();
    if (config.enabled)
        connect(name);
    co_return;
}

QCoro::Task<> McpService::updateServer(QString oldName, McpServerConfig config) {
    co_await disconnect(oldName);
    if (oldName != config.name) {
        // On a rename the old entry is removed, and any server already using the new name is
        // disconnected before the new config overwrites it.
        _states.removeIf([&](const McpServerState& s) { return s.config.name == oldName; });
        if (find(config.name))
            endConnection(config.name);
    }
    McpServerState state;
    state.config = config;
    putState(std::move(state));
    save();
    notify();
    if (config.enabled)
        connect(config.name);
}

QCoro::Task<> McpService::removeServer(QString name) {
    co_await disconnect(name);
    _states.removeIf([&](const McpServerState& s) { return s.config.name == name; });
    _stderr.remove(name);
    save();
    notify();
}

QCoro::Task<> McpService::toggleEnabled(QString name) {
    McpServerState* state = find(name);
    if (!state)
        co_return;
    McpServerState next;
    // Flips enabled but keeps the previous error; status and tools return to their defaults.
    next.config = state->config.copyWith(!state->config.enabled);
    next.error = state->error;
    const bool enabled = next.config.enabled;
    endConnection(name);
    _attempts.remove(name);
    *state = std::move(next);
    save();
    notify();
    // Enabling connects; disabling runs disconnect as well, to reset status and notify.
    if (enabled)
        co_await connect(name);
    else
        co_await disconnect(name);
}

QList<McpService::ToolEntry> McpService::toolIndex() const {
    QList<ToolEntry> entries;
    QSet<QString> used;
    for (const McpServerState& state : _states) {
        // Only connected servers with a live client count. toolDefinitions walks the same filter
        // in the same order and pairs its tools with these entries by index.
        if (state.status != McpServerStatus::connected || !_clients.contains(state.config.name))
            continue;
        for (const McpTool& tool : state.tools) {
            QString id = mcpToolId(state.config.name, tool.name);
            // Names that differ only in characters the ids cannot carry would share an id: the
            // later ones get a number, so each call reaches its own tool.
            for (int n = 2; used.contains(id); ++n) {
                // E.g. when a second tool maps to an id X already used, it becomes X cut to 62
                // characters plus "_2"; if that is taken too, "_3", and so on.
                const QString suffix = QStringLiteral("_") + QString::number(n);
                id = mcpToolId(state.config.name, tool.name).left(64 - suffix.size()) + suffix;
            }
            used.insert(id);
            entries.append({id, state.config.name, tool.name});
        }
    }
    return entries;
}

Json McpService::toolDefinitions() const {
    Json definitions = Json::array();
    const QList<ToolEntry> index = toolIndex();
    int i = 0;
    for (const McpServerState& state : _states) {
        if (state.status != McpServerStatus::connected || !_clients.contains(state.config.name))
            continue;
        for (const McpTool& tool : state.tools) {
            // Relies on toolIndex having produced exactly one entry per tool, in this same order.
            const ToolEntry& entry = index[i++];
            Json function = Json::object();
            function["name"] = toStd(entry.id);
            function["description"] =
                toStd(QStringLiteral("[") + state.config.name + QStringLiteral("] ") + tool.description);
            function["parameters"] = tool.inputSchema;
            definitions.push_back(Json{{"type", "function"}, {"function", function}});
        }
    }
    return definitions;
}

namespace {

// Gives errors the same JSON shape as callTool's answers, with success false.
QString failureText(const QString& error) {
    Json failure = Json::object();
    failure["success"] = false;
    failure["error"] = toStd(error);
    return toQ(failure.dump(-1, ' ', false, Json::error_handler_t::replace));
}

} // namespace

QCoro::Task<QString> McpService::executeTool(QString id, Json arguments, StopControllerPtr stop) {
    std::shared_ptr<McpClient> client;
    QString toolName;
    // Offered ids first: a shortened id may have lost its separators.
    for (const ToolEntry& entry : toolIndex()) {
        // The offered ids are matched exactly, numbered suffixes included.
        if (entry.id == id) {
            client = _clients.value(entry.server);
            toolName = entry.tool;
            break;
        }
    }
    // The fallback parses ids of the form mcp__server__tool and rejoins a tool name that contains
    // "__": mcp__fs__read__all calls tool read__all on the server whose cleaned name is fs.
    const QStringList parts = id.split(QStringLiteral("__"));
    if (!client && (parts.size() < 3 || parts[0] != QLatin1String("mcp")))
        co_return failureText(QStringLiteral("Invalid MCP tool ID: ") + id);
    if (!client) {
        // A tool the server did not list: the server named by the id, when exactly one matches.
        QList<QString> matches;
        // Zero or several matching servers leave client null and give "Server not connected".
        for (auto it = _clients.cbegin(); it != _clients.cend(); ++it)
            if (cleanMcpName(it.key()) == parts[1])
                matches << it.key();
        if (matches.size() == 1) {
            client = _clients.value(matches.first());
            toolName = parts.mid(2).join(QStringLiteral("__"));
        }
    }
    if (!client)
        co_return failureText(QStringLiteral("Server not connected: ") + parts[1]);
    try {
        const QString result = co_await client->callTool(toolName, arguments, stop);
        co_return result;
    } catch (const McpException& error) {
        // Protocol and other exceptions come back as failure text, so callers get a JSON answer
        // instead of an exception.
        co_return failureText(error.text());
    } catch (const std::exception& error) {
        co_return failureText(QString::fromUtf8(error.what()));
    }
}

// Runs only once; afterwards notify and saveFailed emit nothing. Bumping the generation of each
// name with a transport makes connects in flight discard their results.
void McpService::dispose() {
    if (_disposed)
        return;
    _disposed = true;
    for (QTimer* timer : std::as_const(_reconnectTimers)) {
        timer->stop();
        timer->deleteLater();
    }
    _reconnectTimers.clear();
    for (const QMetaObject::Connection& watcher : std::as_const(_watchers))
        QObject::disconnect(watcher);
    _watchers.clear();
    for (const QString& name : _transports.keys())
        _generation[name] += 1;
    const auto clients = std::exchange(_clients, {});
    const auto transports = std::exchange(_transports, {});
    for (const auto& client : clients)
        client->close();
    for (const auto& transport : transports)
        transport->close();
}

} // namespace quenda
