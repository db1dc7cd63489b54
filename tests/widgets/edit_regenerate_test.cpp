// The actions under messages, used like a user would: answering the last question again (also
// after an error), copying a reply as Markdown or as plain text, and editing a sent question in
// the input box, against a real local streaming server.
#include "ui_fixture.h"

#include "widgets/chat/edit_bar.h"
#include "widgets/dialogs/dialog_card.h"
#include "widgets/message/bubble_actions.h"
#include "widgets/message/bubble_parts.h"
#include "widgets/message/error_box.h"
#include "widgets/navigation/navigator.h"
#include "widgets/shared/app_button.h"
#include "widgets/shared/icon_button.h"
#include "widgets/shared/text_button.h"

#include <QApplication>
#include <QClipboard>

namespace quenda::test {
namespace {

// Fixture for the actions under chat bubbles. Each test drives the real window with keys and
// clicks, while the local server answers each request from its queue of scripted responses.
class BubbleActions : public UiFixture {
protected:
    // The window is made active and waited for before anything is typed, and a model is added so
    // that the tests can send.
    void SetUp() override {
        UiFixture::SetUp();
        app->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(app.get()));
        addModel();
    }

    // Queues one streamed answer before sending, so the request has a reply waiting. It then waits
    // until the chat is idle and the input box is enabled again, so the next ask or click starts
    // from a settled panel.
    void ask(const QString& question, const std::string& answer) {
        server.enqueue(ScriptedResponse::sse({sseText(answer), kDoneEvent}));
        type(question);
        pressEnter();
        // An ASSERT inside a void helper only leaves the helper. The calling test goes on after
        // it.
        ASSERT_TRUE(waitIdle());
        ASSERT_TRUE(waitUntil([&] { return box().isEnabled(); }));
    }

    // A click where the user would click: the pointer comes over the widget first.
    void click(QWidget* widget) {
        ASSERT_TRUE(widget);
        ASSERT_TRUE(widget->isVisible());
        // Moving first delivers the enter and hover events that reveal hover-only buttons before
        // the press arrives.
        QTest::mouseMove(widget);
        QTest::mouseClick(widget, Qt::LeftButton);
    }

    // Brings the pointer over a question's bubble, which reveals its actions.
    UserActions* hover(MessageBubble* bubble) {
        // A synthetic enter at a point inside the bubble. The global position is mapped from the
        // same local point, so the two agree.
        QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), bubble->mapToGlobal(QPointF(10, 10)));
        QCoreApplication::sendEvent(bubble, &enter);
        return bubble->userActions();
    }

    ConfirmDialog* openConfirm() {
        // Searches the navigator's children and returns the first visible dialog. A dialog that
        // still exists but is hidden does not count, and nullptr means no confirmation is open.
        const auto found = app->navigator()->findChildren<ConfirmDialog*>();
        for (ConfirmDialog* d : found)
            if (d->isVisible())
                return d;
        return nullptr;
    }

    QStringList shownTexts() {
        QStringList out;
        for (MessageBubble* b : bubbles())
            out << (b->textBox()->isHidden() ? QString() : b->textBox()->content());
        return out;
    }

    static bool offersRegenerate(MessageBubble* b) {
        // True only when the footer exists and is shown and its regenerate button is shown. A
        // question bubble has no footer and yields false.
        return b->footer() && !b->footer()->isHidden() && !b->footer()->regenerateButton()->isHidden();
    }
};

// Two rounds give four bubbles in the order question, reply, question, reply. Only index 3, the
// last reply, offers regenerate.
TEST_F(BubbleActions, RegenerateSitsOnTheLastReplyAndReplacesIt) {
    ask(QStringLiteral("first"), "one");
    ask(QStringLiteral("second"), "two");
    QList<MessageBubble*> shown = bubbles();
    ASSERT_EQ(shown.size(), 4);
    EXPECT_FALSE(offersRegenerate(shown[1]));
    EXPECT_TRUE(offersRegenerate(shown[3]));
    EXPECT_FALSE(shown[2]->footer()); // a question has no reply footer

    // Chunks spaced 150 ms apart keep the stream running long enough for the processing state to
    // be seen below.
    ScriptedResponse slow = ScriptedResponse::sse({sseText("two, "), sseText("again"), kDoneEvent},
                                                  std::chrono::milliseconds(150));
    server.enqueue(slow);
    click(shown[3]->footer()->regenerateButton());
    // While the new reply streams nothing offers to answer again.
    ASSERT_TRUE(waitUntil([&] { return chat().isProcessing(); }));
    for (MessageBubble* b : bubbles())
        EXPECT_FALSE(offersRegenerate(b));
    ASSERT_TRUE(waitIdle());
    ASSERT_TRUE(waitUntil([&] { return box().isEnabled(); }));
    // The new reply replaces the old one in place. There are still four bubbles, and the two
    // streamed pieces are joined into one text.
    EXPECT_EQ(shownTexts(), QStringList({"first", "one", "second", "two, again"}));
    EXPECT_TRUE(offersRegenerate(bubbles()[3]));
    saveShot(QStringLiteral("reply_actions"));
}

TEST_F(BubbleActions, AFailedReplyOffersRegenerateWithoutCopy) {
    // A 502 status makes the first reply fail, which leaves an error box in the bubble instead of
    // text.
    server.enqueue(ScriptedResponse::httpStatus(502, "bad gateway"));
    type(QStringLiteral("hello"));
    pressEnter();
    ASSERT_TRUE(waitIdle());
    MessageBubble* failed = bubbles().at(1);
    // The footer is waited for rather than checked at once after idle.
    ASSERT_TRUE(waitUntil([&] { return offersRegenerate(bubbles().at(1)); }));
    EXPECT_FALSE(failed->errorBox()->isHidden());
    EXPECT_TRUE(failed->footer()->copyButton()->isHidden()); // no text to copy
    EXPECT_TRUE(failed->footer()->copyPlainButton()->isHidden());

    server.enqueue(ScriptedResponse::sse({sseText("Hi!"), kDoneEvent}));
    click(failed->footer()->regenerateButton());
    ASSERT_TRUE(waitIdle());
    // Regenerating answers the same question again. The list holds one question and the new reply,
    // with no repeated question.
    EXPECT_EQ(shownTexts(), QStringList({"hello", "Hi!"}));
    EXPECT_TRUE(bubbles().at(1)->errorBox()->isHidden());
    EXPECT_FALSE(bubbles().at(1)->footer()->copyButton()->isHidden());

    // Without a usable model the panel explains instead of sending.
    settings().setAskModel(QString());
    click(bubbles().at(1)->footer()->regenerateButton());
    EXPECT_EQ(Toast::currentMessage(), QStringLiteral("请先选择模型"));
    // Two requests, the failed one and the retry, show that the last click sent nothing.
    EXPECT_EQ(server.requests().size(), 2u);
}

TEST_F(BubbleActions, CopyAsMarkdownOrAsPlainText) {
    // The reply has a heading, a numbered list with inline code and a link, and a table, so each
    // kind of markup that plain copy removes is present.
    ask(QStringLiteral("format"), "## Steps\n\n1. Run `make`\n2. Read [the log](https://example.com/log)\n\n"
                                  "| a | b |\n|---|---|\n| **1** | 2 |");
    MessageBubble* reply = bubbles().at(1);
    QApplication::clipboard()->clear();
    click(reply->footer()->copyButton());
    // Markdown copy puts the stored message content on the clipboard unchanged.
    EXPECT_EQ(QApplication::clipboard()->text(), chat().messages().at(1)->content);
    click(reply->footer()->copyPlainButton());
    // Plain copy drops the heading marks, backticks, bold marks and link target, and keeps the
    // list numbers. The table becomes tab-separated lines, without the separator row.
    EXPECT_EQ(QApplication::clipboard()->text(),
              QStringLiteral("Steps\n\n1. Run make\n2. Read the log\n\na\tb\n1\t2"));
    EXPECT_EQ(Toast::currentMessage(), QStringLiteral("已复制到剪贴板"));
}

TEST_F(BubbleActions, EditPutsTheQuestionInTheBoxAndEscCancels) {
    ask(QStringLiteral("first question"), "one");
    // A draft is left in the box, to check that it comes back when the edit ends.
    type(QStringLiteral("a draft"));
    MessageBubble* question = bubbles().at(0);
    UserActions* actions = question->userActions();
    ASSERT_TRUE(actions);
    EXPECT_TRUE(actions->editButton()->isHidden()); // shown only under the pointer
    hover(question);
    click(actions->editButton());

    EXPECT_TRUE(panel().isEditing());
    // Starting the edit puts the question's text in place of the draft.
    EXPECT_EQ(box().toPlainText(), QStringLiteral("first question"));
    EditBar* bar = panel().inputCard()->editBar();
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->original(), QStringLiteral("first question"));
    EXPECT_EQ(app->focusWidget(), &box());
    saveShot(QStringLiteral("edit_bar"));

    // Esc closes an open quick-input list first, then cancels the edit.
    settings().addQuickInput(
        {QStringLiteral("t"), QStringLiteral("translate"), QStringLiteral("Translate:")});
    // The slash is typed at the start of the box, where it opens the quick-input list once a quick
    // input exists.
    box().moveCursor(QTextCursor::Start);
    type(QStringLiteral("/"));
    ASSERT_TRUE(panel().quickInputOverlay());
    QTest::keyClick(&box(), Qt::Key_Escape);
    EXPECT_FALSE(panel().quickInputOverlay());
    EXPECT_TRUE(panel().isEditing());
    QTest::keyClick(&box(), Qt::Key_Escape);
    EXPECT_FALSE(panel().isEditing());
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(box().toPlainText(), QStringLiteral("a draft")); // the draft comes back

    // The bar's cancel button does the same; so does leaving the conversation.
    hover(question);
    click(actions->editButton());
    click(bar->cancelButton());
    EXPECT_FALSE(panel().isEditing());
    hover(bubbles().at(0));
    click(bubbles().at(0)->userActions()->editButton());
    ASSERT_TRUE(panel().isEditing());
    // Starting a new chat also ends the edit. The panel is flushed before the checks.
    chat().newChat();
    panel().flush();
    EXPECT_FALSE(panel().isEditing());
    EXPECT_EQ(box().toPlainText(), QStringLiteral("a draft"));
    // Only the first ask reached the server. Opening, cancelling or abandoning an edit sends
    // nothing.
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(BubbleActions, SendingAnEditReplacesTheQuestionAndAsksBeforeDroppingSeveralReplies) {
    ask(QStringLiteral("first"), "one");
    ask(QStringLiteral("second"), "two");
    // The last question: one reply goes, without asking.
    hover(bubbles().at(2));
    click(bubbles().at(2)->userActions()->editButton());
    // Everything is selected so that the typing replaces the question instead of adding to it.
    box().selectAll();
    type(QStringLiteral("second, shorter"));
    server.enqueue(ScriptedResponse::sse({sseText("two'"), kDoneEvent}));
    pressEnter();
    // Editing the last question drops only its single reply, so no confirmation opens.
    EXPECT_FALSE(openConfirm());
    ASSERT_TRUE(waitIdle());
    ASSERT_TRUE(waitUntil([&] { return box().isEnabled(); }));
    EXPECT_EQ(shownTexts(), QStringList({"first", "one", "second, shorter", "two'"}));
    EXPECT_FALSE(panel().isEditing());
    EXPECT_TRUE(box().toPlainText().isEmpty());

    // The first question: two replies would go, so the user is asked; cancelling keeps all.
    hover(bubbles().at(0));
    click(bubbles().at(0)->userActions()->editButton());
    box().selectAll();
    type(QStringLiteral("first, again"));
    pressEnter();
    ConfirmDialog* confirm = openConfirm();
    ASSERT_TRUE(confirm);
    // After the first question come three messages, two of them replies. The dialog counts only
    // the replies.
    EXPECT_EQ(confirm->text(), QStringLiteral("这条消息之后的 2 条回复将被删除，且无法恢复。"));
    saveShot(QStringLiteral("edit_confirm"));
    click(confirm->cancelButton());
    EXPECT_TRUE(waitUntil([&] { return openConfirm() == nullptr; }));
    EXPECT_TRUE(panel().isEditing());
    // Cancelling keeps all four messages and leaves the edit open, so Enter can be pressed again
    // below.
    EXPECT_EQ(chat().messages().size(), 4);

    server.enqueue(ScriptedResponse::sse({sseText("one'"), kDoneEvent}));
    pressEnter();
    confirm = openConfirm();
    ASSERT_TRUE(confirm);
    click(confirm->actionButton());
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(shownTexts(), QStringList({"first, again", "one'"}));
    // Four requests: two asks, the edited second question, and the confirmed edit. The cancelled
    // attempt sent none.
    EXPECT_EQ(server.requests().size(), 4u);
    const Json body = Json::parse(server.requests().back().body);
    // Everything after the edited question was dropped, so the request carries only the system
    // prompt and that question.
    EXPECT_EQ(body["messages"].size(), 2u); // the system prompt and the edited question
}

} // namespace
} // namespace quenda::test
