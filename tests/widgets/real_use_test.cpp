// The window as a user meets it: popup menus and pages from the keyboard alone, where the keys go
// while a reply streams, the input hint when the mode changes, the settings dialog's sections.

#include "ui_fixture.h"

#include "widgets/chat/toolbar_widgets.h"
#include "widgets/history/search_field.h"
#include "widgets/message/bubble_actions.h"
#include "widgets/message/bubble_parts.h"
#include "widgets/message/error_box.h"
#include "widgets/navigation/navigator.h"
#include "widgets/shared/context_menu.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPaintEvent>

namespace quenda::test {
namespace {

// Sends a key to whatever has the keyboard focus, as the window system would.
void pressKey(Qt::Key key) {
    QWidget* target = QApplication::focusWidget();
    if (!target)
        target = QApplication::activeWindow();
    ASSERT_NE(target, nullptr);
    QTest::keyClick(target, key);
}

class KeyboardUse : public UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        app->activateWindow();
        box().setFocus();
        ASSERT_TRUE(waitUntil([&] { return box().hasFocus(); }, 3000));
    }
};

TEST_F(KeyboardUse, popupMenusFollowTheArrowKeysEnterAndEscape) {
    addModel();
    ASSERT_EQ(chat().mode(), ConversationMode::ask);

    // Escape closes the menu and nothing else happens.
    QTest::mouseClick(panel().inputCard()->modeChip(), Qt::LeftButton);
    ASSERT_EQ(openContextMenus().size(), 1u);
    pressKey(Qt::Key_Escape);
    EXPECT_TRUE(openContextMenus().empty());
    EXPECT_EQ(chat().mode(), ConversationMode::ask);

    // Down, Down, Enter: the second item ("Agent") is chosen; the Enter sends nothing.
    type(QStringLiteral("draft"));
    QTest::mouseClick(panel().inputCard()->modeChip(), Qt::LeftButton);
    ASSERT_EQ(openContextMenus().size(), 1u);
    pressKey(Qt::Key_Down);
    pressKey(Qt::Key_Down);
    // Only the second item is lit once the highlights have settled, however fast the keys came.
    spin(300);
    {
        const QImage menu = openContextMenus().at(0)->grab().toImage();
        auto lit = [&menu](int row) {
            const QColor c = menu.pixelColor(18, 8 + 6 + 36 * row + 18);
            return c.blue() > 200 && c.red() < 120;
        };
        EXPECT_FALSE(lit(0));
        EXPECT_TRUE(lit(1));
    }
    pressKey(Qt::Key_Return);
    panel().flush();
    EXPECT_TRUE(openContextMenus().empty());
    EXPECT_EQ(chat().mode(), ConversationMode::agent);
    EXPECT_EQ(box().toPlainText(), QStringLiteral("draft"));
    EXPECT_TRUE(server.requests().empty());

    // Up from nothing starts at the last item ("Agent"), Up again moves to "Ask"; Space chooses
    // as Enter does.
    QTest::mouseClick(panel().inputCard()->modeChip(), Qt::LeftButton);
    ASSERT_EQ(openContextMenus().size(), 1u);
    pressKey(Qt::Key_Up);
    pressKey(Qt::Key_Up);
    pressKey(Qt::Key_Space);
    panel().flush();
    EXPECT_TRUE(openContextMenus().empty());
    EXPECT_EQ(chat().mode(), ConversationMode::ask);
}

TEST_F(KeyboardUse, tabReachesTheToolbarChipsAndSpaceOpensTheirMenu) {
    addModel();
    ChipButton* modeChip = panel().inputCard()->modeChip();
    // Tab from the input box walks the toolbar until the mode chip has the keys.
    for (int i = 0; i < 12 && QApplication::focusWidget() != modeChip; ++i)
        pressKey(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), modeChip);
    pressKey(Qt::Key_Space);
    ASSERT_EQ(openContextMenus().size(), 1u);
    pressKey(Qt::Key_Up); // "Agent", the last item
    pressKey(Qt::Key_Return);
    panel().flush();
    EXPECT_EQ(chat().mode(), ConversationMode::agent);
    // A click on a chip leaves the keys where the user types.
    box().setFocus();
    QTest::mouseClick(panel().inputCard()->modelChip(), Qt::LeftButton);
    dismissContextMenu();
    EXPECT_TRUE(box().hasFocus());
}

TEST_F(KeyboardUse, escapeWithAMenuOpenClosesTheMenuAndLetsTheReplyGoOn) {
    addModel();
    ScriptedResponse slow = ScriptedResponse::sse({sseText("partial")});
    slow.holdOpenAfter = true;
    server.enqueue(slow);
    type(QStringLiteral("long task"));
    pressEnter();
    ASSERT_TRUE(waitUntil([&] { return chat().isProcessing() && server.requests().size() == 1; }));
    QTest::mouseClick(panel().inputCard()->modelChip(), Qt::LeftButton);
    ASSERT_EQ(openContextMenus().size(), 1u);
    pressKey(Qt::Key_Escape);
    EXPECT_TRUE(openContextMenus().empty());
    spin(100);
    EXPECT_TRUE(chat().isProcessing()) << "the first Escape belongs to the menu";
    pressKey(Qt::Key_Escape);
    EXPECT_TRUE(waitIdle());
}

TEST_F(KeyboardUse, whileAReplyStreamsTypingStartsNoSearchAndTheBoxGetsTheKeysBack) {
    addModel();
    ScriptedResponse slow = ScriptedResponse::sse({sseText("partial")});
    slow.holdOpenAfter = true;
    server.enqueue(slow);
    type(QStringLiteral("long task"));
    pressEnter();
    ASSERT_TRUE(waitUntil([&] { return chat().isProcessing(); }));
    panel().flush();
    EXPECT_FALSE(box().isEnabled());
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(qobject_cast<QLineEdit*>(focused), nullptr)
        << "the keys went to " << focused->metaObject()->className();
    QTest::keyClicks(focused, "abc");
    for (QLineEdit* field : screen->findChildren<QLineEdit*>())
        EXPECT_TRUE(field->text().isEmpty()) << "typed into " << field->objectName().toStdString();

    // Esc still stops the reply, and the box takes the keys again.
    pressKey(Qt::Key_Escape);
    ASSERT_TRUE(waitIdle());
    panel().flush();
    EXPECT_TRUE(box().isEnabled());
    EXPECT_TRUE(box().hasFocus());
}

TEST_F(KeyboardUse, escapeLeavesAPushedPageAndTheInputBoxHasTheKeysAgain) {
    addModel();
    Navigator* navigator = app->navigator();
    screen->openModelScreen();
    ASSERT_TRUE(waitUntil([&] { return navigator->depth() == 2 && !navigator->isAnimating(); }, 3000));
    // The page that came in has the keys.
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    EXPECT_TRUE(focused == navigator->top() || navigator->top()->isAncestorOf(focused));
    pressKey(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return navigator->depth() == 1 && !navigator->isAnimating(); }, 3000));
    EXPECT_TRUE(box().hasFocus());

    // A dialog over the chat page closes by its own Escape and leaves the home page alone.
    screen->openSettings();
    spin(50);
    pressKey(Qt::Key_Escape);
    spin(100);
    EXPECT_EQ(navigator->depth(), 1);
    EXPECT_EQ(navigator->top(), screen);
}

TEST_F(KeyboardUse, escapeClosesTheDrawerAndTypingGoesBackToTheBox) {
    app->resize(700, 700);
    QCoreApplication::processEvents();
    ASSERT_FALSE(screen->isWide());
    box().setFocus();
    screen->openDrawer();
    ASSERT_TRUE(screen->isDrawerOpen());
    // Typing while the drawer covers the page reaches no hidden field.
    QTest::keyClicks(QApplication::focusWidget(), "x");
    EXPECT_TRUE(box().toPlainText().isEmpty());
    pressKey(Qt::Key_Escape);
    EXPECT_FALSE(screen->isDrawerOpen());
    QTest::keyClicks(QApplication::focusWidget(), "y");
    EXPECT_EQ(box().toPlainText(), QStringLiteral("y"));
}

TEST_F(UiFixture, aFailedReplyShowsAnswerAgainBelowItsErrorAndAReplyWithTextBelowTheText) {
    addModel();
    server.enqueue(ScriptedResponse::httpStatus(503, R"({"error":{"message":"overloaded"}})"));
    type(QStringLiteral("hi"));
    pressEnter();
    ASSERT_TRUE(waitIdle());
    spin(30);
    MessageBubble* failed = bubbles()[1];
    ASSERT_FALSE(failed->errorBox()->isHidden());
    ASSERT_FALSE(failed->footer()->isHidden());
    EXPECT_GE(failed->footer()->y(), failed->errorBox()->geometry().bottom())
        << "\"重新生成\" stands above the error box";

    // Answered again with text: the actions go back under the text.
    server.enqueue(ScriptedResponse::sse({sseText("fine now"), kDoneEvent}));
    QTest::mouseClick(failed->footer()->regenerateButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !chat().isProcessing() && server.requests().size() == 2; }));
    spin(30);
    MessageBubble* reply = bubbles()[1];
    ASSERT_TRUE(reply->errorBox()->isHidden());
    EXPECT_GE(reply->footer()->y(), reply->textBox()->geometry().bottom());
}

// Counts the areas painted on a widget.
class PaintSpy : public QObject {
public:
    explicit PaintSpy(QWidget* widget) : _widget(widget) { widget->installEventFilter(this); }
    QRegion painted;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == _widget && event->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent*>(event)->region();
        return false;
    }

private:
    QWidget* _widget;
};

TEST_F(UiFixture, theInputHintIsRepaintedWholeWhenTheModeChanges) {
    addModel();
    box().clear();
    panel().flush();
    spin(50);
    PaintSpy spy(box().viewport());
    chat().switchMode(ConversationMode::agent);
    panel().flush();
    ASSERT_EQ(box().placeholderText(), QStringLiteral("描述任务目标… (Enter 发送, Shift+Enter 换行)"));
    ASSERT_TRUE(waitUntil([&] { return !spy.painted.isEmpty(); }, 2000));
    spin(50);
    // The whole line of the hint, not only the caret's strip.
    EXPECT_TRUE((QRegion(box().viewport()->rect()) - spy.painted).isEmpty())
        << "painted only " << spy.painted.boundingRect().width() << " px of " << box().viewport()->width();
}

TEST_F(UiFixture, settingsDialogSectionsDoNotOverlap) {
    screen->openSettings();
    QCoreApplication::processEvents();
    auto* dialog = app->findChild<QWidget*>(QStringLiteral("settingsDialog"));
    ASSERT_NE(dialog, nullptr);
    auto* keys = dialog->findChild<QWidget*>(QStringLiteral("shortcutList"));
    ASSERT_NE(keys, nullptr);
    ASSERT_TRUE(keys->isVisible());
    QLabel* about = nullptr;
    for (QLabel* label : dialog->findChildren<QLabel*>())
        if (label->text() == QStringLiteral("关于"))
            about = label;
    ASSERT_NE(about, nullptr);
    const QRect keysRect(keys->mapTo(dialog, QPoint(0, 0)), keys->size());
    const QRect aboutRect(about->mapTo(dialog, QPoint(0, 0)), about->size());
    EXPECT_EQ(keys->height(), keys->sizeHint().height()) << "the list of keys is squeezed";
    EXPECT_LE(keysRect.bottom(), aboutRect.top()) << "the list of keys runs under the next section";
    EXPECT_TRUE(dialog->rect().contains(keysRect));
    // Still inside the window, below the title bar.
    EXPECT_TRUE(app->navigator()->rect().contains(
        QRect(dialog->mapTo(app->navigator(), QPoint(0, 0)), dialog->size())));
}

} // namespace
} // namespace quenda::test
