// The chat screen driven like a user would: typing, Enter, a reply streamed by a real local
// server, stop, errors, modes, images and quick inputs.

#include "ui_fixture.h"

#include "app/app_notices.h"
#include "markdown/markdown_preview.h"
#include "widgets/chat/empty_states.h"
#include "widgets/chat/quick_input_overlay.h"
#include "widgets/chat/toolbar_widgets.h"
#include "widgets/message/bubble_actions.h"
#include "widgets/message/bubble_parts.h"
#include "widgets/message/error_box.h"
#include "widgets/shared/context_menu.h"
#include "widgets/shared/selectable_text.h"

#include "widgets/chat/chat_sidebar.h"
#include "widgets/chat/chat_top_bar.h"
#include "widgets/navigation/navigator.h"
#include "widgets/shared/icon_button.h"
#include "widgets/shared/image_preview_dialog.h"

#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QInputMethodEvent>
#include <QScrollBar>
#include <QWheelEvent>

namespace quenda::test {
namespace {

QString bubbleText(MessageBubble* bubble) {
    return bubble->textBox()->isHidden() ? QString() : bubble->textBox()->content();
}

TEST_F(UiFixture, withoutAModelTheEmptyStateShowsAndEnterAsksForOne) {
    ASSERT_TRUE(panel().emptyState());
    EXPECT_TRUE(qobject_cast<AskEmptyState*>(panel().emptyState()));
    EXPECT_EQ(panel().inputCard()->modelChip()->label(), QStringLiteral("未选择模型"));
    type(QStringLiteral("你好"));
    pressEnter();
    EXPECT_EQ(Toast::currentMessage(), QStringLiteral("请先选择模型"));
    EXPECT_EQ(box().toPlainText(), QStringLiteral("你好")); // the text stays
    EXPECT_TRUE(server.requests().empty());

    // A model without an API key on a remote address is not usable.
    ModelConfig remote;
    remote.id = QStringLiteral("remote");
    remote.name = QStringLiteral("Remote");
    remote.baseUrl = QStringLiteral("https://api.example.com/v1");
    remote.model = QStringLiteral("x");
    settings().addModel(remote);
    settings().setAskModel(remote.id);
    pressEnter();
    EXPECT_EQ(Toast::currentMessage(), QStringLiteral("请先为当前模型填写 API Key"));
}

TEST_F(UiFixture, enterSendsAndTheReplyStreamsIn) {
    addModel();
    server.enqueue(ScriptedResponse::sse(
        {sseText("Hello"), sseText(", "), sseText("world"), sseUsageEvent(12, 3), kDoneEvent},
        std::chrono::milliseconds(80)));
    type(QStringLiteral("Say hi"));
    pressEnter();
    EXPECT_TRUE(box().toPlainText().isEmpty());
    EXPECT_FALSE(box().isEnabled()); // disabled while the reply is generated
    EXPECT_TRUE(panel().inputCard()->sendButton()->isStopMode());
    QList<MessageBubble*> shown = bubbles();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_TRUE(shown[0]->isUser());
    EXPECT_EQ(bubbleText(shown[0]), QStringLiteral("Say hi"));
    EXPECT_TRUE(shown[1]->showsDots());
    // Text arrives piece by piece while the dots stay.
    ASSERT_TRUE(waitUntil([&] { return bubbleText(bubbles()[1]).startsWith(QStringLiteral("Hello")); }));
    EXPECT_TRUE(bubbles()[1]->showsDots());
    ASSERT_TRUE(waitIdle());
    shown = bubbles();
    EXPECT_EQ(bubbleText(shown[1]), QStringLiteral("Hello, world"));
    EXPECT_FALSE(shown[1]->showsDots());
    // The box has grown with the text: every character is inside it, on one line.
    spin(30);
    markdown::MarkdownPreview* reply = shown[1]->textBox()->markdown();
    ASSERT_TRUE(reply);
    EXPECT_GE(shown[1]->textBox()->width(), reply->naturalWidth(10000));
    EXPECT_EQ(reply->heightForWidth(reply->width()), reply->heightForWidth(10000));
    EXPECT_EQ(shown[1]->footer()->tokenText(), QStringLiteral("输入 12 · 输出 3"));
    EXPECT_TRUE(box().isEnabled());
    EXPECT_FALSE(panel().inputCard()->sendButton()->isStopMode());
    // Copy puts the whole text on the clipboard.
    shown[1]->copyContent();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Hello, world"));
    EXPECT_EQ(Toast::currentMessage(), QStringLiteral("已复制到剪贴板"));
}

TEST_F(UiFixture, enterKeyRules) {
    addModel();
    server.enqueue(ScriptedResponse::sse({sseText("ok"), kDoneEvent}));
    // Shift+Enter is a new line; spaces alone do not send.
    type(QStringLiteral("line one"));
    pressEnter(Qt::ShiftModifier);
    type(QStringLiteral("line two"));
    EXPECT_EQ(box().toPlainText(), QStringLiteral("line one\nline two"));
    box().clear();
    type(QStringLiteral("   "));
    pressEnter();
    EXPECT_TRUE(bubbles().isEmpty());
    // An open input-method composition keeps Enter from sending.
    box().clear();
    QInputMethodEvent compose(QStringLiteral("ni"), {});
    QCoreApplication::sendEvent(&box(), &compose);
    EXPECT_TRUE(box().isComposing());
    pressEnter();
    EXPECT_TRUE(bubbles().isEmpty());
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("你"));
    QCoreApplication::sendEvent(&box(), &commit);
    EXPECT_FALSE(box().isComposing());
    // Auto-repeated Enter reaches the box as a line feed.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"), true);
    QCoreApplication::sendEvent(&box(), &repeat);
    EXPECT_TRUE(box().toPlainText().contains(QLatin1Char('\n')));
    EXPECT_TRUE(bubbles().isEmpty());
    // The box grows to six lines at most.
    box().setPlainText(QStringLiteral("1\n2\n3\n4\n5\n6\n7\n8\n9"));
    QCoreApplication::processEvents();
    EXPECT_EQ(box().height(),
              box().lineHeight() * 6 + 4 + box().contentsMargins().top() + box().contentsMargins().bottom());
}

TEST_F(UiFixture, stopEndsTheReplyAsStopped) {
    addModel();
    ScriptedResponse slow = ScriptedResponse::sse({sseText("partial")});
    slow.holdOpenAfter = true;
    server.enqueue(slow);
    type(QStringLiteral("long task"));
    pressEnter();
    ASSERT_TRUE(waitUntil([&] { return bubbleText(bubbles()[1]) == QStringLiteral("partial"); }));
    QTest::mouseClick(panel().inputCard()->sendButton(), Qt::LeftButton);
    ASSERT_TRUE(waitIdle());
    MessageBubble* reply = bubbles()[1];
    ASSERT_FALSE(reply->errorBox()->isHidden());
    EXPECT_EQ(reply->errorBox()->type(), ErrorType::cancelled);
    EXPECT_EQ(errorPresentation(ErrorType::cancelled).title, QStringLiteral("已停止"));
    EXPECT_TRUE(errorPresentation(ErrorType::cancelled).hint.isEmpty());
    EXPECT_TRUE(reply->errorBox()->details()->isHidden()); // no "查看详情" for a stopped reply
    EXPECT_FALSE(reply->showsDots());
}

TEST_F(UiFixture, serverErrorsAreExplained) {
    addModel();
    server.enqueue(ScriptedResponse::httpStatus(503, R"({"error":{"message":"overloaded"}})"));
    type(QStringLiteral("hi"));
    pressEnter();
    ASSERT_TRUE(waitIdle());
    MessageBubble* reply = bubbles()[1];
    ASSERT_FALSE(reply->errorBox()->isHidden());
    spin(30);
    // The reply without text still shows its avatar and error box.
    EXPECT_TRUE(reply->isVisible());
    EXPECT_GE(reply->height(), 34 + 12);
    EXPECT_GE(reply->errorBox()->height(), 40);
    const ErrorPresentation shown = errorPresentation(reply->errorBox()->type());
    EXPECT_EQ(shown.title, QStringLiteral("服务器错误"));
    EXPECT_EQ(shown.hint, QStringLiteral("API 服务暂时不可用，请稍后重试"));
    ErrorDetailsWidget* details = reply->errorBox()->details();
    ASSERT_FALSE(details->isHidden());
    EXPECT_FALSE(details->isExpanded());
    const int folded = details->height();
    details->toggle();
    EXPECT_TRUE(details->isExpanded());
    spin(50);
    EXPECT_GT(details->height(), folded + 20); // the raw error text unfolds below the link
    // No text, so nothing to copy; the failed reply can be answered again.
    EXPECT_TRUE(reply->footer()->copyButton()->isHidden());
    EXPECT_FALSE(reply->footer()->regenerateButton()->isHidden());
}

TEST_F(UiFixture, expandedErrorDetailsWidenUpToTheBubbleLimit) {
    addModel();
    app->resize(1400, 800); // wide enough that the bubble's limit, not the chat area, bounds the box
    const std::string detail(400, 'd');
    server.enqueue(ScriptedResponse::httpStatus(503, R"({"error":{"message":")" + detail + R"("}})"));
    type(QStringLiteral("hi"));
    pressEnter();
    ASSERT_TRUE(waitIdle());
    spin(30);
    MessageBubble* reply = bubbles()[1];
    ErrorDetailsWidget* details = reply->errorBox()->details();
    const int folded = reply->errorBox()->width();
    details->toggle();
    spin(50);
    // The long line uses the room the bubble has (72 % of the window), not just the title's width.
    EXPECT_GT(reply->errorBox()->width(), folded + 200);
    EXPECT_LE(reply->errorBox()->width(), reply->maxContentWidth());
    EXPECT_GE(reply->errorBox()->width(), reply->maxContentWidth() - 2);
}

TEST(ErrorTable, everyTypeHasItsTitleAndHint) {
    const struct {
        ErrorType type;
        const char* title;
        const char* hint;
    } cases[] = {
        {ErrorType::network, "网络错误", "请检查网络连接是否正常，或稍后重试"},
        {ErrorType::serverError, "服务器错误", "API 服务暂时不可用，请稍后重试"},
        {ErrorType::apiError, "API 错误", "请检查 API 密钥、模型配置或账户余额"},
        {ErrorType::cancelled, "已停止", ""},
        {ErrorType::unknown, "请求失败", "发生未知错误，请重试"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(errorPresentation(c.type).title, QString::fromUtf8(c.title));
        EXPECT_EQ(errorPresentation(c.type).hint, QString::fromUtf8(c.hint));
    }
}

TEST_F(UiFixture, modeMenuSwitchesToAgentAndAgentNeedsAWorkspace) {
    addModel();
    QTest::mouseClick(panel().inputCard()->modeChip(), Qt::LeftButton);
    std::vector<QWidget*> menus = openContextMenus();
    ASSERT_EQ(menus.size(), 1u);
    // Two items, "Ask" then "Agent": tap the second.
    QTest::mouseClick(menus[0], Qt::LeftButton, {}, QPoint(menus[0]->width() / 2, 8 + 6 + 36 + 18));
    panel().flush();
    EXPECT_EQ(chat().mode(), ConversationMode::agent);
    EXPECT_TRUE(qobject_cast<AgentEmptyState*>(panel().emptyState()));
    EXPECT_EQ(panel().inputCard()->modeChip()->label(), QStringLiteral("Agent"));
    EXPECT_EQ(box().placeholderText(), QStringLiteral("描述任务目标… (Enter 发送, Shift+Enter 换行)"));
    type(QStringLiteral("do it"));
    pressEnter();
    EXPECT_EQ(Toast::currentMessage(), QStringLiteral("请先选择工作目录"));
    settings().setWorkspacePath(dir.filePath(QStringLiteral("gone")));
    pressEnter();
    EXPECT_EQ(Toast::currentMessage(), QStringLiteral("当前工作目录已不存在，请重新选择"));
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(UiFixture, workspaceChoiceAndFolderDrop) {
    addModel();
    chat().switchMode(ConversationMode::agent);
    QDir(dir.path()).mkpath(QStringLiteral("ws1/sub"));
    QFile file(dir.filePath(QStringLiteral("ws1/sub/readme.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // A file dropped on the Agent empty state sets the folder that holds it.
    EXPECT_EQ(AgentEmptyState::workspaceForDroppedPath(file.fileName()),
              dir.filePath(QStringLiteral("ws1/sub")));
    EXPECT_EQ(AgentEmptyState::workspaceForDroppedPath(dir.filePath(QStringLiteral("ws1"))),
              dir.filePath(QStringLiteral("ws1")));

    panel().flush();
    EXPECT_EQ(screen->topBar()->workspaceText(), QStringLiteral("     ")); // looks empty
    EXPECT_EQ(screen->topBar()->workspaceTooltip(), QStringLiteral("未设置工作目录"));
    screen->chooseWorkspace(dir.filePath(QStringLiteral("ws1")));
    EXPECT_EQ(settings().workspacePath(), dir.filePath(QStringLiteral("ws1")));
    EXPECT_EQ(screen->topBar()->workspaceText(), QStringLiteral("ws1"));
    EXPECT_EQ(screen->topBar()->workspaceTooltip(), dir.filePath(QStringLiteral("ws1")));
    server.enqueue(ScriptedResponse::sse({sseText("done"), kDoneEvent}));
    type(QStringLiteral("task"));
    pressEnter();
    ASSERT_TRUE(waitIdle());
    const QString conversation = chat().currentConversation()->id;
    // The same folder again changes nothing; another one starts a new conversation.
    screen->chooseWorkspace(dir.filePath(QStringLiteral("ws1")));
    EXPECT_EQ(chat().currentConversation()->id, conversation);
    screen->chooseWorkspace(dir.filePath(QStringLiteral("ws1/sub")));
    EXPECT_NE(chat().currentConversation()->id, conversation);
    EXPECT_TRUE(chat().messages().isEmpty());
}

QString writeImage(const QString& path, const char* format) {
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    image.save(path, format);
    return path;
}

TEST_F(UiFixture, imagesByButtonAndByDrop) {
    addModel();
    const QString png = writeImage(dir.filePath(QStringLiteral("a.png")), "PNG");
    const QString jpg = writeImage(dir.filePath(QStringLiteral("PHOTO.JPG")), "JPEG");
    QFile text(dir.filePath(QStringLiteral("notes.txt")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("hello");
    text.close();

    // Dropping a text file does nothing at all.
    panel().addDroppedFiles({text.fileName()});
    EXPECT_TRUE(chat().pendingImages().isEmpty());
    EXPECT_TRUE(Toast::currentMessage().isEmpty());
    // An upper-case JPG is a JPEG with its size measured.
    panel().addDroppedFiles({jpg});
    ASSERT_EQ(chat().pendingImages().size(), 1);
    EXPECT_EQ(chat().pendingImages()[0].mimeType, QStringLiteral("image/jpeg"));
    EXPECT_EQ(chat().pendingImages()[0].width, 64);
    EXPECT_EQ(chat().pendingImages()[0].height, 48);
    EXPECT_FALSE(panel().inputCard()->strip()->isHidden());
    // Three more by the button: four pending.
    panel().setImagePicker([&] { return png; });
    for (int i = 0; i < 3; ++i)
        QTest::mouseClick(panel().inputCard()->addImageButton(), Qt::LeftButton);
    ASSERT_EQ(chat().pendingImages().size(), 4);
    EXPECT_EQ(chat().pendingImages()[1].mimeType, QStringLiteral("image/png"));
    // Dropping two more would pass five: refused, none added.
    panel().addDroppedFiles({png, jpg});
    EXPECT_EQ(Toast::currentMessage(), QStringLiteral("最多只能添加 5 张图片"));
    EXPECT_EQ(chat().pendingImages().size(), 4);
    Toast::hide();
    QTest::mouseClick(panel().inputCard()->addImageButton(), Qt::LeftButton);
    EXPECT_EQ(chat().pendingImages().size(), 5);
    QTest::mouseClick(panel().inputCard()->addImageButton(), Qt::LeftButton);
    EXPECT_EQ(Toast::currentMessage(), QStringLiteral("最多只能添加 5 张图片"));
    // The strip's remove button takes one away.
    PendingImagesStrip* strip = panel().inputCard()->strip();
    panel().flush();
    QTest::mouseClick(strip, Qt::LeftButton, {}, strip->removeButtonRect(0).center());
    EXPECT_EQ(chat().pendingImages().size(), 4);

    // Enter with only images sends them; the user's bubble shows images and no text box.
    server.enqueue(ScriptedResponse::sse({sseText("nice pictures"), kDoneEvent}));
    box().setFocus();
    pressEnter();
    ASSERT_TRUE(waitIdle());
    MessageBubble* user = bubbles()[0];
    EXPECT_TRUE(user->textBox()->isHidden());
    EXPECT_FALSE(user->images()->isHidden());
    EXPECT_EQ(user->images()->imageCount(), 4);
    EXPECT_TRUE(chat().pendingImages().isEmpty());
    // A click on an image opens the viewer over the page at that image; Escape closes it.
    Navigator* navigator = app->navigator();
    ImageStrip* strip2 = user->images();
    QTest::mouseClick(strip2, Qt::LeftButton, {}, strip2->thumbRect(2).center());
    ASSERT_EQ(navigator->depth(), 2);
    auto* viewer = qobject_cast<ImagePreviewDialog*>(navigator->top());
    ASSERT_TRUE(viewer);
    EXPECT_EQ(viewer->currentIndex(), 2);
    EXPECT_EQ(viewer->counterText(), QStringLiteral("3 / 4"));
    QTest::keyClick(viewer, Qt::Key_Escape);
    EXPECT_EQ(navigator->depth(), 1);
    const std::string body = server.requests().back().body;
    EXPECT_NE(body.find("data:image/png;base64,"), std::string::npos); // the JPEG was removed
}

TEST_F(UiFixture, quickInputOverlay) {
    QuickInput a{QStringLiteral("q1"), QStringLiteral("Translate"),
                 QStringLiteral("Translate into English:\nplease")};
    QuickInput b{QStringLiteral("q2"), QStringLiteral("总结"), QStringLiteral("请总结以下内容")};
    settings().addQuickInput(a);
    settings().addQuickInput(b);
    type(QStringLiteral("/"));
    QuickInputOverlay* overlay = panel().quickInputOverlay();
    ASSERT_TRUE(overlay);
    saveShot(QStringLiteral("quickInputOverlayOpen"));
    EXPECT_EQ(overlay->matches().size(), settings().quickInputs().size()); // "/" alone lists every one
    // Its bottom-left corner sits 4 pixels above the box's top-left corner.
    const QPoint boxTopLeft = box().mapTo(app.get(), QPoint(0, 0));
    EXPECT_EQ(overlay->cardRect().bottom() + 1, boxTopLeft.y() - 4);
    EXPECT_EQ(overlay->cardRect().left(), boxTopLeft.x());
    EXPECT_LE(overlay->cardRect().width(), 360);
    type(QStringLiteral("zzz"));
    overlay = panel().quickInputOverlay();
    ASSERT_TRUE(overlay);
    EXPECT_TRUE(overlay->matches().isEmpty()); // "无匹配的快捷输入", no manage entry
    EXPECT_TRUE(overlay->manageRect().isNull());
    box().clear();
    type(QStringLiteral("/english"));
    overlay = panel().quickInputOverlay();
    ASSERT_TRUE(overlay);
    ASSERT_EQ(overlay->matches().size(), 1);
    QTest::mouseClick(overlay, Qt::LeftButton, {}, overlay->rowRect(0).center());
    EXPECT_EQ(box().toPlainText(), a.content);
    EXPECT_EQ(box().textCursor().position(), a.content.size());
    EXPECT_FALSE(panel().quickInputOverlay());
    // Text that does not start with "/" removes the overlay.
    box().clear();
    type(QStringLiteral("/"));
    EXPECT_TRUE(panel().quickInputOverlay());
    QTest::keyClick(&box(), Qt::Key_Backspace);
    type(QStringLiteral("x"));
    EXPECT_FALSE(panel().quickInputOverlay());
}

TEST_F(UiFixture, quickInputOverlayScrollsAndFollowsTheArrowKeys) {
    for (int i = 0; i < 12; ++i)
        settings().addQuickInput({QStringLiteral("k%1").arg(i), QStringLiteral("Entry %1").arg(i),
                                  QStringLiteral("text %1").arg(i)});
    type(QStringLiteral("/"));
    QuickInputOverlay* overlay = panel().quickInputOverlay();
    ASSERT_TRUE(overlay);
    const int count = static_cast<int>(overlay->matches().size());
    ASSERT_GE(count, 12);
    EXPECT_LE(overlay->cardRect().height(), 240);
    EXPECT_GT(overlay->maxScroll(), 0);
    EXPECT_TRUE(overlay->rowRect(count - 1).isNull()); // beyond the card until scrolled to
    // Down from the last row visible moves the list so the selection stays in view.
    for (int i = 0; i < count; ++i)
        QTest::keyClick(&box(), Qt::Key_Down);
    EXPECT_EQ(overlay->selectedIndex(), count - 1);
    EXPECT_EQ(overlay->scrollOffset(), overlay->maxScroll());
    EXPECT_TRUE(overlay->listRect().contains(overlay->rowRect(count - 1)));
    // Up past the first row wraps to the last; Down from the last wraps to the first.
    QTest::keyClick(&box(), Qt::Key_Down);
    EXPECT_EQ(overlay->selectedIndex(), 0);
    EXPECT_EQ(overlay->scrollOffset(), 0);
    // The wheel scrolls too.
    QWheelEvent wheel(overlay->cardRect().center(), overlay->mapToGlobal(overlay->cardRect().center()),
                      QPoint(), QPoint(0, -240), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(overlay, &wheel);
    EXPECT_GT(overlay->scrollOffset(), 0);
    // Enter takes the selected row instead of sending.
    QTest::keyClick(&box(), Qt::Key_Down);
    const QString expected = overlay->matches()[1].content;
    QTest::keyClick(&box(), Qt::Key_Return);
    EXPECT_EQ(box().toPlainText(), expected);
    EXPECT_FALSE(panel().quickInputOverlay());
    EXPECT_FALSE(chat().isProcessing());

    // A row only pointed at is not picked: Enter goes to the input box as before.
    box().clear();
    type(QStringLiteral("/"));
    overlay = panel().quickInputOverlay();
    ASSERT_TRUE(overlay);
    QTest::mouseMove(overlay, overlay->rowRect(0).center());
    ASSERT_EQ(overlay->selectedIndex(), 0);
    const QString pointed = overlay->matches()[0].content;
    QTest::keyClick(&box(), Qt::Key_Return);
    EXPECT_NE(box().toPlainText(), pointed);
}

TEST(QuickInputMatching, byNameOrContentCaseInsensitive) {
    const QList<QuickInput> inputs = {
        {"1", "Alpha", "first"}, {"2", "beta", "Second ALPHA"}, {"3", "gamma", "third"}};
    EXPECT_EQ(matchQuickInputs(inputs, "/").size(), 3);
    EXPECT_EQ(matchQuickInputs(inputs, "/alpha").size(), 2);
    EXPECT_EQ(matchQuickInputs(inputs, "/THIRD").size(), 1);
    EXPECT_TRUE(matchQuickInputs(inputs, "/nothing").isEmpty());
    EXPECT_TRUE(matchQuickInputs(inputs, "alpha").isEmpty());
}

// A stored conversation of `count` alternating messages, opened in the panel.
void openLongConversation(UiFixture& f, ChatProvider& chat, const QString& folder, int count) {
    Conversation conversation(ConversationMode::ask);
    conversation.id = QStringLiteral("long-conversation");
    for (int i = 0; i < count; ++i) {
        auto m = std::make_shared<ChatMessage>(i % 2 ? MessageRole::assistant : MessageRole::user,
                                               QStringLiteral("message %1\nwith a second line").arg(i));
        conversation.messages.append(m);
    }
    ConversationService(folder).saveConversation(conversation);
    QCoro::waitFor(chat.loadChat(conversation.id));
    (void)f;
}

TEST_F(UiFixture, longConversationsBuildOnlyTheNewestWindow) {
    openLongConversation(*this, chat(), dir.path(), 100);
    ASSERT_EQ(chat().messages().size(), 100);
    EXPECT_EQ(bubbles().size(), 30);
    EXPECT_EQ(panel().windowStart(), 70);
    spin(50);
    MessageListView* list = panel().messageList();
    EXPECT_EQ(list->offsetFromNewest(), 0);
    // Scrolling to the top builds 30 more each time, down to the first.
    for (int expected : {60, 90, 100}) {
        list->verticalScrollBar()->setValue(0);
        spin(30);
        EXPECT_EQ(bubbles().size(), expected);
    }
    EXPECT_EQ(panel().windowStart(), 0);
    // The widened window kept the view where it was; the oldest message is built once in view.
    list->verticalScrollBar()->setValue(0);
    spin(30);
    ASSERT_NE(bubbles()[0], nullptr);
    EXPECT_EQ(bubbleText(bubbles()[0]), QStringLiteral("message 0\nwith a second line"));
}

TEST_F(UiFixture, followsTheStreamOnlyNearTheNewestEnd) {
    addModel();
    openLongConversation(*this, chat(), dir.path(), 40);
    std::vector<std::string> events;
    for (int i = 0; i < 40; ++i)
        events.push_back(sseText("line " + std::to_string(i) + "\n"));
    events.push_back(kDoneEvent);
    server.enqueue(ScriptedResponse::sse(events, std::chrono::milliseconds(40)));
    type(QStringLiteral("stream please"));
    pressEnter();
    MessageListView* list = panel().messageList();
    ASSERT_TRUE(waitUntil([&] { return bubbleText(bubbles().last()).count(QLatin1Char('\n')) >= 5; }));
    spin(60);
    EXPECT_LE(list->offsetFromNewest(), 80);
    EXPECT_TRUE(panel().isAtBottom());
    // The user scrolls up by more than 80 pixels: new text no longer moves the list.
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum() - 300);
    spin(20);
    EXPECT_FALSE(panel().isAtBottom());
    // What the user sees stays: the message at the top of the view keeps its place on screen.
    QScrollBar* bar = list->verticalScrollBar();
    int top = 0;
    while (top + 1 < list->bubbleCount() && list->itemTop(top + 1) <= bar->value())
        ++top;
    const int place = list->itemTop(top) - bar->value();
    ASSERT_TRUE(waitUntil([&] { return bubbleText(bubbles().last()).count(QLatin1Char('\n')) >= 15; }));
    EXPECT_EQ(list->itemTop(top) - bar->value(), place);
    EXPECT_FALSE(panel().isAtBottom());
    ASSERT_TRUE(waitIdle(15000));
}

TEST_F(UiFixture, layoutFollowsTheWidth) {
    app->resize(800, 700);
    QCoreApplication::processEvents();
    EXPECT_FALSE(screen->isWide());
    EXPECT_FALSE(screen->sidebar()->isVisible());
    screen->openDrawer();
    EXPECT_TRUE(screen->isDrawerOpen());
    saveShot(QStringLiteral("narrowWithDrawer"));
    app->resize(801, 700);
    QCoreApplication::processEvents();
    EXPECT_TRUE(screen->isWide());
    EXPECT_TRUE(screen->sidebar()->isVisible());
    EXPECT_TRUE(waitUntil([&] { return !screen->isDrawerOpen(); }, 1000)); // closed after the frame
    // Hiding the sidebar and showing it again from the top bar.
    screen->setSidebarVisible(false);
    EXPECT_FALSE(screen->sidebar()->isVisible());
    EXPECT_EQ(screen->topBar()->sidebarButton()->toolTip(), QStringLiteral("显示侧边栏"));
}

TEST_F(UiFixture, bubblesAreLimitedTo72PercentOfTheWindow) {
    addModel();
    app->resize(1000, 700);
    QCoreApplication::processEvents();
    std::string longText(3000, 'x');
    longText += " end";
    server.enqueue(ScriptedResponse::sse({sseText(longText), kDoneEvent}));
    type(QStringLiteral("long"));
    pressEnter();
    ASSERT_TRUE(waitIdle());
    spin(30);
    MessageBubble* reply = bubbles()[1];
    EXPECT_EQ(reply->maxContentWidth(), 720);
    EXPECT_LE(reply->textBox()->width(), 720);
    EXPECT_GT(reply->textBox()->width(), 600);
}

TEST_F(UiFixture, saveFailuresAreShownAsNotices) {
    showSaveFailuresAsToasts(chat(), app.get());
    emit chat().saveFailed(QStringLiteral("Exception: 无法保存会话"));
    EXPECT_EQ(Toast::currentMessage(), QStringLiteral("Exception: 无法保存会话"));
}

TEST_F(UiFixture, modelChipAndMenuFollowTheSettings) {
    addModel();
    panel().flush();
    EXPECT_EQ(panel().inputCard()->modelChip()->label(), QStringLiteral("Model m1"));
    // The model menu lists the enabled models; choosing one selects it for the mode.
    addModel(QStringLiteral("m2"));
    settings().setAskModel(QStringLiteral("m1"));
    QTest::mouseClick(panel().inputCard()->modelChip(), Qt::LeftButton);
    std::vector<QWidget*> menus = openContextMenus();
    ASSERT_EQ(menus.size(), 1u);
    saveShot(QStringLiteral("modelMenuOpen"));
    QTest::mouseClick(menus[0], Qt::LeftButton, {}, QPoint(menus[0]->width() / 2, 8 + 6 + 36 + 18));
    EXPECT_EQ(settings().activeAskModelId(), QStringLiteral("m2"));
    panel().flush();
    EXPECT_EQ(panel().inputCard()->modelChip()->label(), QStringLiteral("Model m2"));
}

} // namespace
} // namespace quenda::test
