// User-interface speed: a 20,000-character reply streamed at 200 deltas per second into the chat
// panel (time from a delta's arrival to the frame that shows it), a conversation of 500 messages,
// and the real binary's cold start and resident memory.
//
//   build/bench/ui/bench_ui                 (offscreen; the app's start-up too)

#include "app/app_controllers.h"
#include "app/my_app.h"
#include "bench_chat_window.h"
#include "bench_figures.h"
#include "screens/chat_screen.h"
#include "support/sse_server.h"
#include "utils/config_crypto.h"
#include "widgets/chat/chat_panel.h"
#include "widgets/chat/message_list_view.h"
#include "widgets/message/bubble_parts.h"
#include "widgets/message/message_bubble.h"
#include "widgets/shared/selectable_text.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>

using namespace quenda;
using namespace quenda::bench;

namespace {

using Window = BenchChatWindow;

// Builds the same streamed chunk as in the soak benchmark, taking the text as a `std::string`.
std::string delta(const std::string& content) {
    return "data: " +
           Json{{"choices", Json::array({{{"index", 0}, {"delta", {{"content", content}}}}})}}.dump() +
           "\n\n";
}

// Watches the window's frames: when a frame has been painted, every delta whose text is now shown
// has reached the screen.
class FrameWatcher : public QObject {
public:
    // Links the chat provider to the window's frames. Each time the reply grows, `changed` records
    // the new length and the time it arrived. After each frame, `frameDone` resolves every arrival
    // whose length the last bubble now shows. With arrivals (100 chars, t1) and (200 chars, t2)
    // and 150 shown, only the first gets a latency; the second waits for a later frame.
    FrameWatcher(QWidget* window, ChatProvider& chat, ChatPanel& panel)
        : _window(window), _chat(chat), _panel(panel) {
        window->installEventFilter(this);
        QObject::connect(&chat, &ChatProvider::changed, this, [this] {
            const QList<ChatMessagePtr> messages = _chat.messages();
            if (messages.isEmpty() || messages.last()->role == MessageRole::user)
                return;
            const qsizetype length = messages.last()->content.size();
            // Only growth is recorded; a `changed` signal that leaves the length the same adds no
            // arrival.
            if (length > _lastArrivedLength) {
                _arrivals.push_back({length, _clock.nsecsElapsed()});
                _lastArrivedLength = length;
            }
        });
        // Arrival times and frame times are read from this one clock, so each latency is their
        // difference.
        _clock.start();
    }

    std::vector<double> latenciesMs;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == _window && event->type() == QEvent::UpdateRequest) {
            // Runs after this frame's painting has finished.
            QTimer::singleShot(0, this, [this] { frameDone(); });
        }
        // Returning false leaves the update request to the window, so watching does not change how
        // frames are painted.
        return false;
    }

private:
    void frameDone() {
        MessageListView* list = _panel.messageList();
        // Before the reply has a bubble, or while the last bubble is the user's question, there is
        // no reply text to match.
        if (list->bubbleCount() == 0)
            return;
        MessageBubble* last = list->bubbleAt(list->bubbleCount() - 1);
        if (last->isUser())
            return;
        const qsizetype shown = last->textBox()->content().size();
        const qint64 now = _clock.nsecsElapsed();
        // Arrivals are pushed in increasing length, so resolving them from the front stops at the
        // first one not yet shown.
        while (!_arrivals.empty() && _arrivals.front().first <= shown) {
            latenciesMs.push_back((now - _arrivals.front().second) / 1e6);
            _arrivals.erase(_arrivals.begin());
        }
    }

    QWidget* _window;
    ChatProvider& _chat;
    ChatPanel& _panel;
    QElapsedTimer _clock;
    std::vector<std::pair<qsizetype, qint64>> _arrivals;
    qsizetype _lastArrivedLength = 0;
};

// Each of the 200 events carries exactly 100 characters: the chunk is repeated to at least 100,
// cut to 99, then a space is added, or a newline on every tenth piece. That makes a
// 20,000-character reply. At 5 ms between events, the rate is 200 deltas per second.
void BM_StreamingFrameLatency(benchmark::State& state) {
    for (auto _ : state) {
        test::SseServer server;
        std::vector<std::string> events;
        const std::string chunk =
            "Streaming text of a long reply, with words that wrap across the bubble's lines. ";
        std::string piece;
        for (int i = 0; i < 200; ++i) {
            piece.clear();
            while (piece.size() < 100)
                piece += chunk;
            piece.resize(99);
            piece += (i % 10 == 9) ? "\n" : " ";
            events.push_back(delta(piece));
        }
        events.push_back("data: [DONE]\n\n");
        server.enqueue(test::ScriptedResponse::sse(events, std::chrono::milliseconds(5)));
        Window w(server.baseUrl());
        ChatPanel& panel = *w.screen->panel();
        // The watcher is installed before the question is sent, so every arrival it records
        // belongs to this reply.
        FrameWatcher watcher(w.app.get(), *w.controllers.chat, panel);
        QElapsedTimer total;
        total.start();
        QCoro::Task<> send = w.controllers.chat->sendMessage(QStringLiteral("stream"));
        Q_UNUSED(send);
        // Waits for the reply to finish, with a 30 s cap. The twenty extra rounds let the last
        // frames paint so that the final arrivals get their latencies.
        while (w.controllers.chat->isProcessing() && total.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        state.SetIterationTime(total.nsecsElapsed() / 1e9);
        const QString reply = w.controllers.chat->messages().last()->content;
        // Should be 20,000 when the whole stream arrived.
        state.counters["chars"] = static_cast<double>(reply.size());
        state.counters["frames_measured"] = static_cast<double>(watcher.latenciesMs.size());
        state.counters["latency_p50_ms"] = percentile(watcher.latenciesMs, 0.50);
        state.counters["latency_p95_ms"] = percentile(watcher.latenciesMs, 0.95);
        state.counters["latency_max_ms"] = percentile(watcher.latenciesMs, 1.0);
    }
}
BENCHMARK(BM_StreamingFrameLatency)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// 500 alternating messages. Each text is "Message i: " followed by 400 characters in which every
// "xxxxx" becomes "word ", giving 80 repeated words.
void BM_OpenConversation500(benchmark::State& state) {
    for (auto _ : state) {
        Window w(QStringLiteral("http://127.0.0.1:9"));
        Conversation conversation(ConversationMode::ask);
        conversation.id = QStringLiteral("bench-500");
        for (int i = 0; i < 500; ++i)
            conversation.messages.append(std::make_shared<ChatMessage>(
                i % 2 ? MessageRole::assistant : MessageRole::user,
                QStringLiteral("Message %1: %2")
                    .arg(i)
                    .arg(QString(400, QLatin1Char('x'))
                             .replace(QLatin1String("xxxxx"), QLatin1String("word ")))));
        ConversationService(w.dir.path()).saveConversation(conversation);
        // Resident memory of this process, taken before the load and compared after it.
        const long before = residentKb(QCoreApplication::applicationPid());
        QElapsedTimer t;
        t.start();
        // The timed span covers loading, `flush` and one round of events.
        QCoro::waitFor(w.controllers.chat->loadChat(conversation.id));
        w.screen->panel()->flush();
        QCoreApplication::processEvents();
        state.SetIterationTime(t.nsecsElapsed() / 1e9);
        state.counters["bubbles"] = w.screen->panel()->messageList()->bubbleCount();
        state.counters["rss_process_MB"] = residentKb(QCoreApplication::applicationPid()) / 1024.0;
        state.counters["rss_growth_MB"] = (residentKb(QCoreApplication::applicationPid()) - before) / 1024.0;
    }
}
BENCHMARK(BM_OpenConversation500)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The real binary: process start to the first painted frame of the chat screen, and its
// resident memory when idle.
void BM_ColdStartRealBinary(benchmark::State& state) {
    // The binary's location comes from the compile-time `QUENDA_BINARY_DIR` definition.
    const QString binary = QStringLiteral(QUENDA_BINARY_DIR "/bin/quenda");
    // The same application folder serves all eleven launches, the ten timed runs and the idle one.
    QTemporaryDir appDir;
    std::vector<double> times;
    long idleKb = -1;
    for (auto _ : state) {
        for (int run = 0; run < 10; ++run) {
            QProcess p;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("QUENDA_APP_DIR"), appDir.path());
            env.insert(QStringLiteral("QUENDA_CONFIG_KEY"), QString::fromLatin1(kBenchKey));
            // Only the timed runs set `QUENDA_STARTUP_PROBE`. The loop reads stderr until the
            // "[Startup] first frame" line appears, the process stops, or 10 s pass.
            env.insert(QStringLiteral("QUENDA_STARTUP_PROBE"), QStringLiteral("1"));
            // Without a `DISPLAY` variable, the app is started with the offscreen platform.
            if (!env.contains(QStringLiteral("DISPLAY")))
                env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
            p.setProcessEnvironment(env);
            QElapsedTimer t;
            t.start();
            p.start(binary, {});
            p.waitForStarted();
            QByteArray err;
            while (!err.contains("[Startup] first frame") && p.state() == QProcess::Running &&
                   t.elapsed() < 10000) {
                p.waitForReadyRead(5);
                err += p.readAllStandardError();
            }
            // Recorded whichever way the loop ended, so a run that exits or times out still
            // counts, at up to about 10 s.
            times.push_back(t.nsecsElapsed() / 1e6);
            p.waitForFinished(5000);
        }
        // Idle memory: the app left alone for two seconds.
        QProcess p;
        // The idle run sets no probe variable. Its memory is read after a two-second sleep, then
        // it is asked to terminate.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QUENDA_APP_DIR"), appDir.path());
        env.insert(QStringLiteral("QUENDA_CONFIG_KEY"), QString::fromLatin1(kBenchKey));
        if (!env.contains(QStringLiteral("DISPLAY")))
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p.setProcessEnvironment(env);
        p.start(binary, {});
        p.waitForStarted();
        QThread::msleep(2000);
        idleKb = residentKb(p.processId());
        p.terminate();
        p.waitForFinished(5000);
        // The iteration time is the median of the ten start-up times, converted from milliseconds
        // to seconds.
        state.SetIterationTime(percentile(times, 0.5) / 1e3);
    }
    state.counters["first_frame_median_ms"] = percentile(times, 0.5);
    state.counters["first_frame_max_ms"] = percentile(times, 1.0);
    state.counters["idle_rss_MB"] = idleKb / 1024.0;
}
BENCHMARK(BM_ColdStartRealBinary)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // Defaults to the offscreen platform unless one was chosen. This must happen before
    // `QApplication` is built, because the platform is picked at construction.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
