/*
 * Builds and paints the side column of the chat screen: a header with the mode badge, the title
 * and a close or collapse button, four navigation rows, a history area that takes the leftover
 * height, and a footer with a settings button. SidebarEntry is a self-painted row that tracks
 * hover and emits clicked on a left-button release inside it while enabled. ChatSidebar uses child
 * widgets for layout but paints the borders, the dividers and the header badge and title itself.
 * setAgentMode changes only what paintEvent draws.
 */
#include "widgets/chat/chat_sidebar.h"

#include "widgets/shared/icon_button.h"
#include "widgets/style/app_fonts.h"
#include "widgets/theme/app_theme.h"

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace quenda {

SidebarEntry::SidebarEntry(char16_t icon, const QString& label, QWidget* parent)
    : QWidget(parent), _icon(icon), _label(label) {
    // The icon is centred vertically from this height: (42 − 20) / 2 = 11 px from the top.
    setFixedHeight(42);
    setCursor(Qt::PointingHandCursor);
}

void SidebarEntry::paintEvent(QPaintEvent*) {
    const AppTheme& theme = currentTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A disabled row is drawn at 45 % opacity and never gets the hover highlight.
    p.setOpacity(isEnabled() ? 1.0 : 0.45);
    if (_hovered && isEnabled()) {
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(8, 2, -8, -2), 10, 10);
        p.fillPath(path, AppTheme::alpha(theme.scheme.onSurface, 0.06));
    }
    // The icon sits at x 20; the label starts at x 52 and ends 8 px before the right edge.
    drawIcon(p, QRectF(20, (height() - 20) / 2.0, 20, 20), _icon, theme.scheme.onSurfaceVariant, 20);
    p.setFont(AppFonts::text(16, QFont::Medium));
    p.setPen(theme.scheme.onSurface);
    p.drawText(QRect(52, 0, width() - 60, height()), Qt::AlignVCenter | Qt::AlignLeft, _label);
}

void SidebarEntry::enterEvent(QEnterEvent*) {
    _hovered = true;
    update();
}

void SidebarEntry::leaveEvent(QEvent*) {
    _hovered = false;
    update();
}

// A click counts only when the release is inside the row, so pressing and then dragging off
// cancels it.
void SidebarEntry::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && isEnabled())
        emit clicked();
}

ChatSidebar::ChatSidebar(bool inDrawer, QWidget* parent) : QWidget(parent), _inDrawer(inDrawer) {
    setFixedWidth(kWidth);
    auto* column = new QVBoxLayout(this);
    // The 1 px right margin keeps children off the border line painted at width − 1.
    column->setContentsMargins(0, 0, 1, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 0, 8, 0);
    header->addStretch(1);
    _headerButton = new IconButton(inDrawer ? icons::close : icons::menuOpen, 20, this);
    _headerButton->setToolTip(inDrawer ? QStringLiteral("关闭") : QStringLiteral("收起侧边栏"));
    connect(_headerButton, &IconButton::clicked, this, &ChatSidebar::headerButtonClicked);
    header->addWidget(_headerButton);
    auto* headerBox = new QWidget(this);
    headerBox->setFixedHeight(48);
    headerBox->setLayout(header);
    column->addWidget(headerBox);
    column->addSpacing(8);

    const struct {
        char16_t icon;
        const char* label;
    } entries[] = {{icons::smartToy, "模型管理"},
                   {icons::extension, "Skills 管理"},
                   {icons::hub, "MCP 服务"},
                   {icons::travelExplore, "网络搜索管理"}};
    for (const auto& e : entries) {
        auto* entry = new SidebarEntry(e.icon, QString::fromUtf8(e.label), this);
        // The skills, MCP and web search screens join the application later.
        entry->setEnabled(entry->label() == QStringLiteral("模型管理"));
        _entries.append(entry);
        column->addWidget(entry);
    }
    column->addSpacing(8);
    auto* divider1 = new QWidget(this);
    divider1->setFixedHeight(1);
    // The dividers paint nothing themselves; paintEvent finds them by this object name and fills
    // their geometry.
    divider1->setObjectName(QStringLiteral("divider"));
    column->addWidget(divider1);
    _history = new QWidget(this);
    // Stretch 1 gives the history area all spare height and pushes the footer to the bottom.
    column->addWidget(_history, 1);
    auto* divider2 = new QWidget(this);
    divider2->setFixedHeight(1);
    divider2->setObjectName(QStringLiteral("divider"));
    column->addWidget(divider2);
    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(10, 6, 10, 6);
    _settings = new IconButton(icons::settings, 20, this);
    _settings->setToolTip(QStringLiteral("设置"));
    footer->addWidget(_settings);
    footer->addStretch(1);
    column->addLayout(footer);
}

void ChatSidebar::setAgentMode(bool agent) {
    // An unchanged mode returns early and skips a repaint.
    if (agent == _agent)
        return;
    _agent = agent;
    update();
}

QString ChatSidebar::modeTitle() const {
    return _agent ? QStringLiteral("智能体") : QStringLiteral("问答");
}

void ChatSidebar::paintEvent(QPaintEvent*) {
    const AppTheme& theme = currentTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), theme.scheme.surface);
    const QColor line = AppTheme::alpha(theme.scheme.outlineVariant, 0.6);
    p.fillRect(QRect(width() - 1, 0, 1, height()), line); // the thin right border
    // With no top margin, the 48 px header box spans y 0–47, so this line runs along its last row.
    p.fillRect(QRect(0, 47, width() - 1, 1), line);       // under the header
    for (QWidget* w : findChildren<QWidget*>(QStringLiteral("divider"), Qt::FindDirectChildrenOnly))
        p.fillRect(w->geometry(), line);
    // Header: the mode badge and the title.
    const QRectF badge(16, 12, 24, 24);
    QLinearGradient g(badge.topLeft(), badge.bottomRight());
    g.setColorAt(0, theme.scheme.primary);
    // The gradient's second colour tells the modes apart: secondary for Agent, tertiary for Ask.
    g.setColorAt(1, _agent ? theme.scheme.secondary : theme.scheme.tertiary);
    QPainterPath path;
    path.addRoundedRect(badge, 7, 7);
    p.fillPath(path, g);
    drawIcon(p, badge, _agent ? icons::autoAwesome : icons::questionAnswer, Qt::white, 15);
    p.setFont(AppFonts::text(16, QFont::Bold));
    p.setPen(theme.scheme.onSurface);
    // The title starts at x 50, just right of the badge (x 16–40), and is centred in the 48 px
    // header.
    p.drawText(QRectF(50, 0, 160, 48), Qt::AlignVCenter | Qt::AlignLeft, modeTitle());
}

} // namespace quenda
