// Parse, lay out and render flowcharts of 10, 50 and 200 nodes into an image, as the diagram view
// does on every build. Run by hand: build/bench/diagrams/bench_diagrams
#include "diagrams/flowchart/flowchart_layout.h"
#include "diagrams/flowchart/flowchart_parser.h"
#include "diagrams/flowchart/flowchart_pipeline.h"
#include "diagrams/flowchart/flowchart_renderer.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QtMath>

using namespace quenda::diagrams;

namespace {

QString chart(int nodes) {
    QFile file(QStringLiteral(QUENDA_BENCH_DIR "/flowchart_%1.mmd").arg(nodes));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing bench/diagrams/flowchart_%d.mmd", nodes);
    return QString::fromUtf8(file.readAll());
}

// Paints into `image`, reallocating it only when the drawing's size changes: the image stands for a
// window's backing store, which is reused from frame to frame (a fresh image of the size of a
// 200-node chart is new memory from the kernel on every run, page faults on every page).
void paint(QImage& image, const DiagramBox& box, const MermaidDiagramTheme& theme) {
    const QSize size(qCeil(box.size.width()), qCeil(box.size.height()));
    if (image.size() != size)
        image = QImage(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(theme.background);
    QPainter painter(&image);
    box.paintOn(painter);
}

void BM_FlowchartToImage(benchmark::State& state) {
    const QString source = chart(int(state.range(0)));
    const MermaidDiagramTheme theme = MermaidDiagramTheme::light();
    const FlowchartPipeline pipeline;
    QImage image;
    paint(image, pipeline.process(source, DiagramConstraints(), theme), theme);
    for (auto _ : state) {
        paint(image, pipeline.process(source, DiagramConstraints(), theme), theme);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_FlowchartToImage)->Arg(10)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond);

// The stages one by one, to see where the time goes.
void BM_FlowchartParse(benchmark::State& state) {
    const QString source = chart(int(state.range(0)));
    const FlowchartParser parser;
    for (auto _ : state)
        benchmark::DoNotOptimize(parser.parse(source).nodes.size());
}
BENCHMARK(BM_FlowchartParse)->Arg(10)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond);

void BM_FlowchartLayout(benchmark::State& state) {
    const FlowchartModel model = FlowchartParser().parse(chart(int(state.range(0))));
    const MermaidDiagramTheme theme = MermaidDiagramTheme::light();
    const FlowchartLayout layout;
    for (auto _ : state)
        benchmark::DoNotOptimize(layout.layout(model, DiagramConstraints(), theme).width);
}
BENCHMARK(BM_FlowchartLayout)->Arg(10)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond);

void BM_FlowchartRender(benchmark::State& state) {
    const MermaidDiagramTheme theme = MermaidDiagramTheme::light();
    const FlowchartLayoutModel laidOut = FlowchartLayout().layout(
        FlowchartParser().parse(chart(int(state.range(0)))), DiagramConstraints(), theme);
    const FlowchartRenderer renderer;
    QImage image;
    paint(image, renderer.render(laidOut, theme), theme);
    for (auto _ : state) {
        paint(image, renderer.render(laidOut, theme), theme);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_FlowchartRender)->Arg(10)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
