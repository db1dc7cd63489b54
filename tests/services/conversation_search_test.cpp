// Searching the stored conversations: matching rules, the matching line, and the index built from
// real files in a temporary application folder and kept current by the store's saves and deletions.
#include "services/conversation_search.h"
#include "services/conversation_service.h"
#include "utils/atomic_file.h"

#include "support/wait.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace quenda;

namespace {

// createdAt is fixed. updatedAt goes back one minute per minutesAgo from noon, so a larger value
// sorts as older. Messages alternate user and assistant, starting with user, so odd indices are
// replies.
ConversationPtr conversation(ConversationMode mode, const QString& id, const QString& title,
                             const QStringList& texts, int minutesAgo = 0) {
    auto c = std::make_shared<Conversation>(mode);
    c->id = id;
    c->title = title;
    c->createdAt = QDateTime(QDate(2026, 1, 1), QTime(8, 0));
    c->updatedAt = QDateTime(QDate(2026, 12, 14), QTime(12, 0)).addSecs(-60 * minutesAgo);
    for (int i = 0; i < texts.size(); ++i)
        c->messages.append(
            std::make_shared<ChatMessage>(i % 2 == 0 ? MessageRole::user : MessageRole::assistant, texts[i]));
    return c;
}

// Wraps each conversation's SearchDocument in a shared const pointer, the form searchDocuments
// takes.
std::vector<SearchDocumentPtr> docs(const QList<ConversationPtr>& list) {
    std::vector<SearchDocumentPtr> out;
    for (const ConversationPtr& c : list)
        out.push_back(std::make_shared<const SearchDocument>(SearchDocument::fromConversation(*c)));
    return out;
}

// Keeps the order in which searchDocuments returned the conversations, which is what the ordering
// test relies on.
QStringList ids(const SearchResults& results) {
    QStringList out;
    for (const ConversationMatches& m : results.conversations)
        out.append(m.id);
    return out;
}

// The highlighted parts of a hit's line, joined by "|".
QString marked(const QString& line, const QList<HighlightRange>& ranges) {
    QStringList parts;
    for (const HighlightRange& r : ranges)
        parts.append(line.mid(r.first, r.second - r.first));
    return parts.join(u'|');
}

} // namespace

TEST(ConversationSearch, MatchingRules) {
    const auto all = docs({
        conversation(ConversationMode::ask, "en", "Rust lifetimes",
                     {"How do I BORROW a value?", "Use a reference: &value."}),
        conversation(ConversationMode::agent, "zh", "重构项目",
                     {"帮我把 main.cpp 拆成两个文件", "好的，我先读取文件。"}),
        conversation(ConversationMode::ask, "el", "Ελληνικά", {"ΣΊΣΥΦΟΣ και ο βράχος"}),
        conversation(ConversationMode::ask, "jp", "日本語", {"東京タワーの高さは？", "333メートルです。"}),
        conversation(ConversationMode::ask, "split", "two parts", {"alpha is here", "beta is there"}),
        conversation(ConversationMode::ask, "tool", "tools", {}),
    });
    // All words of a query must be found, after case folding, either in the title or within a
    // single message. "alpha beta" fails because the two words sit in different messages.
    const struct {
        const char* query;
        QStringList expected;
    } cases[] = {
        {"borrow", {"en"}},        // case folded in the text
        {"RUST", {"en"}},          // and in the query; title matches
        {"拆成", {"zh"}},          // CJK without word boundaries
        {"MAIN.CPP 文件", {"zh"}}, // mixed scripts, two words in one message
        {"σίσυφος", {"el"}},       // Greek capitals against lower case
        {"タワー", {"jp"}},        // katakana
        {"メートル", {"jp"}},
        {"alpha beta", {}}, // words in two different messages do not match
        {"alpha here", {"split"}},
        {"  \t ", {}},                // nothing to search for
        {"value　reference", {"en"}}, // the ideographic space separates words too
        {"missing", {}},
    };
    // Both lists are sorted because only the set of matches matters here. matchingConversations
    // must also equal the number expected.
    for (const auto& c : cases) {
        const SearchResults results = searchDocuments(all, QString::fromUtf8(c.query));
        QStringList found = ids(results);
        found.sort();
        QStringList expected = c.expected;
        expected.sort();
        EXPECT_EQ(found, expected) << c.query;
        EXPECT_EQ(results.matchingConversations, expected.size()) << c.query;
    }
}

TEST(ConversationSearch, HitsNameTheMessageAndMarkTheMatchingLine) {
    auto c =
        conversation(ConversationMode::ask, "c1", "Build notes",
                     {"first question", "Line one\n  The CMake cache is stale: run cmake again.  \nlast line",
                      "unrelated", "cmake fixed it"});
    // "cmake" occurs in messages 1 and 3 but not in the title. Each hit names its message both by
    // id and by index.
    const SearchResults results = searchDocuments(docs({c}), "cmake");
    ASSERT_EQ(results.conversations.size(), 1);
    const ConversationMatches& m = results.conversations[0];
    EXPECT_FALSE(m.titleMatches);
    EXPECT_EQ(m.hitCount, 2);
    ASSERT_EQ(m.hits.size(), 2);
    EXPECT_EQ(m.hits[0].messageId, c->messages[1]->id);
    EXPECT_EQ(m.hits[0].messageIndex, 1);
    // Only the matching line of the multi-line message is kept, trimmed of the spaces around it.
    // Each occurrence in that line is highlighted, whatever its case.
    EXPECT_EQ(m.hits[0].line, "The CMake cache is stale: run cmake again.");
    EXPECT_EQ(marked(m.hits[0].line, m.hits[0].highlights), "CMake|cmake");
    EXPECT_EQ(m.hits[1].messageIndex, 3);

    // A title-only match sets titleMatches with highlights in the title. It gives no message hits,
    // because no message contains "notes".
    const SearchResults titled = searchDocuments(docs({c}), "NOTES");
    ASSERT_EQ(titled.conversations.size(), 1);
    EXPECT_TRUE(titled.conversations[0].titleMatches);
    EXPECT_EQ(marked("Build notes", titled.conversations[0].titleHighlights), "notes");
    EXPECT_TRUE(titled.conversations[0].hits.isEmpty());
}

TEST(ConversationSearch, LongLinesAreCutRoundTheMatch) {
    SearchLimits limits;
    // Worked case with 10 characters of context and a cap of 40: the first text keeps 10 a's, then
    // NEEDLE (6), then 24 b's, which makes 40, with an ellipsis on each side that was cut. A match
    // at the start gets no leading ellipsis, and a match at the end gets no trailing one.
    limits.lineContext = 10;
    limits.maxLineLength = 40;
    const struct {
        QString text;
        QString line;
    } cases[] = {
        {QString(100, u'a') + "NEEDLE" + QString(100, u'b'),
         "…" + QString(10, u'a') + "NEEDLE" + QString(24, u'b') + "…"},
        {"NEEDLE" + QString(100, u'b'), "NEEDLE" + QString(34, u'b') + "…"},
        {QString(60, u'a') + "NEEDLE", "…" + QString(10, u'a') + "NEEDLE"},
    };
    for (const auto& c : cases) {
        const SearchHit hit = makeHit(c.text, searchTerms("needle"), limits);
        EXPECT_EQ(hit.line, c.line);
        EXPECT_EQ(marked(hit.line, hit.highlights), "NEEDLE");
    }
    // A cut never splits a surrogate pair: ten characters back from the match is the middle of
    // an emoji, so the cut moves past it.
    const QString emoji = QStringLiteral("😀");
    // The five emoji take ten UTF-16 units before the match. Going nine back lands on the low half
    // of the first emoji, so the line starts after it and keeps four.
    limits.lineContext = 9;
    const SearchHit hit = makeHit(QString(50, u'a') + emoji.repeated(5) + "needle" + QString(50, u'b'),
                                  searchTerms("needle"), limits);
    EXPECT_TRUE(hit.line.startsWith("…" + emoji.repeated(4) + "needle")) << hit.line.toStdString();
    EXPECT_EQ(marked(hit.line, hit.highlights), "needle");
}

// The index keeps the folded text and, of the text as written, only what folding changed: every
// message must come back exactly as written (NULs as spaces), whatever folding does to its bytes.
TEST(ConversationSearch, MessagesComeBackAsWritten) {
    // Texts where folding changes the length or the mapping: Greek capitals with final sigma, ß
    // and ẞ, the Kelvin sign and long s, letters outside the BMP, an embedded NUL and an unpaired
    // surrogate.
    const QString texts[] = {
        QStringLiteral("Plain lower case only"),
        QStringLiteral("Mixed CASE, Digits 123 and PUNCTUATION!"),
        QStringLiteral("ΣΊΣΥΦΟΣ και ο Βράχος"),
        QStringLiteral("Straße STRASSE ẞ"),
        QStringLiteral("Kelvin \u212A and long \u017F shrink when folded"), // 3 and 2 bytes fold to 1
        QString::fromUcs4(U"Deseret \U00010400\U00010401 and emoji 😀 Ab"),
        QStringLiteral("中文 English 日本語 ÅÄÖ"),
        QStringLiteral("nul") + QChar(0) + QStringLiteral("Inside"),
        QStringLiteral("lone ") + QChar(0xD800) + QStringLiteral(" Surrogate"),
        QStringLiteral("A"),
    };
    QStringList all;
    for (const QString& t : texts)
        all.append(t);
    const ConversationPtr c = conversation(ConversationMode::ask, "c", "t", all);
    const SearchDocument doc = SearchDocument::fromConversation(*c);
    ASSERT_EQ(doc.messages.size(), std::size(texts));
    for (size_t i = 0; i < doc.messages.size(); ++i) {
        QString expected = texts[i];
        // A NUL is given back as a space, so the expected text is changed the same way.
        expected.replace(QChar(0), QChar(u' '));
        // An unpaired surrogate cannot survive UTF-8, so for that text the expectation is the text
        // after a round trip through UTF-8.
        EXPECT_EQ(doc.textOf(doc.messages[i]),
                  expected.isValidUtf16() ? expected : QString::fromUtf8(expected.toUtf8()))
            << i;
        const SearchDocument::Message& m = doc.messages[i];
        // Each message's span [foldedStart, foldedEnd) in the shared folded buffer must hold
        // exactly foldForSearch of its text. This keeps the offsets aligned even where folding
        // shrinks the byte count.
        EXPECT_EQ(doc.folded.substr(m.foldedStart, m.foldedEnd - m.foldedStart),
                  foldForSearch(expected).toStdString())
            << i;
    }
    const std::vector<SearchDocumentPtr> documents{std::make_shared<const SearchDocument>(doc)};
    const SearchResults results = searchDocuments(documents, QStringLiteral("kelvin"));
    ASSERT_EQ(results.conversations.size(), 1);
    // The query matches the word "Kelvin", and the line is reported as written, with the Kelvin
    // sign left in place.
    EXPECT_EQ(results.conversations[0].hits[0].line, texts[4]);
}

// A saved conversation's document is rebuilt from the last one: unchanged messages are taken over,
// edited and new ones read again, and every message still gives its lines as written.
TEST(ConversationSearch, RebuiltDocumentTakesOverUnchangedMessagesAndReadsChangedOnes) {
    // The only line containing "key point" comes after 200 other lines with CJK text. This tests
    // finding a line deep inside a message that was taken over.
    QString longReply;
    for (int i = 0; i < 200; ++i)
        longReply += QStringLiteral("Line %1 of a long reply about Qt Widgets and 中文 text.\n").arg(i);
    longReply += QStringLiteral("The KEY Point is here.\n");
    ConversationPtr c =
        conversation(ConversationMode::ask, "c", "t", {"first QUESTION", longReply, "second"});
    const SearchDocument first = SearchDocument::fromConversation(*c);
    c->messages[2]->content = QStringLiteral("second, edited with a Marker");
    c->messages.append(std::make_shared<ChatMessage>(MessageRole::assistant, QStringLiteral("a NEW reply")));
    // Given the earlier document, messages 0 and 1 are unchanged, message 2 was edited and message
    // 3 is new. The result must equal a build from scratch in folded text, indices and message
    // text.
    const SearchDocument second = SearchDocument::fromConversation(*c, &first);
    const SearchDocument fresh = SearchDocument::fromConversation(*c);
    EXPECT_EQ(second.folded, fresh.folded);
    ASSERT_EQ(second.messages.size(), fresh.messages.size());
    for (size_t i = 0; i < fresh.messages.size(); ++i) {
        EXPECT_EQ(second.messages[i].index, fresh.messages[i].index);
        EXPECT_EQ(second.textOf(second.messages[i]), fresh.textOf(fresh.messages[i]));
    }
    EXPECT_EQ(second.textOf(second.messages[1]), longReply);

    const std::vector<SearchDocumentPtr> documents{std::make_shared<const SearchDocument>(second)};
    const struct {
        const char* query;
        int messageIndex;
        const char* line;
    } cases[] = {
        {"key point", 1, "The KEY Point is here."},
        {"marker", 2, "second, edited with a Marker"},
        {"new reply", 3, "a NEW reply"},
        {"question", 0, "first QUESTION"},
    };
    // There is one query per message kind: taken over (0 and 1), edited (2) and new (3). Each
    // gives exactly one hit on the right line.
    for (const auto& t : cases) {
        const SearchResults results = searchDocuments(documents, QString::fromUtf8(t.query));
        ASSERT_EQ(results.conversations.size(), 1) << t.query;
        ASSERT_EQ(results.conversations[0].hits.size(), 1) << t.query;
        EXPECT_EQ(results.conversations[0].hits[0].messageIndex, t.messageIndex) << t.query;
        EXPECT_EQ(results.conversations[0].hits[0].line, QString::fromUtf8(t.line)) << t.query;
    }
}

TEST(ConversationSearch, NewestFirstWithinLimitsAndCountsTheRest) {
    QList<ConversationPtr> list;
    // Twelve conversations alternate between the two modes. Each is one minute older than the one
    // before and has four matching messages.
    for (int i = 0; i < 12; ++i)
        list.append(conversation(i % 2 ? ConversationMode::agent : ConversationMode::ask, QString::number(i),
                                 "t", {"match one", "match two", "match three", "match four"}, i));
    SearchLimits limits;
    limits.maxConversations = 5;
    limits.maxHitsPerConversation = 2;
    // Only five conversations and two hits each are returned, newest first. matchingConversations
    // and hitCount still count all 12 conversations and all 4 hits.
    const SearchResults results = searchDocuments(docs(list), "match", limits);
    EXPECT_EQ(ids(results), (QStringList{"0", "1", "2", "3", "4"})); // both modes, newest first
    EXPECT_EQ(results.matchingConversations, 12);
    EXPECT_EQ(results.conversations[0].hitCount, 4);
    EXPECT_EQ(results.conversations[0].hits.size(), 2);
    EXPECT_EQ(results.conversations[1].mode, ConversationMode::agent);

    std::atomic<bool> cancel{true};
    // A cancel flag that is already set makes the search return with cancelled true.
    EXPECT_TRUE(searchDocuments(docs(list), "match", limits, &cancel).cancelled);
}

TEST(ConversationSearch, ToolResultsAndThinkingAreNotSearched) {
    auto c = conversation(ConversationMode::agent, "a", "agent", {"list the files"});
    auto tool = std::make_shared<ChatMessage>(MessageRole::tool, "secret-tool-output");
    auto reply = std::make_shared<ChatMessage>(MessageRole::assistant, "done");
    reply->reasoning = "pondering-deeply";
    c->messages << tool << reply;
    EXPECT_EQ(searchDocuments(docs({c}), "secret-tool-output").matchingConversations, 0);
    EXPECT_EQ(searchDocuments(docs({c}), "pondering").matchingConversations, 0);
    // Tool output and assistant reasoning are not searched. The reply's own content matches as
    // message index 2, after the user message and the tool message.
    const SearchResults done = searchDocuments(docs({c}), "DONE");
    ASSERT_EQ(done.conversations.size(), 1);
    EXPECT_EQ(done.conversations[0].hits[0].messageIndex, 2);
}

class SearchIndex : public ::testing::Test {
protected:
    void SetUp() override {
        // Connects the store's save and delete notifications to the index, so every later save or
        // deletion through the store updates it.
        store.setListener(
            {[this](const Conversation& c) { index.conversationSaved(c); },
             [this](const QString& id, ConversationMode mode) { index.conversationDeleted(id, mode); }});
    }
    // Sorted ids of the conversations matching query in the index's current snapshot.
    QStringList find(const QString& query) {
        QStringList found = ids(searchDocuments(index.snapshot(), query));
        found.sort();
        return found;
    }

    // Declaration order matters: dir is built before store, so its path exists when store is
    // constructed from it, and it is destroyed after store.
    QTemporaryDir dir;
    ConversationService store{dir.path()};
    ConversationSearchIndex index;
};

TEST_F(SearchIndex, BuiltInTheBackgroundFromBothModesAndKeptCurrent) {
    store.saveConversation(*conversation(ConversationMode::ask, "ask1", "Ask one", {"Kubernetes pods"}));
    store.saveConversation(
        *conversation(ConversationMode::agent, "agent1", "Agent one", {"kubernetes 部署"}));
    store.saveConversation(*conversation(ConversationMode::ask, "old", "Old", {"stale words"}));
    // An unreadable file and one without times are skipped, as the history list skips them.
    writeFileAtomically(store.folderFor(ConversationMode::ask) + "/broken.json", "{not json");
    writeFileAtomically(store.folderFor(ConversationMode::ask) + "/undated.json",
                        R"({"id":"undated","title":"kubernetes","messages":[]})");
    // A hostile id is known by the file's name, as the list knows it.
    writeFileAtomically(
        store.folderFor(ConversationMode::ask) + "/plain.json",
        R"({"id":"../../etc","title":"Kubernetes notes","created_at":"2026-12-01T10:00:00",)"
        R"("updated_at":"2026-12-01T10:00:00","messages":[{"id":"m","role":"user","content":"x"}]})");

    QSignalSpy ready(&index, &ConversationSearchIndex::ready);
    index.build(store);
    // build returns at once and reads the folders in the background, so the index is not ready
    // yet.
    EXPECT_FALSE(index.isReady());
    // Saved and deleted while the build reads the folders: these win over what it read.
    store.saveConversation(*conversation(ConversationMode::ask, "old", "Old", {"fresh words"}));
    store.deleteConversation("agent1", ConversationMode::agent);
    ASSERT_TRUE(quenda::test::waitUntil([&] { return index.isReady(); }));
    EXPECT_EQ(ready.size(), 1);
    // The three documents are ask1, old and plain. broken and undated are skipped, and agent1 was
    // deleted.
    EXPECT_EQ(index.documentCount(), 3);

    // The file holding the hostile id is found under its file name, plain.
    EXPECT_EQ(find("kubernetes"), (QStringList{"ask1", "plain"}));
    EXPECT_EQ(find("stale"), QStringList());
    EXPECT_EQ(find("fresh"), QStringList{"old"});

    // After the build: a save adds or replaces, a deletion removes.
    auto added = conversation(ConversationMode::agent, "agent2", "新的会话", {"部署到生产环境"});
    store.saveConversation(*added);
    EXPECT_EQ(find("生产"), QStringList{"agent2"});
    added->messages.append(std::make_shared<ChatMessage>(MessageRole::assistant, "Rollback plan"));
    // Saving again replaces the document, so the reply added after the first save becomes
    // searchable.
    store.saveConversation(*added);
    EXPECT_EQ(find("ROLLBACK"), QStringList{"agent2"});
    store.deleteConversation("agent2", ConversationMode::agent);
    EXPECT_EQ(find("生产"), QStringList());
    // A conversation of the same id in the other mode is another conversation.
    store.saveConversation(*conversation(ConversationMode::agent, "ask1", "same id", {"Kubernetes again"}));
    // The same id in agent mode is a separate document, which makes four. Deleting ask1 in ask
    // mode then leaves that one and plain.
    EXPECT_EQ(index.documentCount(), 4);
    store.deleteConversation("ask1", ConversationMode::ask);
    const SearchResults left = searchDocuments(index.snapshot(), "kubernetes");
    ASSERT_EQ(left.matchingConversations, 2);
    for (const ConversationMatches& m : left.conversations)
        EXPECT_TRUE(m.id == "plain" || m.mode == ConversationMode::agent) << m.id.toStdString();
}

TEST_F(SearchIndex, EmptyFoldersGiveAReadyEmptyIndex) {
    // Building over empty folders still reaches the ready state, with no documents.
    index.build(store);
    ASSERT_TRUE(quenda::test::waitUntil([&] { return index.isReady(); }));
    EXPECT_EQ(index.documentCount(), 0);
    EXPECT_TRUE(searchDocuments(index.snapshot(), "anything").conversations.isEmpty());
}
