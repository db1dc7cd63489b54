/*
 * Builds the MCP page. McpScreen holds a header bar, an empty-state panel and a scrolled,
 * width-capped column of ServerCard widgets, one for each server state that McpService reports.
 * Each time the service emits changed, rebuild throws away every card and creates new ones from
 * the current server list, so a card keeps no live state of its own. Which tool lists and stderr
 * panes are expanded is kept in the screen's two name sets and passed into each new card. Cards
 * report user actions as signals or call the service directly. Add, edit and import open dialogs
 * through the enclosing Navigator, and their callbacks reach the service only while it still
 * exists.
 */
#include "widgets/mcp/mcp_screen.h"

#include "widgets/dialogs/dialog_card.h"
#include "widgets/mcp/mcp_dialogs.h"
#include "widgets/mcp/mcp_texts.h"
#include "widgets/navigation/navigator.h"
#include "widgets/shared/context_menu.h"
#include "widgets/shared/icon_button.h"
#include "widgets/shared/overlay_scroll_bar.h"
#include "widgets/shared/toast.h"
#include "widgets/shared/toggle_switch.h"
#include "widgets/style/app_fonts.h"
#include "widgets/theme/app_theme.h"

#include <QClipboard>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace quenda {

namespace {

constexpr char16_t iconAdd = 0xe145;
constexpr char16_t iconPaste = 0xe14f;
constexpr char16_t iconRefresh = 0xe5d5;
constexpr char16_t iconMore = 0xe5d4;
constexpr char16_t iconBack = 0xe5c4;

// The round avatar: the name's letter on its colour, or a spinner-like ring while connecting.
class Avatar : public QWidget {
public:
    // The connecting flag is fixed at construction. This works because every service change
    // rebuilds the cards, so a fresh Avatar replaces this one whenever the status moves.
    Avatar(const QString& name, bool connecting, QWidget* parent)
        : QWidget(parent), _name(name), _connecting(connecting) {
        setFixedSize(42, 42);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(mcpAvatarColor(_name));
        p.drawEllipse(rect());
        if (_connecting) {
            QPen pen(Qt::white, 2.5);
            pen.setCapStyle(Qt::RoundCap);
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            // Qt measures arcs in sixteenths of a degree. The arc starts at the top (90°) and
            // sweeps -270°, clockwise, leaving a three-quarter ring. It sits in a 20-pixel square
            // centred in the 42-pixel circle (11 + 20 + 11 = 42), and no letter is drawn in this
            // state.
            p.drawArc(QRectF(11, 11, 20, 20), 90 * 16, -270 * 16);
            return;
        }
        QFont font = p.font();
        font.setPixelSize(18);
        font.setWeight(QFont::DemiBold);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(rect(), Qt::AlignCenter, mcpAvatarLetter(_name));
    }

private:
    QString _name;
    bool _connecting;
};

// The outline and error tones follow the current theme, while orange and green are fixed colours.
// The return after the switch only covers a value outside the listed enumerators.
QColor toneColor(McpStatusTone tone) {
    const MaterialScheme& s = currentTheme().scheme;
    switch (tone) {
    case McpStatusTone::outline:
        return s.outline;
    case McpStatusTone::orange:
        return QColor(0xFF, 0x98, 0x00);
    case McpStatusTone::green:
        return QColor(0x4C, 0xAF, 0x50);
    case McpStatusTone::error:
        return s.error;
    }
    return s.outline;
}

// The colours are read from the theme once, when the button is created, so a later theme change
// does not restyle the button.
QPushButton* filledButton(const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    const MaterialScheme& s = currentTheme().scheme;
    button->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 18px;"
                       " padding: 8px 18px; }")
            .arg(s.primary.name(), s.onPrimary.name()));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// One tool of a connected server: its name on a small rounded chip, cut with an ellipsis when the
// column is narrower than the name; the whole name and the description show as its tooltip.
class ToolChip : public QWidget {
public:
    ToolChip(const QString& name, const QString& description, QWidget* parent)
        : QWidget(parent), _name(name) {
        setObjectName(QStringLiteral("toolChip"));
        setFont(AppFonts::text(13));
        // The description is trimmed first, and an empty description leaves the tooltip as just
        // the name.
        setToolTip(description.trimmed().isEmpty() ? name
                                                   : name + QStringLiteral("\n\n") + description.trimmed());
        // The Ignored horizontal policy lets the grid squeeze the chip below its text width.
        // Painting then shortens the name through shownText.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }
    QString name() const { return _name; }
    // The name as drawn at the present width.
    QString shownText() const {
        // The available text width is the chip width minus the padding on both sides, clamped at
        // zero so a very narrow chip never passes a negative width.
        return fontMetrics().elidedText(_name, Qt::ElideRight, std::max(0, width() - 2 * kPadding));
    }
    QSize sizeHint() const override {
        // The natural size is the full name width plus 8 px on each side, and the line height plus
        // 6 px.
        return {fontMetrics().horizontalAdvance(_name) + 2 * kPadding, fontMetrics().height() + 6};
    }
    // The minimum width is the padding alone, so a column can shrink the chip until no text is
    // left.
    QSize minimumSizeHint() const override { return {2 * kPadding, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent*) override {
        const MaterialScheme& s = currentTheme().scheme;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 8, 8);
        p.fillPath(shape, s.secondaryContainer);
        p.setPen(s.onSecondaryContainer);
        // The text rectangle is inset by the same padding that shownText subtracts, so the elided
        // text fits the box it is drawn in.
        p.drawText(rect().adjusted(kPadding, 0, -kPadding, 0), Qt::AlignVCenter | Qt::AlignLeft, shownText());
    }

private:
    static constexpr int kPadding = 8;
    QString _name;
};

} // namespace

// The card is a one-off snapshot of one server's state. It never flips toolsOpen or stderrOpen
// itself: its toggles emit the opposite value and wait for the screen to rebuild it.
ServerCard::ServerCard(McpService& service, const McpServerState& state, bool toolsOpen, bool stderrOpen,
                       QWidget* parent)
    : QWidget(parent), _service(service), _name(state.config.name) {
    const AppTheme& theme = currentTheme();
    const MaterialScheme& s = theme.scheme;
    setObjectName(QStringLiteral("serverCard"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(
        QStringLiteral("QWidget#serverCard { background: %1; border: 1px solid %2; border-radius: 14px; }"
                       "QLabel { color: %3; background: transparent; }")
            .arg(s.surfaceContainerLow.name(), s.outlineVariant.name(), s.onSurface.name()));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 10, 12);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    row->addWidget(new Avatar(state.config.name, state.status == McpServerStatus::connecting, this), 0,
                   Qt::AlignTop);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* name = new QLabel(state.config.name, this);
    QFont nameFont = name->font();
    nameFont.setPixelSize(15);
    nameFont.setWeight(QFont::DemiBold);
    name->setFont(nameFont);
    if (!state.config.enabled)
        name->setStyleSheet(QStringLiteral("color: %1;").arg(s.outline.name()));
    texts->addWidget(name);
    auto* subtitle = new QLabel(this);
    subtitle->setStyleSheet(QStringLiteral("color: %1;").arg(s.onSurfaceVariant.name()));
    // The subtitle is elided in the middle at 360 px, so both ends of a long URL or command stay
    // visible. The tooltip carries the full text.
    subtitle->setText(
        subtitle->fontMetrics().elidedText(mcpServerSubtitle(state.config), Qt::ElideMiddle, 360));
    subtitle->setToolTip(mcpServerSubtitle(state.config));
    texts->addWidget(subtitle);
    const McpStatusLine status = mcpStatusLine(state);
    auto* statusLabel = new QLabel(this);
    statusLabel->setWordWrap(true);
    statusLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The status is cut to status.maxLines newline-separated lines. For example, a six-line error
    // with maxLines 4 keeps four lines and adds an ellipsis to the fourth, while the tooltip keeps
    // all six. Word wrap can still make a kept line take several rows on screen.
    QStringList lines = status.text.split(QLatin1Char('\n'));
    if (lines.size() > status.maxLines) {
        lines = lines.mid(0, status.maxLines);
        lines.last() += QStringLiteral("…");
    }
    statusLabel->setText(QStringLiteral("● ") + lines.join(QLatin1Char('\n')));
    statusLabel->setToolTip(status.text);
    statusLabel->setStyleSheet(QStringLiteral("color: %1;").arg(toneColor(status.tone).name()));
    texts->addWidget(statusLabel);
    row->addLayout(texts, 1);

    // The reconnect button exists only while the server is in the error state.
    if (state.status == McpServerStatus::error) {
        auto* refresh = new IconButton(iconRefresh, 20, this);
        refresh->setToolTip(QStringLiteral("重新连接"));
        const QString serverName = _name;
        connect(refresh, &IconButton::clicked, this, [this, serverName] { _service.connect(serverName); });
        row->addWidget(refresh, 0, Qt::AlignTop);
    }
    auto* enabled = new ToggleSwitch(0.8, this);
    enabled->setChecked(state.config.enabled, false);
    enabled->setToolTip(state.config.enabled ? QStringLiteral("已启用") : QStringLiteral("已禁用"));
    // The switch's new value is not passed on. toggleEnabled flips the server by name, and the
    // resulting change rebuilds the card with the switch in its new position.
    connect(enabled, &ToggleSwitch::toggled, this, [this] { _service.toggleEnabled(_name); });
    row->addWidget(enabled, 0, Qt::AlignTop);
    auto* more = new IconButton(iconMore, 20, this);
    // The config is copied by value, so the menu actions use the snapshot this card was built
    // from.
    const McpServerConfig config = state.config;
    connect(more, &IconButton::clicked, this, [this, more, config] {
        std::vector<ContextMenuEntry> entries;
        entries.push_back(
            ContextMenuItem(QStringLiteral("编辑"), [this, config] { emit editRequested(config); }));
        entries.push_back(ContextMenuItem(QStringLiteral("复制为 JSON"), [this, config] {
            QGuiApplication::clipboard()->setText(mcpCopyAsJson(config));
            Toast::show(this, QStringLiteral("已复制为 JSON"));
        }));
        entries.push_back(ContextMenuSeparator());
        entries.push_back(ContextMenuItem(QStringLiteral("删除"), [this, config] {
            // The service pointer and the name are copied out first. That way the confirmation
            // callback captures only these copies and never refers to the card.
            McpService* service = &_service;
            const QString serverName = config.name;
            confirmAction(this, QStringLiteral("删除服务器"),
                          QStringLiteral("确定删除 \"%1\"？").arg(serverName), QStringLiteral("删除"),
                          [service, serverName] { service->removeServer(serverName); });
        }));
        // The menu opens at the bottom-left corner of the more button.
        showContextMenu(this, entries, more->mapToGlobal(QPoint(0, more->height())));
    });
    row->addWidget(more, 0, Qt::AlignTop);
    column->addLayout(row);

    // The tool section appears only for a connected server that has at least one tool.
    if (state.status == McpServerStatus::connected && !state.tools.isEmpty()) {
        auto* divider = new QWidget(this);
        divider->setFixedHeight(1);
        divider->setStyleSheet(QStringLiteral("background: %1;").arg(s.outlineVariant.name()));
        column->addWidget(divider);
        auto* toggle = new QPushButton(
            QStringLiteral("%1 个工具  %2").arg(state.tools.size()).arg(toolsOpen ? "▴" : "▾"), this);
        toggle->setFlat(true);
        toggle->setCursor(Qt::PointingHandCursor);
        toggle->setStyleSheet(QStringLiteral("text-align: left; color: %1; border: none; padding: 4px 0;")
                                  .arg(s.primary.name()));
        // The button emits the opposite of the current state. The screen records it and rebuilds,
        // so the new arrow and list appear on a fresh card.
        connect(toggle, &QPushButton::clicked, this,
                [this, toolsOpen] { emit toolsToggled(_name, !toolsOpen); });
        column->addWidget(toggle);
        if (toolsOpen) {
            auto* area = new QScrollArea(this);
            area->setFrameShape(QFrame::NoFrame);
            area->setObjectName(QStringLiteral("toolChips"));
            // The chip area is capped at 120 px high; more rows than that scroll vertically.
            area->setMaximumHeight(120);
            area->setWidgetResizable(true);
            // The chips share the card's width (long names are cut); only the rows scroll.
            area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            area->setStyleSheet(
                QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
            auto* chips = new QWidget(area);
            auto* grid = new QGridLayout(chips);
            grid->setContentsMargins(0, 0, 0, 0);
            grid->setSpacing(6);
            // Chips fill a three-column grid row by row. For example, tool index 7 lands in row 7
            // / 3 = 2, column 7 % 3 = 1.
            for (int i = 0; i < state.tools.size(); ++i)
                grid->addWidget(new ToolChip(state.tools[i].name, state.tools[i].description, chips), i / 3,
                                i % 3);
            // Equal stretch gives each column a third of the width whatever the name lengths are.
            // Long names are then elided by the chips themselves.
            for (int c = 0; c < 3; ++c)
                grid->setColumnStretch(c, 1);
            area->setWidget(chips);
            applyOverlayScrollBars(area);
            column->addWidget(area);
        }
    }

    // Standard error is read from the service, trimmed, on every rebuild. The section shows only
    // for stdio servers whose output is not blank.
    const QString stderrText = service.serverStderr(_name).trimmed();
    if (state.config.type == McpTransportType::stdio && !stderrText.isEmpty()) {
        auto* toggle = new QPushButton(QStringLiteral("stderr  %1").arg(stderrOpen ? "▴" : "▾"), this);
        toggle->setFlat(true);
        toggle->setCursor(Qt::PointingHandCursor);
        toggle->setStyleSheet(QStringLiteral("text-align: left; color: %1; border: none; padding: 2px 0;")
                                  .arg(s.onSurfaceVariant.name()));
        connect(toggle, &QPushButton::clicked, this,
                [this, stderrOpen] { emit stderrToggled(_name, !stderrOpen); });
        column->addWidget(toggle);
        if (stderrOpen) {
            auto* text = new QPlainTextEdit(this);
            text->setReadOnly(true);
            // Only the last 8000 characters are kept, which holds the newest output. Moving the
            // cursor to the end opens the view at the latest line.
            text->setPlainText(stderrText.right(8000));
            text->setMaximumHeight(140);
            QFont mono(QStringLiteral("monospace"));
            mono.setStyleHint(QFont::Monospace);
            mono.setPixelSize(11);
            text->setFont(mono);
            text->moveCursor(QTextCursor::End);
            applyOverlayScrollBars(text);
            column->addWidget(text);
        }
    }
}

// _service is a QPointer, so every later method checks it before use in case the service is gone.
McpScreen::McpScreen(McpService& service, QWidget* parent) : QWidget(parent), _service(&service) {
    const MaterialScheme& s = currentTheme().scheme;
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("McpScreen { background: %1; }").arg(currentTheme().pageBackground.name()));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(8, 6, 12, 6);
    auto* back = new IconButton(iconBack, 22, this);
    back->setToolTip(QStringLiteral("返回"));
    connect(back, &IconButton::clicked, this, [this] {
        if (Navigator* navigator = Navigator::of(this))
            navigator->pop();
    });
    bar->addWidget(back);
    auto* title = new QLabel(QStringLiteral("MCP 服务器"), this);
    QFont font = title->font();
    font.setPixelSize(18);
    font.setWeight(QFont::DemiBold);
    title->setFont(font);
    title->setStyleSheet(QStringLiteral("color: %1;").arg(s.onSurface.name()));
    bar->addWidget(title, 1);
    auto* add = new IconButton(iconAdd, 22, this);
    add->setToolTip(QStringLiteral("添加服务器"));
    connect(add, &IconButton::clicked, this, &McpScreen::openAddDialog);
    auto* import = new IconButton(iconPaste, 22, this);
    import->setToolTip(QStringLiteral("粘贴 JSON 导入"));
    connect(import, &IconButton::clicked, this, &McpScreen::openImportDialog);
    bar->addWidget(add);
    bar->addWidget(import);
    column->addLayout(bar);

    // The empty-state panel and the scroll area are shown one at a time. rebuild chooses between
    // them by whether the server list is empty.
    _empty = new QWidget(this);
    auto* empty = new QVBoxLayout(_empty);
    empty->addStretch(1);
    auto* emptyTitle = new QLabel(QStringLiteral("暂无 MCP 服务器"), _empty);
    QFont emptyFont = emptyTitle->font();
    emptyFont.setPixelSize(17);
    emptyFont.setWeight(QFont::DemiBold);
    emptyTitle->setFont(emptyFont);
    auto* emptyLine = new QLabel(QStringLiteral("添加 MCP 服务器以扩展 Agent 工具能力"), _empty);
    for (QLabel* label : {emptyTitle, emptyLine}) {
        label->setAlignment(Qt::AlignCenter);
        label->setStyleSheet(QStringLiteral("color: %1;").arg(s.onSurfaceVariant.name()));
        empty->addWidget(label);
    }
    auto* emptyButtons = new QHBoxLayout;
    emptyButtons->addStretch(1);
    auto* emptyAdd = filledButton(QStringLiteral("＋ 添加服务器"), _empty);
    connect(emptyAdd, &QPushButton::clicked, this, &McpScreen::openAddDialog);
    auto* emptyImport = new QPushButton(QStringLiteral("粘贴 JSON 导入"), _empty);
    emptyImport->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; border: 1px solid %2; border-radius: 18px;"
                       " padding: 8px 18px; background: transparent; }")
            .arg(s.primary.name(), s.outline.name()));
    connect(emptyImport, &QPushButton::clicked, this, &McpScreen::openImportDialog);
    emptyButtons->addWidget(emptyAdd);
    emptyButtons->addWidget(emptyImport);
    emptyButtons->addStretch(1);
    empty->addLayout(emptyButtons);
    // A stretch of 1 above and 2 below places the empty-state content above the vertical centre.
    empty->addStretch(2);
    column->addWidget(_empty, 1);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    auto* holder = new QWidget(scroll);
    holder->setStyleSheet(QStringLiteral("background: transparent;"));
    auto* centre = new QHBoxLayout(holder);
    centre->setContentsMargins(16, 8, 16, 16);
    _listBox = new QWidget(holder);
    // The list is capped at 680 px and centred by equal side stretches. Its stretch factor of 100
    // makes it take almost all the width until it reaches that cap.
    _listBox->setMaximumWidth(680);
    _list = new QVBoxLayout(_listBox);
    _list->setContentsMargins(0, 0, 0, 0);
    _list->setSpacing(10);
    centre->addStretch(1);
    centre->addWidget(_listBox, 100);
    centre->addStretch(1);
    scroll->setWidget(holder);
    column->addWidget(scroll, 1);
    // The scroll area is stored as a dynamic property so rebuild can find it to show or hide it.
    // If the property is missing, qobject_cast yields null and the visibility step is skipped.
    _listBox->setProperty("scroll", QVariant::fromValue<QObject*>(scroll));

    // Every service change causes a full rebuild. The direct call right after fills the page with
    // the current state at once.
    connect(&service, &McpService::changed, this, &McpScreen::rebuild);
    rebuild();
}

QList<ServerCard*> McpScreen::cards() const {
    // Only direct children of _listBox count. Cards dropped by rebuild are detached immediately,
    // so they vanish from this list before they are actually deleted.
    return _listBox->findChildren<ServerCard*>(QString(), Qt::FindDirectChildrenOnly);
}

void McpScreen::rebuild() {
    if (!_service)
        return;
    // takeAt(0) is repeated until the layout is empty. This removes the previous cards and also
    // the trailing stretch item, which has no widget and is only deleted.
    while (QLayoutItem* item = _list->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // A card may be rebuilt from its own click: it goes once its event is over.
            widget->hide();
            // Detaching the card right away also removes it from cards() and from the layout's
            // parent, even though its destruction waits.
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        delete item;
    }
    const QList<McpServerState> servers = _service->servers();
    auto* scroll = qobject_cast<QWidget*>(_listBox->property("scroll").value<QObject*>());
    _empty->setVisible(servers.isEmpty());
    if (scroll)
        scroll->setVisible(!servers.isEmpty());
    for (const McpServerState& state : servers) {
        // Expanded state is looked up by server name, so it carries over from one rebuild to the
        // next.
        auto* card = new ServerCard(*_service, state, _toolsOpen.contains(state.config.name),
                                    _stderrOpen.contains(state.config.name), _listBox);
        // The handler records the requested state and rebuilds at once. That deletes the very card
        // that emitted the signal, which is why the deletion is deferred.
        connect(card, &ServerCard::toolsToggled, this, [this](const QString& name, bool open) {
            if (open)
                _toolsOpen.insert(name);
            else
                _toolsOpen.remove(name);
            rebuild();
        });
        connect(card, &ServerCard::stderrToggled, this, [this](const QString& name, bool open) {
            if (open)
                _stderrOpen.insert(name);
            else
                _stderrOpen.remove(name);
            rebuild();
        });
        connect(card, &ServerCard::editRequested, this, &McpScreen::openEditDialog);
        _list->addWidget(card);
    }
    // The trailing stretch keeps the cards packed at the top when they do not fill the height.
    _list->addStretch(1);
}

void McpScreen::openAddDialog() {
    Navigator* navigator = Navigator::of(this);
    if (!navigator || !_service)
        return;
    // The callback holds a QPointer, so a save that happens after the service is destroyed does
    // nothing.
    QPointer<McpService> service = _service;
    navigator->showDialog(new ServerDialog(std::nullopt,
                                           [service](McpServerConfig config) {
                                               if (service)
                                                   service->addServer(std::move(config));
                                           }),
                          false);
}

void McpScreen::openEditDialog(const McpServerConfig& existing) {
    Navigator* navigator = Navigator::of(this);
    if (!navigator || !_service)
        return;
    QPointer<McpService> service = _service;
    // The old name is captured separately, so updateServer can find the entry even if the user
    // renames the server in the dialog.
    const QString oldName = existing.name;
    navigator->showDialog(new ServerDialog(existing,
                                           [service, oldName](McpServerConfig config) {
                                               if (service)
                                                   service->updateServer(oldName, std::move(config));
                                           }),
                          false);
}

void McpScreen::openImportDialog() {
    Navigator* navigator = Navigator::of(this);
    if (!navigator)
        return;
    // The import callback needs the screen for importServers and the toast. If the screen has been
    // destroyed by the time the user confirms, the import is dropped.
    QPointer<McpScreen> self(this);
    navigator->showDialog(new ImportJsonDialog([self](QList<McpServerConfig> servers) {
                              if (self) {
                                  const QString notice = self->importServers(servers);
                                  Toast::show(self, notice);
                              }
                          }),
                          false);
}

// Adds only servers whose names are new. Without a service it returns an empty string.
QString McpScreen::importServers(const QList<McpServerConfig>& servers) {
    if (!_service)
        return {};
    // The existing names are collected once, before the loop, and are not updated inside it. So if
    // the pasted list repeats a new name, every copy is passed to addServer.
    QSet<QString> existing;
    for (const McpServerState& state : _service->servers())
        existing.insert(state.config.name);
    int imported = 0;
    int skipped = 0;
    for (const McpServerConfig& config : servers) {
        if (existing.contains(config.name)) {
            ++skipped;
            continue;
        }
        _service->addServer(config);
        ++imported;
    }
    // For example, three entries of which one name already exists give imported 2 and skipped 1.
    return mcpImportSummary(imported, skipped);
}

} // namespace quenda
