// The Markdown view under streaming and a long conversation (see README.md).
#include "markdown/markdown_preview.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>

using namespace quenda;
using namespace quenda::markdown;

namespace {

double percentile(std::vector<double> values, double p) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, static_cast<size_t>(p * (values.size() - 1) + 0.5));
    return values[index];
}

long residentKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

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

void BM_StreamRichReply(benchmark::State& state) {
    const QString reply = richReply();
    for (auto _ : state) {
        // The reply's view at the width of a bubble's text in a 1250-pixel window (900 - 32).
        MarkdownPreview view(QString(), MarkdownTheme::light(), MarkdownConfig{});
        view.resize(868, 100);
        QImage frame(868, 800, QImage::Format_ARGB32_Premultiplied);
        std::vector<double> perDelta;
        perDelta.reserve(reply.size() / 4 + 1);
        // Processor time per delta too: on a shared machine the wall time mostly measures its load.
        std::vector<double> cpuPerDelta;
        QElapsedTimer total;
        total.start();
        // With an argument of N, the first N KB arrive at once and only the rest is streamed (the
        // long end of the reply, where each delta costs most, measured in a fraction of the time).
        const qsizetype first = std::min<qsizetype>(reply.size(), state.range(0) * 1024);
        if (first > 0) {
            view.setText(reply.left(first));
            view.resize(868, view.heightForWidth(868));
        }
        for (qsizetype end = first + 4; end < reply.size() + 4; end += 4) {
            QElapsedTimer t;
            t.start();
            const std::clock_t cpuStart = std::clock();
            view.setText(reply.left(end));
            view.resize(868, view.heightForWidth(868));
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            paintBottom(view, frame);
            perDelta.push_back(t.nsecsElapsed() / 1e6);
            cpuPerDelta.push_back(double(std::clock() - cpuStart) * 1000.0 / CLOCKS_PER_SEC);
        }
        state.SetIterationTime(total.nsecsElapsed() / 1e9);
        state.counters["deltas"] = double(perDelta.size());
        state.counters["reply_KB"] = reply.toUtf8().size() / 1024.0;
        state.counters["p50_ms"] = percentile(perDelta, 0.5);
        state.counters["p95_ms"] = percentile(perDelta, 0.95);
        state.counters["max_ms"] = percentile(perDelta, 1.0);
        state.counters["cpu_p50_ms"] = percentile(cpuPerDelta, 0.5);
        state.counters["cpu_p95_ms"] = percentile(cpuPerDelta, 0.95);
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
