// Fuzzes the diagram engine as the view runs it: kind detection, then the parser, layout and
// renderer of every kind (the header put in front picks the kind). No crash, hang or sanitizer
// report, a finite drawing for every kind, and the flowchart layout keeps its promises: finite
// coordinates, nodes inside the drawing and apart from each other, one laid-out edge per edge.
// The first byte picks how the rest is read (UTF-8 text or raw UTF-16 code units, which reach lone
// surrogates), which header, if any, is put in front of it, and the theme.
#include "diagrams/flowchart/flowchart_layout.h"
#include "diagrams/flowchart/flowchart_parser.h"
#include "diagrams/flowchart/flowchart_renderer.h"
#include "diagrams/view/diagram_build.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <cstdint>
#include <cstdlib>

using namespace quenda::diagrams;

namespace {

void require(bool condition) {
    if (!condition)
        std::abort();
}

bool isFinite(double value) {
    return std::isfinite(value);
}

void checkLayout(const FlowchartModel& model, const FlowchartLayoutModel& layout) {
    require(isFinite(layout.width) && isFinite(layout.height) && layout.width >= 0 && layout.height >= 0);
    require(layout.nodes.size() == model.nodes.size());
    require(layout.edges.size() == model.edges.size());
    const QRectF drawing(-0.01, -0.01, layout.width + 0.02, layout.height + 0.02);
    for (const LayoutNode& node : layout.nodes) {
        require(isFinite(node.x) && isFinite(node.y) && node.width > 0 && node.height > 0);
        require(drawing.contains(node.rect()));
    }
    for (qsizetype i = 1; i < layout.nodes.size(); ++i)
        require(!layout.nodes[i - 1].rect().intersects(layout.nodes[i].rect()));
    for (const LayoutEdge& edge : layout.edges) {
        require(edge.points.size() >= 2);
        for (const QPointF& point : edge.points)
            require(isFinite(point.x()) && isFinite(point.y()) && drawing.contains(point));
    }
}

} // namespace

// Fontconfig keeps some of what it allocates while looking up fallback fonts for the first time;
// that is the system library's, not ours.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libfreetype.so\n";
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    // Load the fonts (Latin and Chinese fallback) once, before the first input.
    buildDiagram(QStringLiteral("graph TD\nA[Start 开始] -->|go| B"), DiagramConstraints(),
                 MermaidDiagramTheme::light());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const uint8_t mode = data[0];
    ++data;
    --size;
    QString text = (mode & 1) ? QString(reinterpret_cast<const QChar*>(data), qsizetype(size / 2))
                              : QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    static const char* headers[] = {"",
                                    "graph TD\n",
                                    "flowchart LR\n",
                                    "graph BT;",
                                    "flowchart RL\n",
                                    "sequenceDiagram\n",
                                    "classDiagram\n",
                                    "stateDiagram-v2\n",
                                    "erDiagram\n",
                                    "gantt\ndateFormat YYYY-MM-DD\n",
                                    "pie showData title T\n",
                                    "timeline\ntitle T\n"};
    constexpr int kHeaders = int(sizeof(headers) / sizeof(headers[0]));
    text.prepend(QString::fromLatin1(headers[((mode >> 1) & 0x3F) % kHeaders]));

    const MermaidDiagramTheme theme =
        (mode & 0x80) ? MermaidDiagramTheme::dark() : MermaidDiagramTheme::light();
    const DiagramBuildResult result = buildDiagram(text, DiagramConstraints(), theme);
    if (const auto* box = std::get_if<DiagramBox>(&result)) {
        require(isFinite(box->size.width()) && isFinite(box->size.height()));
        QImage image(128, 128, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.scale(0.1, 0.1);
        box->paintOn(painter);
    }
    try {
        const FlowchartModel model = FlowchartParser().parse(text);
        require(!model.nodes.isEmpty());
        checkLayout(model, FlowchartLayout().layout(model, DiagramConstraints(), theme));
    } catch (const DiagramFormatError&) {
    }
    return 0;
}
