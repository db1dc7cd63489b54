// Replies are Markdown in the bubble, the user's text stays plain; unfolded code blocks stay
// unfolded when the list builds the bubble again.
#include "markdown/markdown_preview.h"
#include "markdown/widgets/code_block.h"
#include "markdown/widgets/latex_view.h"
#include "markdown/widgets/mermaid_view.h"
#include "markdown/widgets/table_view.h"
#include "markdown/widgets/text_flow.h"
#include "widgets/message/bubble_markdown.h"
#include "widgets/message/bubble_parts.h"
#include "widgets/message/message_bubble.h"
#include "widgets/shared/selectable_text.h"
#include "widgets/theme/app_theme.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPainter>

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

// A reply such as models write, in both themes: every kind of block draws (no formula or diagram
// falls back to its source), code is coloured, and the whole reply copies as its text. With
// QUENDA_WIDGET_SHOTS=<folder> the bubble is kept as reply_light.png and reply_dark.png
// (scripts/screenshots.sh).
TEST(MessageMarkdown, RichReplyDrawsInBothThemes) {
    const QString text = QStringLiteral(
        "## 快速排序 Quicksort\n\n"
        "Quicksort picks a **pivot**, splits the array around it and sorts both halves; on average it "
        "takes $O(n \\log n)$ comparisons, in the worst case \\(O(n^2)\\).\n\n"
        "1. Choose a pivot\n2. Partition: smaller items to the left\n   - equal items may go either way\n"
        "3. Recurse on both sides\n\n"
        "- [x] in place\n- [ ] stable\n\n"
        "```python\ndef quicksort(items: list[int]) -> list[int]:\n    \"\"\"Sort a list.\"\"\"\n"
        "    if len(items) <= 1:\n        return items  # already sorted\n"
        "    pivot, *rest = items\n    return quicksort([x for x in rest if x < pivot]) + [pivot] + "
        "quicksort([x for x in rest if x >= pivot])\n```\n\n"
        "| Case | Comparisons | Memory |\n|:--|:-:|--:|\n| best | $n \\log n$ | `O(log n)` |\n"
        "| worst | $n^2$ | `O(n)` |\n\n"
        "The expected number of comparisons is\n\n"
        "\\[\nC(n) = \\sum_{i=1}^{n-1} \\frac{2}{i+1}(n-i) \\approx 2n \\ln n\n\\]\n\n"
        "> Tip: pick the median of three to avoid the worst case on sorted input.\n\n"
        "```mermaid\ngraph LR\n  A[Array] --> B{Pivot}\n  B -->|smaller| C[Left]\n  B -->|larger| "
        "D[Right]\n```\n\n"
        "See [the paper](https://example.com/quicksort) for details.\n");
    const QString shots = qEnvironmentVariable("QUENDA_WIDGET_SHOTS");
    for (bool dark : {false, true}) {
        ThemeController::instance().setDark(dark);
        auto reply = std::make_shared<ChatMessage>(MessageRole::assistant, text);
        reply->id = QStringLiteral("rich-%1").arg(dark);
        MessageBubble bubble(reply);
        bubble.resize(900, bubble.heightForWidth(900));
        bubble.show();
        markdown::MarkdownPreview* preview = bubble.textBox()->markdown();
        ASSERT_TRUE(preview);
        preview->settle();
        int latex = 0, diagrams = 0, tables = 0, code = 0;
        for (markdown::MdBlockWidget* w : preview->blockWidgets()) {
            if (auto* f = qobject_cast<markdown::LatexWidget*>(w)) {
                EXPECT_FALSE(f->hasError()) << dark;
                ++latex;
            } else if (qobject_cast<markdown::MermaidBlockWidget*>(w)) {
                ++diagrams;
            } else if (qobject_cast<markdown::TableWidget*>(w)) {
                ++tables;
            } else if (auto* c = qobject_cast<markdown::CodeBlockWidget*>(w)) {
                EXPECT_FALSE(c->colours().empty()) << dark;
                ++code;
            }
        }
        EXPECT_EQ(latex, 1) << dark;
        EXPECT_EQ(diagrams, 1) << dark;
        EXPECT_EQ(tables, 1) << dark;
        EXPECT_EQ(code, 1) << dark;
        preview->selectAll();
        EXPECT_TRUE(preview->selectedText().contains(QStringLiteral("def quicksort"))) << dark;
        EXPECT_TRUE(preview->selectedText().contains(QStringLiteral("Tip: pick the median"))) << dark;
        preview->clearSelection();
        // The diagram is laid out after the first frame: let it arrive, then size the bubble again.
        QElapsedTimer wait;
        wait.start();
        while (wait.elapsed() < 500)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        bubble.resize(900, bubble.heightForWidth(900));
        QApplication::processEvents();

        QImage shot(bubble.size(), QImage::Format_ARGB32_Premultiplied);
        shot.fill(currentTheme().pageBackground);
        {
            QPainter p(&shot);
            bubble.render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
        }
        if (!shots.isEmpty()) {
            QDir().mkpath(shots);
            shot.save(shots +
                      (dark ? QStringLiteral("/reply_dark.png") : QStringLiteral("/reply_light.png")));
        }
    }
    ThemeController::instance().setDark(false);
}

} // namespace
} // namespace quenda::test
