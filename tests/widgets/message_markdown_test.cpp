// Replies are Markdown in the bubble, the user's text stays plain; unfolded code blocks stay
// unfolded when the list builds the bubble again.
#include "markdown/markdown_preview.h"
#include "markdown/widgets/code_block.h"
#include "markdown/widgets/text_flow.h"
#include "widgets/message/bubble_markdown.h"
#include "widgets/message/bubble_parts.h"
#include "widgets/message/message_bubble.h"
#include "widgets/shared/selectable_text.h"
#include "widgets/theme/app_theme.h"

#include <gtest/gtest.h>

namespace quenda::test {
namespace {

TEST(MessageMarkdown, RepliesRenderMarkdownAndUserTextStaysPlain) {
    const QString text = QStringLiteral("# 你好\n\n**test** and $$E = mc^2$$");
    auto reply = std::make_shared<ChatMessage>(MessageRole::assistant, text);
    reply->id = QStringLiteral("r1");
    MessageBubble assistant(reply);
    assistant.resize(900, assistant.heightForWidth(900));
    markdown::MarkdownPreview* preview = assistant.textBox()->markdown();
    ASSERT_TRUE(preview);
    EXPECT_FALSE(assistant.textBox()->text());
    preview->settle();
    ASSERT_EQ(preview->flows().size(), 2u);
    EXPECT_EQ(preview->flows()[0]->plainText(), QStringLiteral("你好"));
    EXPECT_EQ(preview->flows()[1]->plainText(), QStringLiteral("test and $$E = mc^2$$"));
    EXPECT_EQ(assistant.textBox()->content(), text);

    auto mine = std::make_shared<ChatMessage>(MessageRole::user, text);
    MessageBubble user(mine);
    ASSERT_TRUE(user.textBox()->text());
    EXPECT_FALSE(user.textBox()->markdown());
    EXPECT_EQ(user.textBox()->text()->text(), text);
}

TEST(MessageMarkdown, ThemeFollowsTheApplication) {
    for (bool dark : {false, true}) {
        const AppTheme& app = dark ? AppTheme::darkTheme() : AppTheme::light();
        const markdown::MarkdownTheme t = bubbleMarkdownTheme(app);
        EXPECT_EQ(t.textStyle.color, app.scheme.onSurface);
        EXPECT_EQ(t.textStyle.fontSize, 15);
        EXPECT_EQ(t.h2Style.fontSize, 21);
        EXPECT_EQ(t.codeBlockBackground, dark ? QColor(0x1E1E1E) : QColor(0xF6F8FA));
        EXPECT_EQ(t.codeBlockBorderColor,
                  dark ? markdown::MarkdownTheme::dark().codeBlockBorderColor : std::nullopt);
        EXPECT_EQ(t.paragraphSpacing, 12);
        EXPECT_EQ(
            t.highlightBackground,
            (dark ? markdown::MarkdownTheme::dark() : markdown::MarkdownTheme::light()).highlightBackground);
    }
}

TEST(MessageMarkdown, UnfoldedCodeStaysUnfoldedInANewBubble) {
    QStringList lines;
    for (int i = 0; i < 30; ++i)
        lines << QStringLiteral("x = %1").arg(i);
    const QString text =
        "```python\n" + lines.join('\n') + "\n```\n\n```python\n" + lines.join('\n') + "\n```";
    auto reply = std::make_shared<ChatMessage>(MessageRole::assistant, text);
    reply->id = QStringLiteral("fold-test");
    {
        MessageBubble first(reply);
        first.textBox()->markdown()->settle();
        auto* second =
            qobject_cast<markdown::CodeBlockWidget*>(first.textBox()->markdown()->blockWidgets().value(1));
        ASSERT_TRUE(second);
        EXPECT_FALSE(second->isExpanded());
        second->toggle();
    }
    MessageBubble again(reply);
    again.textBox()->markdown()->settle();
    const auto widgets = again.textBox()->markdown()->blockWidgets();
    ASSERT_EQ(widgets.size(), 2);
    EXPECT_FALSE(qobject_cast<markdown::CodeBlockWidget*>(widgets[0])->isExpanded());
    EXPECT_TRUE(qobject_cast<markdown::CodeBlockWidget*>(widgets[1])->isExpanded());
}

} // namespace
} // namespace quenda::test
