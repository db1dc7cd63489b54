// The Markdown view under streaming and a long conversation (see README.md).
#include "bench_figures.h"
#include "markdown/markdown_preview.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#if defined(__unix__)
#include <time.h>
#endif

using namespace quenda;
using namespace quenda::bench;
using namespace quenda::markdown;

namespace {

const char* const kCode[] = {
    "```python\ndef fib(n: int) -> int:\n    \"\"\"Return the n-th Fibonacci number.\"\"\"\n    a, b = 0, 1\n"
    "    for _ in range(n):\n        a, b = b, a + b\n    return a\n\nprint([fib(i) for i in "
    "range(10)])\n```\n",
    "```cpp\n#include <vector>\n#include <numeric>\n\nint sum(const std::vector<int>& v) {\n"
    "    return std::accumulate(v.begin(), v.end(), 0); // total\n}\n```\n",
    "```javascript\nexport async function load(url) {\n  const res = await fetch(url);\n  if (!res.ok) throw "
    "new "
    "Error(`HTTP ${res.status}`);\n  return res.json();\n}\n```\n",
    "```rust\nfn main() {\n    let v: Vec<u32> = (1..=10).collect();\n    let s: u32 = v.iter().sum();\n"
    "    println!(\"sum = {}\", s);\n}\n```\n",
    "```go\npackage main\n\nimport \"fmt\"\n\nfunc main() {\n\tfor i := 0; i < 3; i++ "
    "{\n\t\tfmt.Println(i)\n\t}\n}\n```\n",
};

const char* const kFormulas[] = {
    "$$\n\\int_0^1 x^2 \\, dx = \\frac{1}{3}\n$$\n",
    "$$\n\\sum_{k=1}^{n} k = \\frac{n(n+1)}{2}\n$$\n",
    "\\[\n\\mathbf{A}\\mathbf{x} = \\lambda \\mathbf{x}\n\\]\n",
};

// A reply of about 100 KB with code in five languages, tables, 30 formulas and 2 diagrams.
QString richReply() {
    QString out;
    int formulas = 0;
    int section = 0;
    auto paragraph = [&](int i) {
        out += QStringLiteral(
                   "Paragraph %1 explains the **idea** with `inline code`, a [link](https://example.com/%1), "
                   "and some *emphasis* across a sentence long enough to wrap in a bubble that is "
                   "nine hundred pixels wide, so that layout has real work to do. ")
                   .arg(i);
        if (formulas < 30 && i % 3 == 0) {
            out += QStringLiteral("The ratio $\\frac{a_%1}{b}$ holds. ").arg(i);
            ++formulas;
        }
        out += QStringLiteral("\n\n");
    };
    while (out.size() < 100 * 1024) {
        ++section;
        out += QStringLiteral("## Section %1\n\n").arg(section);
        paragraph(section * 10 + 1);
        paragraph(section * 10 + 2);
        out += QString::fromUtf8(kCode[section % 5]) + "\n";
        out += QStringLiteral("- first point of section %1\n- second point with **bold**\n  - nested "
                              "detail\n- [x] done item\n\n")
                   .arg(section);
        if (section % 2 == 0)
            out += QStringLiteral("| Name | Value | Note |\n|:--|--:|:-:|\n| alpha | %1 | ok |\n| beta | %2 "
                                  "| `x` |\n| gamma | %3 | ~~no~~ |\n\n")
                       .arg(section)
                       .arg(section * 2)
                       .arg(section * 3);
        if (formulas < 30 && section % 2 == 1) {
            out += QString::fromUtf8(kFormulas[section % 3]) + "\n";
            ++formulas;
        }
        if (section == 4 || section == 20)
            out += QStringLiteral("```mermaid\ngraph TD\n  A[Start] --> B{Check %1}\n  B -->|yes| C[Done]\n  "
                                  "B -->|no| D[Retry]\n  D --> A\n```\n\n")
                       .arg(section);
        out += QStringLiteral("> A quote that closes section %1.\n\n").arg(section);
        paragraph(section * 10 + 3);
    }
    return out;
}

void paintBottom(QWidget& widget, QImage& frame) {
    const int top = std::max(0, widget.height() - frame.height());
    frame.fill(Qt::white);
    QPainter p(&frame);
    widget.render(&p, QPoint(0, 0), QRegion(0, top, widget.width(), frame.height()));
}

// Counts the paint events of the widget it watches.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

void BM_StreamRichReply(benchmark::State& state) {
    const QString reply = richReply();
    for (auto _ : state) {
        // The reply's view at the width of a bubble's text in a 1250-pixel window (900 - 32), in a
        // shown window 800 pixels high that keeps its newest end in sight, as the chat list does.
        QWidget window;
        window.resize(868, 800);
        auto* shown = new MarkdownPreview(QString(), MarkdownTheme::light(), MarkdownConfig{}, &window);
        MarkdownPreview& view = *shown;
        view.resize(868, 100);
        PaintCounter counter;
        view.installEventFilter(&counter);
        window.show();
        QCoreApplication::processEvents(); // the window is exposed
        auto follow = [&] {
            const int h = view.heightForWidth(868);
            view.setGeometry(0, 800 - h, 868, h);
        };
        std::vector<double> perDelta;
        perDelta.reserve(reply.size() / 4 + 1);
        // The UI thread's processor time per delta too: on a shared machine the wall time mostly
        // measures its load.
        std::vector<double> cpuPerDelta;
        const double trace = qEnvironmentVariableIntValue("QUENDA_BENCH_TRACE");
        QElapsedTimer total;
        total.start();
        // With an argument of N, the first N KB arrive at once and only the rest is streamed (the
        // long end of the reply, where each delta costs most, measured in a fraction of the time).
        const qsizetype first = std::min<qsizetype>(reply.size(), state.range(0) * 1024);
        if (first > 0) {
            view.setText(reply.left(first));
            follow();
        }
        // QUENDA_BENCH_END=<characters>: stops there (to profile the start of the reply).
        const qsizetype last =
            qEnvironmentVariableIsSet("QUENDA_BENCH_END")
                ? std::min<qsizetype>(reply.size(), qEnvironmentVariableIntValue("QUENDA_BENCH_END"))
                : reply.size();
        for (qsizetype end = first + 4; end < last + 4; end += 4) {
            QElapsedTimer t;
            t.start();
            const double cpuStart = threadCpuMs();
            view.setText(reply.left(end));
            follow();
            // What the event loop does between two deltas (its paint is the one below): layout
            // requests, colours worked out on the thread pool, blocks replaced by the delta going.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            // The window paints the way it does on screen (its backing store, what is in sight).
            window.repaint();
            perDelta.push_back(t.nsecsElapsed() / 1e6);
            cpuPerDelta.push_back(threadCpuMs() - cpuStart);
            // QUENDA_BENCH_TRACE=<ms>: the deltas whose own work took longer, with the text they ended on.
            if (trace > 0 && cpuPerDelta.back() > trace)
                std::fprintf(stderr, "delta at %lld: %.1f ms cpu, %.1f ms wall, ending \"%s\"\n",
                             static_cast<long long>(end), cpuPerDelta.back(), perDelta.back(),
                             reply.mid(std::max<qsizetype>(0, end - 40), 40)
                                 .replace('\n', QStringLiteral("\\n"))
                                 .toUtf8()
                                 .constData());
        }
        state.SetIterationTime(total.nsecsElapsed() / 1e9);
        state.counters["deltas"] = double(perDelta.size());
        state.counters["paints"] = counter.paints;
        state.counters["reply_KB"] = reply.toUtf8().size() / 1024.0;
        state.counters["p50_ms"] = percentile(perDelta, 0.5);
        state.counters["p95_ms"] = percentile(perDelta, 0.95);
        state.counters["max_ms"] = percentile(perDelta, 1.0);
        state.counters["cpu_p50_ms"] = percentile(cpuPerDelta, 0.5);
        state.counters["cpu_p95_ms"] = percentile(cpuPerDelta, 0.95);
        state.counters["cpu_max_ms"] = percentile(cpuPerDelta, 1.0);
    }
}
BENCHMARK(BM_StreamRichReply)->Arg(0)->Arg(90)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The chat panel shows the newest 30 of 500 messages: 15 of them are the 100 KB reply. Every one is
// built and laid out (the list needs their heights), then the newest is painted.
void BM_OpenConversation500(benchmark::State& state) {
    const QString reply = richReply();
    for (auto _ : state) {
        const long before = residentKb();
        QElapsedTimer t;
        t.start();
        std::vector<std::unique_ptr<MarkdownPreview>> views;
        for (int i = 0; i < 15; ++i) {
            views.push_back(
                std::make_unique<MarkdownPreview>(reply, MarkdownTheme::light(), MarkdownConfig{}));
            views.back()->resize(688, views.back()->heightForWidth(688));
        }
        QImage frame(688, 700, QImage::Format_ARGB32_Premultiplied);
        paintBottom(*views.back(), frame);
        state.SetIterationTime(t.nsecsElapsed() / 1e9);
        state.counters["replies"] = double(views.size());
        state.counters["rss_process_MB"] = residentKb() / 1024.0;
        state.counters["rss_growth_MB"] = (residentKb() - before) / 1024.0;
    }
}
BENCHMARK(BM_OpenConversation500)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
