#pragma once

// The registry of the user's MCP servers: their configurations in "mcp_config.json", one client
// per connected server, reconnection of lost connections after 2, 4 and 8 seconds, the tools of
// all connected servers under collision-free ids, and the routing of the agent's calls.

#include "llm/llm_models.h"
#include "mcp/mcp_client.h"
#include "mcp/mcp_models.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <chrono>
#include <memory>

namespace quenda {

class McpService : public QObject {
    Q_OBJECT
public:
    // `configPath` empty: "mcp_config.json" in the application folder.
    explicit McpService(QString configPath = {}, QObject* parent = nullptr);
    ~McpService() override;

    void load();
    void connectAll();
    QCoro::Task<> connect(QString name);
    QCoro::Task<> disconnect(QString name);
    QCoro::Task<> addServer(McpServerConfig config);
    QCoro::Task<> updateServer(QString oldName, McpServerConfig config);
    QCoro::Task<> removeServer(QString name);
    QCoro::Task<> toggleEnabled(QString name);

    QList<McpServerState> servers() const { return _states; }
    std::optional<McpServerState> server(const QString& name) const;
    // What the server's process wrote to standard error (its last 64 KB), for the screen.
    QString serverStderr(const QString& name) const;
    // The process id of a connected stdio server, 0 when none runs.
    qint64 serverProcessId(const QString& name) const;

    // Function definition maps of every tool of every connected server.
    Json toolDefinitions() const;
    static bool isMcpTool(const QString& name) { return name.startsWith(QLatin1String("mcp__")); }
    // The tool's result text; failures are {"success": false, "error": ...}. Never throws.
    // Stopping `stop` while the call waits cancels it on the server.
    QCoro::Task<QString> executeTool(QString id, Json arguments, StopControllerPtr stop = {});

    void dispose();
    bool disposed() const { return _disposed; }

    QString configPath() const { return _configPath; }

    // For tests: the requests' time limits and the unit of the reconnect delays (1 s: the
    // attempts wait 2, 4 and 8 units).
    void setTimeLimits(McpClient::TimeLimits limits) { _limits = limits; }
    void setReconnectDelayUnit(std::chrono::milliseconds unit) { _delayUnit = unit; }

signals:
    void changed();
    // The configuration file could not be written; the text says why.
    void saveFailed(const QString& message);

private:
    struct ToolEntry {
        QString id;
        QString server;
        QString tool;
    };
    // The tools of the connected servers with their ids; ids that would collide after cleaning
    // are made distinct, in the order of the servers and their tools.
    QList<ToolEntry> toolIndex() const;

    McpServerState* find(const QString& name);
    void putState(McpServerState state);
    void notify();
    void save();
    void cancelReconnect(const QString& name);
    void cancelWatcher(const QString& name);
    void dropClient(const QString& name);
    void _triggerReconnect(const QString& name);
    // Ends whatever the server has under way (an attempt, a client, a timer) and makes every
    // attempt that is still running give up.
    void endConnection(const QString& name);

    QString _configPath;
    QList<McpServerState> _states;
    QHash<QString, std::shared_ptr<McpClient>> _clients;
    QHash<QString, std::shared_ptr<McpTransport>> _transports; // of connected servers and attempts
    QHash<QString, QString> _stderr;                           // of the last failed attempt
    QHash<QString, quint64> _connecting;                       // name -> generation of the attempt
    int _launchesThisTurn = 0; // server processes asked for in this turn of the event loop
    QHash<QString, quint64> _generation;
    QHash<QString, QMetaObject::Connection> _watchers;
    QHash<QString, QTimer*> _reconnectTimers;
    QHash<QString, int> _attempts;
    bool _disposed = false;
    bool _loadFailed = false;
    McpClient::TimeLimits _limits;
    std::chrono::milliseconds _delayUnit{1000};
};

} // namespace quenda
