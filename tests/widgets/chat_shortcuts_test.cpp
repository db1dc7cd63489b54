// The chat page's keys, pressed where a user's keys land: in the input box, in the window while the
// box is disabled during a reply, and in a dialog over the page (where they do not reach it).
#include "ui_fixture.h"

#include "screens/chat_shortcuts.h"
#include "widgets/message/error_box.h"
#include "widgets/settings/settings_dialog.h"

#include <QApplication>
#include <QClipboard>

namespace quenda::test {
namespace {

class ChatKeys : public UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        app->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(app.get()));
    }
    // The key goes where the window's keyboard is: its focused widget, else the window itself.
    void press(QKeyCombination keys) {
        QWidget* target = app->focusWidget() ? app->focusWidget() : app.get();
        QTest::keyClick(target, keys.key(), keys.keyboardModifiers());
    }
    SettingsDialog* openDialog() {
        for (SettingsDialog* d : app->findChildren<SettingsDialog*>())
            if (d->isVisible())
                return d;
        return nullptr;
    }
};

TEST_F(ChatKeys, NewConversationFocusInputAndCopyLastReply) {
    addModel();
    press(Qt::CTRL | Qt::SHIFT | Qt::Key_C);
    EXPECT_EQ(Toast::currentMessage(), QStringLiteral("还没有可复制的回复"));

    server.enqueue(ScriptedResponse::sse({sseText("first **reply**"), kDoneEvent}));
    server.enqueue(ScriptedResponse::sse({sseText("second reply"), kDoneEvent}));
    type(QStringLiteral("one"));
    pressEnter();
    ASSERT_TRUE(waitIdle());
    ASSERT_TRUE(waitUntil([&] { return box().isEnabled(); })); // the panel catches up with the reply
    type(QStringLiteral("two"));
    pressEnter();
    ASSERT_TRUE(waitIdle());
    ASSERT_TRUE(waitUntil([&] { return box().isEnabled(); })); // a disabled box takes no focus
    ASSERT_EQ(chat().messages().size(), 4);
    QApplication::clipboard()->clear();
    press(Qt::CTRL | Qt::SHIFT | Qt::Key_C);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("second reply")); // the source, the last one
    EXPECT_EQ(Toast::currentMessage(), QStringLiteral("已复制到剪贴板"));
    EXPECT_TRUE(box().toPlainText().isEmpty()); // the key typed nothing

    // Ctrl+L brings the keys back to the input box from wherever they were.
    screen->setFocus();
    ASSERT_NE(app->focusWidget(), &box());
    press(Qt::CTRL | Qt::Key_L);
    EXPECT_EQ(app->focusWidget(), &box());

    const QString before = chat().currentConversation()->id;
    press(Qt::CTRL | Qt::Key_N);
    ASSERT_TRUE(chat().currentConversation());
    EXPECT_NE(chat().currentConversation()->id, before);
    EXPECT_TRUE(chat().messages().isEmpty());
    EXPECT_EQ(app->focusWidget(), &box());
}

TEST_F(ChatKeys, EscapeStopsAStreamingReplyOnly) {
    addModel();
    ScriptedResponse slow = ScriptedResponse::sse({sseText("partial")});
    slow.holdOpenAfter = true;
    server.enqueue(slow);
    type(QStringLiteral("long task"));
    pressEnter();
    ASSERT_TRUE(
        waitUntil([&] { return chat().messages().size() == 2 && !chat().messages()[1]->content.isEmpty(); }));
    EXPECT_FALSE(box().isEnabled());
    press(QKeyCombination(Qt::Key_Escape));
    ASSERT_TRUE(waitIdle(3000));
    EXPECT_EQ(chat().messages()[1]->errorType, ErrorType::cancelled);

    // Idle, Esc is left to the widget that has the keys: nothing in the conversation changes.
    box().setFocus();
    press(QKeyCombination(Qt::Key_Escape));
    EXPECT_EQ(chat().messages().size(), 2);
    EXPECT_EQ(chat().messages()[1]->errorType, ErrorType::cancelled);
}

TEST_F(ChatKeys, SettingsOpenAndKeysInADialogStayThere) {
    addModel();
    server.enqueue(ScriptedResponse::sse({sseText("kept"), kDoneEvent}));
    type(QStringLiteral("hello"));
    pressEnter();
    ASSERT_TRUE(waitIdle());
    box().setFocus();
    press(Qt::CTRL | Qt::Key_Comma);
    SettingsDialog* dialog = openDialog();
    ASSERT_TRUE(dialog);
    dialog->setFocus();
    const QString id = chat().currentConversation()->id;
    press(Qt::CTRL | Qt::Key_N); // in the dialog: the conversation behind it stays
    EXPECT_EQ(chat().currentConversation()->id, id);
    EXPECT_EQ(chat().messages().size(), 2);
    EXPECT_EQ(screen->shortcuts()->listed().size(), 9); // what the settings dialog lists
}

} // namespace
} // namespace quenda::test
