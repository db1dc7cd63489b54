// The model screen with 100 models: from the push to the first painted frame (icons cold, i.e.
// rendered from their SVGs, and warm), and the cost of repainting every card, with the number of
// SVG renders each step caused.
//
//   build/bench/models/bench_models           (offscreen)

#include "app/app_controllers.h"
#include "app/my_app.h"
#include "screens/chat_screen.h"
#include "screens/model_screen.h"
#include "utils/config_crypto.h"
#include "widgets/models/model_card.h"
#include "widgets/navigation/navigator.h"
#include "widgets/shared/model_icon.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace quenda;

namespace {

// Times the model screen with 100 models. Window builds settings with 100 models in a temporary
// folder, creates the controllers and shows the app with the chat screen as home. openScreen
// pushes a ModelScreen and times the push through the first paint and the events that follow. The
// open benchmark pops the screen after each run, waiting out the navigator's animation on both
// sides, and clears the icon cache first when cold. The repaint benchmark keeps one settled screen
// open. Both count SVG renders by reading model_icon::renderCount before and after.
const QByteArray kKey = "quenda-bench-key-0123456789abcde";

struct Window {
    QTemporaryDir dir;
    AppControllers controllers;
    std::unique_ptr<MyApp> app;

    // The models are added before AppControllers::create, because the settings object is moved
    // into the controllers.
    Window() {
        auto settings = SettingsProvider::create(dir.path(), ConfigCrypto(kKey));
        const char* ids[] = {"gpt-4o",        "claude-sonnet-4", "deepseek-chat", "gemini-2.5-pro",
                             "grok-3",        "glm-4-plus",      "minimax-m1",    "kimi-k2",
                             "mistral-large", "qwen-max",        "llama-3.3-70b", "my-local-model"};
        for (int i = 0; i < 100; ++i) {
            ModelConfig m;
            m.id = QStringLiteral("m%1").arg(i);
            m.name = QStringLiteral("Model number %1").arg(i);
            // The twelve ids repeat in turn, so model 13 gets ids[1].
            m.model = QString::fromLatin1(ids[i % std::size(ids)]);
            m.baseUrl = QStringLiteral("https://api.example.com/v1");
            m.apiKey = QStringLiteral("sk-bench");
            // Models 0, 7, …, 98 are disabled, which is 15 of the 100.
            m.enabled = i % 7 != 0;
            settings->addModel(m);
        }
        controllers = AppControllers::create(std::move(settings), dir.path());
        app = std::make_unique<MyApp>(controllers.settings.get());
        app->prepareWindow();
        app->setHome(new ChatScreen(*controllers.settings, *controllers.chat));
        app->show();
        // Lets the shown window handle its pending events before any timing starts.
        QCoreApplication::processEvents();
    }
};

// Push, lay out and paint the first frame (the navigator snapshots the new page on push).
double openScreen(Window& w, ModelScreen** out) {
    QElapsedTimer t;
    t.start();
    auto* screen = new ModelScreen(*w.controllers.settings);
    w.app->navigator()->push(screen);
    w.app->repaint();
    QCoreApplication::processEvents();
    *out = screen;
    return t.nsecsElapsed() / 1e6;
}

// Waits in passes of at most 5 ms, so a push or pop never starts while the previous transition is
// still animating.
void settle(Window& w) {
    while (w.app->navigator()->isAnimating())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

void BM_OpenModelScreen100(benchmark::State& state) {
    // Argument 1 is cold, so every icon is rendered again from its SVG; argument 0 reuses the
    // cache the previous run filled.
    const bool cold = state.range(0) == 1;
    Window w;
    for (auto _ : state) {
        if (cold)
            model_icon::clearCache();
        const int rendersBefore = model_icon::renderCount();
        ModelScreen* screen = nullptr;
        const double ms = openScreen(w, &screen);
        state.SetIterationTime(ms / 1e3);
        state.counters["cards"] = static_cast<double>(screen->cards().size());
        state.counters["svg_renders"] = model_icon::renderCount() - rendersBefore;
        settle(w);
        // Popping back to the home screen gives each iteration the same starting page.
        w.app->navigator()->pop();
        settle(w);
    }
}
BENCHMARK(BM_OpenModelScreen100)
    ->Arg(1)
    ->Arg(0)
    ->Iterations(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_RepaintModelScreen100(benchmark::State& state) {
    Window w;
    ModelScreen* screen = nullptr;
    openScreen(w, &screen);
    settle(w);
    // Taken after the screen has opened and settled, so the count covers only the repaints.
    const int rendersBefore = model_icon::renderCount();
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        // Each card is marked for repaint, so the screen's repaint below paints every card and not
        // only what changed.
        for (ModelCard* card : screen->cards())
            card->update();
        screen->repaint();
        QCoreApplication::processEvents();
        state.SetIterationTime(t.nsecsElapsed() / 1e9);
    }
    state.counters["svg_renders"] = model_icon::renderCount() - rendersBefore;
}
BENCHMARK(BM_RepaintModelScreen100)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // Falls back to the offscreen platform only when QT_QPA_PLATFORM is not set.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
