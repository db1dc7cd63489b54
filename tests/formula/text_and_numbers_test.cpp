// Text-like commands of model answers (\verb, \AA, accented text, \textsuperscript, \colorbox,
// \sideset) and equation numbers: numbered environments, \tag, \tag*, \notag, and tags at the
// right edge of a display line.
#include "formula/render/math_formula.h"

#include "box_items.h"

#include <gtest/gtest.h>

using namespace quenda::formula;
using namespace quenda::formula::test;

namespace {

// Font size in pixels; expected sizes scale from it, e.g. a script at 0.7 × 20 = 14.
constexpr qreal kSize = 20;

// Display style by default; the third build argument is always 1.0 in these tests.
MathFormula build(const QString& source, bool display = true) {
    MathTextStyle style;
    style.fontSize = kSize;
    style.display = display;
    return MathFormula::build(source, style, 1.0);
}

// Fails the test, naming the source, when the formula is invalid or uses unknown commands, so
// later lookups do not just find no glyph.
std::vector<BoxItem> items(const QString& source, qreal lineWidth = 0) {
    const MathFormula formula = build(source);
    EXPECT_TRUE(formula.isValid()) << source.toStdString() << ": " << formula.errorMessage().toStdString();
    EXPECT_TRUE(formula.unknownCommands().isEmpty())
        << source.toStdString() << ": " << formula.unknownCommands().join(QLatin1Char(' ')).toStdString();
    return formula.describe(lineWidth);
}

// Only used to show every glyph run's text in failure messages.
QStringList glyphTexts(const std::vector<BoxItem>& list) {
    QStringList texts;
    for (const BoxItem& item : list) {
        if (item.kind == BoxItem::Kind::glyphs)
            texts << item.text;
    }
    return texts;
}

// ---- text commands ----

TEST(TextCommands, VerbKeepsItsCharactersInTypewriterType) {
    // Two delimiters, | and +; the double space and the backslash must survive as one typewriter
    // run.
    const auto list = items(QStringLiteral("\\verb|x_i  = \\alpha| + \\verb+a^b+"));
    const BoxItem* code = glyphs(list, QStringLiteral("x_i  = \\alpha"));
    ASSERT_TRUE(code) << glyphTexts(list).join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(FontFace(code->face), FontFace::typewriterRegular);
    EXPECT_TRUE(glyphs(list, QStringLiteral("a^b")));
    // An unterminated \verb must make the formula invalid.
    EXPECT_FALSE(build(QStringLiteral("\\verb|open")).isValid());
}

TEST(TextCommands, AccentedLettersAreDrawnFromTheFormulaFonts) {
    // Å, é, ï, ö are not in the KaTeX fonts: they were drawn in the system's sans-serif font.
    for (const char* source : {"1\\,\\AA", "\\text{\\AA}", "\\text{caf\\'e na\\\"ive}", "\\text{café naïve}",
                               "\\text{Ångström}", "\\text{gar\\c{c}on}"}) {
        // Every glyph run of every source must carry a face index of 0 or more.
        for (const BoxItem& item : items(QString::fromUtf8(source))) {
            if (item.kind == BoxItem::Kind::glyphs) {
                EXPECT_GE(item.face, 0) << source << ": " << item.text.toStdString();
            }
        }
    }
    // Escaped accents must join their letter into one precomposed run, the same as typing the
    // letter directly.
    EXPECT_TRUE(glyphs(items(QStringLiteral("\\text{caf\\'e}")), QStringLiteral("café")));
    EXPECT_TRUE(glyphs(items(QStringLiteral("\\text{gar\\c{c}on}")), QStringLiteral("garçon")));
}

TEST(TextCommands, TextSuperscriptAndSubscriptAreRaisedAndLowered) {
    const auto list = items(QStringLiteral("n\\textsuperscript{th} \\text{H}\\textsubscript{2}\\text{O}"));
    const BoxItem* n = glyphs(list, QStringLiteral("n"));
    const BoxItem* th = glyphs(list, QStringLiteral("th"));
    const BoxItem* h = glyphs(list, QStringLiteral("H"));
    const BoxItem* two = glyphs(list, QStringLiteral("2"));
    ASSERT_TRUE(n && th && h && two);
    // Baselines grow downward, so a raised script has the smaller baseline value.
    EXPECT_LT(th->baseline, n->baseline);
    EXPECT_LT(th->fontSize, n->fontSize);
    EXPECT_GT(two->baseline, h->baseline);
    EXPECT_EQ(FontFace(th->face), FontFace::mainRegular);
}

TEST(TextCommands, ColorboxFillsABoxBehindItsText) {
    const auto list = items(QStringLiteral("\\colorbox{yellow}{note} + \\fcolorbox{red}{#eeeeee}{$x^2$}"));
    const BoxItem* box = painter(list, QStringLiteral("colorbox"));
    const BoxItem* text = glyphs(list, QStringLiteral("note"));
    ASSERT_TRUE(box && text);
    EXPECT_EQ(box->color, QColor(Qt::yellow));
    // The text rectangle is shrunk 2 px at top and bottom before the check, so the fill only has
    // to cover the text within that margin.
    EXPECT_TRUE(box->rect.contains(text->rect.adjusted(0, 2, 0, -2)));
    // The text keeps the ink of the formula (\colorbox is not \textcolor) and stays upright text.
    EXPECT_EQ(text->color, QColor(Qt::black));
    EXPECT_EQ(FontFace(text->face), FontFace::mainRegular);
    const BoxItem* framed = painter(list, QStringLiteral("fcolorbox"));
    const BoxItem* x = glyphs(list, QStringLiteral("x"));
    ASSERT_TRUE(framed && x);
    // $...$ inside \fcolorbox switches back to math, so x is math italic, unlike the upright
    // "note".
    EXPECT_EQ(FontFace(x->face), FontFace::mathItalic);
    EXPECT_TRUE(framed->rect.contains(x->rect.center()));
}

TEST(TextCommands, SidesetPutsScriptsOnBothSidesOfTheOperator) {
    const auto list = items(QStringLiteral("\\sideset{_a^{b}}{_c^d}\\prod"));
    const BoxItem* op = glyphs(list, QString(QChar(0x220F)));
    const BoxItem* a = glyphs(list, QStringLiteral("a"));
    const BoxItem* b = glyphs(list, QStringLiteral("b"));
    const BoxItem* c = glyphs(list, QStringLiteral("c"));
    const BoxItem* d = glyphs(list, QStringLiteral("d"));
    ASSERT_TRUE(op && a && b && c && d);
    // Left scripts end before the product sign, allowing half a pixel; the right scripts start
    // after it.
    EXPECT_LE(a->rect.right(), op->rect.left() + 0.5);
    EXPECT_NEAR(a->rect.right(), b->rect.right(), 0.5); // the left scripts end flush against it
    EXPECT_GE(c->rect.left(), op->rect.right() - 0.5);
    EXPECT_LT(b->baseline, a->baseline);
    EXPECT_LT(d->baseline, c->baseline);
    // Limits written after it still go below and above in display style.
    const auto limits = items(QStringLiteral("\\sideset{}{'}\\sum_{n<k} a_n"));
    const BoxItem* sum = glyphs(limits, QString(QChar(0x2211)));
    const BoxItem* k = glyphs(limits, QStringLiteral("k"));
    ASSERT_TRUE(sum && k);
    // A limit counts as below when its top lies under the sign's vertical centre.
    EXPECT_GT(k->rect.top(), sum->rect.center().y());
}

TEST(TextCommands, CellsOfCasesAndMatricesAreInTextStyle) {
    // A fraction in a cases or matrix cell is text-sized also in a display formula.
    for (const char* source : {"\\begin{cases} \\frac{n}{2} & x \\end{cases}",
                               "\\begin{pmatrix} \\frac{n}{2} & x \\end{pmatrix}"}) {
        const BoxItem* n = glyphs(items(QString::fromUtf8(source)), QStringLiteral("n"));
        ASSERT_TRUE(n) << source;
        // 0.7 × 20 = 14 px: text style shrinks the numerator; dcases below keeps it at the full 20
        // px.
        EXPECT_NEAR(n->fontSize, 0.7 * kSize, 0.01) << source;
    }
    const BoxItem* n =
        glyphs(items(QStringLiteral("\\begin{dcases} \\frac{n}{2} & x \\end{dcases}")), QStringLiteral("n"));
    ASSERT_TRUE(n);
    EXPECT_NEAR(n->fontSize, kSize, 0.01);
}

// ---- equation numbers ----

struct NumberCase {
    const char* source;
    // Expected tag texts in the order describe() yields them.
    QStringList tags; // top to bottom
};

// \tag{A} does not use up a number, so the next line is (1); \tag* shows its text without
// parentheses; split gets one number for all its lines; two equations in one formula count on from
// 1 to 2.
TEST(EquationNumbers, NumberedEnvironmentsTagsAndNotag) {
    const NumberCase cases[] = {
        {"\\begin{equation} E = mc^2 \\end{equation}", {"(1)"}},
        {"\\begin{equation*} E = mc^2 \\end{equation*}", {}},
        {"\\begin{equation} \\begin{split} a &= b \\\\ &= c \\end{split} \\end{equation}", {"(1)"}},
        {"\\begin{align} a &= b \\\\ c &= d \\notag \\\\ e &= f \\end{align}", {"(1)", "(2)"}},
        {"\\begin{align} a &= b \\tag{A} \\\\ c &= d \\end{align}", {"(A)", "(1)"}},
        {"\\begin{align*} a &= b \\\\ c &= d \\tag{*} \\end{align*}", {"(*)"}},
        {"\\begin{gather} x + y = 5 \\\\ 2x - y = 1 \\nonumber \\\\ x = 2 \\end{gather}", {"(1)", "(2)"}},
        {"\\begin{multline} a + b \\\\ + c \\end{multline}", {"(1)"}},
        {"x^2 + y^2 = z^2 \\tag{1.1}", {"(1.1)"}},
        {"e^{i\\pi} + 1 = 0 \\tag*{Euler}", {"Euler"}},
        {"\\begin{equation} x \\end{equation} \\quad \\begin{equation} y \\end{equation}", {"(1)", "(2)"}},
    };
    for (const NumberCase& c : cases) {
        const MathFormula formula = build(QString::fromUtf8(c.source));
        ASSERT_TRUE(formula.isValid()) << c.source << ": " << formula.errorMessage().toStdString();
        QStringList shown;
        for (const BoxItem& item : formula.describe()) {
            // A run is taken as a tag when it starts in the last 60 px (3 em at 20 px) and reads
            // like one.
            if (item.kind == BoxItem::Kind::glyphs && item.rect.left() > formula.size().width() - 60 &&
                (item.text.startsWith(QLatin1Char('(')) || item.text == QLatin1String("Euler")))
                shown << item.text;
        }
        EXPECT_EQ(shown, c.tags) << c.source;
        // hasTags() must agree with whether any tag was drawn.
        EXPECT_EQ(formula.hasTags(), !c.tags.isEmpty()) << c.source;
    }
}

TEST(EquationNumbers, EachNumberIsLevelWithItsLine) {
    const auto list = items(QStringLiteral("\\begin{align} a &= \\frac{1}{2} \\\\ b &= c \\end{align}"));
    const BoxItem* a = glyphs(list, QStringLiteral("a"));
    const BoxItem* b = glyphs(list, QStringLiteral("b"));
    const BoxItem* one = glyphs(list, QStringLiteral("(1)"));
    const BoxItem* two = glyphs(list, QStringLiteral("(2)"));
    ASSERT_TRUE(a && b && one && two);
    // Each number's baseline is within 2 px (0.1 × 20) of its line's, even though the first line
    // holds a taller fraction.
    EXPECT_NEAR(one->baseline, a->baseline, 0.1 * kSize);
    EXPECT_NEAR(two->baseline, b->baseline, 0.1 * kSize);
    EXPECT_NEAR(one->rect.right(), two->rect.right(), 0.5);
    // The numbers take no room inside the lines: the relations still line up.
    const BoxItem* eq1 = glyphs(list, QStringLiteral("="), 0);
    // The third argument picks the first and second "=" of the two lines.
    const BoxItem* eq2 = glyphs(list, QStringLiteral("="), 1);
    ASSERT_TRUE(eq1 && eq2);
    EXPECT_NEAR(eq1->rect.left(), eq2->rect.left(), 0.5);
}

TEST(EquationNumbers, OnAWideLineTheEquationIsCentredAndItsNumberAtTheRightEdge) {
    const QString source = QStringLiteral("\\begin{equation} E = mc^2 \\end{equation}");
    const MathFormula formula = build(source);
    const qreal line = 600;
    // With a 600 px line, the number's right edge must sit at 600 and the equation's middle within
    // 30 px (5%) of 300.
    const auto list = formula.describe(line);
    const BoxItem* e = glyphs(list, QStringLiteral("E"));
    const BoxItem* tag = glyphs(list, QStringLiteral("(1)"));
    const BoxItem* two = glyphs(list, QStringLiteral("2"));
    ASSERT_TRUE(e && tag && two);
    EXPECT_NEAR(tag->rect.right(), line, 0.5);
    EXPECT_NEAR((e->rect.left() + two->rect.right()) / 2, line / 2, 0.05 * line);
    // Laid out without a line, the number follows a quad after the equation.
    const auto natural = formula.describe();
    const BoxItem* naturalTag = glyphs(natural, QStringLiteral("(1)"));
    ASSERT_TRUE(naturalTag);
    EXPECT_NEAR(naturalTag->rect.right(), formula.size().width(), 0.5);
    // Without a line, the number ends at the formula's own width, well short of 300 px from the
    // left.
    EXPECT_LT(naturalTag->rect.left(), 300);
}

} // namespace
