#pragma once

// The dialogs of the MCP screen: adding or editing one server, and importing servers from a
// pasted {"mcpServers": ...} document. Both are shown over the page by the navigator and hand
// their result to a callback.

#include "mcp/mcp_models.h"

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace quenda {

class ServerDialog : public QWidget {
    Q_OBJECT
public:
    // `existing` absent: a new server.
    ServerDialog(std::optional<McpServerConfig> existing, std::function<void(McpServerConfig)> onSave,
                 QWidget* parent = nullptr);

    void setType(McpTransportType type);
    // Validates and hands the configuration over; false when a required field is empty.
    bool save();

    QLineEdit* nameField() const { return _name; }
    QLineEdit* commandField() const { return _command; }
    QLineEdit* argsField() const { return _args; }
    QPlainTextEdit* envField() const { return _env; }
    QLineEdit* urlField() const { return _url; }
    QPlainTextEdit* headersField() const { return _headers; }
    QPushButton* stdioTile() const { return _stdioTile; }
    QPushButton* httpTile() const { return _httpTile; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void updateType();

    std::optional<McpServerConfig> _existing;
    std::function<void(McpServerConfig)> _onSave;
    McpTransportType _type = McpTransportType::stdio;
    QLineEdit* _name;
    QLabel* _nameError;
    QPushButton* _stdioTile;
    QPushButton* _httpTile;
    QWidget* _stdioBox;
    QWidget* _httpBox;
    QLineEdit* _command;
    QLabel* _commandError;
    QLineEdit* _args;
    QPlainTextEdit* _env;
    QLineEdit* _url;
    QLabel* _urlError;
    QPlainTextEdit* _headers;
};

class ImportJsonDialog : public QWidget {
    Q_OBJECT
public:
    // `onImport` receives the parsed servers once the user confirms; nothing starts before.
    ImportJsonDialog(std::function<void(QList<McpServerConfig>)> onImport, QWidget* parent = nullptr);

    QPlainTextEdit* textField() const { return _text; }
    QPushButton* importButton() const { return _import; }
    // The preview: one line per server with its full command line or URL.
    QString previewText() const;
    QString errorText() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void reparse();

    std::function<void(QList<McpServerConfig>)> _onImport;
    QPlainTextEdit* _text;
    QLabel* _error;
    QLabel* _preview;
    QPushButton* _import;
    QList<McpServerConfig> _servers;
};

} // namespace quenda
