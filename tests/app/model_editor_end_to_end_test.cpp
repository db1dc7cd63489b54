// A new user's first minutes with each model API: the real application starts without models,
// the model is added through "模型管理" and the editor (typed into its fields, the API option
// chosen, saved), and a question in Ask mode is answered by a local server speaking that API.
// With QUENDA_SCREENSHOT_DIR set it keeps pictures of the filled editor and of the answer.

#include "app/real_app.h"
#include "support/model_api_server.h"

#include <QTemporaryDir>

namespace quenda::test {
namespace {

struct ProviderCase {
    ApiProvider api;
    const char* name;
    int chipX; // the API option of the editor, in window coordinates
};

class ModelEditorEndToEnd : public ::testing::TestWithParam<ProviderCase> {};

TEST_P(ModelEditorEndToEnd, aModelAddedInTheEditorAnswersInAskMode) {
    ASSERT_TRUE(hasTool("Xvfb") && hasTool("xdotool"));
    const ProviderCase c = GetParam();
    ModelApiServer model(c.api);
    const std::string answer = std::string("Answer over the ") + c.name + " API.";
    model.answerText({"Answer over the ", std::string(c.name) + " API."});

    QTemporaryDir appDir;
    RealApp app(appDir.path());
    ASSERT_TRUE(app.started());
    QThread::msleep(800);

    // The 1000 x 700 window: "模型管理" in the sidebar, then the empty page's "添加模型".
    app.clickAt(83, 108);
    QThread::msleep(700);
    app.clickAt(499, 484);
    QThread::msleep(700);
    // The name field has the focus; then the model id, the API option, the address and the key.
    app.type(QStringLiteral("E2E %1").arg(QString::fromLatin1(c.name)));
    app.clickAt(679, 227);
    app.type(QStringLiteral("e2e-model"));
    app.clickAt(c.chipX, 313);
    app.clickAt(499, 399);
    app.key(QStringLiteral("ctrl+a"));
    app.xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("5"), model.apiBaseUrl()});
    app.clickAt(499, 507);
    app.type(QStringLiteral("sk-e2e-secret"));
    QThread::msleep(300);
    app.screenshot(QStringLiteral("model_editor_%1.png").arg(QString::fromLatin1(c.name)));
    app.clickAt(786, 594); // "添加模型"

    std::optional<ModelConfig> saved;
    ASSERT_TRUE(waitUntil(
        [&] {
            const QList<ModelConfig> models = storedSettings(appDir.path())->models();
            if (models.isEmpty())
                return false;
            saved = models.first();
            return true;
        },
        5000))
        << "no model was saved\n"
        << app.output();
    EXPECT_EQ(saved->provider, c.api);
    EXPECT_EQ(saved->model, QStringLiteral("e2e-model"));
    EXPECT_EQ(saved->baseUrl, model.apiBaseUrl());
    EXPECT_EQ(saved->apiKey, QStringLiteral("sk-e2e-secret"));

    // Back to the chat, where the new model is the active one, and ask.
    app.clickAt(29, 58);
    QThread::msleep(700);
    app.clickAt(561, 625);
    app.typeLine(QStringLiteral("which API answers?"));
    QString conversation;
    EXPECT_TRUE(
        waitForSaved(appDir.path(), QStringLiteral("ask"), QString::fromStdString(answer), conversation))
        << "conversation: " << conversation.toStdString() << "\napp output: " << app.output();
    ASSERT_EQ(model.requests().size(), 1u);
    EXPECT_NE(model.requests()[0].body.find("which API answers?"), std::string::npos);
    EXPECT_FALSE(conversation.contains(QStringLiteral("sk-e2e-secret")));
    QThread::msleep(300);
    app.screenshot(QStringLiteral("model_answer_%1.png").arg(QString::fromLatin1(c.name)));
}

INSTANTIATE_TEST_SUITE_P(Apis, ModelEditorEndToEnd,
                         ::testing::Values(ProviderCase{ApiProvider::proxy, "chat-completions", 191},
                                           ProviderCase{ApiProvider::openai, "Responses", 302},
                                           ProviderCase{ApiProvider::anthropic, "Anthropic", 437},
                                           ProviderCase{ApiProvider::gemini, "Gemini", 571}),
                         [](const ::testing::TestParamInfo<ProviderCase>& info) {
                             std::string name = info.param.name;
                             std::erase(name, '-');
                             return name;
                         });

} // namespace
} // namespace quenda::test
