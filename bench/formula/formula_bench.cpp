// Formula engine benchmarks. Run by hand: build/bench/formula/bench_formula
// The KaTeX comparison needs node and node_modules (scripts/deps.sh test).
#include "formula/parser/parser.h"
#include "formula/render/math_formula.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QProcess>

#include <chrono>
#include <cstdio>

using namespace quenda::formula;

namespace {

// The formula lists and katex_bench.js are looked up in the source tree, so the benchmark finds
// them from any working directory.
const QString kBenchDir = QStringLiteral(QUENDA_SOURCE_DIR "/bench/formula");

const QString kModelAnswers = QStringLiteral("model_answers.txt");
// Chat answers: chemistry (\ce, \pu), numbered equations, text commands, CJK and accented text.
const QString kChatAnswers = QStringLiteral("chat_answers.txt");

// One formula per line. SkipEmptyParts drops blank lines, so a trailing newline adds no empty
// formula. A missing file stops the program.
QStringList readFormulas(const QString& name) {
    QFile file(kBenchDir + QLatin1Char('/') + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(file.fileName()));
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Both lists are read on the first call and kept in function-local statics, so both files must
// exist even when only one is asked for. Any name other than kChatAnswers returns the model list.
const QStringList& formulas(const QString& name = kModelAnswers) {
    static const QStringList model = readFormulas(kModelAnswers);
    static const QStringList chat = readFormulas(kChatAnswers);
    return name == kChatAnswers ? chat : model;
}

// The warm-up and the timed loop both use this style, so the timed builds reuse the fonts and
// caches the warm-up filled.
MathTextStyle displayStyle() {
    MathTextStyle style;
    style.fontSize = 18;
    style.display = true;
    return style;
}

// KaTeX's renderToString over the same formulas, timed inside node: milliseconds per pass over all
// of them (negative when node or katex is not available).
double katexMillisecondsPerPass(const QString& name) {
    QProcess node;
    // The third argument is handed to the script as it stands. The script's stdout is read as JSON
    // once it exits.
    node.start(QStringLiteral("node"), {kBenchDir + QStringLiteral("/katex_bench.js"),
                                        kBenchDir + QLatin1Char('/') + name, QStringLiteral("50")});
    // A failure to start, a wait of more than 300000 ms (five minutes) or a non-zero exit prints
    // node's stderr and gives -1.
    if (!node.waitForFinished(300000) || node.exitCode() != 0) {
        std::fprintf(stderr, "katex comparison unavailable: %s\n", node.readAllStandardError().constData());
        return -1.0;
    }
    const QJsonObject result = QJsonDocument::fromJson(node.readAllStandardOutput()).object();
    // A reply without a numeric msPerPass also gives -1, so the caller only has to test for a
    // positive value.
    return result.value(QStringLiteral("msPerPass")).toDouble(-1);
}

void parseAndLayout(benchmark::State& state, const QString& name) {
    const QStringList& list = formulas(name);
    for (const QString& f : list) // first use loads the fonts and fills the glyph caches
        if (!MathFormula::build(f, displayStyle()).isValid())
            state.SkipWithError(qPrintable(QStringLiteral("formula does not parse: ") + f));
    // A separate clock around the whole loop gives milliseconds per pass over all formulas, the
    // same unit the KaTeX script reports, so the two can be divided.
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (const QString& f : list) {
            MathFormula formula = MathFormula::build(f, displayStyle());
            benchmark::DoNotOptimize(formula);
        }
    }
    const double ours =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() /
        double(state.iterations());
    state.counters["formulas"] = list.size();
    // Node runs only after the timing has stopped, so its start-up does not count in our figure.
    const double katex = katexMillisecondsPerPass(name);
    if (katex > 0) {
        state.counters["katex_ms_per_pass"] = katex;
        state.counters["times_faster_than_katex"] = katex / ours;
    }
}

void BM_ParseAndLayout200(benchmark::State& state) {
    parseAndLayout(state, kModelAnswers);
}
BENCHMARK(BM_ParseAndLayout200)->Unit(benchmark::kMillisecond);

void BM_ParseAndLayoutChatAnswers(benchmark::State& state) {
    parseAndLayout(state, kChatAnswers);
}
BENCHMARK(BM_ParseAndLayoutChatAnswers)->Unit(benchmark::kMillisecond);

// Parsing alone, without layout, with a fresh Parser for each formula, to separate parse time from
// the build in parseAndLayout.
void BM_ParseOnly200(benchmark::State& state) {
    const QStringList& list = formulas();
    for (auto _ : state) {
        for (const QString& f : list) {
            Parser parser;
            MathNodePtr node = parser.parse(f);
            benchmark::DoNotOptimize(node);
        }
    }
}
BENCHMARK(BM_ParseOnly200)->Unit(benchmark::kMillisecond);

// Indexed by the benchmark argument. DenseRange(0, 4) below covers exactly these five, so adding a
// formula means raising that range.
const char* const kDisplayFormulas[] = {
    "x = \\frac{-b \\pm \\sqrt{b^2 - 4ac}}{2a}",
    "\\sum_{i=1}^{n} i^2 = \\frac{n(n+1)(2n+1)}{6}",
    "\\int_{-\\infty}^{\\infty} e^{-x^2}\\,dx = \\sqrt{\\pi}",
    "A = \\begin{pmatrix} a_{11} & a_{12} & a_{13} \\\\ a_{21} & a_{22} & a_{23} \\\\ a_{31} & a_{32} & "
    "a_{33} "
    "\\end{pmatrix}",
    "f(x) = \\begin{cases} x^2 & \\text{if } x > 0 \\\\ 0 & \\text{otherwise} \\end{cases}",
};

// One display formula (size 18, scale 1.21) painted into a new 2x image, allocation included.
void BM_PaintDisplayFormula2x(benchmark::State& state) {
    const MathFormula formula =
        MathFormula::build(QString::fromLatin1(kDisplayFormulas[state.range(0)]), displayStyle());
    if (!formula.isValid()) {
        state.SkipWithError("formula does not parse");
        return;
    }
    // The first paint is left out of the timing so that glyph rasterising is not counted. Each
    // timed run then allocates a new image.
    benchmark::DoNotOptimize(formula.toImage(2, Qt::white)); // warm the glyph caches
    for (auto _ : state) {
        QImage image = formula.toImage(2, Qt::white);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetLabel(kDisplayFormulas[state.range(0)]);
}
BENCHMARK(BM_PaintDisplayFormula2x)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    // Defaults to the offscreen platform when none is set, so the benchmark runs without a
    // display. QGuiApplication must exist before any font or painting work.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Arguments the benchmark library does not recognise end the run with exit code 1.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
