// The history panel over 2,000 conversations: from a loaded listing to the first painted frame of
// the panel, and the time to paint each frame while scrolling through the whole list.
//
//   build/bench/ui/bench_ui --benchmark_filter=History

#include "bench_figures.h"
#include "controllers/chat_provider.h"
#include "services/conversation_service.h"
#include "widgets/history/chat_history_panel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>

using namespace quenda;
using namespace quenda::bench;

namespace {

constexpr int kConversations = 2000;

// 2,000 stored conversations spread over the last 60 days, listed by a chat controller.
struct History {
    QTemporaryDir dir;
    ConversationService store{dir.path()};
    ChatProvider chat{store};

    // All titles, timestamps and messages are generated from `i`, and each conversation is saved
    // through the same store that `chat` lists.
    History() {
        const QDateTime now = QDateTime::currentDateTime();
        for (int i = 0; i < kConversations; ++i) {
            Conversation c(ConversationMode::ask);
            c.title = QStringLiteral("会话 %1：关于一个相当长的标题，用来测试省略号的效果").arg(i);
            // Each conversation is 2,591 seconds older than the one before it: 2,000 × 2,591 s =
            // 5,182,000 s, just under 60 days.
            c.createdAt = c.updatedAt = now.addSecs(-i * 2591);
            c.messages.append(
                std::make_shared<ChatMessage>(MessageRole::user, QStringLiteral("问题 %1").arg(i)));
            c.messages.append(std::make_shared<ChatMessage>(MessageRole::assistant, QStringLiteral("回答")));
            store.saveConversation(c);
        }
        // Listing happens once here, outside every timed region.
        chat.loadHistory(); // the listing itself is measured in bench_services
    }
};

// Built on first use and shared by both benchmarks, so the 2,000 saves happen once per process.
History& history() {
    static History h;
    return h;
}

void BM_HistoryPanelFirstFrame2000(benchmark::State& state) {
    History& h = history();
    // Both benchmarks depend on a full listing; any other count ends this one with an error
    // instead of timing a smaller list.
    if (h.chat.conversations().size() != kConversations) {
        state.SkipWithError("listing incomplete");
        return;
    }
    // The timed span covers building the panel, showing it and one synchronous repaint of its
    // viewport.
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        auto panel = std::make_unique<ChatHistoryPanel>(h.chat);
        panel->resize(280, 560);
        panel->show();
        panel->viewport()->repaint();
        // Recorded before destruction, so tearing the panel down stays outside the measured time.
        state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);
        panel.reset();
        // Lets pending events from the destroyed panel run before the next iteration builds a new
        // one.
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_HistoryPanelFirstFrame2000)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_HistoryScrollFrames2000(benchmark::State& state) {
    History& h = history();
    // One panel is built and shown before the loop; only the scrolling frames are timed.
    ChatHistoryPanel panel(h.chat);
    panel.resize(280, 560);
    panel.show();
    QCoreApplication::processEvents();
    std::vector<double> frames;
    for (auto _ : state) {
        QScrollBar* bar = panel.verticalScrollBar();
        QElapsedTimer total;
        total.start();
        // The loop takes scroll positions 0, 120, 240 and so on, up to the bar's maximum. Each
        // step is one frame: setting the value, then repainting the viewport synchronously.
        for (int y = 0; y <= bar->maximum(); y += 120) { // three rows per wheel step
            QElapsedTimer clock;
            clock.start();
            bar->setValue(y);
            panel.viewport()->repaint();
            frames.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        }
        state.SetIterationTime(static_cast<double>(total.nsecsElapsed()) / 1e9);
    }
    // With a single iteration, `frames` holds every step of one pass from top to bottom.
    state.counters["frames"] = static_cast<double>(frames.size());
    state.counters["frame_p50_ms"] = percentile(frames, 0.5);
    state.counters["frame_p95_ms"] = percentile(frames, 0.95);
    // The 1.0 percentile is the slowest frame.
    state.counters["frame_max_ms"] = percentile(frames, 1.0);
}
BENCHMARK(BM_HistoryScrollFrames2000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
