#pragma once

// The history part of the sidebar: the search field above the list of the current mode's
// conversations. While the field holds text the list gives way to the search results over both
// modes; they follow the typing (a short pause, then a search on the thread pool; a newer query
// cancels an older one still running, and late results of an old query are dropped).

#include "models/message.h"

#include <QPointer>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>

class QStackedWidget;
class QTimer;

namespace quenda {

class ChatHistoryPanel;
class ChatProvider;
class ConversationSearchIndex;
class SearchField;
class SearchResultsView;

class HistorySection : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDebounceMs = 120;

    explicit HistorySection(ChatProvider& chat, QWidget* parent = nullptr);
    ~HistorySection() override;

    ChatHistoryPanel* historyPanel() const { return _history; }
    SearchField* searchField() const { return _field; }
    SearchResultsView* resultsView() const { return _results; }
    bool showsResults() const;

    // The index searched; none hides the search field.
    void setSearchIndex(ConversationSearchIndex* index);
    // Run once a chosen result's conversation is open, with the message to bring into view ("" for
    // a match in the title only).
    void setOnOpened(std::function<void(const QString& messageId)> action) { _onOpened = std::move(action); }
    // Puts the cursor in the search field (Ctrl+K).
    void focusSearch();
    // Searches the field's text now instead of after the pause.
    void searchNow();
    // Opens a conversation of either mode (switching the mode first) and reports it.
    void openResult(ConversationMode mode, const QString& conversationId, const QString& messageId);

signals:
    // The search field gave up the keys (Esc on an empty field).
    void searchLeft();

private:
    void onTextChanged(const QString& text);
    void startSearch();

    ChatProvider& _chat;
    SearchField* _field;
    QStackedWidget* _stack;
    ChatHistoryPanel* _history;
    SearchResultsView* _results;
    QTimer* _debounce;
    QPointer<ConversationSearchIndex> _index;
    std::function<void(const QString&)> _onOpened;
    // The search running on the pool: its number and its cancellation flag.
    quint64 _generation = 0;
    std::shared_ptr<std::atomic<bool>> _cancel;
};

} // namespace quenda
