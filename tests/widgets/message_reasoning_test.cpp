// The model's thinking in the reply bubble: open and streaming while the model thinks, folded with
// the time it took once the answer starts, quieter Markdown, copyable; stored thinking comes back
// folded; replies without thinking show nothing of it.
#include "ui_fixture.h"

#include "markdown/markdown_preview.h"
#include "markdown/widgets/text_flow.h"
#include "widgets/message/bubble_markdown.h"
#include "widgets/message/bubble_parts.h"
#include "widgets/message/reasoning_section.h"
#include "widgets/shared/icon_button.h"
#include "widgets/theme/app_theme.h"

#include <QClipboard>

namespace quenda::test {
namespace {

std::string sseThinking(const std::string& text) {
    return "data: " +
           Json{{"choices", Json::array({{{"index", 0}, {"delta", {{"reasoning_content", text}}}}})}}.dump() +
           "\n\n";
}

QString shownReasoning(ReasoningSection* section) {
    section->preview()->settle();
    QStringList parts;
    for (markdown::TextFlow* flow : section->preview()->flows())
        parts << flow->plainText();
    return parts.join(QLatin1Char('\n'));
}

TEST_F(UiFixture, thinkingStreamsOpenThenFoldsWhenTheAnswerStarts) {
    addModel();
    ScriptedResponse reply = ScriptedResponse::sse(
        {sseThinking("First, **check** the input."), sseThinking(" Then")}, std::chrono::milliseconds(40));
    reply.holdOpenAfter = true;
    server.enqueue(reply);
    type(QStringLiteral("think about it"));
    pressEnter();
    ASSERT_TRUE(waitUntil([&] {
        ReasoningSection* s = bubbles().value(1) ? bubbles()[1]->reasoning() : nullptr;
        return s && s->reasoning().endsWith(QStringLiteral("Then"));
    }));
    MessageBubble* bubble = bubbles()[1];
    ReasoningSection* section = bubble->reasoning();
    EXPECT_FALSE(section->isHidden());
    EXPECT_TRUE(section->isExpanded());
    EXPECT_EQ(section->headerText(), QStringLiteral("思考过程"));
    EXPECT_EQ(shownReasoning(section), QStringLiteral("First, check the input. Then"));
    EXPECT_TRUE(bubble->textBox()->isHidden()); // no answer yet
    EXPECT_TRUE(bubble->showsDots());
    saveShot(QStringLiteral("reasoning_streaming"));
    chat().stopGeneration();
    ASSERT_TRUE(waitIdle());
}

TEST_F(UiFixture, answeredThinkingIsFoldedTimedAndCopyable) {
    addModel();
    // A local model's thinking in <think> tags, the tag cut across deltas.
    server.enqueue(
        ScriptedResponse::sse({sseText("<thi"), sseText("nk>Weigh A against B.\n\n- A is"),
                               sseText(" cheaper</th"), sseText("ink>\n\nPick **A**."), kDoneEvent},
                              std::chrono::milliseconds(300)));
    type(QStringLiteral("A or B?"));
    pressEnter();
    ASSERT_TRUE(waitIdle());
    MessageBubble* bubble = bubbles()[1];
    EXPECT_EQ(bubble->textBox()->content(), QStringLiteral("Pick **A**.")); // no raw tags in the reply
    ReasoningSection* section = bubble->reasoning();
    ASSERT_FALSE(section->isHidden());
    EXPECT_FALSE(section->isExpanded());
    const ChatMessage& stored = *chat().messages().last();
    ASSERT_TRUE(stored.reasoningMs.has_value());
    EXPECT_GE(*stored.reasoningMs, 500);
    EXPECT_EQ(section->headerText(),
              QStringLiteral("已思考 %1 秒").arg(std::max(1, (*stored.reasoningMs + 500) / 1000)));
    EXPECT_TRUE(section->preview()->isHidden());
    const int folded = bubble->height();

    QTest::mouseClick(section->header(), Qt::LeftButton);
    EXPECT_TRUE(section->isExpanded());
    const QString open = shownReasoning(section);
    EXPECT_TRUE(open.startsWith(QStringLiteral("Weigh A against B."))) << open.toStdString();
    EXPECT_TRUE(open.contains(QStringLiteral("A is cheaper"))) << open.toStdString();
    EXPECT_FALSE(open.contains(QStringLiteral("think"))) << open.toStdString();
    panel().flush();
    spin(30);
    EXPECT_GT(bubbles()[1]->height(), folded);
    // Quieter than the reply: smaller and in the muted colour.
    const markdown::MarkdownTheme quiet = section->preview()->theme();
    EXPECT_LT(quiet.textStyle.fontSize, bubbleMarkdownTheme(currentTheme()).textStyle.fontSize);
    EXPECT_EQ(quiet.textStyle.color, currentTheme().scheme.onSurfaceVariant);
    saveShot(QStringLiteral("reasoning_open"));

    ASSERT_FALSE(section->copyButton()->isHidden());
    QTest::mouseClick(section->copyButton(), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Weigh A against B.\n\n- A is cheaper"));
    EXPECT_EQ(Toast::currentMessage(), QStringLiteral("已复制到剪贴板"));
    // The reply's own copy still copies the reply only.
    bubble->copyContent();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Pick **A**."));

    QTest::mouseClick(section->header(), Qt::LeftButton);
    EXPECT_FALSE(section->isExpanded());
}

TEST_F(UiFixture, storedThinkingOpensFoldedAndPlainRepliesShowNone) {
    Conversation c(ConversationMode::ask);
    c.title = QStringLiteral("Stored");
    c.messages.append(std::make_shared<ChatMessage>(MessageRole::user, QStringLiteral("q")));
    auto thought = std::make_shared<ChatMessage>(MessageRole::assistant, QStringLiteral("answer"));
    thought->reasoning = QStringLiteral("long thought");
    thought->reasoningMs = 12400;
    c.messages.append(thought);
    c.messages.append(std::make_shared<ChatMessage>(MessageRole::user, QStringLiteral("q2")));
    c.messages.append(std::make_shared<ChatMessage>(MessageRole::assistant, QStringLiteral("plain")));
    controllers.conversations->saveConversation(c);
    QCoro::waitFor(chat().loadChat(c.id));
    const QList<MessageBubble*> shown = bubbles();
    ASSERT_EQ(shown.size(), 4);
    ASSERT_TRUE(shown[1]->reasoning());
    EXPECT_FALSE(shown[1]->reasoning()->isHidden());
    EXPECT_FALSE(shown[1]->reasoning()->isExpanded());
    EXPECT_EQ(shown[1]->reasoning()->headerText(), QStringLiteral("已思考 12 秒"));
    EXPECT_TRUE(shown[3]->reasoning()->isHidden());
    EXPECT_EQ(shown[0]->reasoning(), nullptr); // the user's own messages have none
}

} // namespace
} // namespace quenda::test
