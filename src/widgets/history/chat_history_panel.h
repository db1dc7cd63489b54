#pragma once

// The stored conversations of the current mode, grouped by the day of their last update. A click
// opens a conversation; Ctrl+click and Shift+click select several (deleted together from the
// selection bar, the Delete key or the row menu); a right click opens the row menu (export in Ask
// mode, delete) or, on a heading, the menu that deletes the whole group. Every deletion asks first.
//
// The list paints only the rows in view: thousands of conversations cost one pass to lay out the
// row offsets and nothing per frame beyond the visible rows.

#include "models/message.h"
#include "widgets/history/history_groups.h"

#include "widgets/shared/row_list_view.h"
#include <QDateTime>
#include <QSet>

#include <functional>

namespace quenda {

class ChatProvider;
class TextButton;

class ChatHistoryPanel : public RowListView {
    Q_OBJECT
public:
    static constexpr int kHeaderHeight = 34;
    static constexpr int kRowHeight = 40;
    static constexpr int kTopPadding = 8;
    static constexpr int kBottomPadding = 16;

    // Asks the controller to load the history of its mode (once per mode and run).
    explicit ChatHistoryPanel(ChatProvider& chat, QWidget* parent = nullptr);

    // Run after a conversation chosen in the list has been opened (the drawer closes itself).
    void setOnSelect(std::function<void()> action) { _onSelect = std::move(action); }
    // The save-file dialog of exports: (title, proposed file name) -> chosen path or "".
    using SavePicker = std::function<QString(const QString& title, const QString& proposedName)>;
    void setSavePicker(SavePicker picker) { _savePicker = std::move(picker); }
    // The clock of the grouping (tests fix it); the system clock when unset.
    void setClock(std::function<QDateTime()> clock);

    struct Row {
        bool header = false;
        int group = 0;
        ConversationPtr conversation; // rows only
        int top = 0;
        int height = 0;
    };
    const QList<DateGroup>& groups() const { return _groups; }
    const QList<Row>& rows() const { return _rows; }
    // Index of the row at a viewport position, or -1.
    int rowAt(QPoint viewportPos) const override;
    // The row of a conversation in viewport coordinates (empty when unknown).
    QRect rowRect(const QString& conversationId) const;
    QRect headerRect(const QString& label) const;
    QSet<QString> selection() const { return _selected; }
    TextButton* selectionDeleteButton() const { return _selectionDelete; }
    QWidget* selectionBar() const { return _selectionBar; }
    // Heading text: "今天  (3)".
    static QString headingText(const DateGroup& group);

    // The actions behind the menus (also used by tests).
    void openConversation(const QString& id);
    void exportConversation(const QString& id, bool json);
    void confirmDelete(const QStringList& ids, const QString& text);
    void requestDeleteConversation(const QString& id);
    void requestDeleteGroup(int group);
    void requestDeleteSelection();
    void clearSelection();

    // Rebuilds groups and rows from the controller (it does so on every change).
    void refresh();

protected:
    bool isClickable(int row) const override;
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void contextMenuEvent(QContextMenuEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    bool viewportEvent(QEvent*) override;

private:
    void updateScrollRange();
    void updateSelectionBar();
    void showRowMenu(int row, QPoint globalPos);
    void showHeaderMenu(int group, QPoint globalPos);
    int contentHeight() const;
    void paintRow(QPainter& p, const Row& row, const QRect& rect, bool current, bool hovered, bool selected);

    struct Signature {
        QList<ConversationPtr> list;
        ConversationPtr current;
        QDate day;
        QDateTime currentUpdated;
        QString currentTitle;
        int currentCount = 0;
        bool operator==(const Signature&) const = default;
    };

    ChatProvider& _chat;
    Signature _signature;
    std::function<void()> _onSelect;
    SavePicker _savePicker;
    std::function<QDateTime()> _clock;
    QList<DateGroup> _groups;
    QList<Row> _rows;
    QSet<QString> _selected;
    QString _anchorId; // where a Shift+click range starts
    QWidget* _selectionBar;
    TextButton* _selectionDelete;
    TextButton* _selectionCancel;
};

} // namespace quenda
