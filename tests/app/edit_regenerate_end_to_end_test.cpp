// Answering again and editing a question in the real application: Xvfb as the display, a local
// streaming server as the model, xdotool as the user. The reply's "重新生成" replaces the reply in
// the saved conversation; a question's "编辑" puts it back into the input box, where the edited text
// is sent in its place. With QUENDA_SCREENSHOT_DIR set it keeps pictures of the reply's actions
// and of the edit bar in each theme.

#include "app/real_app.h"
#include "support/sse_server.h"

#include <QTemporaryDir>

namespace quenda::test {
namespace {

ScriptedResponse answer(const std::string& text) {
    return ScriptedResponse::sse({chatDelta({{"content", text}}), "data: [DONE]\n\n"},
                                 std::chrono::milliseconds(30));
}

// "role:content:status" of each message of the one saved Ask conversation.
std::vector<std::string> savedMessages(const QString& appDir) {
    std::vector<std::string> out;
    const QDir folder(QDir(appDir).filePath(QStringLiteral("conversations/ask")));
    for (const QFileInfo& f : folder.entryInfoList({QStringLiteral("*.json")}, QDir::Files)) {
        QFile file(f.absoluteFilePath());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const Json c = Json::parse(file.readAll().toStdString(), nullptr, false);
        if (!c.is_object() || !c.contains("messages") || !c["messages"].is_array())
            continue;
        for (const Json& m : c["messages"])
            out.push_back(m.value("role", std::string()) + ":" + m.value("content", std::string()) + ":" +
                          m.value("status", std::string()));
    }
    return out;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines)
        out += line + "\n";
    return out;
}

// The 1000 x 700 window, title bar included. The list starts below the title bar (30), the top
// bar (48) and its padding (16). A one-line question's actions row is its last line, ending at the
// avatar; a one-line reply's actions follow its text box, from the left edge of its column (the
// sidebar's 280, the row's 16, the avatar's 34 and the gap of 10 pixels).
constexpr int kQuestionActionsY = 176;
constexpr int kEditX = 910;
constexpr int kReplyActionsY = 278;
constexpr int kRegenerateX = 530;

class EditRegenerateEndToEnd : public ::testing::TestWithParam<const char*> {};

TEST_P(EditRegenerateEndToEnd, regenerateAndEditInTheRealApp) {
    ASSERT_TRUE(hasTool("Xvfb") && hasTool("xdotool"));
    const QString theme = QString::fromLatin1(GetParam());
    SseServer server;
    server.enqueue(answer("First answer."));
    server.enqueue(answer("Second answer."));
    server.enqueue(answer("Answer to the edit."));
    QTemporaryDir appDir;
    settingsWithLocalModel(appDir.path(), server.baseUrl())
        ->setThemeMode(theme == QLatin1String("dark") ? ThemeMode::dark : ThemeMode::light);

    RealApp app(appDir.path());
    ASSERT_TRUE(app.started());
    QThread::msleep(800);
    app.typeLine(QStringLiteral("hello"));
    const std::vector<std::string> first = {"user:hello:done", "assistant:First answer.:done"};
    ASSERT_TRUE(waitUntil([&] { return savedMessages(appDir.path()) == first; }, 20000))
        << joined(savedMessages(appDir.path())) << app.output();
    QThread::msleep(400);

    // "重新生成" under the reply: the same history goes out again and the new reply takes the old
    // one's place.
    app.moveTo(kRegenerateX, kReplyActionsY);
    QThread::msleep(300);
    app.screenshot(QStringLiteral("reply_actions_%1.png").arg(theme));
    app.clickAt(kRegenerateX, kReplyActionsY);
    const std::vector<std::string> second = {"user:hello:done", "assistant:Second answer.:done"};
    EXPECT_TRUE(waitUntil([&] { return savedMessages(appDir.path()) == second; }, 20000))
        << joined(savedMessages(appDir.path())) << app.output();
    ASSERT_EQ(server.requests().size(), 2u);
    EXPECT_EQ(Json::parse(server.requests()[1].body)["messages"],
              Json::parse(server.requests()[0].body)["messages"]);
    QThread::msleep(400);

    // "编辑" under the question (shown while the pointer is over it): the question goes back into
    // the box under the edit bar; the new text replaces it and is answered.
    app.clickAt(kEditX, kQuestionActionsY);
    QThread::msleep(400);
    app.screenshot(QStringLiteral("edit_bar_%1.png").arg(theme));
    app.key(QStringLiteral("ctrl+a"));
    app.typeLine(QStringLiteral("hello, edited"));
    const std::vector<std::string> edited = {"user:hello, edited:done", "assistant:Answer to the edit.:done"};
    EXPECT_TRUE(waitUntil([&] { return savedMessages(appDir.path()) == edited; }, 20000))
        << joined(savedMessages(appDir.path())) << app.output();
    ASSERT_EQ(server.requests().size(), 3u);
    const Json sent = Json::parse(server.requests()[2].body)["messages"];
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1]["content"], "hello, edited");
    QThread::msleep(300);
    app.screenshot(QStringLiteral("edited_%1.png").arg(theme));
}

INSTANTIATE_TEST_SUITE_P(Themes, EditRegenerateEndToEnd, ::testing::Values("light", "dark"),
                         [](const auto& info) { return std::string(info.param); });

} // namespace
} // namespace quenda::test
