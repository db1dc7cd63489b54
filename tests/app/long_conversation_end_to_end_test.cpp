// The real application over a long stored conversation: opened from the history, scrolled with the
// mouse wheel from the newest message to the oldest (the window of messages widens on the way),
// then a drag from the first message into the second selects across both, Ctrl+C copies it, and
// the copy pasted into the input box reaches the model as the next question.

#include "app/real_app.h"
#include "services/conversation_service.h"
#include "support/sse_server.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace quenda::test {
namespace {

QString reply(int n) {
    QString out = QStringLiteral("## Reply %1\n\n").arg(n);
    for (int p = 0; p < 3; ++p)
        out += QStringLiteral("Paragraph %1 of reply %2 explains with **bold** words and `code` at a length "
                              "that wraps over several lines of the bubble.\n\n")
                   .arg(p)
                   .arg(n);
    out += QStringLiteral("```python\nprint(%1)\n```\n\nWith $x^{%1}$ inline.\n").arg(n);
    return out;
}

TEST(LongConversationEndToEnd, scrollsToTheOldestAndCopiesASelectionAcrossMessages) {
    ASSERT_TRUE(hasTool("Xvfb") && hasTool("xdotool"));
    SseServer server;
    server.enqueue(ScriptedResponse::sse(
        {"data: {\"choices\":[{\"index\":0,\"delta\":{\"content\":\"ok\"}}]}\n\n", "data: [DONE]\n\n"}));
    QTemporaryDir appDir;
    settingsWithLocalModel(appDir.path(), server.baseUrl());
    {
        Conversation conversation(ConversationMode::ask);
        conversation.id = QStringLiteral("long-e2e");
        conversation.messages.append(std::make_shared<ChatMessage>(
            MessageRole::user,
            QStringLiteral("FIRSTMARK the oldest question of this long conversation, asked "
                           "before everything else, long enough to wrap over three lines of "
                           "the bubble in a window a thousand pixels wide.")));
        conversation.messages.append(std::make_shared<ChatMessage>(
            MessageRole::assistant, QStringLiteral("SECONDMARK begins the oldest reply. ") + reply(1)));
        for (int i = 2; i < 120; ++i)
            conversation.messages.append(std::make_shared<ChatMessage>(
                i % 2 ? MessageRole::assistant : MessageRole::user,
                i % 2 ? reply(i) : QStringLiteral("Question %1 about the topic").arg(i)));
        ConversationService(appDir.path()).saveConversation(conversation);
    }

    RealApp app(appDir.path());
    ASSERT_TRUE(app.started()) << app.output();
    QThread::msleep(800);
    // The first entry of the history (below the search field) opens the conversation at its newest end.
    app.clickAt(140, 30 + 48 + 8 + 4 * 42 + 8 + 1 + 48 + 8 + 34 + 20);
    QThread::msleep(800);
    app.screenshot(QStringLiteral("long_conversation_newest.png"));

    // The wheel over the messages, up to the oldest end: 120 messages, so the window widens
    // three times on the way.
    app.moveTo(640, 300);
    for (int round = 0; round < 12; ++round) {
        app.xdotool({QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("60"),
                     QStringLiteral("--delay"), QStringLiteral("4"), QStringLiteral("4")});
        QThread::msleep(150);
    }
    QThread::msleep(500);
    app.screenshot(QStringLiteral("long_conversation_oldest.png"));
    const long rssKb = residentKb(app.process().processId());

    // At the top the first message's text starts at a known place (window coordinates, the
    // 30-pixel title bar included): the list begins under the 48-pixel top bar right of the
    // 280-pixel sidebar; 16 pixels of padding, 6 of the bubble's, the header line and the text
    // box's own 12 come before the first line. The first message wraps over three lines, so its
    // box is as wide as the column allows and its text starts 16 pixels inside the box's left edge.
    const int listTop = 30 + 48;
    app.moveTo(280 + 16 + 16 + 10, listTop + 16 + 6 + 14 + 12 + 8);
    QThread::msleep(100);
    app.xdotool({QStringLiteral("mousedown"), QStringLiteral("1")});
    for (int y = listTop + 60; y <= listTop + 220; y += 20) {
        app.moveTo(500, y);
        QThread::msleep(30);
    }
    app.xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
    QThread::msleep(100);
    app.xdotool({QStringLiteral("key"), QStringLiteral("ctrl+c")});
    QThread::msleep(100);
    app.screenshot(QStringLiteral("long_conversation_selected.png"));

    // Into the input box, pasted, sent: the model receives what was copied.
    app.xdotool({QStringLiteral("key"), QStringLiteral("ctrl+l")});
    QThread::msleep(100);
    app.xdotool({QStringLiteral("key"), QStringLiteral("ctrl+v")});
    QThread::msleep(200);
    app.xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    ASSERT_TRUE(waitUntil([&] { return !server.requests().empty(); }, 15000)) << app.output();
    const std::string body = server.requests()[0].body;
    EXPECT_NE(body.find("MARK the oldest question"), std::string::npos) << body;
    EXPECT_NE(body.find("SECONDMARK"), std::string::npos) << body;
    EXPECT_GT(rssKb, 0);
    EXPECT_LT(rssKb, 300 * 1024) << "resident memory after scrolling through the conversation";
}

} // namespace
} // namespace quenda::test
