// An Agent turn with skills: an installed and enabled skill is offered in the system prompt, the
// model loads its manual with read_file and runs its script with run_command; against a real local
// model server and a real skill package.
#include "chat/chat_fixture.h"
#include "skills/skill_fixture.h"

#include "controllers/skill_provider.h"

using namespace quenda;
using namespace quenda::test;

namespace {

// Like a single tool request from the model, but the arguments are given as a JSON object and
// dumped into the text the model would send.
std::string toolCall(const std::string& id, const std::string& name, const Json& arguments) {
    Json call = {{"index", 0},
                 {"id", id},
                 {"type", "function"},
                 {"function", {{"name", name}, {"arguments", arguments.dump()}}}};
    return "data: " +
           Json{{"choices", Json::array({{{"delta", {{"tool_calls", Json::array({call})}}}}})}}.dump() +
           "\n\n" + R"(data: {"choices":[{"delta":{},"finish_reason":"tool_calls"}]})" + "\n\n" + kSseDone;
}

// Reads the first message of a chat request body, where the system prompt sits.
std::string systemPromptOf(const std::string& body) {
    return Json::parse(body)["messages"][0]["content"].get<std::string>();
}

class SkillTurn : public ChatFixture {
protected:
    void SetUp() override {
        home = QDir(dir.path()).filePath("home");
        workspace = QDir(dir.path()).filePath("workspace");
        QDir().mkpath(home);
        QDir().mkpath(workspace);
        // HOME points at the temporary home before the skill provider is built, so a global
        // install lands under it, as the skill folder below shows.
        homeEnv.emplace("HOME", QFile::encodeName(home));
        settings.workspace = workspace;
        ChatFixture::SetUp();
        skills = std::make_unique<SkillProvider>(QDir(dir.path()).filePath("skills_config.json"));
        skills->updateWorkspacePath(workspace);
        chat->setSkillProvider(skills.get());
        chat->switchMode(ConversationMode::agent);
    }
    QString home, workspace;
    // Optional so the variable can be set inside SetUp, after the folders exist, and released with
    // the fixture.
    std::optional<ScopedEnv> homeEnv;
    std::unique_ptr<SkillProvider> skills;
};

} // namespace

TEST_F(SkillTurn, AnEnabledSkillIsOfferedAndTheModelLoadsItsManualAndRunsItsScript) {
    const QString package = QDir(dir.path()).filePath("invoice.skill");
    // The script is stored with mode 0100755, a regular executable file, so run_command can start
    // it.
    writeZip(package, {{"invoice/SKILL.md", manual("invoice", "Totals the lines of an invoice.")},
                       {"invoice/scripts/total.sh", "#!/bin/sh\necho \"total: 42\"\n", 0100755}});
    // A fresh import installs the skill switched off, as the returned message says; the cancel
    // strategy matters only on a name clash.
    EXPECT_EQ(run(skills->importSkillFromZip(package, SkillInstallScope::global,
                                                   SkillConflictStrategy::cancel)),
              "已安装：invoice（默认已关闭，可在列表中开启）");
    const QString skillFolder = home + "/.quenda/skills/invoice";

    // Switched off: the Agent prompt is the agent prompt and the date line.
    server.enqueue(ScriptedResponse::sse({sseDelta("No skills."), kSseDone}));
    send("Hello");
    // requests().back() is the request just sent; with the skill off, the agent prompt runs
    // straight into the date line.
    const std::string plain = systemPromptOf(server.requests().back().body);
    EXPECT_EQ(plain.find("## Available Skills"), std::string::npos);
    EXPECT_NE(plain.find("without commentary.\n\nToday is "), std::string::npos);

    skills->toggleSkill("invoice");
    const std::string manualPath = (skillFolder + "/SKILL.md").toStdString();
    const std::string command = "sh '" + (skillFolder + "/scripts/total.sh").toStdString() + "'";
    server.enqueue(ScriptedResponse::sse({toolCall("c1", "read_file", {{"path", manualPath}})}));
    server.enqueue(ScriptedResponse::sse({toolCall("c2", "run_command", {{"command", command}})}));
    server.enqueue(ScriptedResponse::sse({sseDelta("The total is 42."), kSseDone}));
    // The skill turn runs in a new conversation.
    chat->newChat();
    send("Total my invoice");

    // Index 1 is the first request of this turn; index 0 was the Hello turn.
    const std::string prompt = systemPromptOf(server.requests()[1].body);
    const std::string catalogue = SkillService::buildSkillCatalog(skills->skills()).toStdString();
    // The catalogue sits between the agent prompt and the date line, followed by one newline.
    EXPECT_NE(prompt.find("without commentary.\n\n" + catalogue + "\nToday is "), std::string::npos)
        << prompt;
    // Each entry gives the skill's name, its description and the absolute path of its SKILL.md,
    // the path the model then reads.
    EXPECT_NE(catalogue.find("- **invoice**: Totals the lines of an invoice.\n  Path: " + manualPath + "\n"),
              std::string::npos);

    const ChatMessage& reply = last();
    EXPECT_EQ(reply.content, "The total is 42.");
    ASSERT_EQ(reply.toolCalls.size(), 2);
    const ToolCall& load = reply.toolCalls[0];
    const ToolCall& run = reply.toolCalls[1];
    EXPECT_TRUE(load.isSuccess) << load.result->toStdString();
    EXPECT_TRUE(load.result->contains("Totals the lines of an invoice."));
    // Reading SKILL.md counts as loading a manual; running the skill's script counts as a skill
    // call but not as a load.
    EXPECT_TRUE(SkillCallDetector::isSkillMdLoad(load));
    EXPECT_TRUE(run.isSuccess) << run.result->toStdString();
    EXPECT_TRUE(run.result->contains("total: 42"));
    EXPECT_TRUE(SkillCallDetector::isSkillCall(run));
    EXPECT_FALSE(SkillCallDetector::isSkillMdLoad(run));

    // Switched off again, the next turn no longer offers it.
    skills->toggleSkill("invoice");
    server.enqueue(ScriptedResponse::sse({sseDelta("ok"), kSseDone}));
    send("Again");
    EXPECT_EQ(systemPromptOf(server.requests().back().body).find("## Available Skills"), std::string::npos);
}
