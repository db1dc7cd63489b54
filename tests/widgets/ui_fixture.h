/*
 * Builds the complete main window for widget tests: settings stored in a temporary folder, the app
 * controllers created from them, the window with a chat screen as its home page, and a local
 * event-stream server that answers as the model. Tests drive the window through keyboard and mouse
 * helpers and read the message bubbles back. SetUp builds the pieces in dependency order
 * (settings, controllers, window, screen), and TearDown takes the window down before the
 * controllers it points to. Setting QUENDA_WIDGET_SHOTS makes each test leave a picture of the
 * window in that folder.
 */
#pragma once

// The real window for widget tests: settings and conversations in a temporary folder, the chat
// controller, the main window with the chat screen, and a local event-stream server standing in
// for the model.

#include "app/app_controllers.h"
#include "app/my_app.h"
#include "screens/chat_screen.h"
#include "support/sse_server.h"
#include "support/wait.h"
#include "utils/config_crypto.h"
#include "widgets/chat/chat_input_box.h"
#include "widgets/chat/chat_panel.h"
#include "widgets/chat/input_card.h"
#include "widgets/chat/message_list_view.h"
#include "widgets/message/message_bubble.h"
#include "widgets/shared/toast.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace quenda::test {

// One server-sent-events frame whose single choice carries a content delta; the trailing blank
// line ends the frame.
inline std::string sseText(const std::string& content) {
    return "data: " +
           Json{{"choices", Json::array({{{"index", 0}, {"delta", {{"content", content}}}}})}}.dump() +
           "\n\n";
}

// A usage-only frame with an empty choices array, reporting prompt and completion token counts.
inline std::string sseUsageEvent(int prompt, int completion) {
    return "data: " +
           Json{{"choices", Json::array()},
                {"usage", {{"prompt_tokens", prompt}, {"completion_tokens", completion}}}}
               .dump() +
           "\n\n";
}

// The marker that ends a stream; each scripted reply must finish with it.
inline const std::string kDoneEvent = "data: [DONE]\n\n";

class UiFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // Toast is global, so any notice left by an earlier test is cleared first.
        Toast::hide();
        auto store = SettingsProvider::create(dir.path(),
                                              ConfigCrypto(QByteArray("quenda-test-key-0123456789abcdef")));
        // The controllers take ownership of the settings store, and the window and screen reach it
        // through them from here on.
        controllers = AppControllers::create(std::move(store), dir.path());
        app = std::make_unique<MyApp>(controllers.settings.get());
        app->prepareWindow();
        screen = new ChatScreen(settings(), chat());
        screen->setWebSearchManager(controllers.webSearch.get());
        screen->setConversationSearch(controllers.search.get());
        app->setHome(screen);
        app->show();
        QCoreApplication::processEvents();
    }

    // QUENDA_WIDGET_SHOTS=<folder> keeps pictures of the window: at the end of each test, and
    // wherever a test asks for one.
    void saveShot(const QString& name) {
        const QString shots = qEnvironmentVariable("QUENDA_WIDGET_SHOTS");
        if (shots.isEmpty() || !app)
            return;
        QDir().mkpath(shots);
        panel().flush();
        spin(50);
        app->grab().save(QDir(shots).filePath(name + QStringLiteral(".png")));
    }

    void TearDown() override {
        saveShot(QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        Toast::hide();
        // The window is destroyed before the controllers, because it was built over a raw pointer
        // to their settings.
        app.reset();
        controllers = AppControllers();
    }

    SettingsProvider& settings() { return *controllers.settings; }
    ChatProvider& chat() { return *controllers.chat; }
    ChatPanel& panel() { return *screen->panel(); }
    ChatInputBox& box() { return *panel().inputCard()->box(); }

    // A usable model on the local server, chosen for both modes.
    void addModel(const QString& id = QStringLiteral("m1"),
                  const QString& apiKey = QStringLiteral("sk-test")) {
        ModelConfig m;
        m.id = id;
        m.name = QStringLiteral("Model ") + id;
        m.baseUrl = server.baseUrl();
        m.apiKey = apiKey;
        m.model = QStringLiteral("test-model");
        settings().addModel(m);
        settings().setAskModel(id);
        settings().setAgentModel(id);
    }

    // Types each character as a key press carrying its text (also for characters without a key).
    void type(const QString& text) {
        box().setFocus();
        for (const QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(&box(), &press);
            QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(&box(), &release);
        }
    }
    void pressEnter(Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(&box(), Qt::Key_Return, modifiers);
    }

    QList<MessageBubble*> bubbles() {
        // Flushing first turns pending messages into bubbles, so the count and the list are up to
        // date.
        panel().flush();
        QList<MessageBubble*> out;
        for (int i = 0; i < panel().messageList()->bubbleCount(); ++i)
            out.append(panel().messageList()->bubbleAt(i));
        return out;
    }

    bool waitIdle(int ms = 10000) {
        return waitUntil([this] { return !chat().isProcessing(); }, ms);
    }

    // Members are destroyed in reverse order, so the temporary folder goes last, after the window,
    // controllers and server that use it.
    QTemporaryDir dir;
    SseServer server;
    AppControllers controllers;
    std::unique_ptr<MyApp> app;
    ChatScreen* screen = nullptr;
};

} // namespace quenda::test
