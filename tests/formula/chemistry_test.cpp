// Chemical equations (\ce) and quantities (\pu) as chemistry answers write them: upright element
// symbols, subscripts from the digits, charges beside them, reaction arrows with their labels,
// states, precipitate and gas marks, addition dots and isotopes.
#include "formula/render/math_formula.h"

#include "box_items.h"
#include "case_name.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

using namespace quenda::formula;
using namespace quenda::formula::test;

namespace {

// Display font size used by every build; gaps below scale with it, so 0.1 * kSize is 2 units.
constexpr qreal kSize = 20;

MathFormula build(const QString& source) {
    MathTextStyle style;
    style.fontSize = kSize;
    style.display = true;
    return MathFormula::build(source, style, 1.0);
}

// Fails on any unknown command as well as on a build error, so a drawing case cannot pass by
// silently dropping notation.
std::vector<BoxItem> items(const QString& source) {
    const MathFormula formula = build(source);
    EXPECT_TRUE(formula.unknownCommands().isEmpty())
        << source.toStdString() << ": " << formula.unknownCommands().join(QLatin1Char(' ')).toStdString();
    return validItems(formula, source);
}

// A glyph under 80% of kSize (16 units) counts as a sub- or superscript; a null item counts as no
// script.
bool isScript(const BoxItem* item) {
    return item && item->fontSize < 0.8 * kSize;
}

// ---- what each piece of notation draws ----

struct DrawCase {
    const char* source;
    const char* text;    // every glyph, in order
    const char* painter; // an arrow or other stroke that must be drawn, or ""
};

// Prints a case by its caseName, so failure messages match the generated test names.
void PrintTo(const DrawCase& c, std::ostream* os) {
    *os << quenda::test::caseName(c.source);
}

class ChemistryDraws : public ::testing::TestWithParam<DrawCase> {};

TEST_P(ChemistryDraws, TheNotationAsChemistsWriteIt) {
    const DrawCase& c = GetParam();
    const QString source = QString::fromUtf8(c.source);
    const auto list = items(source);
    // Brackets are drawn as strokes sized to their content, so they are not among the glyphs.
    static const QRegularExpression brackets(QStringLiteral("[()\\[\\]]"));
    // Brackets are removed from the expected text as well, so "(NH4)2SO4" is compared against
    // "NH42SO4".
    EXPECT_EQ(allText(list), QString::fromUtf8(c.text).remove(brackets)) << c.source;
    // An empty painter string means no stroke is required for that case.
    if (*c.painter) {
        EXPECT_TRUE(painter(list, QString::fromUtf8(c.painter))) << c.source << " draws no " << c.painter;
    }
    // Element symbols are upright, never italic letters.
    for (const BoxItem& item : list) {
        // Only runs made of a single ASCII letter are checked; digits, signs, Greek letters and
        // multi-character runs are skipped.
        if (item.kind == BoxItem::Kind::glyphs && item.text.size() == 1 && item.text.at(0).isLetter() &&
            item.text.at(0).unicode() < 0x80) {
            EXPECT_EQ(FontFace(item.face), FontFace::mainRegular)
                << c.source << ": " << item.text.toStdString();
        }
    }
}

// Each parameter is named from its source through caseName, giving every case a readable name that
// stays apart from the others.
INSTANTIATE_TEST_SUITE_P(
    Chemistry, ChemistryDraws,
    ::testing::Values(
        DrawCase{"\\ce{H2SO4}", "H2SO4", ""}, DrawCase{"\\ce{(NH4)2SO4}", "(NH4)2SO4", ""},
        DrawCase{"\\ce{2H2 + O2 -> 2H2O}", "2H2+O22H2O", "xrightarrow"}, DrawCase{"\\ce{Fe^3+}", "Fe3+", ""},
        DrawCase{"\\ce{Na+}", "Na+", ""}, DrawCase{"\\ce{SO4^2-}", "SO42\u2212", ""},
        DrawCase{"\\ce{OH-}", "OH\u2212", ""}, DrawCase{"\\ce{1/2 O2}", "12O2", "fractionRule"},
        DrawCase{"\\ce{N2 + 3H2 <=> 2NH3}", "N2+3H22NH3", "xequilibriumarrow"},
        DrawCase{"\\ce{A <=>> B}", "AB", "xequilibriumRightarrow"},
        DrawCase{"\\ce{A <<=> B}", "AB", "xequilibriumLeftarrow"},
        DrawCase{"\\ce{A <-> B}", "AB", "xleftrightarrow"}, DrawCase{"\\ce{A <- B}", "AB", "xleftarrow"},
        DrawCase{"\\ce{CaCO3 ->[\\Delta] CaO + CO2 ^}", "CaCO3\u0394CaO+CO2\u2191", "xrightarrow"},
        DrawCase{"\\ce{A ->[H2O][heat] B}", "AH2OheatB", "xrightarrow"},
        DrawCase{"\\ce{Ag+(aq) + Cl-(aq) -> AgCl(s) v}", "Ag+(aq)+Cl\u2212(aq)AgCl(s)\u2193", "xrightarrow"},
        DrawCase{"\\ce{CuSO4.5H2O}", "CuSO4\u00B75H2O", ""},
        DrawCase{"\\ce{CuSO4*5H2O}", "CuSO4\u00B75H2O", ""}, DrawCase{"\\ce{^{14}_{6}C}", "146C", ""},
        DrawCase{"\\ce{^{235}U}", "235U", ""}, DrawCase{"\\ce{[Cu(NH3)4]^2+}", "[Cu(NH3)4]2+", ""},
        DrawCase{"\\ce{CH3-CH3}", "CH3\u2212CH3", ""}, DrawCase{"\\ce{CH2=CH2}", "CH2=CH2", ""},
        DrawCase{"\\pu{1.2e-3 mol L-1}", "1.2\u00B710\u22123molL\u22121", ""},
        DrawCase{"\\pu{9.81 m/s^2}", "9.81m/s2", ""}),
    [](const ::testing::TestParamInfo<DrawCase>& info) { return quenda::test::caseName(info.param.source); });

// ---- where the pieces stand ----

TEST(Chemistry, DigitsAfterASymbolAreSubscriptsAndCoefficientsAreNot) {
    // The first "2" is the coefficient and the second is the subscript of H.
    const auto list = items(QStringLiteral("\\ce{2H2O}"));
    const BoxItem* coefficient = glyphs(list, QStringLiteral("2"), 0);
    const BoxItem* subscript = glyphs(list, QStringLiteral("2"), 1);
    const BoxItem* h = glyphs(list, QStringLiteral("H"));
    ASSERT_TRUE(coefficient && subscript && h);
    EXPECT_FALSE(isScript(coefficient));
    EXPECT_TRUE(isScript(subscript));
    // A larger baseline lies lower on the page, so the subscript sits below H.
    EXPECT_GT(subscript->baseline, h->baseline);
    // The coefficient stands apart from the formula it counts.
    EXPECT_GT(h->rect.left() - coefficient->rect.right(), 0.1 * kSize);
}

TEST(Chemistry, AChargeStandsBesideTheSubscriptNotOverIt) {
    const auto list = items(QStringLiteral("\\ce{SO4^2-}"));
    const BoxItem* four = glyphs(list, QStringLiteral("4"));
    const BoxItem* two = glyphs(list, QStringLiteral("2"));
    const BoxItem* o = glyphs(list, QStringLiteral("O"));
    ASSERT_TRUE(four && two && o);
    // The charge may start at most half a unit before the subscript ends, and it stands raised
    // while the subscript is lowered.
    EXPECT_GE(two->rect.left(), four->rect.right() - 0.5);
    EXPECT_LT(two->baseline, o->baseline);
    EXPECT_GT(four->baseline, o->baseline);
}

TEST(Chemistry, IsotopeNumbersEndFlushAgainstTheSymbol) {
    const auto list = items(QStringLiteral("\\ce{^{235}_{92}U}"));
    const BoxItem* mass = glyphs(list, QStringLiteral("235"));
    const BoxItem* number = glyphs(list, QStringLiteral("92"));
    const BoxItem* u = glyphs(list, QStringLiteral("U"));
    ASSERT_TRUE(mass && number && u);
    // Mass and atomic numbers end within half a unit of each other, and neither reaches past U's
    // left side.
    EXPECT_NEAR(mass->rect.right(), number->rect.right(), 0.5);
    EXPECT_LE(mass->rect.right(), u->rect.left() + 0.5);
    EXPECT_LT(mass->baseline, u->baseline);
    EXPECT_GT(number->baseline, u->baseline);
}

TEST(Chemistry, ArrowLabelsStandAboveAndBelowTheArrow) {
    const auto list = items(QStringLiteral("\\ce{A ->[above][below] B}"));
    const BoxItem* arrow = painter(list, QStringLiteral("xrightarrow"));
    // A lowercase "a" occurs only in "above" and a "w" only in "below", so each one finds its
    // label.
    const BoxItem* a = glyphs(list, QStringLiteral("a"));
    const BoxItem* w = glyphs(list, QStringLiteral("w"));
    ASSERT_TRUE(arrow && a && w);
    EXPECT_LT(a->baseline, arrow->rect.top() + 1);
    EXPECT_GT(w->rect.top(), arrow->rect.center().y());
}

TEST(Chemistry, WordsOfALabelStayApartAndSignsAfterAGasMarkKeepTheirSpace) {
    const auto label = items(QStringLiteral("\\ce{2Al + Fe2O3 ->[high temp] Al2O3 + 2Fe}"));
    // The second "h" ends "high" and "t" begins "temp", so their gap is the space between the two
    // words.
    const BoxItem* h = glyphs(label, QStringLiteral("h"), 1);
    const BoxItem* t = glyphs(label, QStringLiteral("t"));
    ASSERT_TRUE(h && t);
    EXPECT_GT(t->rect.left() - h->rect.right(), 0.15 * h->fontSize);
    // A temperature is no pair of words: 170 °C keeps its unit next to the degree sign.
    const auto temperature = items(QStringLiteral("\\ce{A ->[170^\\circ C] B}"));
    // U+2218, the ring operator, is the glyph that ^\circ draws.
    const BoxItem* degree = glyphs(temperature, QString(QChar(0x2218)));
    const BoxItem* c = glyphs(temperature, QStringLiteral("C"));
    ASSERT_TRUE(degree && c);
    EXPECT_LT(c->rect.left() - degree->rect.right(), 0.1 * c->fontSize);
    // A gas or precipitate mark is no relation: the plus after it is still an operator.
    struct MarkCase {
        const char* source;
        char16_t mark;
    };
    // U+2191 and U+2193 are the up and down arrows used as the gas and precipitate marks.
    for (const MarkCase& c : {MarkCase{"\\ce{Zn + 2HCl -> ZnCl2 + H2 ^ + Q}", 0x2191},
                              MarkCase{"\\ce{BaSO4 v + 2NaCl}", 0x2193}}) {
        const auto list = items(QString::fromUtf8(c.source));
        const BoxItem* mark = glyphs(list, QString(QChar(c.mark)));
        ASSERT_TRUE(mark) << c.source;
        const BoxItem* plus = nullptr;
        // The loop stops when glyphs returns null and keeps the first plus that lies right of the
        // mark.
        for (int i = 0; const BoxItem* p = glyphs(list, QStringLiteral("+"), i); ++i) {
            if (!plus && p->rect.left() > mark->rect.right())
                plus = p;
        }
        ASSERT_TRUE(plus) << c.source;
        // 4/18 of the font size is the medium space around a binary operator, 4.44 units here,
        // with a tolerance of 1 unit.
        EXPECT_NEAR(plus->rect.left() - mark->rect.right(), 4.0 / 18 * kSize, 0.05 * kSize) << c.source;
    }
}

// ---- what a model may write wrongly never breaks the reply ----

TEST(Chemistry, BrokenNotationIsShownNotFailed) {
    // Empty groups, dangling scripts, unclosed arrow labels, nested \ce, a lone coefficient and
    // adjacent formulas must all still build without an error.
    for (const char* source :
         {"\\ce{}", "\\ce{^}", "\\ce{_}", "\\ce{->[}", "\\ce{A ->[x B}", "\\ce{((}", "\\ce{))}", "\\ce{$x}",
          "\\ce{+ + -}", "\\ce{\\ce{\\ce{H2O}}}", "\\ce{^{14}}", "\\ce{2}", "\\ce{1/}", "\\ce{A <=>}",
          "\\pu{}", "\\pu{e-3}", "\\ce{Fe^{3+}}", "\\ce{H2O}\\ce{CO2}"}) {
        const MathFormula formula = build(QString::fromUtf8(source));
        EXPECT_TRUE(formula.isValid()) << source << ": " << formula.errorMessage().toStdString();
    }
    // A missing closing brace is the same syntax error as for any other group.
    EXPECT_FALSE(build(QStringLiteral("\\ce{H2O")).isValid());
}

} // namespace
