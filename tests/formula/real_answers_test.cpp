// Formulas as they appear in real model answers and documents, each of which once came out wrong:
// spaces that vanished, signs dropped or drawn as hyphens, scripts attached to the wrong atom,
// TeX's infix fractions and links shown as source, cells that failed to parse.
#include "formula/render/math_formula.h"

#include "box_items.h"
#include "case_name.h"

#include <gtest/gtest.h>

using namespace quenda::formula;
using namespace quenda::formula::test;

namespace {

constexpr qreal kSize = 20;

MathFormula build(const QString& source, bool display = false) {
    MathTextStyle style;
    style.fontSize = kSize;
    style.display = display;
    return MathFormula::build(source, style, 1.0);
}

std::vector<BoxItem> items(const QString& source, bool display = false) {
    const MathFormula formula = build(source, display);
    return validItems(formula, source);
}

// ---- every formula parses, and no command is drawn as its source ----

class RealFormula : public ::testing::TestWithParam<const char*> {};

TEST_P(RealFormula, ParsesWithoutSourceText) {
    const QString source = QString::fromUtf8(GetParam());
    const MathFormula formula = build(source, true);
    ASSERT_TRUE(formula.isValid()) << GetParam() << ": " << formula.errorMessage().toStdString();
    EXPECT_TRUE(formula.unknownCommands().isEmpty())
        << GetParam() << ": " << formula.unknownCommands().join(QLatin1Char(' ')).toStdString();
    EXPECT_FALSE(allText(formula.describe()).contains(QLatin1Char('\\'))) << GetParam();
}

INSTANTIATE_TEST_SUITE_P(RealAnswers, RealFormula,
                         ::testing::Values(
                             // A relation alone in its array cell.
                             "\\begin{array}{lcl} z & = & a \\\\ f(x,y,z) & = & x + y + z \\end{array}",
                             "\\begin{array}{rcl} a & \\le & b \\end{array}",
                             // TeX's infix forms.
                             "\\frac{n!}{r!(n-r)!} = {n \\choose r}", "{a \\over b}, \\ {a \\atop b}",
                             "n \\choose k", "\\dbinom{n}{k} + \\tbinom{n}{k}",
                             // Links show their text.
                             "\\href{https://example.com}{\\text{link}}", "\\url{https://example.com/a_b}",
                             // Spacing commands inside an operator name.
                             "\\hat{\\theta} = \\operatorname*{arg\\,max}_{\\theta \\in \\Theta} \\; \\log "
                             "p(\\mathcal{D} \\mid \\theta)"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return quenda::test::caseName(info.param);
                         });

// ---- spaces that must be there ----

struct GapCase {
    const char* source;
    const char* left;
    const char* right;
    qreal em;
};

void PrintTo(const GapCase& c, std::ostream* os) {
    *os << quenda::test::caseName(c.source);
}

class ExplicitSpace : public ::testing::TestWithParam<GapCase> {};

TEST_P(ExplicitSpace, IsAsWideAsWritten) {
    const GapCase& c = GetParam();
    const auto list = items(QString::fromUtf8(c.source));
    const BoxItem* left = glyphs(list, QString::fromUtf8(c.left));
    const BoxItem* right = glyphs(list, QString::fromUtf8(c.right));
    ASSERT_TRUE(left && right) << c.source;
    EXPECT_NEAR(right->rect.left() - left->rect.right(), c.em * kSize, 0.05) << c.source;
}

INSTANTIATE_TEST_SUITE_P(RealAnswers, ExplicitSpace,
                         ::testing::Values(
                             // Control space and tie: a third of an em (they were drawn as nothing).
                             GapCase{"a\\ b", "a", "b", 0.3333}, GapCase{"a~b", "a", "b", 0.3333},
                             GapCase{"\\mathrm{d}x,\\ y", ",", "y", 0.3333 + 3.0 / 18},
                             GapCase{"a\\enspace b", "a", "b", 0.5}, GapCase{"a\\hspace{1em}b", "a", "b", 1},
                             GapCase{"a\\thickspace b", "a", "b", 5.0 / 18},
                             // \pmod: "mod m", not "modm".
                             GapCase{"a \\equiv b \\pmod{m}", "mod", "m", 0.3333},
                             // \tag: the number stands a quad away from the equation.
                             GapCase{"E = mc \\tag{1}", "c", "(1)", 1}));

// ---- signs ----

TEST(RealAnswers, SignsAreDrawnAsMathSigns) {
    // A leading plus in a script was dropped (\int_{-\infty}^{+\infty} drew only ∞).
    EXPECT_TRUE(glyphs(items(QStringLiteral("\\int_{-\\infty}^{+\\infty} f")), QStringLiteral("+")));
    EXPECT_TRUE(glyphs(items(QStringLiteral("+5")), QStringLiteral("+")));
    // A lone charge sign is a minus sign, not a hyphen.
    for (const char* source : {"e^-", "\\mathrm{OH^-}", "\\mathrm{Cl}^-_{(aq)}"}) {
        const QString text = allText(items(QString::fromUtf8(source)));
        EXPECT_TRUE(text.contains(QChar(0x2212))) << source;
        EXPECT_FALSE(text.contains(QLatin1Char('-'))) << source;
    }
}

// ---- scripts attach to the atom they follow ----

TEST(RealAnswers, ScriptsOfAFunctionArgumentStayOnTheArgument) {
    // \log \hat{y}_i drew log_i ŷ; \sin x^2 drew sin² x.
    struct Case {
        const char* source;
        const char* name;
        const char* base;
        const char* script;
    };
    for (const Case& c : {Case{"\\log \\hat{y}_i", "log", "y", "i"}, Case{"\\sin x^2", "sin", "x", "2"},
                          Case{"\\log p_i", "log", "p", "i"}}) {
        const auto list = items(QString::fromUtf8(c.source));
        const BoxItem* name = glyphs(list, QString::fromUtf8(c.name));
        const BoxItem* base = glyphs(list, QString::fromUtf8(c.base));
        const BoxItem* script = glyphs(list, QString::fromUtf8(c.script));
        ASSERT_TRUE(name && base && script) << c.source;
        EXPECT_LT(name->rect.right(), base->rect.left()) << c.source;
        EXPECT_GE(script->rect.left(), base->rect.right() - 0.5) << c.source;
    }
    // \log_2 n keeps its script on the name.
    const auto list = items(QStringLiteral("\\log_2 n"));
    EXPECT_LT(glyphs(list, QStringLiteral("2"))->rect.right(),
              glyphs(list, QStringLiteral("n"))->rect.left());
}

TEST(RealAnswers, AccentedLetterTakesItsScriptsAsTheLetterDoes) {
    for (const char* accent : {"hat", "bar", "tilde", "vec", "dot"}) {
        const auto plain = items(QStringLiteral("y_i + x^2"));
        const auto accented = items(QStringLiteral("\\%1{y}_i + \\%1{x}^2").arg(QLatin1String(accent)));
        for (const auto& [base, script] : {std::pair{"y", "i"}, std::pair{"x", "2"}}) {
            const BoxItem* b0 = glyphs(plain, QString::fromUtf8(base));
            const BoxItem* s0 = glyphs(plain, QString::fromUtf8(script));
            const BoxItem* b1 = glyphs(accented, QString::fromUtf8(base));
            const BoxItem* s1 = glyphs(accented, QString::fromUtf8(script));
            ASSERT_TRUE(b0 && s0 && b1 && s1) << accent;
            EXPECT_NEAR(s1->baseline - b1->baseline, s0->baseline - b0->baseline, 0.5)
                << accent << " " << base;
        }
    }
}

TEST(RealAnswers, AccentOverALowercaseLetterSitsLowerThanOverACapital) {
    for (const char* accent : {"bar", "hat", "vec", "dot", "tilde"}) {
        const auto low = items(QStringLiteral("\\%1{x}").arg(QLatin1String(accent)));
        const auto high = items(QStringLiteral("\\%1{X}").arg(QLatin1String(accent)));
        const BoxItem* lowMark = nullptr;
        const BoxItem* highMark = nullptr;
        for (const BoxItem& item : low)
            lowMark = item.kind == BoxItem::Kind::painter ? &item : lowMark;
        for (const BoxItem& item : high)
            highMark = item.kind == BoxItem::Kind::painter ? &item : highMark;
        ASSERT_TRUE(lowMark && highMark) << accent;
        const qreal lowGap = glyphs(low, QStringLiteral("x"))->baseline - lowMark->rect.top();
        const qreal highGap = glyphs(high, QStringLiteral("X"))->baseline - highMark->rect.top();
        // x is 0.43 em tall and X 0.68 em: the accent follows the letter down by most of that.
        EXPECT_GT(highGap - lowGap, 0.15 * kSize) << accent;
    }
}

// ---- sizes ----

TEST(RealAnswers, ContinuedFractionKeepsDisplaySize) {
    const auto list = items(QStringLiteral("\\cfrac{1}{a + \\cfrac{1}{b + \\cfrac{1}{c}}}"), true);
    const BoxItem* outer = glyphs(list, QStringLiteral("a"));
    const BoxItem* inner = glyphs(list, QStringLiteral("c"));
    ASSERT_TRUE(outer && inner);
    EXPECT_DOUBLE_EQ(inner->fontSize, outer->fontSize);
}

TEST(RealAnswers, ScriptsOfScriptscriptKeepItsSize) {
    const auto list = items(QStringLiteral("x^{2^{3^{4}}} + a_{i_{j_k}}"));
    EXPECT_LT(glyphs(list, QStringLiteral("3"))->fontSize, glyphs(list, QStringLiteral("2"))->fontSize);
    EXPECT_DOUBLE_EQ(glyphs(list, QStringLiteral("4"))->fontSize,
                     glyphs(list, QStringLiteral("3"))->fontSize);
    EXPECT_DOUBLE_EQ(glyphs(list, QStringLiteral("k"))->fontSize,
                     glyphs(list, QStringLiteral("j"))->fontSize);
}

TEST(RealAnswers, SubstackLimitsSitWhereAOneLineLimitSits) {
    const auto one = items(QStringLiteral("\\sum_{i<m} P"), true);
    const auto two = items(QStringLiteral("\\sum_{\\substack{i<m \\\\ j<n}} P"), true);
    const BoxItem* i1 = glyphs(one, QStringLiteral("i"));
    const BoxItem* i2 = glyphs(two, QStringLiteral("i"));
    const BoxItem* j2 = glyphs(two, QStringLiteral("j"));
    const BoxItem* sum2 = glyphs(two, QStringLiteral("∑"));
    ASSERT_TRUE(i1 && i2 && j2 && sum2);
    EXPECT_NEAR(i2->fontSize, i1->fontSize, 1e-6);
    EXPECT_NEAR(i2->baseline - glyphs(two, QStringLiteral("∑"))->baseline,
                i1->baseline - glyphs(one, QStringLiteral("∑"))->baseline, 0.5);
    // The lines are centred under the sign.
    const qreal centre = sum2->rect.center().x();
    EXPECT_LT(i2->rect.left(), centre);
    EXPECT_GT(glyphs(two, QStringLiteral("m"))->rect.right(), centre);
    EXPECT_GT(j2->baseline, i2->baseline);
}

} // namespace
