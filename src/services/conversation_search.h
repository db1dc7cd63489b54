#pragma once

// Full-text search over the stored conversations of both modes: titles and the text of user and
// assistant messages, case-insensitive (Unicode case folding), any script (CJK needs no word
// boundaries: the query is matched as written, anywhere in the text).
//
// `ConversationSearchIndex` keeps one immutable document per conversation in memory. It is built
// on the thread pool at start (the files are read and folded there, never on the window's thread)
// and kept current from the conversation store's saves and deletions. A search runs over a
// snapshot of the documents, so it can run on another thread while the index changes, and stops
// early when its cancellation flag is set.

#include "models/message.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QString>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace quenda {

class ConversationService;

// What is searched of one conversation. The case-folded text of its messages sits in one UTF-8
// buffer, each message's text followed by a NUL so that no match spans two messages. The text as
// written is not kept beside it, only where it differs: for each message the code points that
// folding changed (read back only for the lines a search shows).
struct SearchDocument {
    struct Message {
        QString id;
        int index = 0;           // position in the conversation's message list
        quint32 foldedStart = 0; // [start, end) in `folded`
        quint32 foldedEnd = 0;
        quint32 caseStart = 0; // [start, end) in `cases`
        quint32 caseEnd = 0;
        bool whole = false;    // `cases` holds the whole text as written (folding changed its length)
        size_t contentKey = 0; // hash of the text as written: an unchanged message is reused
    };

    ConversationMode mode = ConversationMode::ask;
    QString id;
    QString title;
    QDateTime updatedAt;
    std::string foldedTitle;
    std::string folded;
    // Per message, each code point that folding changed: the distance in bytes of `folded` from
    // the end of the last one (a variable-length number), then the code point as written in UTF-8.
    std::string cases;
    std::vector<Message> messages;

    // The searched parts of a conversation. Tool results and the model's thinking are left out:
    // they are not what the user reads in the conversation. The messages of `previous` (the same
    // conversation's last document) whose text did not change are taken over, not folded again.
    static SearchDocument fromConversation(const Conversation& conversation,
                                           const SearchDocument* previous = nullptr);
    // The text of one of the messages as written.
    QString textOf(const Message& message) const;
    // Memory held by the document's texts.
    size_t byteSize() const;
};
using SearchDocumentPtr = std::shared_ptr<const SearchDocument>;

// Case-folds text for matching, one code point at a time (so positions map back one to one).
QString foldForSearch(QStringView text);

// A half-open range [first, second) of UTF-16 positions to highlight.
using HighlightRange = QPair<int, int>;

struct SearchHit {
    QString messageId;
    int messageIndex = 0;
    // The line of the message that matches, trimmed, cut round the match when long ("…" marks a
    // cut); the ranges say where the query's words are in it.
    QString line;
    QList<HighlightRange> highlights;
};

struct ConversationMatches {
    ConversationMode mode = ConversationMode::ask;
    QString id;
    QString title;
    QDateTime updatedAt;
    bool titleMatches = false;
    QList<HighlightRange> titleHighlights;
    QList<SearchHit> hits; // the first matching messages, in conversation order
    int hitCount = 0;      // every matching message
};

struct SearchResults {
    QString query;
    QList<ConversationMatches> conversations; // newest first, at most `maxConversations`
    int matchingConversations = 0;            // all of them, also those not listed
    bool cancelled = false;
};

struct SearchLimits {
    int maxConversations = 200;
    int maxHitsPerConversation = 3;
    int lineContext = 24; // characters kept before a match in a long line
    int maxLineLength = 160;
};

// The query's words, folded: whitespace separates words, every word must appear in the same
// message (or in the title).
QStringList searchTerms(const QString& query);

// Searches `documents` (in any order; results come newest first). `cancel`, when given, is polled
// between conversations.
SearchResults searchDocuments(const std::vector<SearchDocumentPtr>& documents, const QString& query,
                              const SearchLimits& limits = {}, const std::atomic<bool>* cancel = nullptr);

// The line of `text` where the first of `foldedTerms` occurs and the ranges of all of them in it.
SearchHit makeHit(QStringView text, const QStringList& foldedTerms, const SearchLimits& limits);

class ConversationSearchIndex : public QObject {
    Q_OBJECT
public:
    explicit ConversationSearchIndex(QObject* parent = nullptr);
    ~ConversationSearchIndex() override;

    // Reads every conversation of both modes of `store`'s folders on the thread pool and emits
    // ready() on this thread when done. Saves and deletions reported meanwhile win over what the
    // build read.
    void build(const ConversationService& store);
    // Builds synchronously (tests and benchmarks).
    void buildNow(const ConversationService& store);
    bool isReady() const { return _ready; }

    // Called after the store wrote or removed a conversation (on this object's thread).
    void conversationSaved(const Conversation& conversation);
    void conversationDeleted(const QString& id, ConversationMode mode);

    // The documents as they are now; the search may run on another thread over them.
    std::vector<SearchDocumentPtr> snapshot() const;
    int documentCount() const { return static_cast<int>(_documents.size()); }
    size_t byteSize() const;

    // Reads the searchable parts of one stored file; null when the history list would skip it.
    static SearchDocumentPtr readFile(const QString& path, ConversationMode mode);

signals:
    void ready();
    // A document was added, replaced or removed.
    void changed();

private:
    struct Build;
    static QString keyOf(ConversationMode mode, const QString& id);
    void adopt(const std::vector<SearchDocumentPtr>& built);

    QHash<QString, SearchDocumentPtr> _documents;
    QSet<QString> _touchedDuringBuild;
    std::shared_ptr<Build> _build;
    bool _ready = false;
};

} // namespace quenda
