/*
 * Checks the layout of parsed formulas by building each source at a fixed 20 px size and
 * inspecting the flat list of boxes that describe() returns: each item's kind, face, font size,
 * rectangle and baseline. The build and items helpers fix the style and scale, so every expected
 * value is a multiple of kSize. The Painting tests go further and rasterise a formula, counting
 * dark pixels along rows or columns to check rules and accents that only show in ink. The Formula
 * test covers the error path, where build reports a message and describe() is empty.
 */
#include "formula/render/math_formula.h"

#include "box_items.h"
#include "case_name.h"

#include <gtest/gtest.h>

#include <QPainter>

using namespace quenda::formula;
using namespace quenda::formula::test;

namespace {

// Laid out at base size s = 20 px (font size 20, scale 1), so em values are easy to read.
constexpr qreal kSize = 20;

// Passes scale 1.0, so a glyph at the base style reads exactly size px in describe(); only the
// size and colour of the style are set.
MathFormula build(const QString& source, qreal size = kSize, QColor color = Qt::black) {
    MathTextStyle style;
    style.fontSize = size;
    style.color = color;
    return MathFormula::build(source, style, 1.0);
}

std::vector<BoxItem> items(const QString& source, qreal size = kSize) {
    const MathFormula formula = build(source, size);
    return validItems(formula, source);
}

// Adds each comparison as 0 or 1, so the result is the number of painter boxes whose painter name
// equals name; glyph boxes never count, even if their text matches.
int countPainters(const std::vector<BoxItem>& list, const QString& name) {
    int n = 0;
    for (const BoxItem& item : list)
        n += item.kind == BoxItem::Kind::painter && item.painter == name;
    return n;
}

// Casts the stored integer face to FontFace; the system font is stored as -1, which the CJK check
// compares as an int instead of through this cast.
FontFace face(const BoxItem* item) {
    return FontFace(item->face);
}

// At 20 px the superscript 2 must be 14 px (0.7 em) and upright Main while x is Math Italic. It
// must start at or after x's right edge and sit higher, which in these y-down coordinates means a
// smaller baseline.
TEST(Layout, SuperscriptIsSmallerAndStartsAfterItsBase) {
    const auto list = items(QStringLiteral("x^2"));
    const BoxItem* x = glyphs(list, QStringLiteral("x"));
    const BoxItem* two = glyphs(list, QStringLiteral("2"));
    ASSERT_TRUE(x && two);
    EXPECT_EQ(face(x), FontFace::mathItalic);
    EXPECT_DOUBLE_EQ(x->fontSize, kSize);
    EXPECT_EQ(face(two), FontFace::mainRegular);
    EXPECT_NEAR(two->fontSize, 0.7 * kSize, 1e-9);
    EXPECT_GE(two->rect.left(), x->rect.right());
    EXPECT_LT(two->baseline, x->baseline);
}

// One row of the large-operator table; opSize and limitSize are em multiples of kSize, so 1 and
// 0.7 mean 20 px and 14 px.
struct LimitCase {
    const char* source;
    const char* op;
    FontFace opFace;
    qreal opSize;    // em
    qreal limitSize; // em
};

// gtest calls this overload when it prints a LimitCase parameter; only the source string is passed
// to caseName.
void PrintTo(const LimitCase& c, std::ostream* os) {
    *os << quenda::test::caseName(c.source);
}

class LargeOperators : public ::testing::TestWithParam<LimitCase> {};

// The limits are found by their digits 0 and 1, so every source must use exactly those bounds.
// Whichever way the operator places its limits, the upper one's baseline must lie above the lower
// one's.
TEST_P(LargeOperators, DrawTheSignAndItsLimitsAtTheirSizes) {
    const LimitCase& c = GetParam();
    const auto list = items(QString::fromUtf8(c.source));
    const BoxItem* op = glyphs(list, QString::fromUtf8(c.op));
    const BoxItem* lower = glyphs(list, QStringLiteral("0"));
    const BoxItem* upper = glyphs(list, QStringLiteral("1"));
    ASSERT_TRUE(op && lower && upper) << c.source;
    EXPECT_EQ(face(op), c.opFace);
    EXPECT_NEAR(op->fontSize, c.opSize * kSize, 1e-6);
    EXPECT_NEAR(lower->fontSize, c.limitSize * kSize, 1e-6);
    EXPECT_NEAR(upper->fontSize, c.limitSize * kSize, 1e-6);
    EXPECT_LT(upper->baseline, lower->baseline);
}

// All four signs come from the Size1 face at 1 em (20 px), with both limits at 0.7 em (14 px).
INSTANTIATE_TEST_SUITE_P(Layout, LargeOperators,
                         ::testing::Values(LimitCase{"\\int_0^1 f(x)\\,dx", "∫", FontFace::size1, 1, 0.7},
                                           LimitCase{"\\int\\limits_0^1", "∫", FontFace::size1, 1, 0.7},
                                           LimitCase{"\\sum_0^1", "∑", FontFace::size1, 1, 0.7},
                                           LimitCase{"\\prod_0^1", "∏", FontFace::size1, 1, 0.7}));

TEST(Layout, FractionRuleThicknessIsClamped) {
    // The expected thickness is 0.086 em clamped to 2–3.2 px: at 10 px, 0.86 rises to 2.0; at 30
    // px, 2.58 passes through; at 100 px, 8.6 falls to 3.2.
    const struct {
        qreal size;
        qreal thickness;
    } cases[] = {{10, 2.0}, {30, 0.086 * 30}, {100, 3.2}};
    for (const auto& c : cases) {
        const auto list = items(QStringLiteral("\\frac{1}{2}"), c.size);
        const BoxItem* rule = painter(list, QStringLiteral("fractionRule"));
        ASSERT_TRUE(rule);
        EXPECT_NEAR(rule->rect.height(), c.thickness, 1e-9) << c.size;
        const BoxItem* one = glyphs(list, QStringLiteral("1"));
        const BoxItem* two = glyphs(list, QStringLiteral("2"));
        ASSERT_TRUE(one && two);
        // Within a line the parts are set one style smaller; the rule spans the wider part, with
        // the null delimiter space on both sides.
        EXPECT_NEAR(one->fontSize, 0.7 * c.size, 1e-9);
        EXPECT_LT(one->baseline, rule->rect.top());
        // The denominator's baseline less 0.6 of its own font size stands for the top of the
        // digit, which must lie below the rule.
        EXPECT_GT(two->baseline - 0.6 * two->fontSize, rule->rect.bottom());
        // The null delimiter space of 0.12 em is 1.2 px at size 10, 3.6 at 30 and 12 at 100.
        EXPECT_NEAR(rule->rect.left(), 0.12 * c.size, 1e-6);
        EXPECT_NEAR(rule->rect.width(), qMax(one->rect.width(), two->rect.width()), 1e-6);
    }
}

TEST(Layout, RaisedContentKeepsClearOfFractionRulesAndRootBars) {
    // TeX's least gap between a fraction's part and its rule within a line: one rule width.
    const qreal clearance = 0.04 * kSize - 1e-6;
    {
        // In \frac{1}{x^2} the raised 2 of the denominator is the ink nearest the rule, so only it
        // is checked; the clearance is 0.8 px less a tolerance.
        const MathFormula formula = build(QStringLiteral("\\frac{1}{x^2}"));
        const auto list = formula.describe();
        const BoxItem* rule = painter(list, QStringLiteral("fractionRule"));
        const BoxItem* two = glyphs(list, QStringLiteral("2"));
        ASSERT_TRUE(rule && two);
        // The top of the 2's glyph (cap height of a digit) stays below the rule.
        const qreal glyphTop = two->baseline - 0.666 * two->fontSize;
        EXPECT_GE(glyphTop - rule->rect.bottom(), clearance);
    }
    {
        const auto list = items(QStringLiteral("\\sqrt{x^2}"));
        const BoxItem* radical = painter(list, QStringLiteral("radical"));
        const BoxItem* two = glyphs(list, QStringLiteral("2"));
        ASSERT_TRUE(radical && two);
        // Models the radical bar as 0.08 em thick, bounded to 1.5–3 px (1.6 px here), plus one
        // pixel, so the bar bottom lies 2.6 px below the radical box's top.
        const qreal t = qBound<qreal>(1.5, 0.08 * kSize, 3.0);
        const qreal barBottom = radical->rect.top() + t + 1;
        EXPECT_GE(two->baseline - 0.666 * two->fontSize - barBottom, clearance);
    }
    {
        // Ordinary content keeps the specified padding.
        const auto list = items(QStringLiteral("\\sqrt{x}"));
        const BoxItem* radical = painter(list, QStringLiteral("radical"));
        const BoxItem* x = glyphs(list, QStringLiteral("x"));
        ASSERT_TRUE(radical && x);
        // Padding above x is 0.15 em plus 2 px (5 px here), and the surd before it takes 0.8 em
        // plus 2 px (18 px).
        EXPECT_NEAR(x->rect.top() - radical->rect.top(), 0.15 * kSize + 2, 1e-6);
        EXPECT_NEAR(x->rect.left() - radical->rect.left(), 0.8 * kSize + 2, 1e-6);
    }
}

// Nesting makes the content taller: a lone x fits the Main parenthesis, one fraction needs Size2,
// and a fraction of fractions needs Size3. Both delimiters are painter boxes in every case, even
// when Main suffices.
TEST(Layout, ScaledDelimitersTakeTheFirstFamilyTallEnough) {
    const struct {
        const char* source;
        FontFace face;
    } cases[] = {
        {"\\left( x \\right)", FontFace::mainRegular},
        {"\\left( \\frac{a}{b} \\right)", FontFace::size2},
        {"\\left( \\frac{\\frac{a}{b}}{\\frac{c}{d}} \\right)", FontFace::size3},
    };
    for (const auto& c : cases) {
        const auto list = items(QString::fromUtf8(c.source));
        ASSERT_EQ(countPainters(list, QStringLiteral("delimiter")), 2) << c.source;
        // The first delimiter painter is the opening one; its box must be wider than 0.3 em (6
        // px).
        const BoxItem* open = painter(list, QStringLiteral("delimiter"));
        EXPECT_EQ(open->text, QStringLiteral("("));
        EXPECT_EQ(FontFace(open->face), c.face) << c.source;
        EXPECT_GT(open->rect.width(), 0.3 * kSize);
    }
}

// \bigl and \bigr are glyph boxes in Main at 1.2 em (24 px), with a box height equal to that font
// size. A space of 0.15 em (3 px) follows the opening one before x, while the closing one touches
// x.
TEST(Layout, BigDelimitersHaveFixedSizesAndSpaceAfterThem) {
    const auto list = items(QStringLiteral("\\bigl( x \\bigr)"));
    const BoxItem* open = glyphs(list, QStringLiteral("("));
    const BoxItem* x = glyphs(list, QStringLiteral("x"));
    const BoxItem* close = glyphs(list, QStringLiteral(")"));
    ASSERT_TRUE(open && x && close);
    EXPECT_EQ(face(open), FontFace::mainRegular);
    EXPECT_NEAR(open->fontSize, 1.2 * kSize, 1e-9);
    EXPECT_NEAR(close->fontSize, 1.2 * kSize, 1e-9);
    EXPECT_NEAR(open->rect.height(), 1.2 * kSize, 1e-9); // line-height factor 1.0
    EXPECT_NEAR(x->rect.left() - open->rect.right(), 0.15 * kSize, 1e-6);
    EXPECT_NEAR(close->rect.left(), x->rect.right(), 1e-6);
    // The four sizes step by 0.6 em: 24, 36, 48 and 60 px for \big, \Big, \bigg and \Bigg.
    const qreal sizes[] = {1.2, 1.8, 2.4, 3.0};
    const char* commands[] = {"\\big(", "\\Big(", "\\bigg(", "\\Bigg("};
    for (int i = 0; i < 4; ++i) {
        const auto one = items(QString::fromLatin1(commands[i]));
        ASSERT_TRUE(glyphs(one, QStringLiteral("(")));
        EXPECT_NEAR(glyphs(one, QStringLiteral("("))->fontSize, sizes[i] * kSize, 1e-9);
    }
}

TEST(Layout, MatrixIsAGridInsideScaledDelimiters) {
    const auto list = items(QStringLiteral("\\begin{pmatrix}1&2\\\\3&4\\end{pmatrix}"));
    const BoxItem* cells[4];
    for (int i = 0; i < 4; ++i) {
        cells[i] = glyphs(list, QString::number(i + 1));
        ASSERT_TRUE(cells[i]);
    }
    // Cells 1 and 3 share a column centre, as do 2 and 4; cells 1 and 2 share a row centre, and
    // row two starts below row one.
    EXPECT_NEAR(cells[0]->rect.center().x(), cells[2]->rect.center().x(), 1e-6);
    EXPECT_NEAR(cells[1]->rect.center().x(), cells[3]->rect.center().x(), 1e-6);
    EXPECT_NEAR(cells[0]->rect.center().y(), cells[1]->rect.center().y(), 1e-6);
    EXPECT_GT(cells[1]->rect.left() - cells[0]->rect.right(), 0.6 * kSize - 1e-6); // p on both sides
    EXPECT_GT(cells[2]->rect.top(), cells[0]->rect.bottom());
    ASSERT_EQ(countPainters(list, QStringLiteral("delimiter")), 2);
    const BoxItem* open = painter(list, QStringLiteral("delimiter"));
    const BoxItem* close = painter(list, QStringLiteral("delimiter"), 1);
    EXPECT_EQ(open->text, QStringLiteral("("));
    EXPECT_EQ(close->text, QStringLiteral(")"));
    // Both delimiters must stay outside the grid, allowing 1e-6 for rounding.
    EXPECT_LE(open->rect.right(), cells[0]->rect.left() + 1e-6);
    EXPECT_GE(close->rect.left(), cells[1]->rect.right() - 1e-6);
}

TEST(Layout, MatrixKindsPickTheirDelimiters) {
    const struct {
        const char* kind;
        const char* open;
        const char* close;
    } cases[] = {{"bmatrix", "[", "]"}, {"vmatrix", "|", "|"},        {"Vmatrix", "‖", "‖"},
                 {"Bmatrix", "{", "}"}, {"matrix", nullptr, nullptr}, {"cases", "{", nullptr}};
    for (const auto& c : cases) {
        const QString source = QStringLiteral("\\begin{%1}a&b\\\\c&d\\end{%1}").arg(QLatin1String(c.kind));
        const auto list = items(source);
        // A null open or close means that side has no delimiter, so the expected painter count is
        // 0, 1 or 2; in this table only cases draws a lone opening brace.
        const int expected = (c.open ? 1 : 0) + (c.close ? 1 : 0);
        ASSERT_EQ(countPainters(list, QStringLiteral("delimiter")), expected) << c.kind;
        if (c.open) {
            EXPECT_EQ(painter(list, QStringLiteral("delimiter"))->text, QString::fromUtf8(c.open)) << c.kind;
        }
        if (c.close) {
            EXPECT_EQ(painter(list, QStringLiteral("delimiter"), 1)->text, QString::fromUtf8(c.close))
                << c.kind;
        }
    }
}

TEST(Layout, RowsOfUnequalLengthKeepEveryCell) {
    // Whether the short row comes first or last, and even with a ruled array preamble, all four
    // letters must still be drawn.
    for (const char* source :
         {"\\begin{matrix}a&b&c\\\\d\\end{matrix}", "\\begin{matrix}a\\\\b&c&d\\end{matrix}",
          "\\begin{array}{c|c}a\\\\b&c&d\\end{array}"}) {
        const auto list = items(QString::fromLatin1(source));
        for (const char* cell : {"a", "b", "c", "d"})
            EXPECT_TRUE(glyphs(list, QString::fromLatin1(cell))) << source << " " << cell;
    }
}

TEST(Layout, AlignedLinesLineUpAtTheMarkAndGatherCentres) {
    // For each of the four alignment environments, the two = signs must start at the same x. On
    // the left side, a and ccc end together; on the right side, b and dd start together.
    for (const char* kind : {"aligned", "align", "align*", "split"}) {
        const auto aligned =
            items(QStringLiteral("\\begin{%1}a&=b\\\\ccc&=dd\\end{%1}").arg(QLatin1String(kind)));
        const BoxItem* first = glyphs(aligned, QStringLiteral("="));
        const BoxItem* second = glyphs(aligned, QStringLiteral("="), 1);
        ASSERT_TRUE(first && second) << kind;
        EXPECT_NEAR(first->rect.left(), second->rect.left(), 1e-6) << kind;
        // Left column right-aligned, right column left-aligned.
        EXPECT_NEAR(glyphs(aligned, QStringLiteral("a"))->rect.right(),
                    glyphs(aligned, QStringLiteral("c"), 2)->rect.right(), 1e-6)
            << kind;
        EXPECT_NEAR(glyphs(aligned, QStringLiteral("b"))->rect.left(),
                    glyphs(aligned, QStringLiteral("d"))->rect.left(), 1e-6)
            << kind;
    }
    // gathered has no alignment mark, so the one-letter line and the three-letter line must share
    // a centre, measured at the middle c.
    const auto gathered = items(QStringLiteral("\\begin{gathered}a\\\\ccc\\end{gathered}"));
    EXPECT_NEAR(glyphs(gathered, QStringLiteral("a"))->rect.center().x(),
                glyphs(gathered, QStringLiteral("c"), 1)->rect.center().x(), 1e-6);
}

// A font command sets the family of the letters inside it and combines with a nested one: \mathbf
// over \mathcal gives Caligraphic Bold, and \mathtt over \text keeps the whole run ab in
// Typewriter.
TEST(Layout, FontNodesImposeTheirFamilies) {
    const struct {
        const char* source;
        const char* text;
        FontFace face;
    } cases[] = {
        {"\\mathbb{R}", "R", FontFace::amsRegular},
        {"\\mathcal{L}", "L", FontFace::caligraphicRegular},
        {"\\mathfrak{g}", "g", FontFace::frakturRegular},
        {"\\mathscr{L}", "L", FontFace::scriptRegular},
        {"\\mathtt{x}", "x", FontFace::typewriterRegular},
        {"\\mathsf{x}", "x", FontFace::sansSerifRegular},
        {"\\mathbf{x}", "x", FontFace::mainBold},
        {"\\mathbf{\\mathcal{A}}", "A", FontFace::caligraphicBold},
        {"\\mathbf{2}", "2", FontFace::mainBold},
        {"\\mathtt{\\text{ab}}", "ab", FontFace::typewriterRegular},
        {"\\mathbb{1}", "1", FontFace::mainRegular},   // AMS has no digits: the chain falls back to Main
        {"\\mathbb{x+y}", "+", FontFace::mainRegular}, // symbols keep their own rule
        {"\\mathbf{\\alpha}", "α", FontFace::mathBoldItalic},
    };
    for (const auto& c : cases) {
        const auto list = items(QString::fromUtf8(c.source));
        const BoxItem* item = glyphs(list, QString::fromUtf8(c.text));
        ASSERT_TRUE(item) << c.source;
        EXPECT_EQ(face(item), c.face) << c.source;
    }
}

// Latin letters and lowercase Greek, written either as a command or as the character itself, are
// Math Italic, while uppercase Greek, operators and arrows are upright Main. \Re is the one entry
// in this table drawn larger, at 1.02 em (20.4 px).
TEST(Layout, VariableRulesPickFamiliesPerSymbol) {
    const struct {
        const char* source;
        const char* text;
        FontFace face;
        qreal size; // em
    } cases[] = {
        {"x", "x", FontFace::mathItalic, 1},        {"\\alpha", "α", FontFace::mathItalic, 1},
        {"α", "α", FontFace::mathItalic, 1},        {"\\zeta", "ζ", FontFace::mathItalic, 1},
        {"\\Gamma", "Γ", FontFace::mainRegular, 1}, {"\\infty", "∞", FontFace::mainRegular, 1},
        {"\\Re", "ℜ", FontFace::mainRegular, 1.02}, {"\\leq", "≤", FontFace::mainRegular, 1},
        {"\\times", "×", FontFace::mainRegular, 1}, {"!", "!", FontFace::mainRegular, 1},
        {"\\cdot", "·", FontFace::mainRegular, 1},  {"\\circ", "∘", FontFace::mainRegular, 1},
        {"\\to", "→", FontFace::mainRegular, 1},    {"\\mathbb{N}", "N", FontFace::amsRegular, 1},
        {"\\sum", "∑", FontFace::size1, 1},         {"\\|", "∥", FontFace::mainRegular, 1},
        {"\\Alpha", "Α", FontFace::mainRegular, 1}, // drawn with the Latin A of the same shape
    };
    for (const auto& c : cases) {
        const auto list = items(QString::fromUtf8(c.source));
        const BoxItem* item = glyphs(list, QString::fromUtf8(c.text));
        ASSERT_TRUE(item) << c.source;
        EXPECT_EQ(face(item), c.face) << c.source;
        EXPECT_NEAR(item->fontSize, c.size * kSize, 1e-9) << c.source;
    }
}

// An unknown command is drawn as its own text: a backslash box followed by foo in Math Italic,
// with foo starting exactly where the backslash ends.
TEST(Layout, UnknownCommandShowsItsSourceTextAndOtherScriptsUseTheSystemFont) {
    const auto list = items(QStringLiteral("\\foo"));
    const BoxItem* backslash = glyphs(list, QStringLiteral("\\"));
    const BoxItem* foo = glyphs(list, QStringLiteral("foo"));
    ASSERT_TRUE(backslash && foo);
    EXPECT_EQ(face(foo), FontFace::mathItalic);
    EXPECT_EQ(face(backslash), FontFace::mainRegular); // not in KaTeX_Math: the next face of the chain
    EXPECT_NEAR(foo->rect.left(), backslash->rect.right(), 1e-9);

    // CJK text inside \text uses the system font, marked as face -1, and its two characters must
    // be wider than one em (20 px).
    const auto cjk = items(QStringLiteral("\\text{面积}=x"));
    const BoxItem* text = glyphs(cjk, QStringLiteral("面积"));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->face, -1);
    EXPECT_GT(text->rect.width(), kSize);
}

TEST(Layout, NumbersAreDrawnAsWritten) {
    // Leading zeros, trailing zeros, a thousands comma and a 20-digit integer each come out as a
    // single Main glyph run holding the source text unchanged.
    for (const char* number : {"007", "0.50", "3.10", "10,000", "12345678901234567890"}) {
        const auto list = items(QString::fromLatin1(number));
        ASSERT_EQ(list.size(), 1u) << number;
        EXPECT_EQ(list.front().text, QString::fromLatin1(number));
        EXPECT_EQ(face(&list.front()), FontFace::mainRegular);
    }
}

TEST(Layout, NegationsAndTheRingOperator) {
    // \not= and \neq must both yield the glyph ≠, flagged as negated.
    for (const char* source : {"a\\not=b", "a\\neq b"}) {
        const auto list = items(QString::fromLatin1(source));
        const BoxItem* ne = glyphs(list, QStringLiteral("≠"));
        ASSERT_TRUE(ne) << source;
        EXPECT_TRUE(ne->negated); // "=" of KaTeX_Main with a negation stroke
        EXPECT_EQ(face(ne), FontFace::mainRegular);
    }
    // \notin also gives one negated glyph, while \not before a group becomes a single not painter.
    const auto notin = items(QStringLiteral("x\\notin A"));
    ASSERT_TRUE(glyphs(notin, QStringLiteral("∉")));
    EXPECT_TRUE(glyphs(notin, QStringLiteral("∉"))->negated);
    // \not before anything else strikes it through.
    EXPECT_EQ(countPainters(items(QStringLiteral("\\not{ab}")), QStringLiteral("not")), 1);
    // After a caret, \circ stays the ring operator ∘ and is not turned into the degree sign.
    const auto degrees = items(QStringLiteral("90^\\circ"));
    EXPECT_TRUE(glyphs(degrees, QStringLiteral("∘")));
    EXPECT_FALSE(glyphs(degrees, QStringLiteral("°")));
}

TEST(Layout, ScriptsOfNamedFunctionsSitOnTheName) {
    // The superscript of \sin starts at the name's right edge and ends before the argument x; the
    // subscript of \log is placed the same way, before n.
    const auto list = items(QStringLiteral("\\sin^2 x"));
    const BoxItem* sin = glyphs(list, QStringLiteral("sin"));
    const BoxItem* two = glyphs(list, QStringLiteral("2"));
    const BoxItem* x = glyphs(list, QStringLiteral("x"));
    ASSERT_TRUE(sin && two && x);
    EXPECT_LE(sin->rect.right(), two->rect.left() + 1e-6);
    EXPECT_LT(two->rect.right(), x->rect.left());
    const auto log = items(QStringLiteral("\\log_2 n"));
    EXPECT_LT(glyphs(log, QStringLiteral("2"))->rect.right(), glyphs(log, QStringLiteral("n"))->rect.left());
    // A one-letter function keeps its script after the argument: f(x)^2 is not f^2(x).
    const auto f = items(QStringLiteral("f(x)^2"));
    EXPECT_GE(glyphs(f, QStringLiteral("2"))->rect.left(),
              glyphs(f, QStringLiteral(")"))->rect.right() - 1e-6);
}

// Widths in em, traced at 20 px: \quad 20, \qquad 40, \, 3.34, \; 4.44 and \! -3.34. A negative
// gap means b starts left of a's right edge. The source space after the command must add nothing.
TEST(Layout, SpacesHaveTheirWidths) {
    const struct {
        const char* command;
        qreal width;
    } cases[] = {{"\\quad", 1.0}, {"\\qquad", 2.0}, {"\\,", 0.167}, {"\\;", 0.222}, {"\\!", -0.167}};
    for (const auto& c : cases) {
        const auto list = items(QStringLiteral("a%1 b").arg(QLatin1String(c.command)));
        ASSERT_TRUE(glyphs(list, QStringLiteral("a")) && glyphs(list, QStringLiteral("b"))) << c.command;
        EXPECT_NEAR(glyphs(list, QStringLiteral("b"))->rect.left() -
                        glyphs(list, QStringLiteral("a"))->rect.right(),
                    c.width * kSize, 1e-6)
            << c.command;
    }
}

// top is the distance in px from the decoration box's top to the content's top: fixed pixels for
// most entries and 0.22 em (4.4 px) for the hat. Every decoration box must be exactly as wide as
// its content.
TEST(Layout, DecorationsPadTheirContent) {
    const struct {
        const char* source;
        const char* painter;
        qreal top;
    } cases[] = {{"\\overline{x}", "overline", 6},
                 // Accents over a capital (over a lowercase letter they come down to its ink).
                 {"\\vec{X}", "vec", 6},
                 {"\\dot{X}", "dot", 6},
                 {"\\hat{X}", "hat", 0.22 * kSize},
                 {"\\overbrace{x}", "overbrace", 8},
                 {"\\underbrace{x}", "underbrace", 2},
                 {"\\tilde{X}", "tilde", 6},
                 {"\\underline{x}", "underline", 6}};
    for (const auto& c : cases) {
        const auto list = items(QString::fromLatin1(c.source));
        const BoxItem* box = painter(list, QString::fromLatin1(c.painter));
        // Sources with a capital are searched for X, the others for x.
        const BoxItem* x =
            glyphs(list, QString::fromLatin1(c.source).contains(QLatin1Char('X')) ? QStringLiteral("X")
                                                                                  : QStringLiteral("x"));
        ASSERT_TRUE(box && x) << c.source;
        EXPECT_NEAR(x->rect.top() - box->rect.top(), c.top, 1e-6) << c.source;
        EXPECT_NEAR(box->rect.width(), x->rect.width(), 1e-9) << c.source;
    }
}

// At 20 px the arrow is 60 px wide and 8 px tall. The label a is 13 px (0.65 em) and lies wholly
// above the arrow, while the optional label b lies wholly below it.
TEST(Layout, ExtensibleArrowIsThreeEmWideWithLabels) {
    const auto list = items(QStringLiteral("\\xrightarrow[b]{a}"));
    const BoxItem* arrow = painter(list, QStringLiteral("xrightarrow"));
    ASSERT_TRUE(arrow);
    EXPECT_NEAR(arrow->rect.width(), 3 * kSize, 1e-9);
    EXPECT_NEAR(arrow->rect.height(), 0.4 * kSize, 1e-9);
    const BoxItem* a = glyphs(list, QStringLiteral("a"));
    const BoxItem* b = glyphs(list, QStringLiteral("b"));
    ASSERT_TRUE(a && b);
    EXPECT_NEAR(a->fontSize, 0.65 * kSize, 1e-9);
    EXPECT_LT(a->rect.bottom(), arrow->rect.top());
    EXPECT_GT(b->rect.top(), arrow->rect.bottom());
}

TEST(Layout, TagAndTextAreUprightMain) {
    // \tag{1} is drawn with its parentheses as the single run (1).
    const auto list = items(QStringLiteral("x\\tag{1}\\text{ if}"));
    EXPECT_EQ(face(glyphs(list, QStringLiteral("(1)"))), FontFace::mainRegular);
    ASSERT_TRUE(glyphs(list, QStringLiteral(" if"))); // the space inside the braces is kept
    EXPECT_EQ(face(glyphs(list, QStringLiteral(" if"))), FontFace::mainRegular);
}

TEST(Layout, InkColourIsTheStyleColour) {
    // Every box, the fraction rule as well as both letters, carries the style colour.
    const MathFormula formula = build(QStringLiteral("\\frac{a}{b}"), kSize, QColor(0x12, 0x34, 0x56));
    for (const BoxItem& item : formula.describe())
        EXPECT_EQ(item.color, QColor(0x12, 0x34, 0x56));
    // A default-constructed style used with the two-argument build draws in black at 14 × 1.21 =
    // 16.94 px.
    MathTextStyle plain;
    const MathFormula defaults = MathFormula::build(QStringLiteral("x"), plain);
    ASSERT_EQ(defaults.describe().size(), 1u);
    EXPECT_EQ(defaults.describe().front().color, QColor(Qt::black));
    EXPECT_NEAR(defaults.describe().front().fontSize, 14 * 1.21, 1e-9);
}

TEST(Layout, LongChainsLayOutFlat) {
    // 20000 copies of x+ plus a final x give 20001 x boxes and 20000 + boxes, 40001 in all; the
    // width must exceed 20 px for each x+.
    const MathFormula formula = build(QStringLiteral("x+").repeated(20000) + QStringLiteral("x"));
    ASSERT_TRUE(formula.isValid());
    EXPECT_EQ(formula.describe().size(), 40001u);
    EXPECT_GT(formula.size().width(), 20000 * kSize);
}

// Paints a formula and returns the rows or columns of dark pixels along a line through it.
QImage paint(const QString& source) {
    return build(source).toImage(1, Qt::white, 4);
}

// Counts each light-to-dark transition along row y, treating grey below 128 as dark. A vertical
// rule crossing the row adds one, and a dark run reaching the right edge still counts once.
int darkRuns(const QImage& image, int y) {
    int runs = 0;
    bool inRun = false;
    for (int x = 0; x < image.width(); ++x) {
        const bool dark = qGray(image.pixel(x, y)) < 128;
        runs += dark && !inRun;
        inRun = dark;
    }
    return runs;
}

TEST(Painting, ArrayRulesAreDrawnBetweenColumns) {
    // The cells hold only thin spaces, so the middle row's only ink is the vertical rules: none
    // for cc, one for c|c and three for |c|c|.
    const struct {
        const char* source;
        int lines;
    } cases[] = {{"\\begin{array}{cc}\\,&\\,\\end{array}", 0},
                 {"\\begin{array}{c|c}\\,&\\,\\end{array}", 1},
                 {"\\begin{array}{|c|c|}\\,&\\,\\end{array}", 3}};
    for (const auto& c : cases) {
        const QImage image = paint(QString::fromLatin1(c.source));
        EXPECT_EQ(darkRuns(image, image.height() / 2), c.lines) << c.source;
    }
    // A dashed line alternates ink and gaps along its length.
    const QImage dashed =
        paint(QStringLiteral("\\begin{array}{c:c}") +
              QStringLiteral("\\phantom{x}&\\phantom{x}\\\\").repeated(4) + QStringLiteral("\\end{array}"));
    // Takes the first x where either of two rows just below the middle is dark, so the dashed rule
    // is still found if one of those rows falls in a gap.
    int column = -1;
    for (int x = 0; x < dashed.width() && column < 0; ++x) {
        if (qGray(dashed.pixel(x, dashed.height() / 2 + 1)) < 128 ||
            qGray(dashed.pixel(x, dashed.height() / 2 + 4)) < 128)
            column = x;
    }
    ASSERT_GE(column, 0);
    int runs = 0;
    bool inRun = false;
    // Along that column a lighter threshold of 200 counts grey dash edges as ink too; four rows of
    // phantoms give room for at least three separate dashes.
    for (int y = 0; y < dashed.height(); ++y) {
        const bool dark = qGray(dashed.pixel(column, y)) < 200;
        runs += dark && !inRun;
        inRun = dark;
    }
    EXPECT_GE(runs, 3);
}

// The horizontal extent of the dark pixels above the content (the chevron) against the box width.
qreal chevronShare(const QString& source) {
    const MathFormula formula = build(source);
    const QSizeF size = formula.size();
    // Renders at 4× scale onto white, so one image pixel is a quarter of a layout pixel.
    QImage image((size * 4).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.scale(4, 4);
    formula.paint(painter, QPointF());
    painter.end();
    // int(0.21 × 20 × 4) gives 16 image rows, the top 4.2 px of the formula.
    const int bandBottom = int(0.21 * kSize * 4); // the chevron lies between 0.035 and 0.195 em
    int left = image.width();
    int right = -1;
    for (int y = 0; y < bandBottom; ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qGray(image.pixel(x, y)) < 128) {
                left = qMin(left, x);
                right = qMax(right, x);
            }
        }
    }
    // The ink width in px, less 0.072 em (1.44 px), is divided by the box width. If the band has
    // no ink, right - left + 1 equals minus the image width and the share comes out negative.
    const qreal t = 0.072 * kSize;
    return ((right - left + 1) / 4.0 - t) / size.width();
}

TEST(Painting, HatAndWideHatDifferOnlyInWidth) {
    // The plain hat must span about 72% of its box and the wide hat about 90%, each within 0.06.
    EXPECT_NEAR(chevronShare(QStringLiteral("\\hat{x}")), 0.72, 0.06);
    EXPECT_NEAR(chevronShare(QStringLiteral("\\widehat{xyz}")), 0.9, 0.06);
}

TEST(Painting, DrawsInTheInkColourWithinTheBounds) {
    MathTextStyle style;
    style.fontSize = kSize;
    style.color = QColor(200, 30, 30);
    const MathFormula formula = MathFormula::build(QStringLiteral("\\sqrt{x^2+1}"), style, 1.0);
    // At scale 2 with a last argument of 0, the image must be ceil(2 × bounds) in both dimensions,
    // and more than 50 of its pixels must be strongly red.
    const QImage image = formula.toImage(2, Qt::white, 0);
    EXPECT_EQ(image.width(), qCeil(formula.bounds().width() * 2));
    EXPECT_EQ(image.height(), qCeil(formula.bounds().height() * 2));
    int reddish = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            reddish += c.red() > 150 && c.green() < 100;
        }
    EXPECT_GT(reddish, 50);
    // Raised scripts reach above the layout box: the bounds include them.
    const MathFormula raised = MathFormula::build(QStringLiteral("x^{y^{z^2}}"), style, 1.0);
    EXPECT_LT(raised.bounds().top(), 0);
}

TEST(Formula, ErrorsCarryTheirText) {
    // A parse error keeps the exception name, the expected token and the position in its message.
    // A malformed number is reported at its start, position 0. An empty source is valid and
    // measures 0 × 0.
    const MathFormula bad = MathFormula::build(QStringLiteral("\\frac"));
    EXPECT_FALSE(bad.isValid());
    EXPECT_EQ(bad.errorMessage(),
              QStringLiteral("ParseException: Expected \"{\" after \\frac, got TokenType.eof at position 5"));
    EXPECT_TRUE(bad.describe().empty());
    const MathFormula number = MathFormula::build(QStringLiteral("3.14.15"));
    EXPECT_EQ(number.errorMessage(),
              QStringLiteral("FormatException: Invalid number \"3.14.15\" at position 0"));
    const MathFormula empty = MathFormula::build(QString());
    EXPECT_TRUE(empty.isValid());
    EXPECT_EQ(empty.size(), QSizeF(0, 0));
}

} // namespace
