/*
 * Checks that the library links and that a lone superscript builds into a valid formula, printing
 * the parser's message if it does not.
 */
#include "formula/render/math_formula.h"

#include <gtest/gtest.h>

TEST(FormulaSmoke, Builds) {
    auto f = quenda::formula::MathFormula::build("x^2");
    EXPECT_TRUE(f.isValid()) << f.errorMessage().toStdString();
}
