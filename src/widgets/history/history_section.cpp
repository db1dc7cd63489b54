/*
 * Wraps the history list and the search results in one stack, with a search field above that
 * appears only when a search index is set. Typing switches to the results page and restarts a
 * debounce timer. When the timer fires, startSearch copies a snapshot of the index and searches it
 * on the global thread pool. Each search gets a new generation number and cancel flag: a newer
 * query, cleared text or the widget's destruction sets the old flag, and results from an older
 * generation are dropped on arrival. Opening a result switches mode if needed, loads the
 * conversation and then reports the message id.
 */
#include "widgets/history/history_section.h"

#include "controllers/chat_provider.h"
#include "services/conversation_search.h"
#include "widgets/history/chat_history_panel.h"
#include "widgets/history/search_field.h"
#include "widgets/history/search_results_view.h"
#include "widgets/shared/toast.h"

#include <QLineEdit>
#include <QStackedWidget>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

namespace quenda {

namespace {

// A conversation that is already open in the right mode is not reloaded. Otherwise the mode is
// switched first, so that loadChat looks up the id in the result's own mode.
QCoro::Task<> openThenReport(QPointer<HistorySection> section, ChatProvider* chat, ConversationMode mode,
                             QString id, QString messageId, std::function<void(const QString&)> onOpened) {
    const ConversationPtr current = chat->currentConversation();
    const bool alreadyOpen = chat->mode() == mode && current && current->id == id;
    if (!alreadyOpen) {
        if (chat->mode() != mode)
            chat->switchMode(mode);
        co_await chat->loadChat(id);
    }
    if (!section)
        co_return;
    const ConversationPtr opened = chat->currentConversation();
    // After loading, the controller must be in the requested mode with that id open; anything else
    // shows a toast and skips onOpened.
    if (chat->mode() != mode || !opened || opened->id != id) {
        // Removed or damaged since it was indexed.
        Toast::show(section, QStringLiteral("无法打开该会话"));
        co_return;
    }
    if (onOpened)
        onOpened(messageId);
}

} // namespace

HistorySection::HistorySection(ChatProvider& chat, QWidget* parent) : QWidget(parent), _chat(chat) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _field = new SearchField(this);
    auto* fieldRow = new QVBoxLayout;
    fieldRow->setContentsMargins(12, 10, 12, 2);
    fieldRow->addWidget(_field);
    column->addLayout(fieldRow);
    _stack = new QStackedWidget(this);
    _history = new ChatHistoryPanel(chat, _stack);
    _results = new SearchResultsView(_stack);
    _stack->addWidget(_history);
    _stack->addWidget(_results);
    column->addWidget(_stack, 1);
    _field->hide();

    _debounce = new QTimer(this);
    _debounce->setSingleShot(true);
    _debounce->setInterval(kDebounceMs);
    connect(_debounce, &QTimer::timeout, this, &HistorySection::startSearch);
    connect(_field, &SearchField::textChanged, this, &HistorySection::onTextChanged);
    connect(_field, &SearchField::moveRequested, _results, &SearchResultsView::moveCurrent);
    // Enter on the results page does one of two things. A pending debounce or an unfinished search
    // means an immediate search. A finished search opens the current result.
    connect(_field, &SearchField::activated, this, [this] {
        if (!showsResults())
            return;
        if (_debounce->isActive() || _results->state() != SearchResultsView::State::done) {
            // Enter right after typing: search at once, then open the first result.
            searchNow();
            return;
        }
        _results->activateCurrent();
    });
    connect(_field, &SearchField::escaped, this, &HistorySection::searchLeft);
    connect(_results, &SearchResultsView::openRequested, this, &HistorySection::openResult);
}

// Sets the running search's cancel flag so the pool thread can stop. A result that still arrives
// finds the QPointer null and is dropped.
HistorySection::~HistorySection() {
    if (_cancel)
        *_cancel = true;
}

bool HistorySection::showsResults() const {
    return _stack->currentWidget() == _results;
}

void HistorySection::setSearchIndex(ConversationSearchIndex* index) {
    // Drops the connections from the previous index before switching, so its change signals no
    // longer restart searches.
    if (_index)
        disconnect(_index, nullptr, this, nullptr);
    _index = index;
    _field->setVisible(index != nullptr);
    if (!index)
        return;
    // Results follow the index: once it is ready, and when a conversation is saved or deleted.
    connect(index, &ConversationSearchIndex::changed, this, [this] {
        if (showsResults())
            _debounce->start();
    });
}

void HistorySection::focusSearch() {
    if (_field->isVisible())
        _field->focusAndSelect();
}

void HistorySection::onTextChanged(const QString& text) {
    // Text with no search terms cancels any running search and bumps the generation so late
    // results are ignored, then shows the history list.
    if (searchTerms(text).isEmpty()) {
        _debounce->stop();
        if (_cancel)
            *_cancel = true;
        ++_generation;
        _stack->setCurrentWidget(_history);
        return;
    }
    _stack->setCurrentWidget(_results);
    // The results view is set to searching or indexing only when it was done, so ongoing
    // keystrokes leave its state as it is.
    if (_results->state() == SearchResultsView::State::done)
        _results->setState(_index && _index->isReady() ? SearchResultsView::State::searching
                                                       : SearchResultsView::State::indexing);
    _debounce->start();
}

void HistorySection::searchNow() {
    _debounce->stop();
    startSearch();
}

void HistorySection::startSearch() {
    if (!_index || !showsResults())
        return;
    if (!_index->isReady()) {
        _results->setState(SearchResultsView::State::indexing);
        return; // searched again when the index announces it is ready
    }
    if (_cancel)
        *_cancel = true;
    // Each search gets its own flag; setting the previous one cancels that search without
    // affecting this one.
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    _cancel = cancel;
    const quint64 generation = ++_generation;
    const QString query = _field->text();
    // The worker gets a copy of the document list taken here, so the index can change while the
    // search runs.
    std::vector<SearchDocumentPtr> documents = _index->snapshot();
    QPointer<HistorySection> self(this);
    if (_results->state() == SearchResultsView::State::indexing)
        _results->setState(SearchResultsView::State::searching);
    QThreadPool::globalInstance()->start([self, cancel, generation, query, documents = std::move(documents)] {
        SearchResults results = searchDocuments(documents, query, {}, cancel.get());
        // A cancelled search posts nothing back.
        if (results.cancelled)
            return;
        // The results are posted to the application object's thread, so setResults runs on that
        // thread and not on the pool thread.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, generation, results = std::move(results)] {
                // Only the newest query's results are shown.
                if (!self || generation != self->_generation || !self->showsResults())
                    return;
                self->_results->setResults(results);
            },
            Qt::QueuedConnection);
    });
}

void HistorySection::openResult(ConversationMode mode, const QString& conversationId,
                                const QString& messageId) {
    QCoro::Task<> running =
        openThenReport(QPointer<HistorySection>(this), &_chat, mode, conversationId, messageId, _onOpened);
    Q_UNUSED(running);
}

} // namespace quenda
