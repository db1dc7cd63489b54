/*
 * Shared pieces for chat-controller tests: helpers that format SSE lines shaped like streamed chat
 * completions, and a fixture that connects a ChatProvider to a ConversationService in a temporary
 * folder, in-memory TestSettings and a local SseServer. SetUp registers model "m1" at that server
 * for both modes and then passes the settings to the controller. Tests queue responses on server
 * before calling send, which blocks until the turn's task finishes.
 */
#pragma once

#include "controllers/chat_provider.h"
#include "support/sse_server.h"
#include "support/test_settings.h"
#include "support/wait.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace quenda::test {

inline std::string sseDelta(const std::string& content) {
    return "data: " +
           Json{{"choices", Json::array({{{"index", 0}, {"delta", {{"content", content}}}}})}}.dump() +
           "\n\n";
}

// A usage-only chunk: an empty choices array plus the token counts.
inline std::string sseUsage(int prompt, int completion) {
    return "data: " +
           Json{{"choices", Json::array()},
                {"usage", {{"prompt_tokens", prompt}, {"completion_tokens", completion}}}}
               .dump() +
           "\n\n";
}

inline const std::string kSseDone = "data: [DONE]\n\n";

// A chat controller over a real conversation store in a temporary folder and a real local model
// server, with in-memory settings selecting that server for both modes.
class ChatFixture : public ::testing::Test {
protected:
    void SetUp() override {
        settings.addModel("m1", server.baseUrl());
        settings.askId = "m1";
        settings.agentId = "m1";
        chat = std::make_unique<ChatProvider>(store);
        QObject::connect(chat.get(), &ChatProvider::changed, [this] { ++notifications; });
        chat->onSettingsChanged(&settings);
    }

    void send(const QString& text) { QCoro::waitFor(chat->sendMessage(text)); }

    ChatMessage& last() { return *chat->messages().last(); }

    // Members are built in declaration order, so dir must come before store, which takes its path.
    QTemporaryDir dir;
    ConversationService store{dir.path()};
    TestSettings settings;
    SseServer server;
    std::unique_ptr<ChatProvider> chat;
    // Counts every changed signal the controller emits.
    int notifications = 0;
};

} // namespace quenda::test
