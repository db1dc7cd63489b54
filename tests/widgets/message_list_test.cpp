// The message list over long conversations of rendered replies: only the messages near the view
// are built, the view never jumps when estimated heights are measured, and a drag selects across
// messages.

#include "markdown/markdown_preview.h"
#include "services/conversation_service.h"
#include "ui_fixture.h"
#include "widgets/message/bubble_parts.h"
#include "widgets/shared/selectable_text.h"

#include <QApplication>
#include <QClipboard>
#include <QScrollBar>

namespace quenda::test {
namespace {

QString renderedReply(int n) {
    QString out = QStringLiteral("## Reply %1\n\n").arg(n);
    for (int p = 0; p < 4; ++p)
        out += QStringLiteral("Paragraph %1 of reply %2 says something with **bold** text and `code`, long "
                              "enough to wrap over a few lines of the bubble at this width.\n\n")
                   .arg(p)
                   .arg(n);
    out += QStringLiteral("```python\nfor i in range(%1):\n    print(i)\n```\n\n").arg(n);
    out += QStringLiteral("The sum $\\sum_{k=1}^{%1} k$ closes it.\n").arg(n);
    return out;
}

void openConversation(ChatProvider& chat, const QString& folder, const QList<ChatMessagePtr>& messages) {
    Conversation conversation(ConversationMode::ask);
    conversation.id = QStringLiteral("list-test");
    conversation.messages = messages;
    ConversationService(folder).saveConversation(conversation);
    QCoro::waitFor(chat.loadChat(conversation.id));
}

QList<ChatMessagePtr> longConversation(int count) {
    QList<ChatMessagePtr> out;
    for (int i = 0; i < count; ++i)
        out.append(
            std::make_shared<ChatMessage>(i % 2 ? MessageRole::assistant : MessageRole::user,
                                          i % 2 ? renderedReply(i) : QStringLiteral("Question %1").arg(i)));
    return out;
}

// About 80 KB of rendered reply: sections with code, lists, tables and formulas.
QString hugeReply() {
    QString out;
    for (int s = 1; s <= 80; ++s) {
        out += QStringLiteral("## Part %1\n\n").arg(s);
        out +=
            QStringLiteral("Part %1 explains the **idea** with `inline code` and $x_{%1}^2$, in a sentence "
                           "long enough to wrap over several lines of the bubble, as replies do.\n\n")
                .arg(s);
        out += QStringLiteral("```cpp\nint part%1() {\n    return %1;\n}\n```\n\n").arg(s);
        out += QStringLiteral("- point %1\n- [x] done\n\n").arg(s);
        if (s % 3 == 0)
            out += QStringLiteral("| Name | Value |\n|:--|--:|\n| a | %1 |\n\n").arg(s);
        if (s % 5 == 0)
            out += QStringLiteral("$$\n\\sum_{k=1}^{%1} k\n$$\n\n").arg(s);
        out += QStringLiteral("> Closing part %1.\n\n").arg(s);
    }
    return out;
}

// The text of a reply's view when it is all built, selected whole.
QString wholeRenderedText(const QString& markdown) {
    markdown::MarkdownPreview view(markdown, markdown::MarkdownTheme::light(), markdown::MarkdownConfig{});
    view.resize(600, view.heightForWidth(600));
    view.settle();
    view.selectAll();
    return view.selectedText();
}

// Where the message at `index` stands in the view, in pixels from the view's top.
int placeInView(MessageListView* list, int index) {
    return list->itemTop(index) - list->verticalScrollBar()->value();
}

TEST_F(UiFixture, aLongRenderedConversationBuildsOnlyTheMessagesNearTheView) {
    app->resize(1000, 700);
    openConversation(chat(), dir.path(), longConversation(200));
    MessageListView* list = panel().messageList();
    spin(300);
    EXPECT_EQ(list->bubbleCount(), 30);
    EXPECT_EQ(list->offsetFromNewest(), 0);
    EXPECT_NE(list->bubbleAt(29), nullptr);
    // The neighbours of the view are built ahead, one per turn of the event loop.
    EXPECT_TRUE(waitUntil([&] { return list->builtCount() > 1; }, 5000));
    EXPECT_LT(list->builtCount(), 20);
    EXPECT_EQ(list->bubbleAt(0), nullptr); // far above the view: a height and a message only
    // To the oldest end: the window widens as before, and what is built follows the view.
    for (int i = 0; i < 12 && (panel().windowStart() > 0 || list->verticalScrollBar()->value() > 0); ++i) {
        list->verticalScrollBar()->setValue(0);
        spin(150);
    }
    EXPECT_EQ(panel().windowStart(), 0);
    EXPECT_EQ(list->bubbleCount(), 200);
    ASSERT_NE(list->bubbleAt(0), nullptr);
    EXPECT_EQ(list->bubbleAt(0)->textBox()->content(), QStringLiteral("Question 0"));
    EXPECT_EQ(list->bubbleAt(199), nullptr);
    EXPECT_LT(list->builtCount(), 20);
    // Back at the newest end, the newest reply is built again.
    list->jumpToNewest();
    spin(100);
    ASSERT_NE(list->bubbleAt(199), nullptr);
    EXPECT_EQ(list->bubbleAt(199)->textBox()->content(), renderedReply(199));
    EXPECT_EQ(list->bubbleAt(0), nullptr);
}

TEST_F(UiFixture, measuringEstimatedHeightsAboveTheViewDoesNotMoveIt) {
    app->resize(1000, 700);
    openConversation(chat(), dir.path(), longConversation(30));
    MessageListView* list = panel().messageList();
    spin(200);
    // Jump to a message in the middle whose neighbours above were never built.
    const int target = 10;
    ASSERT_FALSE(list->isHeightMeasured(target - 1));
    list->verticalScrollBar()->setValue(list->itemTop(target));
    const int placed = placeInView(list, target);
    int refined = 0;
    std::vector<int> estimates;
    for (int i = 0; i < target; ++i)
        estimates.push_back(list->itemHeight(i));
    // The messages around the view are built one per turn.
    EXPECT_TRUE(waitUntil([&] { return list->isHeightMeasured(target - 1); }, 5000));
    spin(100);
    for (int i = 0; i < target; ++i)
        refined += list->isHeightMeasured(i) && list->itemHeight(i) != estimates[i];
    EXPECT_GT(refined, 0) << "nothing above the view was measured: the check below proves nothing";
    EXPECT_EQ(placeInView(list, target), placed);
    ASSERT_NE(list->bubbleAt(target), nullptr);
    EXPECT_EQ(list->bubbleAt(target)->mapTo(list->viewport(), QPoint(0, 0)).y(), placed);
    EXPECT_FALSE(panel().isAtBottom());
}

TEST_F(UiFixture, aDragSelectsAcrossMessagesAndCopiesThemInOrder) {
    app->resize(1000, 700);
    QList<ChatMessagePtr> messages;
    messages.append(std::make_shared<ChatMessage>(MessageRole::user, QStringLiteral("alpha one")));
    messages.append(std::make_shared<ChatMessage>(MessageRole::assistant, QStringLiteral("**beta** two")));
    messages.append(std::make_shared<ChatMessage>(MessageRole::user, QStringLiteral("gamma three")));
    messages.append(std::make_shared<ChatMessage>(MessageRole::assistant, QStringLiteral("delta four")));
    openConversation(chat(), dir.path(), messages);
    spin(100);
    MessageListView* list = panel().messageList();
    ASSERT_EQ(list->builtCount(), 4);
    SelectableText* first = list->bubbleAt(0)->textBox()->text();
    SelectableText* third = list->bubbleAt(2)->textBox()->text();
    ASSERT_TRUE(first && third);

    // Press at the start of "alpha", drag to the middle of "gamma three", release.
    const QPoint start(1, first->height() / 2);
    QMouseEvent press(QEvent::MouseButtonPress, start, first->mapToGlobal(start), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(first, &press);
    const QPoint endInThird(third->width() / 2, third->height() / 2);
    const QPoint global = third->mapToGlobal(endInThird);
    QMouseEvent move(QEvent::MouseMove, first->mapFromGlobal(global), global, Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(first, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, first->mapFromGlobal(global), global, Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(first, &release);

    EXPECT_EQ(list->selectedRange(), std::make_pair(0, 2));
    EXPECT_EQ(list->bubbleAt(1)->textBox()->markdown()->selectedText(), QStringLiteral("beta two"));
    const QString part = third->selectedText();
    EXPECT_FALSE(part.isEmpty());
    EXPECT_TRUE(QStringLiteral("gamma three").startsWith(part) && part.size() < 11) << part.toStdString();
    EXPECT_TRUE(list->bubbleAt(3)->textBox()->markdown()->selectedText().isEmpty());

    QApplication::clipboard()->clear();
    QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier, QStringLiteral("c"));
    QApplication::sendEvent(first, &copy);
    const QString copied = QApplication::clipboard()->text();
    EXPECT_EQ(copied, QStringLiteral("alpha one\n\nbeta two\n\n") + part);

    // A new press elsewhere ends it: the others lose their part.
    QMouseEvent again(QEvent::MouseButtonPress, QPoint(1, 1), third->mapToGlobal(QPoint(1, 1)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(third, &again);
    QMouseEvent up(QEvent::MouseButtonRelease, QPoint(1, 1), third->mapToGlobal(QPoint(1, 1)), Qt::LeftButton,
                   Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(third, &up);
    EXPECT_EQ(list->selectedRange(), std::make_pair(-1, -1));
    EXPECT_TRUE(list->bubbleAt(1)->textBox()->markdown()->selectedText().isEmpty());
}

} // namespace
} // namespace quenda::test

namespace quenda::test {
namespace {

TEST_F(UiFixture, aHugeReplyBuildsOnlyItsBlocksNearTheViewWithoutMovingIt) {
    app->resize(1000, 700);
    const QString reply = hugeReply();
    QList<ChatMessagePtr> messages;
    messages.append(std::make_shared<ChatMessage>(MessageRole::user, QStringLiteral("Explain it all")));
    messages.append(std::make_shared<ChatMessage>(MessageRole::assistant, reply));
    messages.append(std::make_shared<ChatMessage>(MessageRole::user, QStringLiteral("Thanks")));
    openConversation(chat(), dir.path(), messages);
    spin(100);
    MessageListView* list = panel().messageList();
    QScrollBar* bar = list->verticalScrollBar();
    ASSERT_NE(list->bubbleAt(1), nullptr);
    markdown::MarkdownPreview* md = list->bubbleAt(1)->textBox()->markdown();
    ASSERT_TRUE(md->buildsOnlyNearby());
    const int total = md->blockCount();
    ASSERT_GT(total, 400);
    // At the newest end: the reply's last blocks are on screen and built, its start is not.
    EXPECT_TRUE(md->isBlockBuilt(total - 1));
    EXPECT_FALSE(md->isBlockBuilt(0));
    // Ahead of need, a screen's worth more is built one block per turn; then it stops.
    EXPECT_TRUE(waitUntil([&] { return !list->bubbleAt(1)->hasNearbyPending(); }, 5000));
    EXPECT_LT(md->builtBlockCount(), total / 5);

    // Into the middle of the reply: what comes on screen is built at once.
    bar->setValue(list->itemTop(1) + list->itemHeight(1) / 2);
    QCoreApplication::processEvents();
    const QRect shown = list->viewport()->rect();
    auto onScreen = [&](int i) {
        const int y = md->mapTo(list->viewport(), QPoint(0, int(md->blockTop(i)))).y();
        return y >= shown.top() && y < shown.bottom();
    };
    int visible = 0;
    for (int i = 0; i < total; ++i)
        if (onScreen(i)) {
            ++visible;
            EXPECT_TRUE(md->isBlockBuilt(i)) << "block " << i << " on screen is not built";
        }
    EXPECT_GT(visible, 2);
    // A block on screen stays where it is while the blocks above and below it are built.
    int watched = -1;
    for (int i = 0; i < total && watched < 0; ++i)
        if (i >= 20 && onScreen(i) && md->isBlockBuilt(i) && !md->isBlockBuilt(i - 20))
            watched = i;
    ASSERT_GE(watched, 20);
    const int at = md->mapTo(list->viewport(), QPoint(0, int(md->blockTop(watched)))).y();
    const int before = md->builtBlockCount();
    EXPECT_TRUE(waitUntil([&] { return !list->bubbleAt(1)->hasNearbyPending(); }, 5000));
    spin(50);
    EXPECT_GT(md->builtBlockCount(), before);
    bool builtAbove = false;
    for (int i = 0; i < watched; ++i)
        builtAbove = builtAbove || (md->isBlockBuilt(i) && !onScreen(i));
    EXPECT_TRUE(builtAbove) << "nothing above the view was built: the check below proves nothing";
    EXPECT_EQ(md->mapTo(list->viewport(), QPoint(0, int(md->blockTop(watched)))).y(), at);
    EXPECT_FALSE(md->isBlockBuilt(0));

    // Copying the reply through a selection gives all of it, the blocks not built included.
    md->selectAll();
    EXPECT_EQ(md->selectedText(), wholeRenderedText(reply));
    EXPECT_LT(md->builtBlockCount(), total / 2);
}

} // namespace
} // namespace quenda::test
