/*
 * Builds two dialog panels as plain styled widgets sharing one style sheet and a title row whose
 * close button closes the panel; Esc closes either. ServerDialog edits one server entry: it holds
 * fields for both transports, shows only the box of the chosen type, and on Save checks the
 * required fields before passing a new config to its callback and closing. ImportJsonDialog parses
 * its text on every change, keeps the servers only when parsing gave no error, shows either the
 * error or a preview of what would run, and enables Import only while servers are held.
 */
#include "widgets/mcp/mcp_dialogs.h"

#include "widgets/mcp/mcp_texts.h"
#include "widgets/shared/icon_button.h"
#include "widgets/style/app_fonts.h"
#include "widgets/theme/app_theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace quenda {

namespace {

QString dialogStyle() {
    const AppTheme& theme = currentTheme();
    const MaterialScheme& s = theme.scheme;
    // The placeholders %1 to %9 are filled in order by the arg call below, so reordering the
    // colors changes which rules they land in; the focus tint is named with HexArgb because the
    // default name() drops the alpha channel.
    return QStringLiteral(
               "QWidget#mcpDialog { background: %1; border-radius: 16px; }"
               "QLabel { color: %2; }"
               "QLabel#fieldError { color: %3; font-size: 12px; }"
               "QLineEdit, QPlainTextEdit { background: %4; color: %2; border: 1px solid %5;"
               " border-radius: 8px; padding: 6px; }"
               "QPushButton { color: %6; background: transparent; border: none; padding: 8px 16px;"
               " border-radius: 18px; }"
               "QPushButton#filled { background: %6; color: %7; }"
               "QPushButton#filled:disabled { background: %5; color: %8; }"
               "QPushButton#tile { border: 1px solid %5; border-radius: 10px; color: %2; padding: 10px; }"
               // The chosen tile's thicker border takes a pixel of padding, so it keeps its size.
               "QPushButton#tile:checked { border: 2px solid %6; color: %6; padding: 9px; }"
               // The style's dotted focus box sits inside the tile's text: a tint shows the
               // keyboard focus instead.
               "QPushButton { outline: none; }"
               "QPushButton:focus { background: %9; }"
               "QPushButton#filled:focus { border: 2px solid %2; }")
        .arg(s.surfaceContainerHigh.name(), s.onSurface.name(), s.error.name(), s.surface.name(),
             s.outlineVariant.name(), s.primary.name(), s.onPrimary.name(), s.onSurfaceVariant.name(),
             AppTheme::alpha(s.primary, 0.12).name(QColor::HexArgb));
}

QLabel* fieldLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    return label;
}

QLabel* errorLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    // The object name ties the label to the fieldError rule of the style sheet; the label stays
    // hidden until a check fails.
    label->setObjectName(QStringLiteral("fieldError"));
    label->hide();
    return label;
}

// The title takes the stretch so the close button sits at the right edge, aligned to the top.
QHBoxLayout* titleRow(const QString& title, QWidget* dialog) {
    auto* row = new QHBoxLayout;
    auto* label = new QLabel(title, dialog);
    QFont font = label->font();
    font.setPixelSize(18);
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    row->addWidget(label, 1);
    auto* close = new IconButton(icons::close, 20, dialog);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setToolTip(QStringLiteral("关闭"));
    QObject::connect(close, &IconButton::clicked, dialog, &QWidget::close);
    row->addWidget(close, 0, Qt::AlignTop);
    return row;
}

QString commandLine(const McpServerConfig& config) {
    // For HTTP servers the line is the address alone, empty when none is set.
    if (config.type == McpTransportType::streamableHttp)
        return config.url.value_or(QString());
    QStringList parts{config.command.value_or(QString())};
    // Arguments with whitespace, and empty ones, are quoted so their bounds show: a command cmd
    // with args -y, a b and an empty one gives cmd -y "a b" "".
    for (const QString& arg : config.args)
        parts << (arg.contains(QRegularExpression(QStringLiteral("\\s"))) || arg.isEmpty()
                      ? QLatin1Char('"') + arg + QLatin1Char('"')
                      : arg);
    return parts.join(QLatin1Char(' '));
}

} // namespace

ServerDialog::ServerDialog(std::optional<McpServerConfig> existing,
                           std::function<void(McpServerConfig)> onSave, QWidget* parent)
    : QWidget(parent), _existing(std::move(existing)), _onSave(std::move(onSave)) {
    setObjectName(QStringLiteral("mcpDialog"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(dialogStyle());
    setFixedWidth(480);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(8);
    // The title tells editing from adding by whether an existing config was given.
    column->addLayout(
        titleRow(_existing ? QStringLiteral("编辑 MCP 服务器") : QStringLiteral("新增 MCP 服务器"), this));

    column->addWidget(fieldLabel(QStringLiteral("名称"), this));
    _name = new QLineEdit(this);
    _name->setPlaceholderText(QStringLiteral("例如：filesystem"));
    column->addWidget(_name);
    _nameError = errorLabel(this);
    column->addWidget(_nameError);

    column->addWidget(fieldLabel(QStringLiteral("传输类型"), this));
    auto* tiles = new QHBoxLayout;
    _stdioTile = new QPushButton(QStringLiteral("▣  Stdio（本地进程）"), this);
    _httpTile = new QPushButton(QStringLiteral("☁  Streamable HTTP"), this);
    for (QPushButton* tile : {_stdioTile, _httpTile}) {
        tile->setObjectName(QStringLiteral("tile"));
        tile->setCheckable(true);
        // Both tiles take the row's height: their symbols come from fonts of different heights.
        tile->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        tiles->addWidget(tile, 1);
    }
    connect(_stdioTile, &QPushButton::clicked, this, [this] { setType(McpTransportType::stdio); });
    connect(_httpTile, &QPushButton::clicked, this, [this] { setType(McpTransportType::streamableHttp); });
    column->addLayout(tiles);

    // Both transport boxes are always built and updateType shows one; Save reads the command,
    // arguments, address and headers only for the chosen type.
    _stdioBox = new QWidget(this);
    auto* stdio = new QVBoxLayout(_stdioBox);
    stdio->setContentsMargins(0, 0, 0, 0);
    stdio->addWidget(fieldLabel(QStringLiteral("启动命令"), _stdioBox));
    _command = new QLineEdit(_stdioBox);
    _command->setPlaceholderText(QStringLiteral("例如：npx 或 uvx"));
    stdio->addWidget(_command);
    _commandError = errorLabel(_stdioBox);
    stdio->addWidget(_commandError);
    stdio->addWidget(fieldLabel(QStringLiteral("参数（空格分隔）"), _stdioBox));
    _args = new QLineEdit(_stdioBox);
    _args->setPlaceholderText(QStringLiteral("-y @modelcontextprotocol/server-filesystem /tmp"));
    stdio->addWidget(_args);
    stdio->addWidget(fieldLabel(QStringLiteral("环境变量（每行一个 KEY=VALUE）"), _stdioBox));
    _env = new QPlainTextEdit(_stdioBox);
    _env->setPlaceholderText(QStringLiteral("API_KEY=xxx"));
    _env->setFixedHeight(72);
    stdio->addWidget(_env);
    column->addWidget(_stdioBox);

    _httpBox = new QWidget(this);
    auto* http = new QVBoxLayout(_httpBox);
    http->setContentsMargins(0, 0, 0, 0);
    http->addWidget(fieldLabel(QStringLiteral("地址 URL"), _httpBox));
    _url = new QLineEdit(_httpBox);
    _url->setPlaceholderText(QStringLiteral("https://example.com/mcp"));
    http->addWidget(_url);
    _urlError = errorLabel(_httpBox);
    http->addWidget(_urlError);
    http->addWidget(fieldLabel(QStringLiteral("请求头（每行一个 KEY=VALUE）"), _httpBox));
    _headers = new QPlainTextEdit(_httpBox);
    _headers->setPlaceholderText(QStringLiteral("Authorization=Bearer xxx"));
    _headers->setFixedHeight(72);
    http->addWidget(_headers);
    column->addWidget(_httpBox);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    connect(cancel, &QPushButton::clicked, this, &QWidget::close);
    auto* saveButton = new QPushButton(QStringLiteral("保存"), this);
    saveButton->setObjectName(QStringLiteral("filled"));
    connect(saveButton, &QPushButton::clicked, this, [this] {
        if (save())
            close();
    });
    buttons->addWidget(cancel);
    buttons->addWidget(saveButton);
    column->addLayout(buttons);

    // An existing config fills every field, including those of the other transport, so switching
    // the type shows what was stored; the arguments are joined with single spaces.
    if (_existing) {
        _name->setText(_existing->name);
        _command->setText(_existing->command.value_or(QString()));
        _args->setText(_existing->args.join(QLatin1Char(' ')));
        _env->setPlainText(keyValueLines(_existing->env));
        _url->setText(_existing->url.value_or(QString()));
        _headers->setPlainText(keyValueLines(_existing->headers));
        _type = _existing->type;
    }
    // Runs for new and existing configs alike so the tiles and boxes match _type before the panel
    // is first shown.
    updateType();
    setFocusProxy(_name); // the dialog opens with the cursor in its first field
}

void ServerDialog::keyPressEvent(QKeyEvent* event) {
    // Esc closes the panel instead of going on to the parent widget.
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ServerDialog::setType(McpTransportType type) {
    _type = type;
    updateType();
}

void ServerDialog::updateType() {
    _stdioTile->setChecked(_type == McpTransportType::stdio);
    _httpTile->setChecked(_type == McpTransportType::streamableHttp);
    _stdioBox->setVisible(_type == McpTransportType::stdio);
    _httpBox->setVisible(_type == McpTransportType::streamableHttp);
    // Showing the other box changes the needed height, so the size is refit.
    adjustSize();
}

bool ServerDialog::save() {
    // Blank or whitespace-only text fails; the message is set every time but shown only on
    // failure, so a field fixed since the last try loses its error.
    auto require = [](QLineEdit* field, QLabel* error, const QString& message) {
        const bool ok = !field->text().trimmed().isEmpty();
        error->setText(message);
        error->setVisible(!ok);
        return ok;
    };
    bool ok = require(_name, _nameError, QStringLiteral("请输入名称"));
    // Each require call comes before && ok, so it always runs: with both name and command empty,
    // both errors show at once.
    if (_type == McpTransportType::stdio)
        ok = require(_command, _commandError, QStringLiteral("请输入命令")) && ok;
    else
        ok = require(_url, _urlError, QStringLiteral("请输入 URL")) && ok;
    if (!ok)
        return false;

    McpServerConfig config;
    config.name = _name->text().trimmed();
    config.type = _type;
    // A new server starts enabled; an edited one keeps its enabled flag.
    config.enabled = _existing ? _existing->enabled : true;
    if (_type == McpTransportType::stdio) {
        // Arguments are split on runs of whitespace with empty parts skipped, so "-y  a" gives two
        // arguments.
        config.command = _command->text().trimmed();
        config.args =
            _args->text().trimmed().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    } else {
        config.url = _url->text().trimmed();
        config.headers = parseKeyValueLines(_headers->toPlainText());
    }
    // Environment lines are parsed whatever the type, unlike headers, which only HTTP servers get.
    config.env = parseKeyValueLines(_env->toPlainText());
    // With no callback the save still succeeds and the panel closes.
    if (_onSave)
        _onSave(config);
    return true;
}

ImportJsonDialog::ImportJsonDialog(std::function<void(QList<McpServerConfig>)> onImport, QWidget* parent)
    : QWidget(parent), _onImport(std::move(onImport)) {
    setObjectName(QStringLiteral("mcpDialog"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(dialogStyle());
    setFixedWidth(560);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(8);
    column->addLayout(titleRow(QStringLiteral("粘贴 JSON 导入"), this));
    auto* help = new QLabel(
        QStringLiteral("支持 Claude Desktop / Cursor 等标准格式：{ \"mcpServers\": { ... } }"), this);
    help->setWordWrap(true);
    column->addWidget(help);
    _text = new QPlainTextEdit(this);
    _text->setPlaceholderText(
        QStringLiteral("{\n  \"mcpServers\": {\n    \"filesystem\": {\n      \"command\": \"npx\",\n"
                       "      \"args\": [\"-y\", \"@modelcontextprotocol/server-filesystem\", "
                       "\"/tmp\"]\n    }\n  }\n}"));
    _text->setMinimumHeight(200);
    // A monospace font keeps the pasted JSON's indentation aligned.
    QFont mono(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::Monospace);
    _text->setFont(mono);
    column->addWidget(_text);
    _error = errorLabel(this);
    _error->setWordWrap(true);
    column->addWidget(_error);
    _preview = new QLabel(this);
    _preview->setWordWrap(true);
    _preview->setTextInteractionFlags(Qt::TextSelectableByMouse);
    _preview->hide();
    column->addWidget(_preview);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    connect(cancel, &QPushButton::clicked, this, &QWidget::close);
    _import = new QPushButton(QStringLiteral("导入"), this);
    _import->setObjectName(QStringLiteral("filled"));
    // Import starts disabled; reparse enables it once the text parses to at least one server.
    _import->setEnabled(false);
    connect(_import, &QPushButton::clicked, this, [this] {
        if (_servers.isEmpty())
            return;
        // The servers and callback are copied to locals before close(), so the call after it reads
        // nothing from the closed panel's members.
        const QList<McpServerConfig> servers = _servers;
        auto onImport = _onImport;
        close();
        if (onImport)
            onImport(servers);
    });
    buttons->addWidget(cancel);
    buttons->addWidget(_import);
    column->addLayout(buttons);
    // Every edit of the text reparses it, so the error, preview and button track the text as it is
    // typed.
    connect(_text, &QPlainTextEdit::textChanged, this, &ImportJsonDialog::reparse);
    setFocusProxy(_text); // ready for the paste
}

void ImportJsonDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ImportJsonDialog::reparse() {
    const McpImportParse parse = parseImportText(_text->toPlainText());
    // A parse that reports an error keeps no servers even if it returned some, so Import cannot
    // run on a partly read paste.
    _servers = parse.error ? QList<McpServerConfig>{} : parse.servers;
    _error->setText(parse.error ? QStringLiteral("⚠ ") + *parse.error : QString());
    _error->setVisible(parse.error.has_value());
    _preview->setText(previewText());
    _preview->setVisible(!_servers.isEmpty());
    _import->setEnabled(!_servers.isEmpty());
    // The button carries the count: three servers make it read "导入 3 个".
    _import->setText(_servers.isEmpty() ? QStringLiteral("导入")
                                        : QStringLiteral("导入 %1 个").arg(_servers.size()));
    // Showing or hiding the error and the preview changes the height, so the panel is refit.
    adjustSize();
}

QString ImportJsonDialog::previewText() const {
    if (_servers.isEmpty())
        return {};
    // Every command line and address is shown in full: importing starts these programs.
    QStringList lines{QStringLiteral("将导入 %1 个服务器：").arg(_servers.size())};
    // Each line starts with a mark for the transport, then the name and the full command line or
    // address from commandLine.
    for (const McpServerConfig& server : _servers)
        lines << (server.type == McpTransportType::streamableHttp ? QStringLiteral("☁ ")
                                                                  : QStringLiteral("▣ ")) +
                     server.name + QStringLiteral("：") + commandLine(server);
    return lines.join(QLatin1Char('\n'));
}

QString ImportJsonDialog::errorText() const {
    // The error text is reported only while its label is visible, and is empty otherwise.
    return _error->isVisible() ? _error->text() : QString();
}

} // namespace quenda
