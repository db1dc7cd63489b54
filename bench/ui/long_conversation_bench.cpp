// Long conversations in the real chat screen (offscreen), with rendered Markdown replies:
//
// - BM_SoakRenderedReplies: 200 turns, each a 20 KB reply (paragraphs, a code block, three
//   formulas) streamed by a local server into one conversation. Resident memory at the end, its
//   growth per turn after turn 50, and after switching to a new conversation against the idle
//   figure before the first turn. Targets: under 150 MB, under 0.1 MB per turn, within 15 MB.
// - BM_ScrollRendered500: a stored conversation of 500 messages (250 rendered 20 KB replies),
//   scrolled from the newest end to the oldest 120 pixels per frame (the window of messages widens
//   on the way). Time of each frame (scroll, events, paint). Targets: p95 under 16 ms, no frame
//   over 50 ms.
// - BM_OpenRendered500: opening a stored conversation of 500 messages whose replies are 100 KB
//   rich replies (code in five languages, tables, formulas, diagrams): time to the first painted
//   frame and resident memory. Targets: under 300 ms, under 200 MB.
//
//   build/bench/ui/bench_ui --benchmark_filter='Soak|Rendered500'

#include "app/app_controllers.h"
#include "app/my_app.h"
#include "bench_chat_window.h"
#include "bench_figures.h"
#include "platform/memory_release.h"
#include "screens/chat_screen.h"
#include "services/conversation_service.h"
#include "support/sse_server.h"
#include "utils/config_crypto.h"
#include "widgets/chat/chat_panel.h"
#include "widgets/chat/message_list_view.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <sys/prctl.h>
#endif
#include <ctime>

using namespace quenda;
using namespace quenda::bench;

namespace {

// Bytes the allocator has handed out and not had back (the live heap), in MB; -1 where unknown.
double liveHeapMb() {
#ifdef __GLIBC__
    // `uordblks` is the bytes in use in the allocator's arenas and `hblkhd` the bytes in
    // separately mmapped blocks. Their sum is the live heap, converted from bytes to MB.
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
#else
    return -1;
#endif
}

// Each turn flushes objects queued by `deleteLater` first, then processes other events for up to 5
// ms. Ten turns therefore let chains of deferred deletions and the events they post run out.
void settle(int turns = 10) {
    for (int i = 0; i < turns; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

// Keeps the event loop running for `ms` of wall time, so timers due in that span fire, unlike
// `settle`, which is bounded by turns.
void spin(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Five fenced code blocks, each with one `%1` placeholder. Callers choose one with `turn % 5` or
// `section % 5` and fill the placeholder with that number.
const char* const kCodes[] = {
    "```python\ndef fib(n: int) -> int:\n    a, b = 0, 1\n    for _ in range(n):\n        a, b = b, a + b\n"
    "    return a\n\nprint([fib(i) for i in range(%1)])\n```\n\n",
    "```cpp\n#include <vector>\n#include <numeric>\n\nint sum(const std::vector<int>& v) {\n"
    "    return std::accumulate(v.begin(), v.end(), %1); // total\n}\n```\n\n",
    "```javascript\nexport async function load(url) {\n  const res = await fetch(url + '/%1');\n"
    "  if (!res.ok) throw new Error(`HTTP ${res.status}`);\n  return res.json();\n}\n```\n\n",
    "```rust\nfn main() {\n    let v: Vec<u32> = (1..=%1).collect();\n    let s: u32 = v.iter().sum();\n"
    "    println!(\"sum = {}\", s);\n}\n```\n\n",
    "```go\npackage main\n\nimport \"fmt\"\n\nfunc main() {\n\tfor i := 0; i < %1; i++ "
    "{\n\t\tfmt.Println(i)\n"
    "\t}\n}\n```\n\n",
};

// Both `%1` placeholders, in the text and in the link, receive the same `n`.
QString paragraph(int n) {
    return QStringLiteral(
               "Paragraph %1 explains the **idea** with `inline code`, a [link](https://example.com/%1) "
               "and some *emphasis*, in a sentence long enough to wrap over several lines of a "
               "bubble, so that laying it out is real work for the view. It goes on a little "
               "longer to read like what a model writes when it explains something.\n\n")
        .arg(n);
}

// About 20 KB: paragraphs, one code block, three formulas (two inline, one displayed).
QString reply20k(int turn) {
    // `size()` counts UTF-16 code units, which equal characters for this ASCII text. The first 9
    // KB of paragraphs come before the formulas and code, so the code block sits in the middle of
    // the reply rather than at its end.
    QString out = QStringLiteral("## Answer %1\n\n").arg(turn);
    int n = 0;
    while (out.size() < 9 * 1024)
        out += paragraph(turn * 100 + n++);
    out +=
        QStringLiteral("The ratio $\\frac{a_{%1}}{b}$ holds, and so does $x^2 + y^2 = r^2$.\n\n").arg(turn);
    out += QString::fromUtf8(kCodes[turn % 5]).arg(turn);
    // The displayed sum's upper bound is `turn + 1`, so it differs from the inline formula's
    // subscript.
    out += QStringLiteral("$$\n\\sum_{k=1}^{%1} k = \\frac{n(n+1)}{2}\n$$\n\n").arg(turn + 1);
    while (out.size() < 20 * 1024)
        out += paragraph(turn * 100 + n++);
    return out;
}

// About 100 KB: sections with code in five languages, lists, tables, formulas and two diagrams.
QString reply100k(int seed) {
    // Sections are numbered from 1 and added whole until the text passes 100 KB, so the result
    // slightly overshoots. Even sections get a table and odd sections a displayed integral. The
    // second diagram appears only if the text is still under 100 KB when section 20 starts.
    QString out;
    int section = 0;
    while (out.size() < 100 * 1024) {
        ++section;
        out += QStringLiteral("## Section %1\n\n").arg(section);
        out += paragraph(seed * 1000 + section * 10 + 1);
        out += QStringLiteral("Inline $\\frac{a_{%1}}{b}$ here.\n\n").arg(section);
        out += QString::fromUtf8(kCodes[section % 5]).arg(section);
        out += QStringLiteral(
                   "- first point of section %1\n- second point with **bold**\n  - nested\n- [x] done\n\n")
                   .arg(section);
        if (section % 2 == 0)
            out += QStringLiteral(
                       "| Name | Value | Note |\n|:--|--:|:-:|\n| alpha | %1 | ok |\n| beta | %2 | `x` |\n\n")
                       .arg(section)
                       .arg(section * 2);
        if (section % 2 == 1)
            out += QStringLiteral("$$\n\\int_0^{%1} x^2 \\, dx\n$$\n\n").arg(section);
        if (section == 4 || section == 20)
            out += QStringLiteral("```mermaid\ngraph TD\n  A[Start] --> B{Check %1}\n  B -->|yes| C[Done]\n"
                                  "  B -->|no| D[Retry]\n  D --> A\n```\n\n")
                       .arg(section);
        out += QStringLiteral("> A quote that closes section %1.\n\n").arg(section);
        out += paragraph(seed * 1000 + section * 10 + 2);
    }
    return out;
}

using ScriptedResponseList = std::vector<test::ScriptedResponse>;

// Wraps one piece of text as a streamed chat-completions chunk, choice 0 with a `delta.content`,
// in a server-sent event ending in a blank line.
std::string sseDelta(const QString& content) {
    return "data: " +
           Json{{"choices", Json::array({{{"index", 0}, {"delta", {{"content", content.toStdString()}}}}})}}
               .dump() +
           "\n\n";
}

struct ChatWindow : BenchChatWindow {
    // A fixed 1280×800 window, so each run lays out the same widths. `settle` then clears the
    // start-up events before any measuring.
    explicit ChatWindow(const QString& baseUrl) : BenchChatWindow(baseUrl, QSize(1280, 800)) { settle(); }
    ChatPanel& panel() { return *screen->panel(); }
    MessageListView& list() { return *panel().messageList(); }

    // A stored conversation of `count` messages (user questions, rendered replies), opened.
    void store(int count, const std::function<QString(int)>& replyOf) {
        // Even indices become user questions and odd ones replies. `replyOf` receives the message
        // index, so `reply20k` is called with 1, 3, … 499, and its code block follows `i % 5`. The
        // conversation is written under a fixed id into the window's own folder, where
        // `loadChat("bench-long")` later finds it.
        Conversation conversation(ConversationMode::ask);
        conversation.id = QStringLiteral("bench-long");
        for (int i = 0; i < count; ++i)
            conversation.messages.append(std::make_shared<ChatMessage>(
                i % 2 ? MessageRole::assistant : MessageRole::user,
                i % 2 ? replyOf(i) : QStringLiteral("Question %1: how does this work?").arg(i)));
        ConversationService(dir.path()).saveConversation(conversation);
    }
};

// Each reply is cut into 400-character slices. A reply of at least 20,480 characters gives at
// least 52 data events, then the `[DONE]` event, with the 2 ms interval passed to each scripted
// response.
ScriptedResponseList soakAnswers(int turns) {
    ScriptedResponseList answers;
    for (int turn = 0; turn < turns; ++turn) {
        const QString reply = reply20k(turn);
        std::vector<std::string> events;
        for (qsizetype at = 0; at < reply.size(); at += 400)
            events.push_back(sseDelta(reply.mid(at, 400)));
        events.push_back("data: [DONE]\n\n");
        answers.push_back(test::ScriptedResponse::sse(events, std::chrono::milliseconds(2)));
    }
    return answers;
}

// The model server of the soak. It runs in a child process where the platform allows: its worker
// threads receive the whole conversation with every question (megabytes by the end), and in this
// process their allocator arenas would count as the app's memory.
class SoakServer {
public:
    // On Unix the server runs in a forked child that sends its base URL back through a pipe. The
    // in-process server further down is used when the platform is not Unix, or when `pipe`, `fork`
    // or the read of the URL fails.
    explicit SoakServer(int turns) {
#ifdef Q_OS_UNIX
        int fds[2];
        if (::pipe(fds) == 0) {
            // Flushing stdio before `fork` keeps buffered output from being written twice, once by
            // each process.
            std::fflush(nullptr);
            _child = ::fork();
            // Child branch: builds and fills its own server, reports its URL, then idles while the
            // server's threads answer requests.
            if (_child == 0) {
#ifdef Q_OS_LINUX
                ::prctl(PR_SET_PDEATHSIG, SIGKILL); // never outlives the benchmark
#endif
                ::close(fds[0]);
                test::SseServer server;
                server.setRecordBodies(false);
                for (test::ScriptedResponse& answer : soakAnswers(turns))
                    server.enqueue(std::move(answer));
                const QByteArray url = server.baseUrl().toUtf8();
                // The URL goes out in one write; if it is not written whole, the child exits at
                // once with status 1.
                if (::write(fds[1], url.constData(), size_t(url.size())) != url.size())
                    std::_Exit(1);
                ::close(fds[1]);
                // `pause` returns only when a signal is handled, so the loop keeps the child alive
                // until `stopChild` sends SIGKILL.
                for (;;)
                    ::pause(); // until the benchmark ends this process
            }
            ::close(fds[1]);
            // The parent branch, taken when `fork` succeeded. A negative `_child` means `fork`
            // failed: the read end is closed and the in-process server is used instead.
            if (_child > 0) {
                // The buffer is zeroed and at most 127 bytes are read, so the text always ends in
                // a NUL. One read takes whatever the child wrote.
                char buffer[128] = {};
                const ssize_t n = ::read(fds[0], buffer, sizeof buffer - 1);
                ::close(fds[0]);
                if (n > 0) {
                    _url = QString::fromUtf8(buffer, int(n));
                    return;
                }
                // Zero or an error from `read` means no URL arrived; the child is killed and
                // reaped, and construction falls through to the in-process server.
                stopChild();
            } else {
                ::close(fds[0]);
            }
        }
#endif
        // Reached only when no child server is running, so `_local` non-null and `_child` greater
        // than zero never occur together.
        _local = std::make_unique<test::SseServer>();
        _local->setRecordBodies(false);
        for (test::ScriptedResponse& answer : soakAnswers(turns))
            _local->enqueue(std::move(answer));
        _url = _local->baseUrl();
    }
    ~SoakServer() {
        stopChild();
    }
    QString baseUrl() const {
        return _url;
    }
    // True exactly when the forked child serves the replies.
    bool outOfProcess() const {
        return !_local;
    }

private:
    // SIGKILL followed by `waitpid` reaps the child. Resetting `_child` to -1 makes a second call,
    // such as the destructor after a failed read, do nothing.
    void stopChild() {
#ifdef Q_OS_UNIX
        if (_child > 0) {
            ::kill(_child, SIGKILL);
            ::waitpid(_child, nullptr, 0);
            _child = -1;
        }
#endif
    }
    QString _url;
    std::unique_ptr<test::SseServer> _local;
#ifdef Q_OS_UNIX
    pid_t _child = -1;
#endif
};

// `state.range(0)` is the number of turns: 30 or 200. The server is built before the window
// because the window's model entry needs its URL. The idle figures are taken after `settle(20)`
// and before any question is sent.
void BM_SoakRenderedReplies(benchmark::State& state) {
    const int turns = int(state.range(0));
    for (auto _ : state) {
        SoakServer server(turns);
        ChatWindow w(server.baseUrl());
        settle(20);
        const double idle = residentMb();
        const double idleHeap = liveHeapMb();
        // `QUENDA_BENCH_EXIT_AT` can end the process at `idle`, `end` or `new_chat` with `_Exit`.
        // No destructors or counters run, so the process stops with its memory as it is at that
        // point.
        if (qgetenv("QUENDA_BENCH_EXIT_AT") == "idle")
            std::_Exit(0);
        const bool trace = qEnvironmentVariableIsSet("QUENDA_BENCH_TRACE");
        std::vector<double> rss;
        std::vector<double> heap;
        QElapsedTimer total;
        total.start();
        for (int turn = 0; turn < turns; ++turn) {
            // The task returned by `sendMessage` is held in `send` for the rest of the turn's
            // scope while the loop below drives the event loop. A turn ends when `isProcessing`
            // turns false or after 30 s.
            QCoro::Task<> send = w.controllers.chat->sendMessage(QStringLiteral("Question %1").arg(turn));
            Q_UNUSED(send);
            QElapsedTimer t;
            t.start();
            while (w.controllers.chat->isProcessing() && t.elapsed() < 30000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            settle(4);
            spin(300); // the app hands freed memory back shortly after a turn
            // One resident-memory and one live-heap sample per turn, so `rss[k]` is the figure
            // after turn `k`.
            rss.push_back(residentMb());
            heap.push_back(liveHeapMb());
            if (trace)
                std::fprintf(stderr, "turn %d rss %.1f MB heap %.1f MB\n", turn, rss.back(), heap.back());
        }
        // Only the turns loop is timed; setup and the measurements after the switch are not.
        state.SetIterationTime(total.nsecsElapsed() / 1e9);
        if (trace) {
#ifdef __GLIBC__
            malloc_info(0, stderr);
#endif
            QElapsedTimer release;
            release.start();
            releaseFreedMemory();
            std::fprintf(stderr, "releasing freed memory took %.2f ms\n", release.nsecsElapsed() / 1e6);
        }
        if (qgetenv("QUENDA_BENCH_EXIT_AT") == "end")
            std::_Exit(0);
        // Counted before leaving, in a scope of its own: a copy of the list would keep every
        // message alive after the switch.
        double replies = 0;
        std::weak_ptr<ChatMessage> lastReply;
        {
            const QList<ChatMessagePtr> messages = w.controllers.chat->messages();
            // Replies are counted as assistant messages longer than 1,000 characters, so short or
            // empty replies do not count.
            replies = double(std::count_if(messages.begin(), messages.end(), [](const ChatMessagePtr& m) {
                return m->role == MessageRole::assistant && m->content.size() > 1000;
            }));
            // A `weak_ptr` observes the last message without owning it. Once the copied list
            // leaves this scope, the message stays alive only if something else still holds it.
            lastReply = messages.last();
        }
        // The switch is followed by the same kind of settling as each turn, but longer, before the
        // post-switch figures are read.
        w.controllers.chat->newChat();
        settle(30);
        spin(300);
        const double afterSwitch = residentMb();
        const double afterSwitchHeap = liveHeapMb();
        // 1 if the last reply is still alive after `newChat`, 0 if it was freed.
        state.counters["replies_kept_after_new_chat"] = double(!lastReply.expired());
        if (qgetenv("QUENDA_BENCH_EXIT_AT") == "new_chat")
            std::_Exit(0);
        // The sample used as the growth baseline. For 200 turns, `after` is 50, so growth is
        // (rss[199] − rss[50]) / 149 MB per turn. For 30 turns, `after` is 29, the last sample, so
        // both growth counters report 0.
        const int after = std::min(50, turns - 1);
        state.counters["replies"] = replies;
        state.counters["server_out_of_process"] = server.outOfProcess();
        state.counters["idle_MB"] = idle;
        state.counters["turn50_MB"] = rss[after];
        state.counters["end_MB"] = rss.back();
        state.counters["growth_after_50_MB_per_turn"] =
            turns - 1 > after ? (rss.back() - rss[after]) / double(turns - 1 - after) : 0;
        state.counters["new_chat_MB"] = afterSwitch;
        state.counters["new_chat_over_idle_MB"] = afterSwitch - idle;
        state.counters["heap_idle_MB"] = idleHeap;
        state.counters["heap_end_MB"] = heap.back();
        state.counters["heap_growth_after_50_MB_per_turn"] =
            turns - 1 > after ? (heap.back() - heap[after]) / double(turns - 1 - after) : 0;
        state.counters["heap_new_chat_MB"] = afterSwitchHeap;
        // Kept on purpose after the switch: the search index holds the stored conversation's text.
        state.counters["search_index_MB"] =
            w.controllers.search ? double(w.controllers.search->byteSize()) / (1024.0 * 1024.0) : 0;
    }
}
// One run with 30 turns and one with 200, each a single iteration timed by `SetIterationTime`.
BENCHMARK(BM_SoakRenderedReplies)
    ->Arg(30)
    ->Arg(200)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// No message is sent in this benchmark, so the model URL only fills in the model entry.
void BM_ScrollRendered500(benchmark::State& state) {
    for (auto _ : state) {
        ChatWindow w(QStringLiteral("http://127.0.0.1:9"));
        w.store(500, reply20k);
        // `waitFor` blocks until the conversation has loaded. `flush` and `settle` then finish
        // building the list before the first frame is timed.
        QCoro::waitFor(w.controllers.chat->loadChat(QStringLiteral("bench-long")));
        w.panel().flush();
        settle(20);
        MessageListView& list = w.list();
        QScrollBar* bar = list.verticalScrollBar();
        std::vector<double> frames;
        std::vector<double> cpuFrames;
        int maxBuilt = 0;
        const double trace = qEnvironmentVariableIntValue("QUENDA_BENCH_TRACE_MS");
        QElapsedTimer total;
        total.start();
        // Scrolling continues until the bar is at the top and the panel's window of messages
        // starts at the first message. As the window widens, the bar's range grows, so reaching 0
        // once does not end the loop. A 600 s cap bounds the whole pass.
        while ((bar->value() > 0 || w.panel().windowStart() > 0) && total.elapsed() < 600000) {
            QElapsedTimer t;
            t.start();
            // Each frame records wall time and this thread's CPU time. A wall time much larger
            // than the CPU time points to waiting or machine load rather than work.
            const double cpu = threadCpuMs();
            // Steps 120 pixels toward the top, clamped at 0.
            bar->setValue(std::max(0, bar->value() - 120));
            QCoreApplication::processEvents();
            w.app->repaint();
            frames.push_back(t.nsecsElapsed() / 1e6);
            cpuFrames.push_back(threadCpuMs() - cpu);
            // `QUENDA_BENCH_TRACE_MS` is a CPU threshold in milliseconds; frames above it are
            // logged to stderr. Unset or 0 logs nothing.
            if (trace > 0 && cpuFrames.back() > trace)
                std::fprintf(stderr, "frame %zu at %d: %.1f ms cpu, %.1f ms wall, %d built\n", frames.size(),
                             bar->value(), cpuFrames.back(), frames.back(), list.builtCount());
            // The peak number of built bubbles across the pass, against `messages_listed`, the
            // total.
            maxBuilt = std::max(maxBuilt, list.builtCount());
        }
        state.SetIterationTime(total.nsecsElapsed() / 1e9);
        state.counters["frames"] = double(frames.size());
        state.counters["messages_listed"] = list.bubbleCount();
        state.counters["max_bubbles_built"] = maxBuilt;
        state.counters["frame_p50_ms"] = percentile(frames, 0.5);
        state.counters["frame_p95_ms"] = percentile(frames, 0.95);
        state.counters["frame_max_ms"] = percentile(frames, 1.0);
        state.counters["frames_over_50ms"] =
            double(std::count_if(frames.begin(), frames.end(), [](double f) { return f > 50; }));
        state.counters["cpu_p50_ms"] = percentile(cpuFrames, 0.5);
        state.counters["cpu_p95_ms"] = percentile(cpuFrames, 0.95);
        state.counters["cpu_max_ms"] = percentile(cpuFrames, 1.0);
        state.counters["cpu_over_50ms"] =
            double(std::count_if(cpuFrames.begin(), cpuFrames.end(), [](double f) { return f > 50; }));
        // The load average is recorded next to the frame figures, since wall times depend on what
        // else the machine is running.
        state.counters["load"] = loadAverage();
        state.counters["rss_MB"] = residentMb();
    }
}
BENCHMARK(BM_ScrollRendered500)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The conversation is stored and the memory baseline is taken before the clock starts, so the
// timed span is only opening it. `loaded` marks the end of `loadChat`; the rest, up to the first
// repaint, is the list and frame time.
void BM_OpenRendered500(benchmark::State& state) {
    for (auto _ : state) {
        ChatWindow w(QStringLiteral("http://127.0.0.1:9"));
        w.store(500, reply100k);
        settle(20);
        const double before = residentMb();
        QElapsedTimer t;
        t.start();
        const double cpu = threadCpuMs();
        QCoro::waitFor(w.controllers.chat->loadChat(QStringLiteral("bench-long")));
        const double loaded = t.nsecsElapsed() / 1e6;
        const double loadCpu = threadCpuMs() - cpu;
        // After the load, `flush`, one round of events and a synchronous repaint produce the first
        // painted frame.
        w.panel().flush();
        QCoreApplication::processEvents();
        w.app->repaint();
        state.SetIterationTime(t.nsecsElapsed() / 1e9);
        state.counters["first_frame_cpu_ms"] = threadCpuMs() - cpu;
        state.counters["load_cpu_ms"] = loadCpu;
        state.counters["load"] = loadAverage();
        // Reading the stored conversation, then the list (the newest reply built, the frame painted).
        state.counters["load_ms"] = loaded;
        state.counters["list_and_frame_ms"] = t.nsecsElapsed() / 1e6 - loaded;
        state.counters["first_frame_ms"] = t.nsecsElapsed() / 1e6;
        state.counters["messages_listed"] = w.list().bubbleCount();
        state.counters["bubbles_built"] = w.list().builtCount();
        // Settling after the first frame shows how many more bubbles get built once the deferred
        // work has run.
        settle(50);
        state.counters["bubbles_built_settled"] = w.list().builtCount();
        state.counters["rss_MB"] = residentMb();
        // Growth is measured against the figure taken after storing, so writing the 500 messages
        // is not included.
        state.counters["rss_growth_MB"] = residentMb() - before;
    }
}
BENCHMARK(BM_OpenRendered500)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
