/*
 * Checks the formula parser against expected trees, numeric values, matrix properties, the symbol
 * table, the list of unknown commands, error messages with positions, and limits on depth and run
 * time. Most checks compare the string from toString() on the parsed root with an expected string.
 * The cases sit in tables that feed two parameterised fixtures: ParserTrees for input that must
 * parse and ParserErrors for input that must throw. Almost every check builds a fresh Parser. The
 * exceptions are the tests that reuse one Parser on purpose, to show that a second parse keeps
 * nothing from the first.
 */
#include "formula/parser/command_table.h"
#include "formula/parser/parser.h"

#include "case_name.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

using namespace quenda::formula;

namespace {

// Parses the source with a new Parser and returns the root's toString(). Any ParseException is
// left for the caller to catch.
QString tree(const QString& source) {
    Parser parser;
    // The returned node is used only for its string form, so whoever owns the node is not involved
    // in the comparison.
    return parser.parse(source)->toString();
}

// One tree case: TeX source and the toString() output expected for it. Both are UTF-8, because the
// expected trees hold characters such as ∑, ′ and →.
struct TreeCase {
    const char* source;
    const char* tree;
};

// gtest calls this to print a parameter, so failures and listings show the name caseName builds
// from the source rather than the raw bytes of the struct.
void PrintTo(const TreeCase& c, std::ostream* os) {
    *os << quenda::test::caseName(c.source);
}

// Fixture with no state of its own; the Grammar, Vocabulary and Mends suites below all instantiate
// it.
class ParserTrees : public ::testing::TestWithParam<TreeCase> {};

// Passes only when the whole tree string matches, so any change to a node's toString() format must
// be copied into every expected string.
TEST_P(ParserTrees, BuildsTheTree) {
    const TreeCase& c = GetParam();
    // An exception is caught here so that it fails this one case with its source and message, and
    // the other cases still run.
    try {
        // Both sides are compared as std::string so that gtest prints readable text on a mismatch.
        // The source is decoded as UTF-8 because some cases contain characters outside ASCII.
        EXPECT_EQ(tree(QString::fromUtf8(c.source)).toStdString(), c.tree) << c.source;
    } catch (const ParseException& e) {
        // Uses what() where the error tests use toString(), so this message does not carry the "at
        // position" suffix.
        ADD_FAILURE() << c.source << ": " << e.what();
    }
}

// Core grammar. Juxtaposition is shown as a BinaryOpNode with an empty operator: "2x" gives
// BinaryOpNode(, NumberNode(2), VariableNode(x)). Chains nest to the left: a-b-c is (a-b)-c. Empty
// or blank input gives GroupNode([]), and a one-item brace group collapses to that item. A bracket
// without its partner becomes a plain VariableNode, as in "[a,b)" and "a]". In array cases, the
// fields after the rows show the column-rule positions read from the spec, for example [-1, 0, 1]
// for {|c|c|}.
INSTANTIATE_TEST_SUITE_P(
    Grammar, ParserTrees,
    ::testing::Values(
        TreeCase{"", "GroupNode([])"}, TreeCase{"   ", "GroupNode([])"},
        TreeCase{"a+b=c",
                 "BinaryOpNode(=, BinaryOpNode(+, VariableNode(a), VariableNode(b)), VariableNode(c))"},
        TreeCase{"a-b-c",
                 "BinaryOpNode(-, BinaryOpNode(-, VariableNode(a), VariableNode(b)), VariableNode(c))"},
        TreeCase{"2x", "BinaryOpNode(, NumberNode(2), VariableNode(x))"},
        TreeCase{"xy", "BinaryOpNode(, VariableNode(x), VariableNode(y))"},
        TreeCase{"a*b/c",
                 "BinaryOpNode(/, BinaryOpNode(*, VariableNode(a), VariableNode(b)), VariableNode(c))"},
        TreeCase{"{a*}", "BinaryOpNode(, VariableNode(a), VariableNode(*))"},
        TreeCase{"-x", "UnaryOpNode(-, VariableNode(x))"}, TreeCase{"+1", "UnaryOpNode(+, NumberNode(1))"},
        TreeCase{"x^{+}", "SuperscriptNode(VariableNode(x), VariableNode(+))"},
        TreeCase{"x^{-}", "SuperscriptNode(VariableNode(x), VariableNode(-))"},
        TreeCase{"x'", "SuperscriptNode(VariableNode(x), VariableNode(′))"},
        TreeCase{"x''", "SuperscriptNode(VariableNode(x), GroupNode([VariableNode(′), VariableNode(′)]))"},
        TreeCase{"x'^2", "SuperscriptNode(VariableNode(x), NumberNode(2))"},
        TreeCase{"x^2'", "SuperscriptNode(VariableNode(x), GroupNode([NumberNode(2), VariableNode(′)]))"},
        TreeCase{"x_i^2", "SubSuperscriptNode(VariableNode(x), VariableNode(i), NumberNode(2))"},
        TreeCase{"f(x)", "FunctionNode(f, VariableNode(x), true)"},
        TreeCase{"a(b+c)", "FunctionNode(a, BinaryOpNode(+, VariableNode(b), VariableNode(c)), true)"},
        TreeCase{"f(x,y)",
                 "FunctionNode(f, GroupNode([VariableNode(x), VariableNode(,), VariableNode(y)]), true)"},
        TreeCase{"f()", "FunctionNode(f, GroupNode([]), true)"},
        TreeCase{"\\hat{f}(x)", "GroupNode([DecorationNode(hat, VariableNode(f)), VariableNode((), "
                                "VariableNode(x), VariableNode())])"},
        TreeCase{"f_1(x)", "BinaryOpNode(, SubscriptNode(VariableNode(f), NumberNode(1)), DelimiterNode((, "
                           "), VariableNode(x), "
                           "none))"},
        TreeCase{"\\mathbf{v}(t)",
                 "GroupNode([BoldNode(VariableNode(v)), VariableNode((), VariableNode(t), VariableNode())])"},
        TreeCase{"\\sin^2 x", "SuperscriptNode(FunctionNode(sin, VariableNode(x), false), NumberNode(2))"},
        TreeCase{"\\log_2 n", "SubscriptNode(FunctionNode(log, VariableNode(n), false), NumberNode(2))"},
        TreeCase{"\\sin(x)", "FunctionNode(sin, VariableNode(x), true)"},
        TreeCase{"\\exp{x+1}", "FunctionNode(exp, BinaryOpNode(+, VariableNode(x), NumberNode(1)), false)"},
        TreeCase{"\\sum_{i=1}^n i", "BinaryOpNode(, SubSuperscriptNode(VariableNode(∑), BinaryOpNode(=, "
                                    "VariableNode(i), NumberNode(1)), "
                                    "VariableNode(n)), VariableNode(i))"},
        TreeCase{"\\int\\limits_0^1",
                 "SubSuperscriptNode(VariableNode(∫), NumberNode(0), NumberNode(1), limits)"},
        TreeCase{"\\int\\nolimits_0", "SubscriptNode(VariableNode(∫), NumberNode(0), nolimits)"},
        TreeCase{"\\sum_a_b",
                 "BinaryOpNode(, SubscriptNode(VariableNode(∑), VariableNode(a)), VariableNode(b))"},
        TreeCase{"\\lim_{n}", "SubscriptNode(FunctionNode(lim, GroupNode([]), false), VariableNode(n))"},
        TreeCase{"\\limits", "GroupNode([])"}, TreeCase{"{a}", "VariableNode(a)"},
        TreeCase{"{}", "GroupNode([])"},
        TreeCase{"{a,b}", "GroupNode([VariableNode(a), VariableNode(,), VariableNode(b)])"},
        TreeCase{"{a,}", "GroupNode([VariableNode(a), VariableNode(,)])"},
        TreeCase{"a,b", "GroupNode([VariableNode(a), VariableNode(,), VariableNode(b)])"},
        TreeCase{"a,", "GroupNode([VariableNode(a), VariableNode(,)])"},
        TreeCase{"[a]", "DelimiterNode([, ], VariableNode(a), none)"},
        TreeCase{"[a,b)", "GroupNode([BinaryOpNode(, VariableNode([), VariableNode(a)), VariableNode(,), "
                          "VariableNode(b), VariableNode())])"},
        TreeCase{"a]", "BinaryOpNode(, VariableNode(a), VariableNode(]))"},
        TreeCase{"|x|", "BinaryOpNode(, BinaryOpNode(, VariableNode(|), VariableNode(x)), VariableNode(|))"},
        TreeCase{"\\alpha", "VariableNode(\\alpha)"}, TreeCase{"\\Omega", "VariableNode(\\Omega)"},
        TreeCase{"\\times", "VariableNode(×)"}, TreeCase{"\\|", "VariableNode(‖)"},
        TreeCase{"\\circ", "VariableNode(∘)"}, TreeCase{"\\degree", "VariableNode(°)"},
        TreeCase{"\\foo{x}", "BinaryOpNode(, VariableNode(\\foo), VariableNode(x))"},
        TreeCase{"\\Re(z)", "FunctionNode(ℜ, VariableNode(z), true)"}, TreeCase{"\\Im", "VariableNode(ℑ)"},
        TreeCase{"\\,", "SpaceNode(thin)"}, TreeCase{"\\!", "SpaceNode(negative)"},
        TreeCase{"\\hat x", "DecorationNode(hat, VariableNode(x))"},
        TreeCase{"\\not=", "DecorationNode(not, VariableNode(=))"},
        TreeCase{"\\overline{ab}",
                 "DecorationNode(overline, BinaryOpNode(, VariableNode(a), VariableNode(b)))"},
        TreeCase{"\\mathbf{x}", "BoldNode(VariableNode(x))"},
        TreeCase{"\\mathbb R", "MathbbNode(VariableNode(R))"},
        TreeCase{"\\mathsf{A}", "MathsfNode(VariableNode(A))"},
        TreeCase{"\\frac{a}{b}", "FractionNode(VariableNode(a), VariableNode(b))"},
        TreeCase{"\\binom{n}{k}", "BinomNode(VariableNode(n), VariableNode(k))"},
        TreeCase{"\\sqrt{x}", "SqrtNode(none, VariableNode(x))"},
        TreeCase{"\\sqrt[3]{x}", "SqrtNode(NumberNode(3), VariableNode(x))"},
        TreeCase{"\\sqrt[n+1]{x}",
                 "SqrtNode(GroupNode([VariableNode(n), VariableNode(+), NumberNode(1)]), VariableNode(x))"},
        TreeCase{"\\underset{a}{b}", "OverUnderNode(VariableNode(b), none, VariableNode(a))"},
        TreeCase{"\\tag{1a}", "TagNode(1a)"},
        TreeCase{"\\operatorname{arg max}", "FunctionNode(argmax, GroupNode([]), false)"},
        TreeCase{"\\text{a  b}", "TextNode(a b)"}, TreeCase{"\\text{\\%off}", "TextNode(%off)"},
        TreeCase{"\\text{ if }", "TextNode( if )"}, TreeCase{"\\text{a{b}c}", "TextNode(abc)"},
        TreeCase{"\\text{if } x", "BinaryOpNode(, TextNode(if ), VariableNode(x))"},
        TreeCase{"\\xleftarrow{f}", "XArrowNode(left, VariableNode(f), none)"},
        TreeCase{"\\xrightarrow[b]{a}", "XArrowNode(right, VariableNode(a), VariableNode(b))"},
        TreeCase{"\\substack{a\\\\b c}",
                 "SubstackNode([VariableNode(a), GroupNode([VariableNode(b), VariableNode(c)])])"},
        TreeCase{"\\substack{\\\\a}", "SubstackNode([GroupNode([]), VariableNode(a)])"},
        TreeCase{"\\left.\\frac{a}{b}\\right|",
                 "DelimiterNode(, |, FractionNode(VariableNode(a), VariableNode(b)), none)"},
        TreeCase{"\\left\\langle x \\right\\rangle", "DelimiterNode(⟨, ⟩, VariableNode(x), none)"},
        TreeCase{"\\left\\{ x \\right.", "DelimiterNode({, , VariableNode(x), none)"},
        TreeCase{"\\bigl(", "DelimiterNode((, , GroupNode([]), 1)"},
        TreeCase{"\\Biggr]", "DelimiterNode(, ], GroupNode([]), 4)"},
        TreeCase{"\\Big\\{", "DelimiterNode({, , GroupNode([]), 2)"},
        TreeCase{"\\biggm|", "DelimiterNode(|, , GroupNode([]), 3)"},
        TreeCase{"\\{a,b\\}",
                 "DelimiterNode({, }, GroupNode([VariableNode(a), VariableNode(,), VariableNode(b)]), none)"},
        TreeCase{"\\begin{pmatrix}1&2\\\\3&4\\\\\\end{pmatrix}",
                 "MatrixNode(pmatrix, [[NumberNode(1), NumberNode(2)], [NumberNode(3), NumberNode(4)]])"},
        TreeCase{
            "\\begin{matrix}a&&b\\\\\\\\c\\end{matrix}",
            "MatrixNode(matrix, [[VariableNode(a), GroupNode([]), VariableNode(b)], [VariableNode(c)]])"},
        TreeCase{"\\begin{aligned}a&=b\\end{aligned}",
                 "MatrixNode(aligned, [[VariableNode(a), BinaryOpNode(=, GroupNode([]), VariableNode(b))]])"},
        TreeCase{"\\begin{cases}1,&x\\end{cases}",
                 "MatrixNode(cases, [[GroupNode([NumberNode(1), VariableNode(,)]), VariableNode(x)]])"},
        TreeCase{"\\begin{array}{c|c:c}a&b&c\\\\\\hdashline d&e&f\\end{array}",
                 "MatrixNode(matrix, [[VariableNode(a), VariableNode(b), VariableNode(c)], [VariableNode(d), "
                 "VariableNode(e), VariableNode(f)]], [0], [1], [0], align ccc)"},
        TreeCase{
            "\\begin{array}{|c|c|}a&b\\end{array}",
            "MatrixNode(matrix, [[VariableNode(a), VariableNode(b)]], [-1, 0, 1], none, none, align cc)"},
        TreeCase{"\\begin{array}{cc}a&b\\end{array}",
                 "MatrixNode(matrix, [[VariableNode(a), VariableNode(b)]], align cc)"}));

// Formulas as models write them: TeX's one-token arguments, the environments and constructs of
// everyday answers.
INSTANTIATE_TEST_SUITE_P(
    Vocabulary, ParserTrees,
    ::testing::Values(
        TreeCase{"\\frac12", "FractionNode(NumberNode(1), NumberNode(2))"},
        TreeCase{"\\frac123", "BinaryOpNode(, FractionNode(NumberNode(1), NumberNode(2)), NumberNode(3))"},
        TreeCase{"\\frac a b", "FractionNode(VariableNode(a), VariableNode(b))"},
        TreeCase{"\\frac\\pi 2", "FractionNode(VariableNode(\\pi), NumberNode(2))"},
        TreeCase{"\\sqrt 2", "SqrtNode(none, NumberNode(2))"},
        TreeCase{"\\binom nk", "BinomNode(VariableNode(n), VariableNode(k))"},
        TreeCase{"x^\\alpha", "SuperscriptNode(VariableNode(x), VariableNode(\\alpha))"},
        TreeCase{"\\sin", "FunctionNode(sin, GroupNode([]), false)"},
        TreeCase{"\\ker f", "FunctionNode(ker, VariableNode(f), false)"},
        TreeCase{"k!(n-k)!",
                 "BinaryOpNode(, BinaryOpNode(, BinaryOpNode(, VariableNode(k), VariableNode(!)), "
                 "DelimiterNode((, ), BinaryOpNode(-, VariableNode(n), VariableNode(k)), none)), "
                 "VariableNode(!))"},
        TreeCase{"(0, 1]", "GroupNode([BinaryOpNode(, VariableNode((), NumberNode(0)), VariableNode(,), "
                           "BinaryOpNode(, NumberNode(1), VariableNode(]))])"},
        TreeCase{
            "\\mathrm{H_2O}",
            "MathrmNode(BinaryOpNode(, SubscriptNode(VariableNode(H), NumberNode(2)), VariableNode(O)))"},
        TreeCase{"\\text{if } x", "BinaryOpNode(, TextNode(if ), VariableNode(x))"},
        TreeCase{"a \\bmod n",
                 "BinaryOpNode(, BinaryOpNode(, VariableNode(a), AtomNode(bin, MathrmNode(TextNode(mod)))), "
                 "VariableNode(n))"},
        TreeCase{
            "\\pmod{n}",
            "GroupNode([SpaceNode(quad), DelimiterNode((, ), GroupNode([TextNode(mod), SpaceNode(0.3333em), "
            "VariableNode(n)]), none)])"},
        TreeCase{"\\overset{a}{=}", "OverUnderNode(VariableNode(=), VariableNode(a), none)"},
        TreeCase{"\\stackrel{?}{=}", "OverUnderNode(VariableNode(=), VariableNode(?), none)"},
        TreeCase{"\\boxed{x}", "DecorationNode(boxed, VariableNode(x))"},
        TreeCase{"\\cancel x", "DecorationNode(cancel, VariableNode(x))"},
        TreeCase{"\\color{red}x+y", "ColorNode(red, BinaryOpNode(+, VariableNode(x), VariableNode(y)))"},
        TreeCase{"\\textcolor{#0a0}{x}+y",
                 "BinaryOpNode(+, ColorNode(#0a0, VariableNode(x)), VariableNode(y))"},
        TreeCase{"\\displaystyle x", "MathStyleNode(0, VariableNode(x))"},
        TreeCase{"\\operatorname*{argmax}_x",
                 "SubscriptNode(FunctionNode(argmax, GroupNode([]), false), VariableNode(x), limits)"},
        TreeCase{"\\operatorname{argmax}_x",
                 "SubscriptNode(FunctionNode(argmax, GroupNode([]), false), VariableNode(x))"},
        TreeCase{"\\left\\lvert x \\right\\rVert", "DelimiterNode(|, ‖, VariableNode(x), none)"},
        TreeCase{"\\begin{align*}a&=b\\\\&=c\\end{align*}",
                 "MatrixNode(align*, [[VariableNode(a), BinaryOpNode(=, GroupNode([]), VariableNode(b))], "
                 "[GroupNode([]), BinaryOpNode(=, GroupNode([]), VariableNode(c))]])"},
        // Numbered environments: one number for an equation, one per line of align and its kin.
        TreeCase{"\\begin{equation}x\\end{equation}",
                 "GroupNode([MatrixNode(equation, [[VariableNode(x)]]), TagNode(1)])"},
        TreeCase{"\\begin{equation*}x\\end{equation*}", "MatrixNode(equation*, [[VariableNode(x)]])"},
        TreeCase{"\\begin{alignat}{2}a&=b\\end{alignat}",
                 "MatrixNode(alignat, [[VariableNode(a), GroupNode([BinaryOpNode(=, GroupNode([]), "
                 "VariableNode(b)), "
                 "TagNode(1)])]])"},
        TreeCase{
            "\\begin{array}{|l|r|}\\hline a&b\\\\\\hline\\end{array}",
            "MatrixNode(matrix, [[VariableNode(a), VariableNode(b)]], [-1, 0, 1], none, none, rows [-1, 0], "
            "align lr)"},
        TreeCase{
            "\\begin{pmatrix}|x|&[a]\\\\a:b&c\\end{pmatrix}",
            "MatrixNode(pmatrix, [[BinaryOpNode(, BinaryOpNode(, VariableNode(|), VariableNode(x)), "
            "VariableNode(|)), DelimiterNode([, ], VariableNode(a), none)], [BinaryOpNode(, BinaryOpNode(, "
            "VariableNode(a), VariableNode(:)), VariableNode(b)), VariableNode(c)]])"}));

// Behaviour this engine adds where the plain grammar would lose, hide or refuse input.
INSTANTIATE_TEST_SUITE_P(
    Mends, ParserTrees,
    ::testing::Values(
        // Numbers keep their text.
        TreeCase{"007", "NumberNode(007)"}, TreeCase{"3.10", "NumberNode(3.10)"},
        TreeCase{"12345678901234567890", "NumberNode(12345678901234567890)"},
        TreeCase{"10,000", "NumberNode(10,000)"}, TreeCase{"1,234,567.5", "NumberNode(1,234,567.5)"},
        TreeCase{"10, 000", "GroupNode([NumberNode(10), VariableNode(,), NumberNode(000)])"},
        TreeCase{"(1,2)",
                 "DelimiterNode((, ), GroupNode([NumberNode(1), VariableNode(,), NumberNode(2)]), none)"},
        // Scripts after a call belong to it instead of ending the formula.
        TreeCase{"f(x)^2", "SuperscriptNode(FunctionNode(f, VariableNode(x), true), NumberNode(2))"},
        TreeCase{"f(x)_i'", "SubSuperscriptNode(FunctionNode(f, VariableNode(x), true), VariableNode(i), "
                            "VariableNode(′))"},
        // Commas inside \left ... \right.
        TreeCase{
            "\\left(x_1, x_2\\right)",
            "DelimiterNode((, ), GroupNode([SubscriptNode(VariableNode(x), NumberNode(1)), VariableNode(,), "
            "SubscriptNode(VariableNode(x), NumberNode(2))]), none)"},
        // \circ is the ring operator.
        TreeCase{"90^\\circ", "SuperscriptNode(NumberNode(90), VariableNode(∘))"},
        // The bracketed label of an extensible arrow is closed by its bracket.
        TreeCase{"\\xrightarrow[n]{f}", "XArrowNode(right, VariableNode(f), VariableNode(n))"},
        // Empty pairs stay pairs.
        TreeCase{"()", "DelimiterNode((, ), GroupNode([]), none)"},
        TreeCase{"\\{\\}", "DelimiterNode({, }, GroupNode([]), none)"},
        TreeCase{"\\left(\\right)", "DelimiterNode((, ), GroupNode([]), none)"},
        // Tokens left over at the top level are shown, not dropped.
        TreeCase{"a:b", "BinaryOpNode(, BinaryOpNode(, VariableNode(a), VariableNode(:)), VariableNode(b))"},
        TreeCase{
            "f: X \\to Y",
            "BinaryOpNode(, BinaryOpNode(, BinaryOpNode(, BinaryOpNode(, VariableNode(f), VariableNode(:)), "
            "VariableNode(X)), VariableNode(→)), VariableNode(Y))"},
        TreeCase{"x)^2", "GroupNode([VariableNode(x), SuperscriptNode(VariableNode()), NumberNode(2))])"},
        TreeCase{"a}", "GroupNode([VariableNode(a), VariableNode(})])"},
        TreeCase{"a \\\\ b", "MatrixNode(gathered, [[VariableNode(a)], [VariableNode(b)]])"},
        TreeCase{"a &= b \\\\ c &= d",
                 "MatrixNode(aligned, [[VariableNode(a), BinaryOpNode(=, GroupNode([]), VariableNode(b))], "
                 "[VariableNode(c), BinaryOpNode(=, GroupNode([]), VariableNode(d))]])"}));

// The value is read from the number's text. Separators are dropped and leading zeros ignored:
// "10,000" gives 10000 and "007" gives 7. A trailing point is accepted, so "1." gives 1. The
// 20-digit case is compared only as a double.
TEST(Parser, NumbersConvertToTheirValue) {
    // A local struct without a name keeps each source next to the value it must give.
    const struct {
        const char* source;
        double value;
    } cases[] = {{"007", 7},
                 {"0.50", 0.5},
                 {"10,000", 10000},
                 {"12345678901234567890", 12345678901234567890.0},
                 {"1.", 1}};
    // Each case gets its own Parser, so a case cannot pass on state left by the one before it.
    for (const auto& c : cases) {
        Parser parser;
        // The sources are ASCII, so decoding them as Latin-1 gives the same text as UTF-8.
        const MathNodePtr node = parser.parse(QString::fromLatin1(c.source));
        // ASSERT rather than EXPECT stops the test here, so as<NumberNode>() is dereferenced only
        // when the root really is a NumberNode.
        ASSERT_TRUE(node->is<NumberNode>()) << c.source;
        EXPECT_DOUBLE_EQ(node->as<NumberNode>()->value(), c.value) << c.source;
    }
}

// columnCount is taken from the first row alone. Here row "a" has one cell and row "b&c&d" has
// three, yet the count is 1. hasAnyLines is true because the spec {c|c} contains a vertical rule.
TEST(Parser, MatrixDerivedValues) {
    Parser parser;
    const MathNodePtr node = parser.parse(QStringLiteral("\\begin{array}{c|c}a\\\\b&c&d\\end{array}"));
    const auto* matrix = node->as<MatrixNode>();
    // as<MatrixNode>() yields a pointer that is null when the root is some other kind, so the test
    // stops before using it.
    ASSERT_TRUE(matrix);
    EXPECT_EQ(matrix->columnCount(), 1); // the first row's length
    EXPECT_TRUE(matrix->hasAnyLines());
    // An environment with no rows and no column spec: zero columns and no rules.
    const MathNodePtr plain = parser.parse(QStringLiteral("\\begin{matrix}\\end{matrix}"));
    EXPECT_EQ(plain->as<MatrixNode>()->columnCount(), 0);
    EXPECT_FALSE(plain->as<MatrixNode>()->hasAnyLines());
}

// Looks up command names without the leading backslash and expects each to be classed as a symbol
// whose payload is the one character drawn for it.
TEST(Parser, SymbolVocabularyCoversEverydayAnswers) {
    // The symbols models write, each drawn as its character rather than its source text.
    const struct {
        // Command name as it appears after the backslash; it may be a single punctuation character
        // such as "%".
        const char* command;
        // The expected payload, a UTF-8 string. Several commands share one (lvert and vert give
        // "|", bot and perp give "⊥").
        const char* character;
    } cases[] = {
        {"ne", "≠"},         {"mid", "∣"},        {"nmid", "∤"},       {"parallel", "∥"},
        {"perp", "⊥"},       {"top", "⊤"},        {"bot", "⊥"},        {"ell", "ℓ"},
        {"hbar", "ℏ"},       {"mapsto", "↦"},     {"longmapsto", "⟼"}, {"rightleftharpoons", "⇌"},
        {"iff", "⟺"},        {"implies", "⟹"},    {"impliedby", "⟸"},  {"lVert", "‖"},
        {"rVert", "‖"},      {"lvert", "|"},      {"rvert", "|"},      {"Vert", "‖"},
        {"vert", "|"},       {"%", "%"},          {"#", "#"},          {"&", "&"},
        {"_", "_"},          {"dots", "…"},       {"cdots", "⋯"},      {"ldots", "…"},
        {"vdots", "⋮"},      {"ddots", "⋱"},      {"prime", "′"},      {"emptyset", "∅"},
        {"varnothing", "∅"}, {"complement", "∁"}, {"angle", "∠"},      {"triangle", "△"},
        {"square", "□"},     {"checkmark", "✓"},  {"leadsto", "⇝"},    {"approxeq", "≊"},
        {"preceq", "⪯"},     {"aleph", "ℵ"},      {"vdash", "⊢"},      {"models", "⊨"},
    };
    for (const auto& c : cases) {
        // lookupCommand returns a reference, which is read only within this loop pass.
        const CommandInfo& info = lookupCommand(QString::fromLatin1(c.command));
        EXPECT_EQ(info.commandClass, CommandClass::symbol) << c.command;
        EXPECT_EQ(info.payload, QString::fromUtf8(c.character)) << c.command;
    }
    // A lower bound rather than an exact count, so adding symbols keeps this test passing while a
    // table that loses many entries fails it.
    EXPECT_GT(symbolCommandCount(), 250);
}

// A row break or an alignment mark at the top level turns the formula into a gathered or aligned
// MatrixNode. Each cell keeps the reading the main grammar gives it, so bars, brackets and colons
// survive inside cells.
TEST(Parser, TopLevelRowsKeepTheFirstReading) {
    // A row break or alignment mark outside an environment used to send the whole formula through
    // the stricter cell grammar a second time, which refused bars, brackets and colons: the
    // formula fell back to its source.
    const struct {
        // UTF-8 TeX source that has a top-level row break.
        const char* source;
        // Expected toString() output for the whole formula.
        const char* tree;
    } cases[] = {
        {"x + y = 1 \\\\ |x| < 2", "MatrixNode(gathered, [[BinaryOpNode(=, BinaryOpNode(+, VariableNode(x), "
                                   "VariableNode(y)), NumberNode(1))], "
                                   "[BinaryOpNode(<, BinaryOpNode(, BinaryOpNode(, VariableNode(|), "
                                   "VariableNode(x)), VariableNode(|)), "
                                   "NumberNode(2))]])"},
        {"a &= [0, 1] \\\\ f &: X \\to Y",
         "MatrixNode(aligned, [[VariableNode(a), BinaryOpNode(=, GroupNode([]), DelimiterNode([, ], "
         "GroupNode([NumberNode(0), VariableNode(,), NumberNode(1)]), none))], [VariableNode(f), "
         "BinaryOpNode(, BinaryOpNode(, BinaryOpNode(, VariableNode(:), VariableNode(X)), VariableNode(→)), "
         "VariableNode(Y))]])"},
    };
    // The cases are looped inline rather than parameterised, so a failure names its case through
    // the source streamed after the check.
    for (const auto& c : cases) {
        Parser parser;
        try {
            EXPECT_EQ(parser.parse(QString::fromUtf8(c.source))->toString().toStdString(), c.tree)
                << c.source;
        } catch (const ParseException& e) {
            // toString() adds the position, so a failure here shows where in the source the parser
            // stopped.
            ADD_FAILURE() << c.source << ": " << e.toString().toStdString();
        }
    }
}

// The list holds each unknown command once, in the order it first appears. \foo occurs twice but
// is listed once. \alpha and \mid are known commands, so they are left out, and \baz counts even
// though it takes an argument.
TEST(Parser, UnknownCommandsAreReportedOnce) {
    Parser parser;
    parser.parse(QStringLiteral("\\foo + \\alpha + \\baz{x} \\foo \\mid"));
    EXPECT_EQ(parser.unknownCommands(), QStringList({QStringLiteral("foo"), QStringLiteral("baz")}));
    // A second parse on the same Parser replaces the list: after parsing "x" it is empty, not the
    // list from the first call.
    parser.parse(QStringLiteral("x"));
    EXPECT_TRUE(parser.unknownCommands().isEmpty());
}

// One error case: source, exact message text, and the character offset the exception reports.
struct ErrorCase {
    const char* source;
    const char* message;
    // Offset into the decoded source. "\\frac" is the five characters \frac, so an error at end of
    // input is reported at 5.
    int position;
};

// Gives error cases the same readable gtest names as tree cases.
void PrintTo(const ErrorCase& c, std::ostream* os) {
    *os << quenda::test::caseName(c.source);
}

// Fixture with no state of its own; the Syntax and Unclosed suites instantiate it.
class ParserErrors : public ::testing::TestWithParam<ErrorCase> {};

// Passes only when parsing throws a ParseException whose message, position and combined string all
// match.
TEST_P(ParserErrors, ThrowsWithMessageAndPosition) {
    const ErrorCase& c = GetParam();
    Parser parser;
    try {
        // The node is kept so that, if nothing is thrown, the failure can show what the input
        // parsed to.
        const MathNodePtr node = parser.parse(QString::fromUtf8(c.source));
        // Reached only when parse() returned normally, which is itself the failure.
        ADD_FAILURE() << c.source << " parsed as " << node->toString().toStdString();
    } catch (const ParseException& e) {
        EXPECT_EQ(e.message().toStdString(), c.message) << c.source;
        EXPECT_EQ(e.position(), c.position) << c.source;
        // The combined form is "ParseException: <message> at position <n>". %1 takes the message
        // and %2 the position, in that order.
        EXPECT_EQ(e.toString(), QStringLiteral("ParseException: %1 at position %2")
                                    .arg(QString::fromUtf8(c.message))
                                    .arg(c.position));
    }
}

// Positions count characters of the decoded source. In "\\xrightarrow x", \xrightarrow takes
// offsets 0 to 11, the space is 12, and the offending x is 13. When the input runs out, the
// position equals the source length, as with 9 for "\\dfrac{a}". The message names the token
// actually found, spelled TokenType.<name>.
INSTANTIATE_TEST_SUITE_P(
    Syntax, ParserErrors,
    ::testing::Values(
        ErrorCase{"\\frac", "Expected \"{\" after \\frac, got TokenType.eof", 5},
        ErrorCase{"\\frac1", "Expected \"{\" for denominator, got TokenType.eof", 6},
        ErrorCase{"\\frac+1", "Expected \"{\" after \\frac, got TokenType.plus", 5},
        ErrorCase{"\\dfrac{a}", "Expected \"{\" for denominator, got TokenType.eof", 9},
        ErrorCase{"\\frac{a b", "Expected \"}\" after numerator, got TokenType.eof", 9},
        ErrorCase{"\\binom{a}", "Expected \"{\" for bottom, got TokenType.eof", 9},
        ErrorCase{"\\sqrt", "Expected \"{\" after \\sqrt, got TokenType.eof", 5},
        ErrorCase{"\\underset{a}", "Expected \"{\" for underset content, got TokenType.eof", 12},
        ErrorCase{"\\xrightarrow x", "Expected \"{\" after \\xrightarrow, got TokenType.variable", 13},
        ErrorCase{"\\xleftarrow[a", "Expected \"]\" after xarrow subscript, got TokenType.eof", 13},
        ErrorCase{"\\mathcal{A", "Expected \"}\" after mathcal content, got TokenType.eof", 10},
        ErrorCase{"\\hat{x", "Expected \"}\" after decoration content, got TokenType.eof", 6},
        ErrorCase{"\\text x", "Expected \"{\" after \\text, got TokenType.variable", 6},

        ErrorCase{"{a", "Expected \"}\", got TokenType.eof", 2},

        ErrorCase{"^2", "Unexpected token: TokenType.caret", 0},
        ErrorCase{"x^", "Unexpected token: TokenType.eof", 2},

        ErrorCase{"\\right)", "Unexpected \\right", 0}, ErrorCase{"\\end{x}", "Unexpected \\end", 0},
        ErrorCase{"\\}", "Unexpected \\}", 0}, ErrorCase{"a \\right)", "Unexpected \\right", 2},
        ErrorCase{"\\left( x", "Expected \\right", 8},
        ErrorCase{"\\left x \\right)", "Expected delimiter after \\left or \\right", 6},
        ErrorCase{"\\bigl", "Expected delimiter after \\big command", 5},
        ErrorCase{"\\bigl x", "Expected delimiter after \\big command, got TokenType.variable", 6},
        ErrorCase{"\\{ x", "Expected \\}", 4},
        ErrorCase{"\\begin{foo}x\\end{foo}", "Unknown environment: foo", 11},
        ErrorCase{"\\begin{align*}", "Expected \\end{align*}", 14},
        ErrorCase{"\\begin{align*}x\\end{align}", "Expected \\end{align*}", 25},
        ErrorCase{"\\begin{}", "Expected name", 7},
        ErrorCase{"\\begin{pmatrix}1&2", "Expected \\end{pmatrix}", 18},
        ErrorCase{"\\begin{pmatrix}1\\end{bmatrix}", "Expected \\end{pmatrix}", 28},
        ErrorCase{"\\begin{array}{cc}a\\end{matrix}", "Expected \\end{array}", 29},
        ErrorCase{"\\begin{array}c", "Expected \"{\" after \\begin{array}, got TokenType.variable", 13},
        ErrorCase{"\\begin{pmatrix}a}\\end{pmatrix}", "Unexpected token: TokenType.rightBrace", 16}));

// Input cut off mid-formula (a streamed reply) ends in an error, never in a hang.
INSTANTIATE_TEST_SUITE_P(
    Unclosed, ParserErrors,
    ::testing::Values(
        ErrorCase{"\\text{ab", "Expected \"}\", got TokenType.eof", 8},
        ErrorCase{"\\text{a{b}", "Expected \"}\", got TokenType.eof", 10},
        ErrorCase{"\\operatorname{ab", "Expected \"}\", got TokenType.eof", 16},
        ErrorCase{"\\tag{1", "Expected \"}\", got TokenType.eof", 6},
        ErrorCase{"\\sqrt[3", "Expected \"]\" after sqrt index, got TokenType.eof", 7},
        ErrorCase{"\\sqrt[(3)]{x}", "Expected \"]\" after sqrt index, got TokenType.leftParen", 6},
        ErrorCase{"\\frac{a}{", "Expected \"}\" after denominator, got TokenType.eof", 9},
        ErrorCase{"\\substack{a", "Expected \"}\" after \\substack content, got TokenType.eof", 11},
        ErrorCase{"\\begin{array}{cc", "Expected \"}\" after array alignment, got TokenType.eof", 16},
        ErrorCase{"\\begin{cases}a&b", "Expected \\end{cases}", 16}));

// A malformed number throws NumberFormatException, not a ParseException. It carries the whole
// digit-and-point run "3.14.15" and the offset where that run starts: 2, after "x+".
TEST(Parser, InvalidNumberIsAFormatError) {
    Parser parser;
    try {
        parser.parse(QStringLiteral("x+3.14.15"));
        ADD_FAILURE() << "no error";
    } catch (const NumberFormatException& e) {
        EXPECT_EQ(e.text(), QStringLiteral("3.14.15"));
        EXPECT_EQ(e.position(), 2);
        // The combined string begins "FormatException" and quotes the bad text, unlike the
        // ParseException format.
        EXPECT_EQ(e.toString(), QStringLiteral("FormatException: Invalid number \"3.14.15\" at position 2"));
    }
}

// Each input nests far beyond the limit in a different way: braces, a chain of unary minus signs,
// \sqrt arguments, unclosed superscripts, matrix environments, and a run of primes. All of them
// must raise NestingTooDeepException, including those that are never closed, so the depth limit
// must trip before the end of input is reached.
TEST(Parser, DeepNestingIsRefusedWithoutExhaustingTheStack) {
    // The inputs are built at run time rather than written out, since the longest has 100 001
    // characters.
    const QString cases[] = {
        QString(5000, QLatin1Char('{')) + QLatin1Char('x') + QString(5000, QLatin1Char('}')),
        QString(100000, QLatin1Char('-')) + QLatin1Char('x'),
        QStringLiteral("\\sqrt{").repeated(1000) + QLatin1Char('x'),
        QStringLiteral("x^{").repeated(1000),
        QStringLiteral("\\begin{matrix}{").repeated(1000),
        QStringLiteral("x") + QString(1000, QLatin1Char('\'')),
    };
    // A fresh Parser for each input, so a depth counter left raised by one case cannot cause the
    // next to throw.
    for (const QString& source : cases) {
        Parser parser;
        // Only the first 40 characters are printed, which keeps a failure message readable for the
        // long inputs.
        EXPECT_THROW(parser.parse(source), NestingTooDeepException) << source.left(40).toStdString();
    }
    // Nesting within the limit is fine.
    Parser parser;
    // Forty levels fall within the limit. The braces collapse as single-item groups do, leaving
    // the bare variable.
    const QString nested = QString(40, QLatin1Char('{')) + QLatin1Char('x') + QString(40, QLatin1Char('}'));
    EXPECT_EQ(parser.parse(nested)->toString(), QStringLiteral("VariableNode(x)"));
}

// The timer starts before the Parser is built, so the 2000 ms bound covers construction and
// parsing together.
TEST(Parser, UnclosedBracketsDoNotTakeExponentialTime) {
    QElapsedTimer timer;
    timer.start();
    Parser parser;
    // Sixty '[' with no partner do not fail. They end up as plain variables joined by
    // juxtaposition, which is why the root is a BinaryOpNode, as with "a]" in the grammar cases.
    const MathNodePtr node = parser.parse(QString(60, QLatin1Char('[')) + QStringLiteral("x"));
    EXPECT_TRUE(node->toString().startsWith(QStringLiteral("BinaryOpNode(")));
    EXPECT_LT(timer.elapsed(), 2000);
}

// Without a depth limit or recursion, a left-nested chain this deep must both parse and be
// destroyed.
TEST(Parser, LongOperatorChainsParseAndFreeWithoutRecursion) {
    // 200 000 terms nest 200 000 levels deep to the left.
    const QString source = QStringLiteral("a+").repeated(200000) + QStringLiteral("a");
    Parser parser;
    // The expression has no parentheses or braces, so it must not trip NestingTooDeepException
    // even though the tree is 200 000 levels deep.
    MathNodePtr node = parser.parse(source);
    // The last '+' joins the earlier 200 000 terms to the final a, so the root is a binaryOp.
    EXPECT_EQ(node->kind(), MathNodeKind::binaryOp);
    // The tree is freed inside the test body, so a destructor that overflowed the stack would
    // crash in this test and be reported here.
    node.reset();
}

// One Parser is used twice. The first parse throws partway through nested brackets and an
// unfinished \frac; the second must parse "[a]" as if that first parse had never happened.
TEST(Parser, EveryParseStartsAfresh) {
    Parser parser;
    // The fragment stops mid-argument, so the parser throws while brackets are still open. Those
    // open brackets are the state the next parse must not inherit.
    EXPECT_THROW(parser.parse(QStringLiteral("[[[\\frac{")), ParseException);
    // A matched pair gives DelimiterNode rather than the plain-variable reading used for unmatched
    // brackets. This shows no '[' from the failed parse is still waiting for its partner.
    EXPECT_EQ(parser.parse(QStringLiteral("[a]"))->toString(),
              QStringLiteral("DelimiterNode([, ], VariableNode(a), none)"));
}

} // namespace
