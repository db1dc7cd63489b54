// Replies as models write them, as the view shows and copies them: long inline code that must
// wrap, raised and lowered text from HTML, text that reads without its markup.
#include "markdown/markdown_preview.h"
#include "markdown/widgets/flow_builder.h"
#include "markdown/widgets/inline_objects.h"
#include "markdown/widgets/text_flow.h"

#include <QTextBlock>

#include <gtest/gtest.h>

using namespace quenda::markdown;

namespace {

// One parameter row holds a code string and the pieces inlineCodePieces should cut it into; its
// name becomes the suffix of the instantiated test.
struct PiecesCase {
    const char* name;
    const char* code;
    std::vector<const char*> pieces;
};

class LongInlineCode : public ::testing::TestWithParam<PiecesCase> {};

// Long code is cut where a line may break; the pieces give back the code exactly.
TEST_P(LongInlineCode, IsCutWhereALineMayBreak) {
    const PiecesCase& c = GetParam();
    const QString code = QString::fromUtf8(c.code);
    const QStringList pieces = inlineCodePieces(code);
    QStringList expected;
    for (const char* p : c.pieces)
        expected << QString::fromUtf8(p);
    EXPECT_EQ(pieces, expected);
    // Joining the pieces with nothing between them must give back the code, so cutting never drops
    // or adds a character.
    EXPECT_EQ(pieces.join(QString()), code);
    // No piece is longer than 24 UTF-16 units. The 50-letter run shows this: it has no break
    // point, so it comes out as 24 + 24 + 2. The 15 emoji take 2 units each, 30 in all, and come
    // out as 12 emoji (24 units) plus 3, so no pair is split.
    for (const QString& piece : pieces)
        EXPECT_LE(piece.size(), 24) << piece.toStdString();
}

// The expected cuts fall after '.', '/' or '-' and at some camel-case joins such as
// DataSource|Transaction. A short string stays in one piece.
const PiecesCase kPieces[] = {
    {"short_code_is_one_piece", "git status -s", {"git status -s"}},
    {"dotted_java_name",
     "org.springframework.boot.autoconfigure.jdbc.DataSourceTransactionManagerAutoConfiguration",
     {"org.", "springframework.", "boot.", "autoconfigure.", "jdbc.", "DataSource", "Transaction",
      "ManagerAuto", "Configuration"}},
    {"path",
     "/usr/local/lib/python3.12/site-packages/numpy/core/__init__.py",
     {"/usr/", "local/", "lib/", "python3.", "12/site-", "packages/", "numpy/", "core/", "__init_", "_.py"}},
    {"unbroken_run",
     "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
     {"aaaaaaaaaaaaaaaaaaaaaaaa", "aaaaaaaaaaaaaaaaaaaaaaaa", "aa"}},
    {"emoji_pairs_stay_whole", "😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀", {"😀😀😀😀😀😀😀😀😀😀😀😀", "😀😀😀"}},
};
// The name generator uses each row's name as the test's suffix, which is why the names use
// underscores and not spaces.
INSTANTIATE_TEST_SUITE_P(Pieces, LongInlineCode, ::testing::ValuesIn(kPieces),
                         [](const auto& info) { return std::string(info.param.name); });

// The view is sized to the height it asks for at this width, so every block is shown before the
// test reads its layout.
std::unique_ptr<MarkdownPreview> shown(const QString& text, int width) {
    auto view = std::make_unique<MarkdownPreview>(text, MarkdownTheme::light(), MarkdownConfig{});
    view->resize(width, view->heightForWidth(width));
    view->show();
    view->settle();
    return view;
}

TEST(RealReplyView, LongInlineCodeWrapsInsideTheBubbleAndCopiesWhole) {
    const QString code = QStringLiteral("org.springframework.boot.autoconfigure.jdbc."
                                        "DataSourceTransactionManagerAutoConfiguration.class.getName()");
    // The code is 105 characters long, far wider than a 360-pixel flow, so it can only fit by
    // breaking at the points inlineCodePieces finds.
    auto view = shown(QStringLiteral("Use `%1` to exclude it.").arg(code), 360);
    const std::vector<TextFlow*> flows = view->flows();
    ASSERT_EQ(flows.size(), 1u);
    // The code runs over several lines, none wider than the flow.
    const QTextLayout* layout = flows[0]->document()->firstBlock().layout();
    ASSERT_GE(layout->lineCount(), 3);
    for (int i = 0; i < layout->lineCount(); ++i)
        EXPECT_LE(layout->lineAt(i).naturalTextWidth(), flows[0]->rect.width() + 0.5) << "line " << i;
    view->selectAll();
    // Copying gives the code without its backticks and in one piece, so wrapping adds no spaces or
    // line breaks to the copied text.
    EXPECT_EQ(view->selectedText(), QStringLiteral("Use %1 to exclude it.").arg(code));
}

TEST(RealReplyView, HtmlScriptsAreRaisedAndLoweredAndCopyAsText) {
    auto view = shown(QStringLiteral("The 1<sup>st</sup> of x<sub>max</sub> and <u>this</u>, with "
                                     "**bold text that\nspans two lines**."),
                      700);
    const std::vector<TextFlow*> flows = view->flows();
    ASSERT_EQ(flows.size(), 1u);
    // A fragment is a run of characters with a single format, so each list collects the text of
    // the runs that are raised, lowered, underlined or bold.
    QStringList raised, lowered, underlined, bold;
    for (QTextBlock::iterator it = flows[0]->document()->firstBlock().begin(); !it.atEnd(); ++it) {
        const QTextFragment f = it.fragment();
        if (f.charFormat().verticalAlignment() == QTextCharFormat::AlignSuperScript)
            raised << f.text();
        if (f.charFormat().verticalAlignment() == QTextCharFormat::AlignSubScript)
            lowered << f.text();
        if (f.charFormat().fontUnderline())
            underlined << f.text();
        if (f.charFormat().fontWeight() >= QFont::Bold)
            bold << f.text();
    }
    EXPECT_EQ(raised, QStringList{QStringLiteral("st")});
    EXPECT_EQ(lowered, QStringList{QStringLiteral("max")});
    EXPECT_EQ(underlined, QStringList{QStringLiteral("this")});
    // The soft break inside the bold text reads as a space, so the bold run is one fragment with
    // no newline in it.
    EXPECT_EQ(bold, QStringList{QStringLiteral("bold text that spans two lines")});
    view->selectAll();
    EXPECT_EQ(view->selectedText(),
              QStringLiteral("The 1st of xmax and this, with bold text that spans two lines."));
}

// The shortcodes models write, from the GitHub set; unknown names stay as typed.
TEST(RealReplyView, CommonEmojiShortcodesShowTheirEmoji) {
    // Each row pairs a shortcode name with the text emojiFor should return; the last row is an
    // unknown name, which comes back with its colons.
    const std::pair<const char*, const char*> rows[] = {
        {"white_check_mark", "✅"},          {"tada", "🎉"}, {"+1", "👍"}, {"bulb", "💡"}, {"sparkles", "✨"},
        {"no_such_code", ":no_such_code:"},
    };
    for (const auto& [name, shown] : rows)
        EXPECT_EQ(emojiFor(QString::fromUtf8(name)), QString::fromUtf8(shown)) << name;
}

} // namespace
