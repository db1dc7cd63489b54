// Formulas as models write them in answers (calculus, linear algebra, statistics, physics,
// chemistry, computer science): every one parses and draws without a command shown as source.
#include "formula/render/math_formula.h"

#include <gtest/gtest.h>

#include <QFile>

#include <algorithm>

using namespace quenda::formula;

namespace {

QStringList corpus(const char* name) {
    QFile file(QStringLiteral(QUENDA_SOURCE_DIR "/bench/formula/") + QLatin1String(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Chinese and Japanese text is the one thing the system font draws.
bool hasCjk(const QString& text) {
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x2E80; });
}

void expectEveryFormulaDraws(const QStringList& formulas) {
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
                    if (!item.text.contains(QChar(0x222F)) && !item.text.contains(QChar(0x2230)) &&
                        !hasCjk(item.text)) {
                        EXPECT_NE(item.face, -1) << source.toStdString() << " needs the system font for "
                                                 << item.text.toStdString();
                    }
                }
            }
            EXPECT_GT(formula.size().width(), 0) << source.toStdString();
        }
    }
}

TEST(ModelAnswerCorpus, EveryFormulaDrawsWithoutSourceText) {
    const QStringList formulas = corpus("model_answers.txt");
    ASSERT_GE(formulas.size(), 200);
    expectEveryFormulaDraws(formulas);
}

// Chat answers with chemistry (\ce, \pu), equation numbers, text commands, CJK and accented text.
TEST(ModelAnswerCorpus, ChatAnswersDrawWithoutSourceText) {
    const QStringList formulas = corpus("chat_answers.txt");
    ASSERT_GE(formulas.size(), 150);
    expectEveryFormulaDraws(formulas);
}

} // namespace
