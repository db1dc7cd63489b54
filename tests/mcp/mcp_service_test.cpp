// The service against real servers: the npm peers over standard streams and streamable HTTP, and
// our own failure server for crashes, restarts that fail, and colliding names.
#include "mcp/mcp_service.h"
#include "mcp/mcp_tool_id.h"
#include "mcp_fixture.h"
#include "support/node_peer.h"
#include "support/wait.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <qcoro/qcorotask.h>

#include <csignal>

namespace quenda {
namespace {

using test::fakeServer;

// Each test gets its own temporary directory and config file. status and error dereference
// server(name), so the server must exist; waitForStatus checks that first.
class McpServiceTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::unique_ptr<McpService> service = std::make_unique<McpService>(dir.filePath("mcp_config.json"));

    McpServerStatus status(const QString& name) const { return service->server(name)->status; }
    bool waitForStatus(const QString& name, McpServerStatus wanted, int ms = 20000) {
        return test::waitUntil([&] { return service->server(name) && status(name) == wanted; }, ms);
    }
    Json call(const QString& id, const Json& arguments) {
        // executeTool returns JSON text, which is parsed here for field checks.
        return Json::parse(test::run(service->executeTool(id, arguments)).toStdString());
    }
    QString error(const QString& name) const { return service->server(name)->error.value_or(QString()); }
};

// Connects three real servers: the everything peer over stdio, the same peer over streamable HTTP
// on a free port, and the filesystem peer rooted at a temporary directory.
TEST_F(McpServiceTest, RealServersOverStdioAndStreamableHttp) {
    QTemporaryDir root;
    QFile file(QDir(root.path()).filePath("note.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("hello from the workspace");
    file.close();

    const quint16 port = test::freePort();
    QProcessEnvironment env;
    env.insert("PORT", QString::number(port));
    test::NodePeer http("@modelcontextprotocol/server-everything/dist/index.js", {"streamableHttp"}, env,
                        port);
    ASSERT_TRUE(http.started());

    McpServerConfig everything = test::everythingStdio("everything");
    McpServerConfig remote;
    remote.name = "remote";
    remote.type = McpTransportType::streamableHttp;
    remote.url = QStringLiteral("http://127.0.0.1:%1/mcp").arg(port);
    McpServerConfig fs;
    fs.name = "fs";
    fs.command = "node";
    fs.args = {test::filesystemScript(), root.path()};
    for (const McpServerConfig& config : {everything, remote, fs})
        test::run(service->addServer(config));
    for (const char* name : {"everything", "remote", "fs"})
        ASSERT_TRUE(waitForStatus(name, McpServerStatus::connected))
            << name << ": " << error(name).toStdString();

    EXPECT_GE(service->server("everything")->tools.size(), 10);
    // Both connections reach the same peer program, so they list the same number of tools.
    EXPECT_EQ(service->server("remote")->tools.size(), service->server("everything")->tools.size());
    EXPECT_GE(service->server("fs")->tools.size(), 10);

    // The definitions follow the server order, with the server's name before each description.
    const Json definitions = service->toolDefinitions();
    // The first definition is the first tool of the first server added.
    EXPECT_EQ(definitions[0]["function"]["name"], "mcp__everything__echo");
    EXPECT_EQ(definitions[0]["function"]["description"], "[everything] Echoes back the input string");
    EXPECT_EQ(definitions[0]["function"]["parameters"]["properties"]["message"]["type"], "string");

    EXPECT_EQ(call("mcp__everything__echo", {{"message", "hi"}}).dump(),
              R"({"success":true,"content":"Echo: hi"})");
    EXPECT_EQ(call("mcp__remote__echo", {{"message", "over http"}})["content"], "Echo: over http");
    const Json sum = call("mcp__remote__get-sum", {{"a", 2}, {"b", 3}});
    EXPECT_TRUE(sum["success"].get<bool>());
    EXPECT_NE(sum["content"].get<std::string>().find('5'), std::string::npos) << sum.dump();
    const Json read =
        call("mcp__fs__read_text_file", {{"path", QDir(root.path()).filePath("note.txt").toStdString()}});
    EXPECT_EQ(read["content"], "hello from the workspace") << read.dump();
    // The filesystem server refuses paths outside its root; the refusal reaches the model.
    const Json outside = call("mcp__fs__read_text_file", {{"path", "/etc/hostname"}});
    // A refusal by the server comes back as success false, not as an exception.
    EXPECT_FALSE(outside["success"].get<bool>()) << outside.dump();
}

TEST_F(McpServiceTest, KilledServerReconnectsAndRestartsThatFailGiveUpAfterThreeAttempts) {
    // Shortens the reconnect delays so the retries finish within the waits.
    service->setReconnectDelayUnit(std::chrono::milliseconds(50));
    QTemporaryDir markers;
    test::run(service->addServer(test::everythingStdio("everything")));
    // This one starts once; every later start fails.
    test::run(service->addServer(fakeServer("once", {"--fail-start-if=" + markers.filePath("started")})));
    ASSERT_TRUE(waitForStatus("everything", McpServerStatus::connected));
    ASSERT_TRUE(waitForStatus("once", McpServerStatus::connected));

    // Records each distinct status of "everything" in turn, so the brief connecting state is seen
    // even though it is later replaced.
    QList<McpServerStatus> seen;
    QObject::connect(service.get(), &McpService::changed, [&] {
        if (seen.isEmpty() || seen.last() != status("everything"))
            seen << status("everything");
    });
    // Kill the server's process as a crash would.
    const qint64 pid = service->serverProcessId("everything");
    ASSERT_GT(pid, 0);
    ::kill(static_cast<pid_t>(pid), SIGKILL);
    // After SIGKILL the service first moves the server to connecting.
    ASSERT_TRUE(test::waitUntil([&] { return seen.contains(McpServerStatus::connecting); }));
    ASSERT_TRUE(waitForStatus("everything", McpServerStatus::connected));
    EXPECT_EQ(call("mcp__everything__echo", {{"message", "again"}})["content"], "Echo: again");

    ::kill(static_cast<pid_t>(service->serverProcessId("once")), SIGKILL);
    ASSERT_TRUE(waitForStatus("once", McpServerStatus::error, 10000));
    // The marker file now exists, so every restart fails and the service stops after three
    // attempts.
    EXPECT_EQ(error("once"), "Connection lost. Reconnect failed after 3 attempts.");
    EXPECT_TRUE(service->server("once")->tools.isEmpty());
    // A server given up on keeps no tools and adds no definitions.
    EXPECT_EQ(service->toolDefinitions().dump().find("mcp__once__"), std::string::npos);
}

TEST_F(McpServiceTest, FailedConnectShowsTheErrorWithStderrAndIsNotRetried) {
    QTemporaryDir markers;
    QFile marker(markers.filePath("started"));
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.close();
    // With a 20 ms delay unit, the 300 ms wait below would show any retry.
    service->setReconnectDelayUnit(std::chrono::milliseconds(20));
    test::run(service->addServer(fakeServer("broken", {"--fail-start-if=" + marker.fileName()})));
    ASSERT_TRUE(waitForStatus("broken", McpServerStatus::error));
    // The error holds the exception text and then, after a newline, what the fake wrote to stderr.
    EXPECT_EQ(error("broken"),
              "McpException(?): Transport closed unexpectedly\ncannot start: marker present");
    test::spin(300);
    // A failed first connect stays in error and is not retried.
    EXPECT_EQ(status("broken"), McpServerStatus::error);

    McpServerConfig missing;
    missing.name = "missing";
    missing.command = "quenda-no-such-command";
    test::run(service->addServer(missing));
    ASSERT_TRUE(waitForStatus("missing", McpServerStatus::error));
    EXPECT_TRUE(error("missing").startsWith("McpException(?): Failed to start quenda-no-such-command"));
}

TEST_F(McpServiceTest, RoutingCollidingIdsAndBadIds) {
    // "a b" and "a_b" clean to the same server part; "read.file" and "read_file" to the same tool.
    test::run(service->addServer(fakeServer("a b")));
    // Both names clean to "a_b", and both fakes list read.file and read_file, which clean to the
    // same tool part.
    test::run(service->addServer(fakeServer("a_b")));
    ASSERT_TRUE(waitForStatus("a b", McpServerStatus::connected));
    ASSERT_TRUE(waitForStatus("a_b", McpServerStatus::connected));

    QStringList ids;
    for (const Json& definition : service->toolDefinitions())
        ids << QString::fromStdString(definition["function"]["name"].get<std::string>());
    EXPECT_EQ(ids.size(), 12);
    // All 12 ids must still be distinct.
    EXPECT_EQ(QSet<QString>(ids.begin(), ids.end()).size(), 12) << ids.join(", ").toStdString();
    EXPECT_EQ(ids[0], "mcp__a_b__echo");
    EXPECT_EQ(ids[1], "mcp__a_b__read_file");   // read.file of "a b"
    // A colliding id gets "_2"; the tools of "a b" come first because it was added first.
    EXPECT_EQ(ids[2], "mcp__a_b__read_file_2"); // read_file of "a b"

    // Each id reaches its own server and tool.
    for (int i = 0; i < ids.size(); ++i) {
        const Json result = call(ids[i], {{"text", "x"}});
        // The first six ids belong to "a b" and the next six to "a_b".
        const std::string server = i < 6 ? "a b: " : "a_b: ";
        const char* tools[] = {"echo", "read.file", "read_file"};
        // Only the first three tools of each server are checked, namely echo, read.file and
        // read_file.
        if (i % 6 < 3) {
            EXPECT_EQ(result["content"], server + tools[i % 6] + " x") << ids[i].toStdString();
        }
    }

    // An id without a tool part, or without the mcp prefix, is invalid; an unknown server gives
    // "Server not connected".
    EXPECT_EQ(call("mcp__x", {}).dump(), R"({"success":false,"error":"Invalid MCP tool ID: mcp__x"})");
    EXPECT_EQ(call("tool__a__b", {}).dump(),
              R"({"success":false,"error":"Invalid MCP tool ID: tool__a__b"})");
    EXPECT_EQ(call("mcp__gone__t", {}).dump(), R"({"success":false,"error":"Server not connected: gone"})");
    // Two servers answer to the cleaned name "a_b": an unlisted tool is not guessed.
    EXPECT_EQ(call("mcp__a_b__unlisted", {})["error"], "Server not connected: a_b");
}

// A 60-character server name makes the id too long, so it is shortened, yet the call must still
// reach the right server and tool.
TEST_F(McpServiceTest, LongToolIdStillReachesItsTool) {
    const QString name = QString(60, 's');
    test::run(service->addServer(fakeServer(name)));
    ASSERT_TRUE(waitForStatus(name, McpServerStatus::connected));
    const QString id = mcpToolId(name, "echo");
    EXPECT_EQ(id.size(), 64);
    const Json result = call(id, {{"text", "long"}});
    EXPECT_EQ(result["content"], (name + ": echo long").toStdString()) << result.dump();
}

TEST_F(McpServiceTest, EnableSwitchUpdateRemoveAndTheConfigFile) {
    test::run(service->addServer(fakeServer("one")));
    ASSERT_TRUE(waitForStatus("one", McpServerStatus::connected));

    // Disabling disconnects the server, stores enabled false, and removes its tools from the
    // definitions.
    test::run(service->toggleEnabled("one"));
    EXPECT_EQ(status("one"), McpServerStatus::disconnected);
    EXPECT_FALSE(service->server("one")->config.enabled);
    EXPECT_TRUE(service->toolDefinitions().empty());
    EXPECT_EQ(call("mcp__one__echo", {})["error"], "Server not connected: one");

    test::run(service->toggleEnabled("one"));
    ASSERT_TRUE(waitForStatus("one", McpServerStatus::connected));

    // Renaming moves the server in place; the file follows every change.
    McpServerConfig renamed = fakeServer("two");
    // Renaming replaces "one" with "two" in place and reconnects under the new name.
    test::run(service->updateServer("one", renamed));
    ASSERT_TRUE(waitForStatus("two", McpServerStatus::connected));
    EXPECT_FALSE(service->server("one"));
    McpServerConfig web;
    web.name = "web";
    web.type = McpTransportType::streamableHttp;
    web.url = "http://127.0.0.1:1/mcp";
    web.enabled = false;
    // A disabled server is saved too, so the file holds both servers.
    test::run(service->addServer(web));

    // A second service reading the same file sees both servers in their saved order, still
    // disconnected after load.
    McpService reloaded(service->configPath());
    reloaded.load();
    ASSERT_EQ(reloaded.servers().size(), 2);
    EXPECT_EQ(reloaded.servers()[0].config, renamed);
    EXPECT_EQ(reloaded.servers()[1].config, web);
    EXPECT_EQ(reloaded.servers()[0].status, McpServerStatus::disconnected);

    // Removing a server rewrites the file so that only "web" is left.
    test::run(service->removeServer("two"));
    McpService afterRemove(service->configPath());
    afterRemove.load();
    ASSERT_EQ(afterRemove.servers().size(), 1);
    EXPECT_EQ(afterRemove.servers()[0].config.name, "web");
}

// "a" is read and converted from sse, the unknown type of "b" stops the reading, and "c" is never
// reached.
TEST_F(McpServiceTest, BrokenConfigKeepsServersReadBeforeTheBreakAndIsKeptAside) {
    QFile file(service->configPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(
        R"([{"name":"a","type":"sse","url":"http://h/mcp"},{"name":"b","type":"carrier-pigeon"},{"name":"c"}])");
    file.close();
    service->load();
    ASSERT_EQ(service->servers().size(), 1);
    EXPECT_EQ(service->servers()[0].config.type, McpTransportType::streamableHttp);

    // The first save after a broken load moves the old file aside under an "unreadable-" name and
    // then writes the servers that were kept.
    test::run(service->toggleEnabled("a"));
    const QStringList aside = QDir(dir.path()).entryList({"mcp_config.json.unreadable-*"});
    EXPECT_EQ(aside.size(), 1);
    QFile saved(service->configPath());
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(Json::parse(saved.readAll().toStdString())[0]["type"], "streamableHttp");
}

// Disconnects right after adding, while the connection may still be starting; the start must not
// revive the server later.
TEST_F(McpServiceTest, DisconnectDuringConnectLeavesNoClient) {
    test::run(service->addServer(test::everythingStdio("slowstart")));
    test::run(service->disconnect("slowstart"));
    test::spin(1500);
    EXPECT_EQ(status("slowstart"), McpServerStatus::disconnected);
    EXPECT_TRUE(service->toolDefinitions().empty());
    // No process is left, so the process id reads 0.
    EXPECT_EQ(service->serverProcessId("slowstart"), 0);
}

TEST_F(McpServiceTest, StoppingAToolCallCancelsIt) {
    test::run(service->addServer(fakeServer("slow", {"--slow=10000"})));
    ASSERT_TRUE(waitForStatus("slow", McpServerStatus::connected));
    auto stop = std::make_shared<StopController>();
    QTimer::singleShot(100, [stop] { stop->stop(); });
    const Json result =
        Json::parse(test::run(service->executeTool("mcp__slow__echo", Json::object(), stop)).toStdString());
    // A stopped call is returned as an error result with the cancellation text, not thrown.
    EXPECT_EQ(result.dump(), R"({"success":false,"error":"McpException(?): Request cancelled"})");
    // Cancelling one call leaves the server connected.
    EXPECT_EQ(status("slow"), McpServerStatus::connected);
}

} // namespace
} // namespace quenda
