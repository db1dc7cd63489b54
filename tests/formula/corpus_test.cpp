// Formulas as models write them in answers (calculus, linear algebra, statistics, physics,
// chemistry, computer science): every one parses and draws without a command shown as source.
#include "formula/render/math_formula.h"

#include <gtest/gtest.h>

#include <QFile>

using namespace quenda::formula;

namespace {

QStringList corpus() {
    QFile file(QStringLiteral(QUENDA_SOURCE_DIR "/bench/formula/model_answers.txt"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

TEST(ModelAnswerCorpus, EveryFormulaDrawsWithoutSourceText) {
    const QStringList formulas = corpus();
    ASSERT_GE(formulas.size(), 200);
    for (const QString& source : formulas) {
        for (const bool display : {true, false}) {
            MathTextStyle style;
            style.fontSize = 16;
            style.display = display;
            const MathFormula formula = MathFormula::build(source, style);
            ASSERT_TRUE(formula.isValid())
                << source.toStdString() << ": " << formula.errorMessage().toStdString();
            EXPECT_TRUE(formula.unknownCommands().isEmpty())
                << source.toStdString() << ": "
                << formula.unknownCommands().join(QLatin1Char(' ')).toStdString();
            for (const BoxItem& item : formula.describe()) {
                if (item.kind == BoxItem::Kind::glyphs) {
                    EXPECT_FALSE(item.text.contains(QLatin1Char('\\')) &&
                                 !source.contains(QLatin1String("backslash")))
                        << source.toStdString() << " draws " << item.text.toStdString();
                    // The closed surface integrals are the only signs no KaTeX face has.
                    if (!item.text.contains(QChar(0x222F)) && !item.text.contains(QChar(0x2230))) {
                        EXPECT_NE(item.face, -1) << source.toStdString() << " needs the system font for "
                                                 << item.text.toStdString();
                    }
                }
            }
            EXPECT_GT(formula.size().width(), 0) << source.toStdString();
        }
    }
}

} // namespace
