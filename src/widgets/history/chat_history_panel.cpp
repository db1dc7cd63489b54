/*
 * Draws the conversation history as one flat list of heading rows and conversation rows, and turns
 * mouse, key and menu input into opening, selecting, exporting and deleting conversations.
 * refresh() rebuilds that list from the controller's conversations, grouped by day, and fixes each
 * row's top offset once. Painting, hit-testing, rowRect and the Shift+click range all walk the
 * same list. The selection is a set of conversation ids, pruned on every rebuild; the bottom
 * selection bar shows while that set is non-empty. Every deletion goes through confirmDelete,
 * which asks first and then hands the ids to the controller.
 */
#include "widgets/history/chat_history_panel.h"

#include "controllers/chat_provider.h"
#include "widgets/dialogs/dialog_card.h"
#include "widgets/shared/context_menu.h"
#include "widgets/shared/overlay_scroll_bar.h"
#include "widgets/shared/text_button.h"
#include "widgets/shared/toast.h"
#include "widgets/style/app_fonts.h"
#include "widgets/theme/app_theme.h"

#include <QContextMenuEvent>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QSaveFile>
#include <QScrollBar>

#include <qcoro/qcorotask.h>

#include <algorithm>

namespace quenda {

namespace {

// Horizontal inset of each row's rounded box inside the full viewport width, on both sides.
constexpr int kSideMargin = 8;
// Height of the bottom selection bar; the same amount is reserved as a bottom viewport margin
// while the bar shows.
constexpr int kSelectionBarHeight = 48;

// The panel is held through a QPointer because it can be destroyed while loadChat is pending. The
// id and the callback are taken by value, so the coroutine frame keeps its own copies.
QCoro::Task<> openThenNotify(QPointer<ChatHistoryPanel> panel, ChatProvider* chat, QString id,
                             std::function<void()> onSelect) {
    co_await chat->loadChat(id);
    // onSelect runs only if the panel still exists after the load; a destroyed panel leaves the
    // QPointer null, and the callback is skipped.
    if (panel && onSelect)
        onSelect();
}

} // namespace

// Builds the bar's widgets once and keeps it hidden until something is selected. It then
// subscribes to controller changes before the first load and rebuild, so later changes also
// rebuild the rows.
ChatHistoryPanel::ChatHistoryPanel(ChatProvider& chat, QWidget* parent) : RowListView(parent), _chat(chat) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFocusPolicy(Qt::ClickFocus);
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    // One wheel or arrow step scrolls exactly one conversation row (40 px).
    verticalScrollBar()->setSingleStep(kRowHeight);
    applyOverlayScrollBars(this);

    _selectionBar = new QWidget(this);
    _selectionBar->setObjectName(QStringLiteral("historySelectionBar"));
    auto* bar = new QHBoxLayout(_selectionBar);
    bar->setContentsMargins(14, 6, 8, 6);
    bar->setSpacing(4);
    auto* count = new QLabel(_selectionBar);
    count->setObjectName(QStringLiteral("selectionCount"));
    count->setFont(AppFonts::text(13, QFont::Medium));
    bar->addWidget(count, 1);
    _selectionCancel = new TextButton(QStringLiteral("取消"), TextButton::Style::text, _selectionBar);
    _selectionDelete = new TextButton(QStringLiteral("删除"), TextButton::Style::filled, _selectionBar);
    bar->addWidget(_selectionCancel);
    bar->addWidget(_selectionDelete);
    connect(_selectionCancel, &TextButton::clicked, this, &ChatHistoryPanel::clearSelection);
    connect(_selectionDelete, &TextButton::clicked, this, &ChatHistoryPanel::requestDeleteSelection);
    _selectionBar->hide();

    // Every controller change calls refresh, which either rebuilds the rows or only repaints,
    // depending on the signature check.
    connect(&_chat, &ChatProvider::changed, this, &ChatHistoryPanel::refresh);
    _chat.loadHistory();
    refresh();
}

void ChatHistoryPanel::setClock(std::function<QDateTime()> clock) {
    _clock = std::move(clock);
    refresh();
}

// Label, two spaces, then the count in brackets: a group labelled "昨天" with 3 conversations gives
// "昨天  (3)".
QString ChatHistoryPanel::headingText(const DateGroup& group) {
    return group.label + QStringLiteral("  (") + QString::number(group.conversations.size()) +
           QLatin1Char(')');
}

void ChatHistoryPanel::refresh() {
    // An injected clock replaces the system time, so the day boundaries can be fixed from outside.
    const QDateTime now = _clock ? _clock() : QDateTime::currentDateTime();
    // The controller notifies on every streamed piece of a reply: when neither the list, the day
    // nor the open conversation's entry changed, only the marks need painting again.
    const ConversationPtr current = _chat.currentConversation();
    // The signature holds the list of conversation pointers, the current conversation, today's
    // date and the current conversation's update time, title and message count. Any difference
    // from the previous signature forces a full rebuild. Including the date means a change
    // arriving after midnight regroups "today" into "yesterday".
    Signature signature{_chat.conversations(), current, now.date(), {}, {}, 0};
    if (current) {
        signature.currentUpdated = current->updatedAt;
        signature.currentTitle = current->title;
        signature.currentCount = current->messageCount();
    }
    if (signature == _signature) {
        viewport()->update();
        return;
    }
    // Row tops accumulate from kTopPadding. For a first group of 1 conversation and a second of 2,
    // the tops are: heading 8, row 42, heading 82, rows 116 and 156. Content height is then 156 +
    // 40 + 16 = 212.
    _signature = std::move(signature);
    _groups = groupConversationsByDay(_chat.conversations(), now);
    _rows.clear();
    QSet<QString> present;
    int y = kTopPadding;
    for (int g = 0; g < _groups.size(); ++g) {
        _rows.append(Row{true, g, nullptr, y, kHeaderHeight});
        y += kHeaderHeight;
        for (const ConversationPtr& c : _groups[g].conversations) {
            _rows.append(Row{false, g, c, y, kRowHeight});
            y += kRowHeight;
            present.insert(c->id);
        }
    }
    // A selection keeps only the conversations that still exist (in this mode).
    _selected.intersect(present);
    // The old hovered index may point at a different row, or past the end, after the rebuild, so
    // it is dropped.
    forgetHoveredRow();
    updateSelectionBar();
    updateScrollRange();
    viewport()->update();
}

int ChatHistoryPanel::contentHeight() const {
    // Bottom of the last row plus the bottom padding; an empty list has zero height, and the
    // scroll range collapses to 0.
    return _rows.isEmpty() ? 0 : _rows.last().top + _rows.last().height + kBottomPadding;
}

void ChatHistoryPanel::updateScrollRange() {
    QScrollBar* bar = verticalScrollBar();
    bar->setPageStep(viewport()->height());
    // The maximum is clamped at 0. With 212 px of content in a 150 px viewport the range is 0..62;
    // with a 300 px viewport it is 0..0.
    bar->setRange(0, std::max(0, contentHeight() - viewport()->height()));
}

// Updates the count text on every call. The bar's visibility and the viewport margin change only
// when the "any selected" state flips, so repeated calls do not shift the layout.
void ChatHistoryPanel::updateSelectionBar() {
    const bool show = !_selected.isEmpty();
    if (auto* count = _selectionBar->findChild<QLabel*>(QStringLiteral("selectionCount")))
        count->setText(QStringLiteral("已选择 %1 个会话").arg(_selected.size()));
    if (show != _selectionBar->isVisible()) {
        _selectionBar->setVisible(show);
        // The margin shrinks the viewport by the bar's height, so the last rows can scroll above
        // the bar instead of ending up under it.
        setViewportMargins(0, 0, 0, show ? kSelectionBarHeight : 0);
    }
    if (show) {
        // The palette and the delete colour are read from currentTheme() each time the bar is
        // shown, so a theme change is picked up the next time the bar shows.
        QPalette palette = _selectionBar->palette();
        palette.setColor(QPalette::WindowText, currentTheme().scheme.onSurface);
        _selectionBar->setPalette(palette);
        _selectionDelete->setColor(currentTheme().scheme.error);
        _selectionBar->setGeometry(0, height() - kSelectionBarHeight, width(), kSelectionBarHeight);
        _selectionBar->raise();
    }
}

void ChatHistoryPanel::resizeEvent(QResizeEvent* event) {
    RowListView::resizeEvent(event);
    // Keeps the bar pinned to the panel's bottom edge, even while hidden, and recomputes the
    // scroll range for the new viewport height.
    _selectionBar->setGeometry(0, height() - kSelectionBarHeight, width(), kSelectionBarHeight);
    updateScrollRange();
}

int ChatHistoryPanel::rowAt(QPoint pos) const {
    return rowIndexAt(_rows, pos);
}

bool ChatHistoryPanel::isClickable(int row) const {
    // Heading rows report themselves as not clickable to the base view.
    return !_rows[row].header;
}

// Linear search over the rows; the stored top is shifted by the scroll value to give viewport
// coordinates. Returns an empty QRect when the id has no row.
QRect ChatHistoryPanel::rowRect(const QString& conversationId) const {
    for (const Row& r : _rows)
        if (!r.header && r.conversation->id == conversationId)
            return QRect(0, r.top - verticalScrollBar()->value(), viewport()->width(), r.height);
    return {};
}

QRect ChatHistoryPanel::headerRect(const QString& label) const {
    for (const Row& r : _rows)
        if (r.header && _groups[r.group].label == label)
            return QRect(0, r.top - verticalScrollBar()->value(), viewport()->width(), r.height);
    return {};
}

void ChatHistoryPanel::paintEvent(QPaintEvent* event) {
    const AppTheme& theme = currentTheme();
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(viewport()->rect(), theme.scheme.surface);
    // Empty state: a 40 px icon with its top 40 px above the vertical centre, and a caption 48 px
    // below the icon's top.
    if (_rows.isEmpty()) {
        const QRect area = viewport()->rect();
        const int top = area.height() / 2 - 40;
        drawIcon(p, QRectF(area.width() / 2.0 - 20, top, 40, 40), icons::history,
                 AppTheme::alpha(theme.scheme.onSurfaceVariant, 0.5), 40);
        p.setFont(AppFonts::text(14));
        p.setPen(theme.scheme.onSurfaceVariant);
        p.drawText(QRect(0, top + 48, area.width(), 24), Qt::AlignCenter, QStringLiteral("暂无聊天记录"));
        return;
    }
    const int offset = verticalScrollBar()->value();
    const QRect clip = event->rect();
    const ConversationPtr current = _chat.currentConversation();
    const QString currentId = current ? current->id : QString();
    // Starts at the row under the top of the dirty area. rowAt returns -1 there when the point
    // falls in padding, so the index is clamped to 0.
    const int first = std::max(0, rowAt(QPoint(0, clip.top())));
    for (int i = first; i < _rows.size(); ++i) {
        const Row& row = _rows[i];
        const QRect rect(0, row.top - offset, viewport()->width(), row.height);
        // Rows are stored in ascending top order, so the first row starting below the dirty area
        // ends the loop.
        if (rect.top() > clip.bottom())
            break;
        if (!rect.intersects(clip))
            continue;
        if (row.header) {
            p.setFont(AppFonts::text(12, QFont::DemiBold));
            p.setPen(theme.scheme.onSurfaceVariant);
            p.drawText(rect.adjusted(18, 8, -12, 0), Qt::AlignVCenter | Qt::AlignLeft,
                       headingText(_groups[row.group]));
            continue;
        }
        paintRow(p, row, rect, row.conversation->id == currentId, i == hoveredRow(),
                 _selected.contains(row.conversation->id));
    }
}

// Layers: the current conversation gets a primary tint, otherwise hover gets a faint one. A
// selected row adds a second tint and a 1.2 px outline on top, so a selected current row shows
// both.
void ChatHistoryPanel::paintRow(QPainter& p, const Row& row, const QRect& rect, bool current, bool hovered,
                                bool selected) {
    const AppTheme& theme = currentTheme();
    const QRectF box = QRectF(rect).adjusted(kSideMargin, 2, -kSideMargin, -2);
    QPainterPath shape;
    shape.addRoundedRect(box, 10, 10);
    if (current)
        p.fillPath(shape, AppTheme::alpha(theme.scheme.primary, 0.10));
    else if (hovered)
        p.fillPath(shape, AppTheme::alpha(theme.scheme.onSurface, 0.05));
    if (selected) {
        p.fillPath(shape, AppTheme::alpha(theme.scheme.primary, 0.08));
        p.strokePath(shape, QPen(AppTheme::alpha(theme.scheme.primary, 0.7), 1.2));
    }
    // The badge with the number of messages.
    const QString count = QString::number(row.conversation->messageCount());
    const QFont badgeFont = AppFonts::text(11, QFont::Medium);
    // The pill is at least 22 px wide and otherwise text width plus 12: text 30 px wide gives 42
    // px. It is 18 px tall, centred, and sits 10 px from the box's right edge.
    const int badgeWidth = std::max(22, QFontMetrics(badgeFont).horizontalAdvance(count) + 12);
    const QRectF badge(box.right() - 10 - badgeWidth, box.center().y() - 9, badgeWidth, 18);
    QPainterPath pill;
    pill.addRoundedRect(badge, 9, 9);
    if (current) {
        p.fillPath(pill, theme.scheme.primary);
        p.setPen(theme.scheme.onPrimary);
    } else {
        // The pill's fill alpha is 0.22 in the dark theme and 0.12 in the light theme.
        p.fillPath(pill, AppTheme::alpha(theme.scheme.onSurfaceVariant, theme.dark ? 0.22 : 0.12));
        p.setPen(theme.scheme.onSurfaceVariant);
    }
    p.setFont(badgeFont);
    p.drawText(badge, Qt::AlignCenter, count);
    // The title, cut with an ellipsis.
    const QFont titleFont = AppFonts::text(14, current ? QFont::DemiBold : QFont::Normal);
    // The title takes the space from 12 px inside the box's left edge to 8 px before the badge, so
    // a wider count shortens the title.
    const QRectF titleBox(box.left() + 12, box.top(), badge.left() - 8 - (box.left() + 12), box.height());
    // simplified() turns newlines and runs of spaces into single spaces before eliding, so a
    // multi-line title draws as one line.
    const QString title = QFontMetrics(titleFont).elidedText(
        row.conversation->title.simplified(), Qt::ElideRight, static_cast<int>(titleBox.width()));
    p.setFont(titleFont);
    p.setPen(current ? theme.scheme.primary : theme.scheme.onSurface);
    p.drawText(titleBox, Qt::AlignVCenter | Qt::AlignLeft, title);
}

bool ChatHistoryPanel::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip)
        return true; // titles are shown in full in the window once opened
    return RowListView::viewportEvent(event);
}

void ChatHistoryPanel::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    const int index = rowAt(event->position().toPoint());
    // Only a left press on a conversation row acts; presses on headings or empty space are
    // ignored.
    if (index < 0 || _rows[index].header)
        return;
    const QString id = _rows[index].conversation->id;
    const Qt::KeyboardModifiers mods = event->modifiers();
    // Shift+click with an anchor adds every conversation between the anchor row and the clicked
    // row, both included, to the selection. Nothing is removed, and the anchor stays where it was.
    // Anchor at row 2, click at row 5: the non-heading rows 2 through 5 are added.
    if (mods & Qt::ShiftModifier && !_anchorId.isEmpty()) {
        // A range from the anchor to this row, in the order shown.
        int from = -1;
        for (int i = 0; i < _rows.size(); ++i)
            if (!_rows[i].header && _rows[i].conversation->id == _anchorId)
                from = i;
        // If the anchor's conversation no longer has a row, from stays -1 and the click falls
        // through to the toggle below.
        if (from >= 0) {
            for (int i = std::min(from, index); i <= std::max(from, index); ++i)
                if (!_rows[i].header)
                    _selected.insert(_rows[i].conversation->id);
            updateSelectionBar();
            viewport()->update();
            return;
        }
    }
    // Ctrl+click, or Shift+click without a usable anchor, toggles just this row and makes it the
    // new anchor.
    if (mods & (Qt::ControlModifier | Qt::ShiftModifier)) {
        if (_selected.contains(id))
            _selected.remove(id);
        else
            _selected.insert(id);
        _anchorId = id;
        updateSelectionBar();
        viewport()->update();
        return;
    }
    // A plain click drops any selection, moves the anchor here and opens the conversation.
    clearSelection();
    _anchorId = id;
    openConversation(id);
}

void ChatHistoryPanel::keyPressEvent(QKeyEvent* event) {
    // Escape, Delete and Backspace act only while something is selected; otherwise the key goes to
    // the base view.
    if (event->key() == Qt::Key_Escape && !_selected.isEmpty()) {
        clearSelection();
        return;
    }
    if ((event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) && !_selected.isEmpty()) {
        requestDeleteSelection();
        return;
    }
    RowListView::keyPressEvent(event);
}

void ChatHistoryPanel::contextMenuEvent(QContextMenuEvent* event) {
    // Arrives through the viewport, in its coordinates.
    const int index = rowAt(event->pos());
    if (index < 0)
        return;
    if (_rows[index].header)
        showHeaderMenu(_rows[index].group, event->globalPos());
    else
        showRowMenu(index, event->globalPos());
}

// The menu captures the group index as it was when the menu opened. requestDeleteGroup checks that
// index's bounds, because a rebuild can change the groups in between.
void ChatHistoryPanel::showHeaderMenu(int group, QPoint globalPos) {
    const DateGroup& g = _groups[group];
    const QString label = QStringLiteral("删除\"") + g.label + QStringLiteral("\"的所有会话 (") +
                          QString::number(g.conversations.size()) + QStringLiteral("个)");
    // Menu actions can run after the panel is gone; the QPointer turns them into no-ops.
    QPointer<ChatHistoryPanel> self(this);
    showContextMenu(this,
                    {ContextMenuItem(label,
                                     [self, group] {
                                         if (self)
                                             self->requestDeleteGroup(group);
                                     })},
                    globalPos);
}

void ChatHistoryPanel::showRowMenu(int index, QPoint globalPos) {
    const QString id = _rows[index].conversation->id;
    QPointer<ChatHistoryPanel> self(this);
    std::vector<ContextMenuEntry> entries;
    // Right-clicking a row that is part of a multi-row selection offers only the bulk delete; the
    // single-row export and delete entries are skipped.
    if (_selected.size() > 1 && _selected.contains(id)) {
        entries.push_back(
            ContextMenuItem(QStringLiteral("删除所选会话 (%1个)").arg(_selected.size()), [self] {
                if (self)
                    self->requestDeleteSelection();
            }));
        showContextMenu(this, entries, globalPos);
        return;
    }
    // Export entries are added only in Ask mode; every other mode's menu holds just the delete
    // entry.
    if (_chat.mode() == ConversationMode::ask) {
        ContextMenuItem exportItem(QStringLiteral("导出"), {}, std::nullopt, icons::iosShare);
        exportItem.submenu.push_back(ContextMenuItem(QStringLiteral("导出为 JSON"), [self, id] {
            if (self)
                self->exportConversation(id, true);
        }));
        exportItem.submenu.push_back(ContextMenuItem(QStringLiteral("导出为 Markdown"), [self, id] {
            if (self)
                self->exportConversation(id, false);
        }));
        entries.push_back(exportItem);
        entries.push_back(ContextMenuSeparator());
    }
    entries.push_back(ContextMenuItem(
        QStringLiteral("删除会话"),
        [self, id] {
            if (self)
                self->requestDeleteConversation(id);
        },
        std::nullopt, icons::deleteOutline));
    showContextMenu(this, entries, globalPos);
}

void ChatHistoryPanel::openConversation(const QString& id) {
    // The returned task is not awaited. openThenNotify carries out the load and the optional
    // onSelect call itself.
    QCoro::Task<> running = openThenNotify(QPointer<ChatHistoryPanel>(this), &_chat, id, _onSelect);
    Q_UNUSED(running);
}

void ChatHistoryPanel::exportConversation(const QString& id, bool json) {
    const std::optional<ConversationExport> built =
        json ? _chat.buildExportJson(id) : _chat.buildExportMarkdown(id);
    // When the controller cannot build the export, the method returns without any message.
    if (!built)
        return;
    const QString title = QStringLiteral("导出会话");
    // An injected picker replaces the native save dialog. Otherwise the dialog proposes the built
    // file name in the home directory, with a filter for the chosen format.
    const QString path =
        _savePicker ? _savePicker(title, built->fileName)
                    : QFileDialog::getSaveFileName(window(), title, QDir::home().filePath(built->fileName),
                                                   json ? QStringLiteral("JSON (*.json)")
                                                        : QStringLiteral("Markdown (*.md)"));
    // An empty path means the dialog was cancelled; nothing is written.
    if (path.isEmpty())
        return;
    QSaveFile file(path);
    const QByteArray bytes = built->text.toUtf8();
    // A short write counts as a failure, like a failed open or commit. QSaveFile writes to a
    // temporary file and replaces the target only on commit, so a failed export leaves any
    // existing file at the path as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        // The user chose where the file goes: tell them it is not there.
        Toast::show(this, QStringLiteral("导出失败：") + file.errorString());
        return;
    }
}

// An empty id list returns before any dialog. On confirmation the selection is cleared only if the
// panel still exists. The deletion itself is started through the captured controller pointer,
// without checking for the panel.
void ChatHistoryPanel::confirmDelete(const QStringList& ids, const QString& text) {
    if (ids.isEmpty())
        return;
    QPointer<ChatHistoryPanel> self(this);
    ChatProvider* chat = &_chat;
    confirmAction(this, QStringLiteral("删除会话"), text, QStringLiteral("删除"), [self, chat, ids] {
        if (self)
            self->clearSelection();
        // The delete task is not awaited; the rows change through the refresh that the
        // controller's change signal triggers.
        QCoro::Task<> running = chat->deleteChats(ids);
        Q_UNUSED(running);
    });
}

void ChatHistoryPanel::requestDeleteConversation(const QString& id) {
    QString title;
    // Takes the title of the last matching conversation. An unknown id leaves the title empty, and
    // the confirmation still asks with an empty name.
    for (const ConversationPtr& c : _chat.conversations())
        if (c->id == id)
            title = c->title;
    confirmDelete({id}, QStringLiteral("确定要删除会话「%1」吗？此操作无法撤销。").arg(title));
}

void ChatHistoryPanel::requestDeleteGroup(int group) {
    if (group < 0 || group >= _groups.size())
        return;
    QStringList ids;
    for (const ConversationPtr& c : _groups[group].conversations)
        ids.append(c->id);
    confirmDelete(ids, QStringLiteral("确定要删除\"%1\"的 %2 个会话吗？此操作无法撤销。")
                           .arg(_groups[group].label)
                           .arg(ids.size()));
}

// Collects the ids by walking the rows, so the ids keep the order shown on screen.
void ChatHistoryPanel::requestDeleteSelection() {
    if (_selected.isEmpty())
        return;
    QStringList ids;
    for (const Row& r : _rows) // in the order shown
        if (!r.header && _selected.contains(r.conversation->id))
            ids.append(r.conversation->id);
    confirmDelete(ids, QStringLiteral("确定要删除所选的 %1 个会话吗？此操作无法撤销。").arg(ids.size()));
}

void ChatHistoryPanel::clearSelection() {
    // Returns early on an empty selection, so Cancel and plain clicks do not repaint when nothing
    // was selected.
    if (_selected.isEmpty())
        return;
    _selected.clear();
    updateSelectionBar();
    viewport()->update();
}

} // namespace quenda
