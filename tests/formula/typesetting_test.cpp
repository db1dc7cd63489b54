// TeX's typesetting rules as the engine applies them: spaces by atom class, script positions from
// the fonts' parameters, limits, delimiters and the constructs of everyday answers.
#include "formula/render/math_formula.h"

#include "box_items.h"
#include "case_name.h"

#include <gtest/gtest.h>

using namespace quenda::formula;
using namespace quenda::formula::test;

namespace {

// 1 mu is 20 / 18 ≈ 1.11 px here, so a thick 5 mu space is about 5.56 px.
constexpr qreal kSize = 20;

// Text style by default, unlike the display default of the equation-number tests.
std::vector<BoxItem> items(const QString& source, bool display = false) {
    MathTextStyle style;
    style.fontSize = kSize;
    style.display = display;
    const MathFormula formula = MathFormula::build(source, style, 1.0);
    return validItems(formula, source);
}

// The gap runs from the left glyph's right edge to the right glyph's left edge.
struct GapCase {
    const char* source;
    const char* left;
    const char* right;
    qreal mu; // 1/18 em
};

// Names each parameterised case after its formula so failure output shows which one broke.
void PrintTo(const GapCase& c, std::ostream* os) {
    *os << quenda::test::caseName(c.source);
}

class AtomSpacing : public ::testing::TestWithParam<GapCase> {};

TEST_P(AtomSpacing, FollowsTheClassesOfNeighbours) {
    const GapCase& c = GetParam();
    const auto list = items(QString::fromUtf8(c.source));
    const BoxItem* left = glyphs(list, QString::fromUtf8(c.left));
    const BoxItem* right = glyphs(list, QString::fromUtf8(c.right));
    ASSERT_TRUE(left && right) << c.source;
    // A tolerance of 1e-6 requires the exact space, e.g. a+b: 4 / 18 × 20 ≈ 4.444 px.
    EXPECT_NEAR(right->rect.left() - left->rect.right(), c.mu / 18 * kSize, 1e-6) << c.source;
}

// A minus with nothing to combine on its left (at the start, after =, after "(") is unary and gets
// 0 mu; inside scripts, relations and binaries get none.
INSTANTIATE_TEST_SUITE_P(
    Typesetting, AtomSpacing,
    ::testing::Values(
        // Thick spaces around every relation, not only = < >.
        GapCase{"a<b", "a", "<", 5}, GapCase{"a<b", "<", "b", 5}, GapCase{"a\\geq b", "a", "≥", 5},
        GapCase{"x\\in A", "∈", "A", 5}, GapCase{"x\\to y", "x", "→", 5},
        GapCase{"p\\Rightarrow q", "⇒", "q", 5}, GapCase{"a\\sim b", "a", "∼", 5},
        GapCase{"P(A \\mid B)", "∣", "B", 5}, GapCase{"a:b", "a", ":", 5},
        // Medium spaces around binary operators, none where there is nothing to combine.
        GapCase{"a+b", "a", "+", 4}, GapCase{"a\\times b", "×", "b", 4}, GapCase{"a\\cdot b", "a", "·", 4},
        GapCase{"-x", "−", "x", 0}, GapCase{"a=-b", "−", "b", 0}, GapCase{"(-a)", "−", "a", 0},
        GapCase{"a\\pm b", "a", "±", 4},
        // Thin space after punctuation, around operators; none after an opening delimiter.
        GapCase{"f(x, y)", ",", "y", 3}, GapCase{"2\\sin x", "2", "sin", 3},
        GapCase{"\\sin x", "sin", "x", 3}, GapCase{"\\sin(x)", "sin", "(", 0}, GapCase{"f(a+b)", "(", "a", 0},
        GapCase{"\\sum x_i", "∑", "x", 3},
        // No medium or thick spaces in scripts.
        GapCase{"x^{a+b}", "a", "+", 0}, GapCase{"x_{i=1}", "i", "=", 0}));

// A superscript's baseline sits sup1 (display) or sup2 (text) above the base's, a subscript's
// sub1 below it; with both, the subscript drops to sub2 and the two keep four rule widths apart.
TEST(Typesetting, ScriptShiftsFollowTheFontParameters) {
    const struct {
        const char* source;
        bool display;
        const char* base;
        const char* script;
        // Baseline shift in em; display mc^2 must rise 0.413 × 20 = 8.26 px, within 0.4 px.
        qreal shift; // em, positive up
    } cases[] = {
        {"mc^2", true, "c", "2", 0.413},      {"mc^2", false, "c", "2", 0.363},
        {"e^{i\\pi}", true, "e", "i", 0.413}, {"x_i", false, "x", "i", -0.15},
        {"x_n", true, "x", "n", -0.15},       {"10^5", false, "10", "5", 0.363},
        {"f(x)^2", false, ")", "2", 0.363},
    };
    for (const auto& c : cases) {
        const auto list = items(QString::fromUtf8(c.source), c.display);
        const BoxItem* base = glyphs(list, QString::fromUtf8(c.base));
        const BoxItem* script = glyphs(list, QString::fromUtf8(c.script));
        ASSERT_TRUE(base && script) << c.source;
        EXPECT_NEAR(base->baseline - script->baseline, c.shift * kSize, 0.02 * kSize) << c.source;
        // Scripts never overlap their base horizontally.
        EXPECT_GE(script->rect.left(), base->rect.right() - 1e-6) << c.source;
    }
    const auto both = items(QStringLiteral("x_i^2"));
    const BoxItem* x = glyphs(both, QStringLiteral("x"));
    const BoxItem* two = glyphs(both, QStringLiteral("2"));
    const BoxItem* i = glyphs(both, QStringLiteral("i"));
    ASSERT_TRUE(x && two && i);
    // With both scripts, the subscript drops at least 0.247 em (4.94 px) and the superscript rises
    // at least 0.363 em (7.26 px).
    EXPECT_GE(i->baseline - x->baseline, 0.247 * kSize - 1e-6);
    EXPECT_GE(x->baseline - two->baseline, 0.363 * kSize - 1e-6);
}

TEST(Typesetting, ScriptAfterACallGroupAttachesToTheClosingDelimiter) {
    for (const char* source : {"\\text{softmax}(z)_i", "\\operatorname{softmax}(z)_i", "\\sin(x)^2"}) {
        const auto list = items(QString::fromLatin1(source));
        // The parenthesis is a glyph after a named call, a drawn delimiter after an operator name.
        const BoxItem* close = nullptr;
        // Any item kind is accepted and the last ")" kept, since it may be a glyph or a painted
        // delimiter.
        for (const BoxItem& item : list) {
            if (item.text == QLatin1String(")"))
                close = &item;
        }
        // \sin(x)^2 has no "i", so its superscript "2" is checked instead.
        const BoxItem* script = glyphs(list, QStringLiteral("i")) ? glyphs(list, QStringLiteral("i"))
                                                                  : glyphs(list, QStringLiteral("2"));
        ASSERT_TRUE(close && script) << source;
        EXPECT_GE(script->rect.left(), close->rect.right() - 1e-6) << source;
    }
}

// The spaces inside \text must stay inside the glyph runs.
TEST(Typesetting, TextKeepsItsSpaces) {
    const auto list = items(QStringLiteral("\\text{if } x \\text{ and } y"));
    EXPECT_TRUE(glyphs(list, QStringLiteral("if ")));
    EXPECT_TRUE(glyphs(list, QStringLiteral(" and ")));
}

TEST(Typesetting, ScaledDelimitersNeverShrinkBelowTheirNormalSize) {
    const auto list = items(QStringLiteral("\\left( x \\right) + \\left| a \\right|"));
    int delimiters = 0;
    for (const BoxItem& item : list) {
        if (item.kind == BoxItem::Kind::painter && item.painter == QLatin1String("delimiter")) {
            ++delimiters;
            // Each of the four painted delimiters must be at least 1.2 em, 24 px, tall even around
            // a single letter.
            EXPECT_GE(item.rect.height(), 1.2 * kSize - 1e-6) << item.text.toStdString();
        }
    }
    EXPECT_EQ(delimiters, 4);
}

TEST(Typesetting, LimitsOfMultipleIntegralsClearTheSign) {
    for (const char* source : {"\\int_0^1", "\\oint_0^1", "\\iint_0^1", "\\iiint_0^1"}) {
        for (const bool display : {true, false}) {
            const auto list = items(QString::fromLatin1(source), display);
            // The integral sign is taken to be the first item in the list.
            const BoxItem* sign = &list.front();
            const BoxItem* lower = glyphs(list, QStringLiteral("0"));
            const BoxItem* upper = glyphs(list, QStringLiteral("1"));
            ASSERT_TRUE(lower && upper) << source;
            // Beside the sign (past its advance, the upper one past its slant too), high and low.
            EXPECT_GE(lower->rect.left(), sign->rect.right() - 1e-6) << source << display;
            EXPECT_GE(upper->rect.left(), lower->rect.left()) << source << display;
            EXPECT_LT(upper->baseline, sign->baseline) << source << display;
            // The lower limit's baseline must lie below a point 6 px above the sign's; the two
            // limits must be more than 10 px apart.
            EXPECT_GT(lower->baseline, sign->baseline - 0.3 * kSize) << source << display;
            EXPECT_GT(lower->baseline, upper->baseline + 0.5 * kSize) << source << display;
        }
    }
}

// \limits forces stacked limits in text style and \nolimits side ones in display; only the starred
// \operatorname takes limits.
TEST(Typesetting, LimitsGoBelowInDisplayAndBesideInText) {
    const struct {
        const char* source;
        bool display;
        bool below;
    } cases[] = {
        {"\\sum_{i}^{n}", true, true},
        {"\\sum_{i}^{n}", false, false},
        {"\\lim_{x}", true, true},
        {"\\operatorname*{argmax}_{x}", true, true},
        {"\\operatorname{argmax}_{x}", true, false},
        {"\\sum\\limits_{i}^{n}", false, true},
        {"\\sum\\nolimits_{i}^{n}", true, false},
    };
    for (const auto& c : cases) {
        const auto list = items(QString::fromLatin1(c.source), c.display);
        const BoxItem* first = &list.front();
        // The \lim and argmax cases have an "x" limit; the sums fall back to "i".
        const BoxItem* limit = glyphs(list, QStringLiteral("x")) ? glyphs(list, QStringLiteral("x"))
                                                                 : glyphs(list, QStringLiteral("i"));
        ASSERT_TRUE(limit) << c.source;
        // Below means the limit starts left of the operator's right edge; beside means at or past
        // it.
        if (c.below)
            EXPECT_LT(limit->rect.left(), first->rect.right()) << c.source;
        else
            EXPECT_GE(limit->rect.left(), first->rect.right() - 1e-6) << c.source;
    }
}

TEST(Typesetting, EverydayConstructs) {
    {
        const auto list = items(QStringLiteral("\\mathrm{H_2O}"));
        ASSERT_TRUE(glyphs(list, QStringLiteral("H")) && glyphs(list, QStringLiteral("2")));
        EXPECT_EQ(FontFace(glyphs(list, QStringLiteral("H"))->face), FontFace::mainRegular);
        // A subscript inside \mathrm is still scaled to 0.7, 14 px.
        EXPECT_NEAR(glyphs(list, QStringLiteral("2"))->fontSize, 0.7 * kSize, 1e-9);
        EXPECT_EQ(FontFace(glyphs(list, QStringLiteral("O"))->face), FontFace::mainRegular);
    }
    {
        const auto list = items(QStringLiteral("\\overset{a}{=}"));
        const BoxItem* a = glyphs(list, QStringLiteral("a"));
        const BoxItem* eq = glyphs(list, QStringLiteral("="));
        ASSERT_TRUE(a && eq);
        EXPECT_LT(a->baseline, eq->rect.top() + 0.5 * kSize);
        // The over-set "a" is centred exactly on the "=".
        EXPECT_NEAR(a->rect.center().x(), eq->rect.center().x(), 1e-6);
    }
    {
        const auto list = items(QStringLiteral("\\boxed{x}"));
        const BoxItem* box = painter(list, QStringLiteral("boxed"));
        const BoxItem* x = glyphs(list, QStringLiteral("x"));
        ASSERT_TRUE(box && x);
        EXPECT_TRUE(box->rect.contains(x->rect));
    }
    {
        const auto list = items(QStringLiteral("\\color{red}{x}+y \\textcolor{blue}{z} w"));
        EXPECT_EQ(glyphs(list, QStringLiteral("x"))->color, QColor(Qt::red));
        // \color recolours the rest of its group; \textcolor only its argument, and ink returns to
        // black after it.
        EXPECT_EQ(glyphs(list, QStringLiteral("y"))->color, QColor(Qt::red)); // the rest of the group
        EXPECT_EQ(glyphs(list, QStringLiteral("z"))->color, QColor(Qt::blue));
        const auto hex = items(QStringLiteral("\\textcolor{#00aa00}{z} w"));
        EXPECT_EQ(glyphs(hex, QStringLiteral("z"))->color, QColor(0x00, 0xaa, 0x00));
        EXPECT_EQ(glyphs(hex, QStringLiteral("w"))->color, QColor(Qt::black));
    }
    {
        const auto list = items(QStringLiteral("\\cancel{x}"));
        EXPECT_TRUE(painter(list, QStringLiteral("cancel")));
        const auto display = items(QStringLiteral("\\displaystyle\\frac{a}{b}"));
        // \displaystyle keeps the numerator at full size, 20 px, inside a text-style formula.
        EXPECT_NEAR(glyphs(display, QStringLiteral("a"))->fontSize, kSize, 1e-9);
    }
}

} // namespace
