#pragma once

// The MCP page: the configured servers with their state, tools, errors and standard error, and
// the ways to add, import, edit, copy, delete, switch on or off and reconnect them.

#include "mcp/mcp_service.h"

#include <QPointer>
#include <QSet>
#include <QWidget>

class QVBoxLayout;

namespace quenda {

class ServerCard : public QWidget {
    Q_OBJECT
public:
    ServerCard(McpService& service, const McpServerState& state, bool toolsOpen, bool stderrOpen,
               QWidget* parent = nullptr);
    QString name() const { return _name; }

signals:
    void toolsToggled(const QString& name, bool open);
    void stderrToggled(const QString& name, bool open);
    void editRequested(const McpServerConfig& config);

private:
    McpService& _service;
    QString _name;
};

class McpScreen : public QWidget {
    Q_OBJECT
public:
    explicit McpScreen(McpService& service, QWidget* parent = nullptr);

    void openAddDialog();
    void openImportDialog();
    void openEditDialog(const McpServerConfig& config);
    // Adds the servers whose names are new; returns the notice shown.
    QString importServers(const QList<McpServerConfig>& servers);
    QList<ServerCard*> cards() const;

private:
    void rebuild();

    QPointer<McpService> _service;
    QVBoxLayout* _list = nullptr;
    QWidget* _empty = nullptr;
    QWidget* _listBox = nullptr;
    QSet<QString> _toolsOpen;
    QSet<QString> _stderrOpen;
};

} // namespace quenda
