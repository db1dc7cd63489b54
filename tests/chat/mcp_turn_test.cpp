// Agent turns with MCP servers: their tools are offered after the built-in ones, "mcp__" calls
// reach the server, and stopping the turn cancels a call the server is still working on.
#include "chat/chat_fixture.h"
#include "mcp/mcp_fixture.h"
#include "mcp/mcp_service.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

using namespace quenda;
using namespace quenda::test;

namespace {

// Builds the scripted model reply that asks for one tool: an event whose delta carries a single
// tool call at index 0, an event that ends the choice with finish_reason "tool_calls", then the
// end marker. The arguments go in as ready JSON text, so "{}" means no arguments.
std::string mcpToolCall(const std::string& id, const std::string& name, const std::string& arguments) {
    Json call = {{"index", 0},
                 {"id", id},
                 {"type", "function"},
                 {"function", {{"name", name}, {"arguments", arguments}}}};
    // Every event ends in a blank line, which is what separates events in the stream.
    return "data: " +
           Json{{"choices", Json::array({{{"delta", {{"tool_calls", Json::array({call})}}}}})}}.dump() +
           "\n\n" + R"(data: {"choices":[{"delta":{},"finish_reason":"tool_calls"}]})" + "\n\n" + kSseDone;
}

class McpTurn : public ChatFixture {
protected:
    // The workspace is set before the base set-up runs, and the service is attached only after it,
    // once the chat exists.
    void SetUp() override {
        settings.workspace = dir.path();
        ChatFixture::SetUp();
        chat->switchMode(ConversationMode::agent);
        chat->setMcpService(&mcp);
    }
    // Runs the add to its end, then polls for up to 20 seconds until the named server reports
    // connected.
    void connect(const McpServerConfig& config) {
        test::run(mcp.addServer(config));
        ASSERT_TRUE(
            waitUntil([&] { return mcp.server(config.name)->status == McpServerStatus::connected; }, 20000));
    }
    // Declared before mcp so the folder exists when the service is built with a config path inside
    // it.
    QTemporaryDir mcpDir;
    McpService mcp{mcpDir.filePath("mcp_config.json")};
};

} // namespace

TEST_F(McpTurn, ServerToolsFollowTheBuiltInOnesAndCallsReachTheServer) {
    connect(fakeServer("files"));
    server.enqueue(
        ScriptedResponse::sse({mcpToolCall("c1", "mcp__files__echo", R"({"text":"from the model"})")}));
    server.enqueue(ScriptedResponse::sse({sseDelta("Done."), kSseDone}));
    send("use the server");

    const Json tools = Json::parse(server.requests()[0].body)["tools"];
    // Built-in tools take indices 0 to 10, run_command last of them; the other six, at 11 to 16,
    // come from the fake server.
    ASSERT_EQ(tools.size(), 17u);
    EXPECT_EQ(tools[10]["function"]["name"], "run_command");
    EXPECT_EQ(tools[11]["function"]["name"], "mcp__files__echo");
    EXPECT_EQ(tools[11]["function"]["description"], "[files] Echoes the text");

    ASSERT_EQ(last().toolCalls.size(), 1);
    const ToolCall& call = last().toolCalls[0];
    EXPECT_TRUE(call.isSuccess);
    EXPECT_EQ(*call.result, R"({"success":true,"content":"files: echo from the model"})");
    EXPECT_EQ(last().content, "Done.");
}

TEST_F(McpTurn, StoppingTheTurnCancelsThePendingServerCall) {
    const QString log = mcpDir.filePath("received.jsonl");
    connect(fakeServer("slow", {"--slow=20000", "--log=" + log}));
    server.enqueue(ScriptedResponse::sse({mcpToolCall("c1", "mcp__slow__echo", "{}")}));
    auto task = chat->sendMessage("slow please");
    // Waits until the server call is under way, so stopping interrupts the call rather than the
    // model stream.
    ASSERT_TRUE(waitUntil([&] { return !last().toolCalls.isEmpty() && last().toolCalls[0].isExecuting; }));
    // Kept as a pointer so the message can still be checked after the turn has ended.
    const ChatMessagePtr stopped = chat->messages().last();
    QElapsedTimer clock;
    clock.start();
    chat->stopGeneration();
    QCoro::waitFor(task);
    ASSERT_TRUE(waitUntil([&] { return !stopped->toolCalls[0].isExecuting; }, 5000));
    // Well below the 20 s the slow server takes, so the call was cancelled, not waited out.
    EXPECT_LT(clock.elapsed(), 3000);
    EXPECT_EQ(*stopped->toolCalls[0].result,
              R"({"success":false,"error":"McpException(?): Request cancelled"})");
    EXPECT_TRUE(waitUntil([&] {
        QFile file(log);
        return file.open(QIODevice::ReadOnly) && file.readAll().contains("notifications/cancelled");
    }));
    // Only the first model request went out: no follow-up request is sent after the cancelled
    // call.
    EXPECT_EQ(server.requests().size(), 1u);
}
