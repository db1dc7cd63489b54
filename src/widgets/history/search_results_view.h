#pragma once

// The results of a conversation search, in place of the history list while the search field holds
// text: for each matching conversation (newest first, Ask and Agent together) a heading with the
// mode, the title and the date, then the matching lines of its first matching messages with the
// query's words marked. A click (or Enter on the row chosen with Up and Down) asks for the
// conversation to be opened at that message. Only the rows in view are painted.

#include "services/conversation_search.h"

#include "widgets/shared/row_list_view.h"
#include <QDateTime>

#include <functional>

namespace quenda {

class SearchResultsView : public RowListView {
    Q_OBJECT
public:
    enum class State { indexing, searching, done };

    struct Row {
        enum class Kind { status, conversation, hit } kind = Kind::status;
        int conversation = -1; // index into the results
        int hit = -1;          // index into the conversation's hits
        int top = 0;
        int height = 0;
    };

    explicit SearchResultsView(QWidget* parent = nullptr);

    void setResults(const SearchResults& results);
    void setState(State state);
    State state() const { return _state; }
    const SearchResults& results() const { return _results; }
    const QList<Row>& rows() const { return _rows; }
    // The status line: "正在建立索引…", "没有找到匹配的会话", "找到 N 个会话" ...
    QString statusText() const;
    // The clock of the dates (tests fix it).
    void setClock(std::function<QDateTime()> clock) { _clock = std::move(clock); }

    int rowAt(QPoint viewportPos) const override;
    QRect rowRect(int row) const; // viewport coordinates
    // The row of the first hit of a conversation (or its heading), -1 when absent.
    int rowOf(const QString& conversationId, int hit = 0) const;
    int currentRow() const { return _current; }
    // Moves the keyboard choice by `step` clickable rows (from none: to the first).
    void moveCurrent(int step);
    // Opens the chosen row; false when there is none.
    bool activateCurrent();
    void activateRow(int row);

    static QString dateText(const QDateTime& time, const QDateTime& now);

signals:
    void openRequested(ConversationMode mode, const QString& conversationId, const QString& messageId);

protected:
    bool isClickable(int row) const override;
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    void relayout();
    void ensureVisible(int row);
    void paintConversation(QPainter& p, const ConversationMatches& m, const QRect& rect, bool active);
    void paintHit(QPainter& p, const SearchHit& hit, const QRect& rect, bool active);

    SearchResults _results;
    State _state = State::done;
    QList<Row> _rows;
    int _current = -1;
    std::function<QDateTime()> _clock;
};

} // namespace quenda
