// Agent mode through the chat controller: the model asks for tools, they run, the results go
// back and the model answers; against a real local server streaming tool calls.
#include "chat/chat_fixture.h"
#include "controllers/system_prompt.h"

#include "services/tool_result.h"
#include "support/scoped_env.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <csignal>

using namespace quenda;
using namespace quenda::test;

namespace {

// Builds the SSE body of one model cycle that asks for a single tool call. It holds optional
// leading text as a content delta, then one delta carrying the whole call at index 0, then a delta
// with finish_reason "tool_calls", then the done marker. The arguments stay a JSON string, not an
// object.
std::string toolCallEvents(const std::string& id, const std::string& name, const std::string& arguments,
                           const std::string& text = "") {
    std::string out;
    if (!text.empty())
        out += sseDelta(text);
    Json call = {{"index", 0},
                 {"id", id},
                 {"type", "function"},
                 {"function", {{"name", name}, {"arguments", arguments}}}};
    // The call arrives complete in one delta rather than in fragments.
    out += "data: " +
           Json{{"choices", Json::array({{{"delta", {{"tool_calls", Json::array({call})}}}}})}}.dump() +
           "\n\n";
    out += R"(data: {"choices":[{"delta":{},"finish_reason":"tool_calls"}]})"
           "\n\n" +
           kSseDone;
    return out;
}

// Gives 0 when the file does not exist or cannot be read yet, and toLongLong also gives 0 for text
// that is not a number, so callers poll until the value is positive.
qint64 readPid(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toLongLong() : 0;
}

// A process that is gone: no such process, or a zombie nobody has reaped yet.
bool processGone(qint64 pid) {
    // Signal 0 sends nothing and only checks that the process exists; any error, such as no such
    // process or no permission, counts as gone.
    if (pid <= 0 || ::kill(static_cast<pid_t>(pid), 0) != 0)
        return true;
    // A zombie still answers signal 0, so its state letter is read from /proc; a stat file that
    // cannot be opened means the process vanished between the two checks.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    // The state letter follows "pid (name) ", and the name may contain parentheses, so the last
    // ')' is located and the letter two characters later is taken. In "42 (sleep) Z 1 ..." that
    // letter is the 'Z'.
    const qsizetype close = line.lastIndexOf(')');
    return close > 0 && line.mid(close + 2, 1) == "Z";
}

// Agent-mode fixture: each test gets its own home folder and workspace inside ChatFixture's
// temporary folder.
class AgentTurn : public ChatFixture {
protected:
    void SetUp() override {
        // Commands run in a login shell: a private home keeps the user's start-up files out.
        const QString homeFolder = QDir(dir.path()).filePath("home");
        QDir().mkpath(homeFolder);
        // ScopedEnv points HOME at the private folder; the optional lets it be built here, in
        // SetUp, rather than at construction.
        home.emplace("HOME", homeFolder.toUtf8());
        workspace = QDir(dir.path()).filePath("workspace");
        QDir().mkpath(workspace);
        // The workspace has to be in the settings before ChatFixture::SetUp, which passes the
        // settings to the controller.
        settings.workspace = workspace;
        ChatFixture::SetUp();
        // The mode is switched only after the settings are applied, so the turn uses the agent
        // model and the agent tools.
        chat->switchMode(ConversationMode::agent);
    }
    QString workspace;
    std::optional<ScopedEnv> home;
};

} // namespace

// The two queued responses make one turn of two cycles: first the tool call, then the answer the
// model gives once the tool result has been sent back.
TEST_F(AgentTurn, ToolCallsRunAndTheModelAnswersFromTheirResults) {
    server.enqueue(ScriptedResponse::sse(
        {toolCallEvents("call_1", "list_directory", R"({"path":"."})", "Let me look. ")}));
    server.enqueue(ScriptedResponse::sse({sseDelta("The folder is empty."), kSseDone}));
    send("What is in my workspace?");

    const ChatMessage& reply = last();
    EXPECT_EQ(reply.status, MessageStatus::done);
    EXPECT_EQ(reply.content, "Let me look. The folder is empty."); // both cycles, run together
    ASSERT_EQ(reply.toolCalls.size(), 1);
    const ToolCall& call = reply.toolCalls[0];
    EXPECT_EQ(call.id, "call_1");
    EXPECT_EQ(call.name, "list_directory");
    EXPECT_FALSE(call.isExecuting);
    ASSERT_TRUE(call.result.has_value());
    ASSERT_TRUE(call.startedAt && call.finishedAt);
    const Json result = Json::parse(call.result->toStdString());
    ASSERT_TRUE(result.is_object());
    // isSuccess must agree with the "success" member of the JSON result.
    EXPECT_EQ(call.isSuccess, result["success"] == true);
    EXPECT_FALSE(reply.inputTokens.has_value()); // this back-end reports no usage in tool mode
    EXPECT_FALSE(chat->isProcessing());

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    const Json first = Json::parse(requests[0].body);
    // The first request carries eleven agent tools in a fixed order, read_file first and
    // run_command last, so adding or reordering tools changes these checks.
    ASSERT_EQ(first["tools"].size(), 11u);
    EXPECT_EQ(first["tools"][0]["function"]["name"], "read_file");
    EXPECT_EQ(first["tools"][10]["function"]["name"], "run_command");
    EXPECT_TRUE(first["messages"][0]["content"].get<std::string>().starts_with(
        "You are a versatile AI agent assistant with file system and shell access.\n"));
    const Json second = Json::parse(requests[1].body)["messages"];
    EXPECT_EQ(second.back()["role"], "tool");
    EXPECT_EQ(second.back()["tool_call_id"], "call_1");
    // The tool message sent to the model carries exactly the stored result text and is tied to the
    // call through its id.
    EXPECT_EQ(toQ(second.back()["content"].get<std::string>()), *call.result);

    // Saved in the agent history with the call.
    const ConversationPtr saved =
        store.loadConversation(chat->currentConversation()->id, ConversationMode::agent);
    ASSERT_TRUE(saved);
    ASSERT_EQ(saved->messages.last()->toolCalls.size(), 1);
    EXPECT_EQ(saved->messages.last()->toolCalls[0].result, call.result);
    EXPECT_EQ(saved->workspacePath, workspace);
}

// Without a tool call the turn ends after a single request.
TEST_F(AgentTurn, ATextOnlyAnswerEndsAfterOneRequest) {
    server.enqueue(ScriptedResponse::sse({sseDelta("Just text."), kSseDone}));
    send("hello");
    EXPECT_EQ(last().content, "Just text.");
    EXPECT_TRUE(last().toolCalls.isEmpty());
    EXPECT_EQ(server.requests().size(), 1u);
}

// A tool name that nothing answers gives a failed call whose result contains "Unknown tool:
// <name>". That result is still sent back, and the turn goes on to the model's second answer.
TEST_F(AgentTurn, AnUnknownToolIsAFailedCallNotAFailedTurn) {
    server.enqueue(ScriptedResponse::sse({toolCallEvents("c9", "mcp__nowhere__thing", R"({"path":"x"})")}));
    server.enqueue(ScriptedResponse::sse({sseDelta("Could not do that."), kSseDone}));
    send("try it");
    ASSERT_EQ(last().toolCalls.size(), 1);
    EXPECT_FALSE(last().toolCalls[0].isSuccess);
    EXPECT_TRUE(last().toolCalls[0].result->contains("Unknown tool: mcp__nowhere__thing"));
    EXPECT_EQ(last().status, MessageStatus::done);
    EXPECT_EQ(last().content, "Could not do that.");
}

// The tool definitions plus the web search definition convert to twelve tools in the same order,
// so web_search comes last. The trailing spaces of its description come from the definition text
// and are kept.
TEST(ToolDefinitions, ConvertedInOrder) {
    Json definitions = ToolService::toolDefinitions();
    definitions.push_back(webSearchToolDefinition());
    const QList<Tool> tools = ChatProvider::_convertToolDefs(definitions);
    ASSERT_EQ(tools.size(), 12);
    EXPECT_EQ(tools.last().name, "web_search");
    EXPECT_EQ(tools.last().parameters["required"], Json::array({"query"}));
    EXPECT_TRUE(tools.last().description.endsWith("never skip sources\n      "));
}

// The ask prompt is fixed text followed by the date in ISO form. The agent prompt has 21 line
// breaks when there are no skills, and a skills block is placed between the body and the date
// line.
TEST(SystemPrompt, BothModes) {
    const QDate day(2025, 3, 7);
    EXPECT_EQ(askSystemPrompt(day),
              "You are a helpful assistant. Respond in the same language the user uses. Use "
              "Markdown for formatting.\nToday is 2025-03-07.");
    const QString agent = agentSystemPrompt({}, day);
    EXPECT_EQ(agent.count('\n'), 21);
    EXPECT_TRUE(agent.endsWith("without commentary.\n\nToday is 2025-03-07."));
    EXPECT_TRUE(agent.contains(QString::fromUtf8("references \u2014 flag uncertainty")));
    const QString withSkills = agentSystemPrompt("## Skills\n- a", day);
    EXPECT_TRUE(withSkills.endsWith("without commentary.\n\n## Skills\n- a\nToday is 2025-03-07."));
}

// The file is written into the workspace and named by a path relative to it; the tool message in
// the second request must carry the file's text.
TEST_F(AgentTurn, ReadFileResultsReachTheModel) {
    QFile file(QDir(workspace).filePath("notes.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("remember the milk\n");
    file.close();
    server.enqueue(
        ScriptedResponse::sse({toolCallEvents("r1", "read_file", R"({"file_path":"notes.txt"})")}));
    server.enqueue(ScriptedResponse::sse({sseDelta("It says to remember the milk."), kSseDone}));
    send("What do my notes say?");
    ASSERT_EQ(last().toolCalls.size(), 1);
    EXPECT_TRUE(last().toolCalls[0].isSuccess) << last().toolCalls[0].result->toStdString();
    const Json toolMessage = Json::parse(server.requests()[1].body)["messages"].back();
    EXPECT_NE(toolMessage["content"].get<std::string>().find("remember the milk"), std::string::npos);
}

TEST_F(AgentTurn, StopEndsTheRunningCommandWithItsTreeAndSendsNothingMore) {
    // Stop ends the command of the turn too: a server or a runaway loop must not keep running.
    server.enqueue(ScriptedResponse::sse({toolCallEvents(
        "cmd1", "run_command", R"({"command":"sleep 1000 & echo $! > child.pid; wait; echo finished"})",
        "Running it. ")}));
    // The task is not awaited yet, so the test can act while the command is still running.
    auto task = chat->sendMessage("run the slow thing");
    // The command counts as running only once the call is marked executing and the shell has
    // written the pid of its background sleep.
    ASSERT_TRUE(waitUntil([&] { return !last().toolCalls.isEmpty() && last().toolCalls[0].isExecuting; }));
    const QString pidFile = QDir(workspace).filePath("child.pid");
    ASSERT_TRUE(waitUntil([&] { return readPid(pidFile) > 0; }));
    // The stopped reply is held by pointer because last() will refer to the next turn's reply
    // later.
    const ChatMessagePtr stopped = chat->messages().last();
    QElapsedTimer clock;
    clock.start();
    // Stopping takes effect at once: the controller no longer reports processing even though the
    // stopped task has not finished.
    chat->stopGeneration();
    EXPECT_FALSE(chat->isProcessing());

    // The user asks something else at once.
    server.enqueue(ScriptedResponse::sse({sseDelta("fresh answer"), kSseDone}));
    // A message sent straight after the stop is accepted and starts its own turn while the old
    // task may still be winding down.
    auto next = chat->sendMessage("something else");
    EXPECT_TRUE(chat->isProcessing());
    QCoro::waitFor(task);
    QCoro::waitFor(next);
    // Both tasks finish within 5 seconds, far short of the 1000-second sleep, so the command was
    // ended rather than waited for.
    EXPECT_LT(clock.elapsed(), 5000);
    // The background sleep must be gone as well, not only the shell that started it.
    EXPECT_TRUE(waitUntil([&] { return processGone(readPid(pidFile)); }, 3000))
        << "the command's child survived";

    ASSERT_EQ(stopped->toolCalls.size(), 1);
    const ToolCall& call = stopped->toolCalls[0];
    EXPECT_FALSE(call.isExecuting);
    ASSERT_TRUE(call.result.has_value());
    const Json result = Json::parse(call.result->toStdString());
    EXPECT_EQ(result["stopped"], true) << result.dump();
    EXPECT_EQ(result["error"], "Command was stopped and its processes were ended");
    EXPECT_FALSE(result.contains("stdout")) << result.dump(); // it never got to "echo finished"
    // The stopped turn is marked cancelled and keeps the text that streamed before the call.
    EXPECT_EQ(stopped->errorType, ErrorType::cancelled);
    EXPECT_EQ(stopped->content, "Running it. ");

    // The next turn got its own answer and none of the old turn's calls.
    EXPECT_EQ(last().content, "fresh answer");
    EXPECT_TRUE(last().toolCalls.isEmpty());
    EXPECT_TRUE(chat->activeToolCalls().isEmpty());
    EXPECT_EQ(server.requests().size(), 2u); // the stopped turn asked nothing after its tool
    EXPECT_FALSE(chat->isProcessing());
}

// Each of the three ways of moving away from a conversation must end its running command. The loop
// reuses one fixture, with a new conversation and a new pid file for each case.
TEST_F(AgentTurn, LeavingDeletingOrClosingEndsTheCommandsOfTheConversation) {
    enum class How { leave, remove, quit };
    for (const How how : {How::leave, How::remove, How::quit}) {
        SCOPED_TRACE(static_cast<int>(how));
        // A numbered pid file per case keeps one case's stale pid from satisfying the next case's
        // wait.
        const QString pidFile = QDir(workspace).filePath(QStringLiteral("child%1.pid").arg(int(how)));
        // The shell ignores SIGTERM, so ending the command takes a stronger signal after the
        // polite one.
        server.enqueue(ScriptedResponse::sse(
            {toolCallEvents("cmd", "run_command",
                            QStringLiteral(R"({"command":"trap '' TERM; sleep 1000 & echo $! > %1; wait"})")
                                .arg(QFileInfo(pidFile).fileName())
                                .toStdString(),
                            "Starting. ")}));
        // Each case starts a new conversation, so every command belongs to a conversation of its
        // own.
        chat->newChat();
        auto task = chat->sendMessage("start a server");
        ASSERT_TRUE(waitUntil([&] { return readPid(pidFile) > 0; }));
        const ConversationPtr conversation = chat->currentConversation();
        QElapsedTimer clock;
        clock.start();
        // "leave" opens another new conversation; "remove" deletes the running one and waits for
        // the deletion to finish.
        if (how == How::leave) {
            chat->newChat();
        } else if (how == How::remove) {
            QCoro::waitFor(chat->deleteChat(conversation->id));
        } else {
            // No polling follows dispose: the process must already be gone when it returns, and
            // the saved reply must show the call as ended and failed. After dispose the controller
            // is not used again, so the loop stops here; quit is also the last case.
            chat->dispose();
            // Nothing is left once the controller is done, even a shell that ignores the polite signal.
            EXPECT_TRUE(processGone(readPid(pidFile)));
            EXPECT_LT(clock.elapsed(), 4500);
            const ConversationPtr saved = store.loadConversation(conversation->id, ConversationMode::agent);
            ASSERT_TRUE(saved);
            const ChatMessage& reply = *saved->messages.last();
            EXPECT_EQ(reply.errorType, ErrorType::cancelled);
            EXPECT_EQ(reply.content, "Starting. ");
            ASSERT_EQ(reply.toolCalls.size(), 1);
            EXPECT_FALSE(reply.toolCalls[0].isExecuting);
            EXPECT_FALSE(reply.toolCalls[0].isSuccess);
            QCoro::waitFor(task);
            break;
        }
        // For leave and remove the command may end after the call returns, so the test polls for
        // up to 4.5 seconds.
        EXPECT_TRUE(waitUntil([&] { return processGone(readPid(pidFile)); }, 4500)) << "the command survived";
        QCoro::waitFor(task);
    }
}

TEST_F(AgentTurn, LargeToolResultsAreCappedForTheModelAndTheConversation) {
    // Control characters become six characters each in JSON: 3 MiB of them make an 18 MiB result.
    QFile file(QDir(workspace).filePath("controls.bin"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The file holds 3 × 1024 × 1024 bytes of value 0x01.
    file.write(QByteArray(3 * 1024 * 1024, '\x01'));
    file.close();
    server.enqueue(ScriptedResponse::sse({toolCallEvents("r1", "read_file", R"({"path":"controls.bin"})")}));
    server.enqueue(ScriptedResponse::sse({sseDelta("That is a lot."), kSseDone}));
    send("read it");
    ASSERT_EQ(last().toolCalls.size(), 1);
    const ToolCall& call = last().toolCalls[0];
    EXPECT_TRUE(call.isSuccess);
    ASSERT_TRUE(call.result);
    // The capped result is a JSON wrapper around about kToolResultLimit characters of content plus
    // a short message and flags, so it stays within the limit plus 1000.
    EXPECT_LE(call.result->size(), kToolResultLimit + 1000);
    const Json result = Json::parse(call.result->toStdString());
    EXPECT_EQ(result["success"], true);
    EXPECT_EQ(result["truncated"], true);
    // The message names the limit, 1048576 characters, and the content field keeps the start of
    // the original result text.
    EXPECT_TRUE(
        result["message"].get<std::string>().starts_with("Tool result is larger than 1048576 characters"));
    EXPECT_TRUE(result["content"].get<std::string>().starts_with(R"({"success":true,"path":"controls.bin")"));
    // The model receives the capped text, and the saved conversation holds the same text rather
    // than the full result.
    const std::string sent = Json::parse(server.requests()[1].body)["messages"].back()["content"];
    EXPECT_EQ(toQ(sent), *call.result);
    const ConversationPtr saved =
        store.loadConversation(chat->currentConversation()->id, ConversationMode::agent);
    EXPECT_EQ(saved->messages.last()->toolCalls[0].result, call.result);
}

// leadingSuccess counts only a boolean true in the first member, and spaces around the tokens are
// allowed. A later "success", the string "true", text that is not JSON and an empty string all
// read as failure.
TEST(ToolResults, SuccessIsReadFromTheLeadingMember) {
    const std::pair<const char*, bool> cases[] = {
        {R"({"success":true,"x":1})", true},
        {R"( { "success" : true })", true},
        {R"({"success":false,"error":"e"})", false},
        {R"({"error":"e","success":true})", false},
        {R"({"success":"true"})", false},
        {"not json", false},
        {"", false},
    };
    for (const auto& [text, success] : cases)
        EXPECT_EQ(leadingSuccess(QString::fromUtf8(text)), success) << text;
    const QString big =
        QStringLiteral(R"({"success":false,"error":")") + QString(100, 'e') + QStringLiteral(R"("})");
    // With a limit of 50, the first 50 characters become "content" and the original success value,
    // false here, is carried over.
    const Json capped = Json::parse(capToolResult(big, 50).toStdString());
    EXPECT_EQ(capped["success"], false);
    EXPECT_EQ(capped["content"], big.left(50).toStdString());
    // A limit equal to the size leaves the text unchanged.
    EXPECT_EQ(capToolResult(big, big.size()), big); // within the limit: unchanged
    // Never half of a character made of two code units.
    const QString wide =
        QStringLiteral(R"({"success":true,"c":")") + QString::fromUtf8("😀😀😀") + QStringLiteral(R"("})");
    // The prefix is 21 code units, so a cut at 22 would split the first emoji. The content is cut
    // back to 21 units, the prefix alone, rather than keep half a character.
    const Json cut = Json::parse(capToolResult(wide, 22).toStdString());
    EXPECT_EQ(toQ(cut["content"].get<std::string>()), wide.left(21));
}
