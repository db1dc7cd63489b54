// The conversation search of the history: Ctrl+K, results of both modes as the user types, opening
// a result at an old message, the index following saves and deletions; the text size keys and the
// shortcut list of the settings dialog.
#include "ui_fixture.h"

#include "services/conversation_search.h"
#include "utils/atomic_file.h"
#include "widgets/chat/message_flash.h"
#include "widgets/history/chat_history_panel.h"
#include "widgets/history/history_section.h"
#include "widgets/history/search_field.h"
#include "widgets/history/search_results_view.h"
#include "widgets/message/bubble_parts.h"
#include "widgets/message/text_scale.h"
#include "widgets/settings/settings_dialog.h"
#include "widgets/settings/shortcut_list.h"

#include <QLineEdit>
#include <QScrollBar>

namespace quenda::test {
namespace {

// Runs each search test on a 1100 by 760 window with the keyboard in it, and waits until the
// search controller reports ready so that no typed query races the index. TearDown puts the text
// size back to normal because TextScale::instance() is shared by every test in the process.
class SearchUi : public UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        app->resize(1100, 760);
        app->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(app.get()));
        ASSERT_TRUE(waitUntil([&] { return controllers.search->isReady(); }));
    }
    void TearDown() override {
        // Runs even when an assertion ended the test early, so a scale left at 1.25 by the text
        // size test cannot enlarge the bubbles of the tests after it.
        TextScale::instance().setScale(1.0);
        UiFixture::TearDown();
    }

    // These accessors reach the history section of the wide layout; the narrow window test uses
    // drawerHistorySection() instead, which has its own field and results.
    HistorySection& section() { return *screen->historySection(); }
    SearchResultsView& results() { return *section().resultsView(); }
    QLineEdit& field() { return *section().searchField()->edit(); }

    // Sends the combination wherever the window's keyboard currently is, so a shortcut is tried
    // from the same widget a user's press would reach.
    void press(QKeyCombination keys) {
        QWidget* target = app->focusWidget() ? app->focusWidget() : app.get();
        QTest::keyClick(target, keys.key(), keys.keyboardModifiers());
    }
    // Types into the search field as a user does and waits for the results of the whole text.
    void search(const QString& text) {
        field().setFocus();
        // Selecting everything first makes the typed text replace an earlier query instead of
        // being appended to it.
        field().selectAll();
        QTest::keyClicks(&field(), text);
        // Matching the query as well as the state matters: results of an earlier, shorter text can
        // also be done, and only results for the whole typed text end the wait.
        ASSERT_TRUE(waitUntil([&] {
            return results().state() == SearchResultsView::State::done && results().results().query == text;
        }));
    }

    // A stored conversation of `count` messages; message `special` says `text`.
    ConversationPtr store(ConversationMode mode, const QString& id, const QString& title, int count,
                          int special, const QString& text, int minutesAgo) {
        // The conversation is built in memory and saved through the conversations controller; the
        // tests then find it only through the search index.
        auto c = std::make_shared<Conversation>(mode);
        c->id = id;
        c->title = title;
        c->createdAt = QDateTime::currentDateTime().addDays(-3);
        // updatedAt sets the result order: minutesAgo 1 is newer than 2, so a conversation stored
        // with 1 is listed before one stored with 2.
        c->updatedAt = QDateTime::currentDateTime().addSecs(-60 * minutesAgo);
        for (int i = 0; i < count; ++i) {
            // Even indexes are user messages and odd ones replies, so special 5 and special 1 put
            // the text in a reply and special 0 in a question.
            const bool user = i % 2 == 0;
            QString content =
                i == special ? text : QStringLiteral("filler message %1\n\nwith a second paragraph").arg(i);
            c->messages.append(
                std::make_shared<ChatMessage>(user ? MessageRole::user : MessageRole::assistant, content));
        }
        controllers.conversations->saveConversation(*c);
        return c;
    }
};

// Three conversations: an ask one of 80 messages whose message 5 holds the query word on the
// middle of three lines, an agent one where it appears in capitals, and one that does not match.
TEST_F(SearchUi, CtrlKSearchesBothModesAndOpensAnOldMessage) {
    auto ask = store(ConversationMode::ask, "ask-long", "部署笔记", 80, 5,
                     QStringLiteral("第一行\n配置 Kubernetes 集群的步骤\n最后一行"), 1);
    auto agent = store(ConversationMode::agent, "agent-one", "Cluster work", 4, 1,
                       QStringLiteral("I checked the KUBERNETES manifests."), 2);
    store(ConversationMode::ask, "other", "Unrelated", 4, 0, QStringLiteral("nothing here"), 3);

    EXPECT_FALSE(section().showsResults());
    screen->setFocus();
    press(Qt::CTRL | Qt::Key_K);
    EXPECT_EQ(app->focusWidget(), &field());
    search(QStringLiteral("kubernetes"));
    EXPECT_TRUE(section().showsResults());
    const SearchResults& found = results().results();
    ASSERT_EQ(found.conversations.size(), 2);
    EXPECT_EQ(results().statusText(), QStringLiteral("找到 2 个会话"));
    // ask-long was updated 1 minute ago and agent-one 2 minutes ago, so ask-long comes first and
    // agent-one, of the other mode, second.
    EXPECT_EQ(found.conversations[0].id, "ask-long"); // newest first
    EXPECT_EQ(found.conversations[1].mode, ConversationMode::agent);
    const SearchHit& hit = found.conversations[0].hits[0];
    // The hit carries only the matching line of the three-line message, not its first or last
    // line.
    EXPECT_EQ(hit.line, QStringLiteral("配置 Kubernetes 集群的步骤"));
    ASSERT_EQ(hit.highlights.size(), 1);
    // A highlight is a pair of start and end offsets in hit.line; mid(first, second - first) takes
    // the matched span, which keeps the stored capitalisation although the query was lower case.
    EXPECT_EQ(hit.line.mid(hit.highlights[0].first, hit.highlights[0].second - hit.highlights[0].first),
              QStringLiteral("Kubernetes"));
    saveShot(QStringLiteral("search_results"));

    // Enter opens the first result: message 5 of 80, far outside the newest 30.
    QTest::keyClick(&field(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil(
        [&] { return chat().currentConversation() && chat().currentConversation()->id == "ask-long"; }));
    const QString messageId = chat().messages()[5]->id;
    // windowStart() of 5 or less means the panel has loaded older messages back to the opened one,
    // and only then does the message have a bubble.
    ASSERT_TRUE(
        waitUntil([&] { return panel().windowStart() <= 5 && panel().messageList()->bubbleFor(messageId); }));
    spin(200); // the list settles and places the message again
    MessageListView* list = panel().messageList();
    const QRect shown = list->messageRect(messageId);
    // On failure the message's top and the viewport height are printed, to show how far off screen
    // it landed.
    EXPECT_TRUE(list->viewport()->rect().intersects(shown))
        << shown.y() << " of " << list->viewport()->height();
    // Opening a result at an old message must leave the list scrolled away from the newest
    // message.
    EXPECT_FALSE(panel().isAtBottom());
    // The flash is a child of the viewport and must cover the opened message's rectangle.
    auto* flash = list->viewport()->findChild<MessageFlash*>();
    ASSERT_TRUE(flash);
    EXPECT_TRUE(flash->geometry().intersects(shown));
    ASSERT_TRUE(
        waitUntil([&] { return !list->viewport()->findChild<MessageFlash*>(); }, 3000)); // it fades away
    EXPECT_TRUE(section().showsResults()); // the results stay for the next one

    // A result of the other mode switches the mode first.
    const int agentRow = results().rowOf("agent-one");
    // rowOf() gives a negative row when the conversation is not among the results.
    ASSERT_GE(agentRow, 0);
    QTest::mouseClick(results().viewport(), Qt::LeftButton, {}, results().rowRect(agentRow).center());
    ASSERT_TRUE(waitUntil([&] {
        return chat().mode() == ConversationMode::agent && chat().currentConversation() &&
               chat().currentConversation()->id == "agent-one";
    }));

    // Esc clears the field and the history list is back; Esc again gives the keys to the input box.
    field().setFocus();
    // The first Esc clears the text and brings back the history list; the second, on an empty
    // field, moves the focus to the input box.
    QTest::keyClick(&field(), Qt::Key_Escape);
    EXPECT_TRUE(field().text().isEmpty());
    EXPECT_FALSE(section().showsResults());
    QTest::keyClick(&field(), Qt::Key_Escape);
    EXPECT_EQ(app->focusWidget(), &box());
}

TEST_F(SearchUi, ResultsFollowTypingAndTheIndexFollowsSavesAndDeletions) {
    addModel();
    store(ConversationMode::ask, "old", "Old", 2, 0, QStringLiteral("alpha beta"), 10);
    // Typed quickly: only the last text is searched and shown.
    field().setFocus();
    // Two bursts with no wait between them: the search for the partial text must not be the one
    // that ends up shown.
    QTest::keyClicks(&field(), QStringLiteral("alp"));
    QTest::keyClicks(&field(), QStringLiteral("ha gamma"));
    ASSERT_TRUE(waitUntil([&] { return results().results().query == QStringLiteral("alpha gamma"); }));
    // Waiting twice the debounce interval gives a late search for an earlier text time to arrive;
    // the query must still be the whole text.
    spin(HistorySection::kDebounceMs * 2);
    EXPECT_EQ(results().results().query, QStringLiteral("alpha gamma"));
    // The stored message says alpha but not gamma, and nothing is found, so a conversation matches
    // only when it contains every word of the query.
    EXPECT_EQ(results().statusText(), QStringLiteral("没有找到匹配的会话"));

    // A conversation saved after a reply is found at once, its reply included.
    server.enqueue(ScriptedResponse::sse({sseText("The answer mentions gamma rays."), kDoneEvent}));
    // The question holds alpha and the reply gamma, so a hit on GAMMA can come only from the reply
    // saved after the answer.
    type(QStringLiteral("tell me about alpha particles"));
    pressEnter();
    ASSERT_TRUE(waitIdle());
    search(QStringLiteral("GAMMA"));
    ASSERT_EQ(results().results().conversations.size(), 1);
    const QString id = chat().currentConversation()->id;
    EXPECT_EQ(results().results().conversations[0].id, id);
    EXPECT_EQ(results().results().conversations[0].hits[0].line,
              QStringLiteral("The answer mentions gamma rays."));

    // Deleted: gone from the results without typing again.
    QCoro::waitFor(chat().deleteChat(id));
    ASSERT_TRUE(waitUntil([&] { return results().results().matchingConversations == 0; }));
    EXPECT_EQ(results().statusText(), QStringLiteral("没有找到匹配的会话"));
}

TEST_F(SearchUi, NarrowWindowSearchesInTheDrawer) {
    store(ConversationMode::ask, "c", "Notes", 6, 3, QStringLiteral("drawer target text"), 1);
    // At 700 pixels the screen leaves its wide layout, and the history moves into a drawer with
    // its own search field.
    app->resize(700, 700);
    ASSERT_TRUE(waitUntil([&] { return !screen->isWide(); }));
    screen->setFocus();
    press(Qt::CTRL | Qt::Key_K);
    // Ctrl+K in the narrow layout first opens the drawer, then puts the keys in the drawer's
    // search field.
    ASSERT_TRUE(waitUntil([&] { return screen->isDrawerOpen(); }));
    HistorySection& drawer = *screen->drawerHistorySection();
    ASSERT_TRUE(waitUntil([&] { return app->focusWidget() == drawer.searchField()->edit(); }));
    QTest::keyClicks(drawer.searchField()->edit(), QStringLiteral("target"));
    ASSERT_TRUE(waitUntil([&] { return drawer.resultsView()->results().matchingConversations == 1; }));
    QTest::keyClick(drawer.searchField()->edit(), Qt::Key_Return);
    ASSERT_TRUE(
        waitUntil([&] { return chat().currentConversation() && chat().currentConversation()->id == "c"; }));
    // Opening a result from the drawer closes the drawer.
    ASSERT_TRUE(waitUntil([&] { return !screen->isDrawerOpen(); }));
}

TEST_F(SearchUi, TextSizeKeysScaleTheConversationAndAreStored) {
    store(ConversationMode::ask, "c", "Sizes", 2, 0, QStringLiteral("a question of some length"), 1);
    QCoro::waitFor(chat().loadChat("c"));
    const QList<MessageBubble*> shown = bubbles();
    ASSERT_EQ(shown.size(), 2);
    TextBox* question = shown[0]->textBox();
    // The question's height at normal scale is the baseline for checking that later key presses
    // resize the text and that Ctrl+0 restores it.
    const int normalHeight = question->sizeHint().height();
    const QString configFile = dir.filePath("app_config.dat");
    // Reads the stored settings file and decrypts it with a ConfigCrypto made from the same bytes
    // that the reopened provider below uses.
    const auto storedKeys = [&] {
        const ConfigCrypto crypto(QByteArray("quenda-test-key-0123456789abcdef"));
        return Json::parse(crypto.decrypt(QString::fromUtf8(readWholeFile(configFile))).toStdString());
    };
    EXPECT_FALSE(storedKeys().contains("text_scale")); // older files stay as they were

    box().setFocus();
    // Two steps up from 1.0: Ctrl+= and Ctrl+Shift++ both enlarge, 1.0 to 1.1 to 1.25, and one
    // Ctrl+- below returns to 1.1.
    press(Qt::CTRL | Qt::Key_Equal);
    press(Qt::CTRL | Qt::SHIFT | Qt::Key_Plus);
    EXPECT_DOUBLE_EQ(TextScale::instance().scale(), 1.25);
    EXPECT_EQ(Toast::currentMessage(), QStringLiteral("对话文字大小 125%"));
    // The new size reaches the settings and the file at once, without the window being closed.
    EXPECT_DOUBLE_EQ(settings().textScale(), 1.25);
    EXPECT_DOUBLE_EQ(storedKeys().value("text_scale", 0.0), 1.25);
    EXPECT_TRUE(box().toPlainText().isEmpty()); // the keys typed nothing
    // The bubble's size hint grows only after the new scale has been applied to its text, hence
    // the wait.
    ASSERT_TRUE(waitUntil([&] { return question->sizeHint().height() > normalHeight; }));

    press(Qt::CTRL | Qt::Key_Minus);
    EXPECT_DOUBLE_EQ(TextScale::instance().scale(), 1.1);
    // Ten more steps down is more than the steps below 1.1, so the scale stops at the first entry
    // of steps() instead of going past it.
    for (int i = 0; i < 10; ++i)
        press(Qt::CTRL | Qt::Key_Minus);
    EXPECT_DOUBLE_EQ(TextScale::instance().scale(), TextScale::steps().first()); // stops at the smallest

    // Reopened, the stored size comes back.
    auto reopened =
        SettingsProvider::create(dir.path(), ConfigCrypto(QByteArray("quenda-test-key-0123456789abcdef")));
    EXPECT_DOUBLE_EQ(reopened->textScale(), TextScale::steps().first());

    press(Qt::CTRL | Qt::Key_0);
    EXPECT_DOUBLE_EQ(TextScale::instance().scale(), 1.0);
    // At 1.0 the key is removed from the file instead of being stored as 1.0.
    EXPECT_FALSE(storedKeys().contains("text_scale")); // back to normal: the key goes again
    ASSERT_TRUE(waitUntil([&] { return question->sizeHint().height() == normalHeight; }));
}

TEST_F(SearchUi, SettingsDialogListsTheShortcuts) {
    screen->setFocus();
    press(Qt::CTRL | Qt::Key_Comma);
    // The dialog opened by Ctrl+, is looked up among the window's children.
    SettingsDialog* dialog = app->findChild<SettingsDialog*>();
    ASSERT_TRUE(dialog);
    const QList<ShortcutList::Entry> entries = dialog->shortcutList()->entries();
    const QList<ShortcutList::Entry> expected = {
        {"Ctrl+N", "新建对话"},
        {"Ctrl+L", "聚焦输入框"},
        {"Esc", "停止生成 / 取消编辑"},
        {"Ctrl+Shift+C", "复制最后一条回复"},
        {"Ctrl+,", "打开设置"},
        {"Ctrl+K", "搜索会话"},
        {"Ctrl++", "放大对话文字"},
        {"Ctrl+-", "缩小对话文字"},
        {"Ctrl+0", "恢复对话文字大小"},
    };
    // The whole list is compared, so both the order and the wording of each entry are checked.
    EXPECT_EQ(entries, expected);
    EXPECT_TRUE(dialog->shortcutList()->isVisible());
    // Everything fits in the dialog's 500 pixels.
    EXPECT_LE(dialog->shortcutList()->mapTo(dialog, QPoint(0, dialog->shortcutList()->height())).y(),
              dialog->height());
    saveShot(QStringLiteral("settings_shortcuts"));

    // keyCaps splits on plus signs, but a plus that is itself the key stays a cap: Ctrl++ gives
    // Ctrl and +, and a lone + gives the single cap +.
    const struct {
        const char* keys;
        QStringList caps;
    } cases[] = {{"Ctrl+Shift+C", {"Ctrl", "Shift", "C"}},
                 {"Ctrl++", {"Ctrl", "+"}},
                 {"Ctrl+,", {"Ctrl", ","}},
                 {"Esc", {"Esc"}},
                 {"Ctrl+-", {"Ctrl", "-"}},
                 {"+", {"+"}}};
    for (const auto& c : cases)
        EXPECT_EQ(ShortcutList::keyCaps(QString::fromUtf8(c.keys)), c.caps) << c.keys;
}

} // namespace
} // namespace quenda::test
