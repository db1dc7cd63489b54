// Every diagram kind from source text to a finished image, at 10, 50 and 200 elements, as the
// diagram view does on every build. Run by hand: build/bench/diagrams/bench_diagrams
#include "diagrams/view/diagram_build.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QtMath>
#include <limits>
#include <string>

using namespace quenda::diagrams;

namespace {

// Generated diagrams of `n` elements (messages, classes, states, entities, tasks, slices,
// events) written the way replies write them: labels, notes, sections, Chinese text.
QString flowchart(int n) {
    QFile file(QStringLiteral(QUENDA_BENCH_DIR "/flowchart_%1.mmd").arg(n));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing bench/diagrams/flowchart_%d.mmd", n);
    return QString::fromUtf8(file.readAll());
}

QString sequence(int n) {
    QString s = QStringLiteral(
        "sequenceDiagram\nautonumber\nparticipant C as 客户端 Client\nparticipant S as Server\n"
        "participant D as Database\nparticipant Q as Queue\n");
    const char* ids[] = {"C", "S", "D", "Q"};
    for (int i = 0; i < n; ++i) {
        if (i % 10 == 5)
            s += QStringLiteral("loop retry %1\n").arg(i);
        s += QStringLiteral("%1->>%2: request number %3\n").arg(ids[i % 4], ids[(i + 1) % 4]).arg(i);
        if (i % 10 == 7)
            s += QStringLiteral("end\nNote right of S: 处理中 %1\n").arg(i);
    }
    return s;
}

QString classes(int n) {
    QString s = QStringLiteral("classDiagram\n");
    for (int i = 0; i < n; ++i) {
        s += QStringLiteral("class Class%1 {\n  +String name%1\n  -int count\n  +doWork(int x) bool\n}\n")
                 .arg(i);
        if (i > 0)
            s += QStringLiteral("Class%1 <|-- Class%2 : extends\n").arg((i - 1) / 3).arg(i);
    }
    return s;
}

QString states(int n) {
    QString s = QStringLiteral("stateDiagram-v2\n[*] --> S0\n");
    for (int i = 1; i < n; ++i) {
        s += QStringLiteral("S%1 --> S%2 : 事件 %2\n").arg((i - 1) / 2).arg(i);
        if (i % 9 == 0)
            s += QStringLiteral("note right of S%1 : a note\n").arg(i);
    }
    s += QStringLiteral("S%1 --> [*]\n").arg(n - 1);
    return s;
}

QString entities(int n) {
    QString s = QStringLiteral("erDiagram\n");
    for (int i = 0; i < n; ++i) {
        s += QStringLiteral("E%1 {\n  bigint id PK\n  varchar(255) name\n  bigint parent_id FK\n}\n").arg(i);
        if (i > 0)
            s += QStringLiteral("E%1 ||--o{ E%2 : has\n").arg((i - 1) / 3).arg(i);
    }
    return s;
}

QString gantt(int n) {
    QString s = QStringLiteral(
        "gantt\ntitle Plan\ndateFormat YYYY-MM-DD\nsection 第一阶段\nT0 :t0, 2024-01-01, 3d\n");
    for (int i = 1; i < n; ++i) {
        if (i % 10 == 0)
            s += QStringLiteral("section Phase %1\n").arg(i / 10);
        s += QStringLiteral("Task number %1 :%2t%1, after t%3, %4d\n")
                 .arg(i)
                 .arg(i % 7 == 0 ? QStringLiteral("crit, ") : QString())
                 .arg(i - 1)
                 .arg(1 + i % 4);
    }
    return s;
}

QString pie(int n) {
    QString s = QStringLiteral("pie showData title 分布 Distribution\n");
    for (int i = 0; i < n; ++i)
        s += QStringLiteral("\"Slice %1\" : %2\n").arg(i).arg(1 + i % 9);
    return s;
}

QString timeline(int n) {
    QString s = QStringLiteral("timeline\ntitle History\n");
    for (int i = 0; i < n; ++i) {
        if (i % 10 == 0)
            s += QStringLiteral("section Decade %1\n").arg(i / 10);
        s += QStringLiteral("%1 : Event number %2 with a longer description\n").arg(2000 + i).arg(i);
    }
    return s;
}

// The finished image of the drawing's size is allocated once and reused, as a window's backing store
// is: a fresh image of 10 to 30 megapixels on every run would be new memory from the kernel each time
// (page faults on every page, the larger part of the run at 200 elements), which the view never pays.
void toImage(benchmark::State& state, QString (*make)(int)) {
    const QString source = make(int(state.range(0)));
    const MermaidDiagramTheme theme = MermaidDiagramTheme::light();
    const DiagramConstraints constraints{800, std::numeric_limits<qreal>::infinity()};
    QImage image;
    const DiagramBuildResult first = buildDiagram(source, constraints, theme);
    if (const auto* box = std::get_if<DiagramBox>(&first)) {
        image =
            QImage(qCeil(box->size.width()), qCeil(box->size.height()), QImage::Format_ARGB32_Premultiplied);
        image.fill(theme.background);
    }
    double area = 0;
    for (auto _ : state) {
        const DiagramBuildResult result = buildDiagram(source, constraints, theme);
        const auto* box = std::get_if<DiagramBox>(&result);
        if (!box) {
            state.SkipWithError("the diagram did not build");
            return;
        }
        const QSize size(qCeil(box->size.width()), qCeil(box->size.height()));
        if (image.size() != size)
            image = QImage(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(theme.background);
        QPainter painter(&image);
        box->paintOn(painter);
        painter.end();
        area = box->size.width() * box->size.height();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["megapixels"] = area / 1e6;
}

// What the view does when the diagram is built and shown: build, then paint the part a chat window
// shows (800 x 600, from the middle of the drawing) into a reused window-sized image.
void toViewport(benchmark::State& state, QString (*make)(int)) {
    const QString source = make(int(state.range(0)));
    const MermaidDiagramTheme theme = MermaidDiagramTheme::light();
    const DiagramConstraints constraints{800, std::numeric_limits<qreal>::infinity()};
    QImage window(800, 600, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        const DiagramBuildResult result = buildDiagram(source, constraints, theme);
        const auto* box = std::get_if<DiagramBox>(&result);
        if (!box) {
            state.SkipWithError("the diagram did not build");
            return;
        }
        window.fill(theme.background);
        QPainter painter(&window);
        painter.setClipRect(QRect(0, 0, 800, 600));
        painter.translate(-qMax(0.0, box->size.width() / 2 - 400), -qMax(0.0, box->size.height() / 2 - 300));
        box->paintOn(painter);
        painter.end();
        benchmark::DoNotOptimize(window.constBits());
    }
}

// BM_<Kind>ToImage/N for every kind but the flowchart (its own file measures that), and
// BM_<Kind>Viewport/N for every kind.
const bool kRegistered = [] {
    struct Kind {
        const char* name;
        QString (*make)(int);
    };
    const Kind kinds[] = {
        {"Flowchart", flowchart}, {"Sequence", sequence}, {"Class", classes}, {"State", states},
        {"Er", entities},         {"Gantt", gantt},       {"Pie", pie},       {"Timeline", timeline}};
    for (const Kind& kind : kinds) {
        if (kind.make != flowchart)
            benchmark::RegisterBenchmark((std::string("BM_") + kind.name + "ToImage").c_str(), toImage,
                                         kind.make)
                ->Arg(10)
                ->Arg(50)
                ->Arg(200)
                ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("BM_") + kind.name + "Viewport").c_str(), toViewport,
                                     kind.make)
            ->Arg(10)
            ->Arg(50)
            ->Arg(200)
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

} // namespace
