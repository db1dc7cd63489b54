#pragma once

// The app's window on the chat screen over a fresh application folder, with one chat-completions
// model at `baseUrl` chosen for Ask mode.

#include "app/app_controllers.h"
#include "app/my_app.h"
#include "controllers/settings_provider.h"
#include "screens/chat_screen.h"
#include "utils/config_crypto.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <memory>

namespace quenda::bench {

inline const QByteArray kBenchKey = "quenda-bench-key-0123456789abcde";

struct BenchChatWindow {
    QTemporaryDir dir;
    AppControllers controllers;
    std::unique_ptr<MyApp> app;
    ChatScreen* screen = nullptr;

    // `size`: the window's size; the app's own when not valid.
    explicit BenchChatWindow(const QString& baseUrl, QSize size = QSize()) {
        auto settings = SettingsProvider::create(dir.path(), ConfigCrypto(kBenchKey));
        ModelConfig m;
        m.id = QStringLiteral("bench");
        m.name = QStringLiteral("Bench");
        m.baseUrl = baseUrl;
        m.apiKey = QStringLiteral("sk-bench");
        m.model = QStringLiteral("bench-model");
        settings->addModel(m);
        settings->setAskModel(m.id);
        controllers = AppControllers::create(std::move(settings), dir.path());
        app = std::make_unique<MyApp>(controllers.settings.get());
        app->prepareWindow();
        screen = new ChatScreen(*controllers.settings, *controllers.chat);
        app->setHome(screen);
        if (size.isValid())
            app->resize(size);
        app->show();
        QCoreApplication::processEvents();
    }
};

} // namespace quenda::bench
