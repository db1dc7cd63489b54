// The conversation search and the text size keys in the real application, in both themes: stored
// conversations of both modes, Ctrl+K, the query typed, Enter opens the match; a question asked
// there carries the opened conversation's history (so it is the one that opened). Ctrl+ and Ctrl+0
// change the stored text size. With QUENDA_SCREENSHOT_DIR set it keeps pictures of the results and
// of the opened message.

#include "app/real_app.h"
#include "services/conversation_service.h"
#include "support/model_api_server.h"

#include <QTemporaryDir>

namespace quenda::test {
namespace {

class SearchEndToEnd : public ::testing::TestWithParam<const char*> {
protected:
    // Settings with a model on `server` and the theme; two stored conversations that mention the
    // word, and one that does not.
    void prepare(const QString& appDir, const ModelApiServer& server) {
        auto settings = settingsWithLocalModel(appDir, server.apiBaseUrl());
        settings->setThemeMode(QLatin1String(GetParam()) == QLatin1String("dark") ? ThemeMode::dark
                                                                                  : ThemeMode::light);

        ConversationService store(appDir);
        const auto save = [&](ConversationMode mode, const QString& id, const QString& title, int count,
                              int special, const QString& text, int minutesAgo) {
            Conversation c(mode);
            c.id = id;
            c.title = title;
            c.createdAt = QDateTime::currentDateTime().addDays(-2);
            c.updatedAt = QDateTime::currentDateTime().addSecs(-60 * minutesAgo);
            c.modelId = QStringLiteral("local");
            for (int i = 0; i < count; ++i)
                c.messages.append(std::make_shared<ChatMessage>(
                    i % 2 ? MessageRole::assistant : MessageRole::user,
                    i == special ? text
                                 : QStringLiteral("Message %1 of a long talk about telescopes.").arg(i)));
            store.saveConversation(c);
        };
        save(ConversationMode::ask, QStringLiteral("quasar-notes"), QStringLiteral("天文笔记"), 60, 6,
             QStringLiteral("The Quasar 3C 273 is the first one identified.\n类星体是活跃星系核。"), 5);
        save(ConversationMode::agent, QStringLiteral("agent-quasar"), QStringLiteral("Agent: data pipeline"),
             6, 3, QStringLiteral("Downloaded the quasar catalogue to data/quasars.csv."), 30);
        save(ConversationMode::ask, QStringLiteral("unrelated"), QStringLiteral("Cooking"), 4, 1,
             QStringLiteral("Simmer for ten minutes."), 1);
    }
    QString theme() const { return QString::fromLatin1(GetParam()); }
};

TEST_P(SearchEndToEnd, ctrlKFindsAndOpensAnOldMessage) {
    ASSERT_TRUE(hasTool("Xvfb") && hasTool("xdotool"));
    ModelApiServer server(ApiProvider::proxy);
    server.answerText({"Noted."});
    QTemporaryDir appDir;
    prepare(appDir.path(), server);

    RealApp app(appDir.path());
    ASSERT_TRUE(app.started());
    QThread::msleep(1000);
    app.key(QStringLiteral("ctrl+k"));
    QThread::msleep(200);
    app.type(QStringLiteral("QUASAR"));
    QThread::msleep(700);
    app.screenshot(QStringLiteral("search_results_%1.png").arg(theme()));
    app.key(QStringLiteral("Return")); // the newest match: the Ask notes
    QThread::msleep(350);
    app.screenshot(QStringLiteral("search_opened_%1.png").arg(theme()));
    QThread::msleep(1500);

    // Ask there: the question goes out with the opened conversation's history.
    app.key(QStringLiteral("ctrl+l"));
    app.typeLine(QStringLiteral("and the second one?"));
    ASSERT_TRUE(waitUntil([&] { return !server.requests().empty(); }, 20000)) << app.output();
    const std::string body = server.requests()[0].body;
    EXPECT_NE(body.find("The Quasar 3C 273"), std::string::npos);
    EXPECT_NE(body.find("and the second one?"), std::string::npos);
    EXPECT_EQ(body.find("Simmer"), std::string::npos);
    QString saved;
    EXPECT_TRUE(waitForSaved(appDir.path(), QStringLiteral("ask"), QStringLiteral("Noted."), saved))
        << app.output();
    EXPECT_TRUE(saved.contains(QStringLiteral("天文笔记")))
        << saved.toStdString(); // saved into the opened one
}

TEST_P(SearchEndToEnd, textSizeKeysAreStored) {
    ASSERT_TRUE(hasTool("Xvfb") && hasTool("xdotool"));
    ModelApiServer server(ApiProvider::proxy);
    QTemporaryDir appDir;
    prepare(appDir.path(), server);
    RealApp app(appDir.path());
    ASSERT_TRUE(app.started());
    QThread::msleep(1000);
    // Open a conversation through the search, then make its text larger.
    app.key(QStringLiteral("ctrl+k"));
    app.type(QStringLiteral("telescopes"));
    QThread::msleep(500);
    app.key(QStringLiteral("Return"));
    QThread::msleep(500);
    const auto stored = [&] { return storedSettings(appDir.path())->textScale(); };
    app.key(QStringLiteral("ctrl+plus"));
    app.key(QStringLiteral("ctrl+equal"));
    EXPECT_TRUE(waitUntil([&] { return stored() == 1.25; }, 5000)) << stored();
    QThread::msleep(400);
    app.screenshot(QStringLiteral("text_scaled_%1.png").arg(theme()));
    app.key(QStringLiteral("ctrl+minus"));
    EXPECT_TRUE(waitUntil([&] { return stored() == 1.1; }, 5000)) << stored();
    app.key(QStringLiteral("ctrl+0"));
    EXPECT_TRUE(waitUntil([&] { return stored() == 1.0; }, 5000)) << stored();
}

INSTANTIATE_TEST_SUITE_P(Themes, SearchEndToEnd, ::testing::Values("light", "dark"));

} // namespace
} // namespace quenda::test
