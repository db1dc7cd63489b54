// Records, the import format, tool ids and the event-stream reader.
#include "mcp/event_stream_reader.h"
#include "mcp/mcp_models.h"
#include "mcp/mcp_tool_id.h"

#include <gtest/gtest.h>

namespace quenda {
namespace {

// A tool without a schema gets the empty object schema and an empty description, but a tool
// without a name is rejected.
TEST(McpRecords, ToolWithoutSchemaGetsAnEmptyObjectSchema) {
    const McpTool tool = McpTool::fromJson(Json::parse(R"({"name":"t"})"));
    EXPECT_EQ(tool.description, "");
    EXPECT_EQ(tool.inputSchema.dump(), R"({"type":"object","properties":{}})");
    EXPECT_THROW(McpTool::fromJson(Json::parse(R"({"description":"no name"})")), JsonFormatError);
}

// The text puts the code in parentheses, or "?" when none was given.
TEST(McpRecords, ExceptionTextShowsCodeOrQuestionMark) {
    EXPECT_EQ(McpException("Request timeout: tools/call").text(),
              "McpException(?): Request timeout: tools/call");
    EXPECT_EQ(McpException("bad", -32602).text(), "McpException(-32602): bad");
}

TEST(McpRecords, StoredConfigRoundTripsAndSseBecomesStreamableHttp) {
    const Json stored =
        Json::parse(R"({"name":"web","type":"sse","url":"https://x.test/mcp","headers":{"A":"b"}})");
    const McpServerConfig config = McpServerConfig::fromJson(stored);
    // The stored type "sse" is read as streamable HTTP and written back as "streamableHttp".
    EXPECT_EQ(config.type, McpTransportType::streamableHttp);
    EXPECT_TRUE(config.enabled);
    // toJson writes every field, even empty args and env, and enabled defaults to true.
    EXPECT_EQ(
        config.toJson().dump(),
        R"({"name":"web","type":"streamableHttp","enabled":true,"args":[],"env":{},"url":"https://x.test/mcp","headers":{"A":"b"}})");

    const Json stdio =
        Json::parse(R"({"name":"fs","enabled":false,"command":"npx","args":["-y","pkg"],"env":{"K":"v"}})");
    const McpServerConfig local = McpServerConfig::fromJson(stdio);
    EXPECT_EQ(local.type, McpTransportType::stdio);
    // A config without a type is stdio, and it survives a round trip unchanged.
    EXPECT_EQ(McpServerConfig::fromJson(local.toJson()), local);

    // These cases are rejected in turn: a missing name, an unknown type, args that are not an
    // array, an env value that is not text, and a top-level array.
    for (const char* bad : {R"({"type":"stdio"})", R"({"name":"x","type":"ftp"})",
                            R"({"name":"x","args":"a"})", R"({"name":"x","env":{"K":1}})", R"([1])"})
        EXPECT_THROW(McpServerConfig::fromJson(Json::parse(bad)), JsonFormatError) << bad;
}

// The mcpServers wrapper is optional, entries that are not objects are skipped, and an entry with
// a url and no command becomes HTTP. The type names "SSE", "streamable-http" and "streamablehttp"
// all give HTTP, and for a duplicate key the later entry is used.
TEST(McpRecords, ImportReadsTheCommonFormats) {
    struct Case {
        const char* document;
        const char* expected; // name:type:command-or-url|...
    };
    // Non-text args such as 1 and true become "1" and "true", and empty or non-object containers
    // import nothing.
    const Case cases[] = {
        {R"({"mcpServers":{"fs":{"command":"npx","args":["-y","pkg"]}}})", "fs:stdio:npx -y pkg"},
        {R"({"fs":{"command":"uvx"},"skip":3,"web":{"url":"http://h/mcp"}})",
         "fs:stdio:uvx|web:http:http://h/mcp"},
        {R"({"mcpServers":{"a":{"type":"SSE"},"b":{"type":"streamable-http","url":"u"},"c":{"type":"streamablehttp"}}})",
         "a:http:|b:http:u|c:http:"},
        {R"({"mcpServers":{"n":{"command":"x","args":[1,true,"s"],"env":{"P":5}}}})", "n:stdio:x 1 true s"},
        {R"({"mcpServers":{"dup":{"command":"first"},"dup":{"command":"second"}}})", "dup:stdio:second"},
        {R"({"mcpServers":[]})", ""},
        {R"({"mcpServers":{"x":"not an object"}})", ""},
    };
    for (const Case& c : cases) {
        QStringList got;
        for (const McpServerConfig& config : parseMcpImport(Json::parse(c.document))) {
            EXPECT_TRUE(config.enabled);
            if (config.type == McpTransportType::stdio)
                got << config.name +
                           ":stdio:" + (QStringList{config.command.value_or("")} + config.args).join(' ');
            else
                got << config.name + ":http:" + config.url.value_or("");
        }
        EXPECT_EQ(got.join('|').toStdString(), c.expected) << c.document;
    }
    // Values that are not text are turned into text.
    const auto env = parseMcpImport(Json::parse(R"({"n":{"command":"x","env":{"P":5}}})")).first().env;
    // The numeric env value 5 is stored as the text "5".
    EXPECT_EQ(env.front().second, "5");
    EXPECT_TRUE(parseMcpImport(Json::parse("[1]")).isEmpty());
}

TEST(McpRecords, CopyAsJsonEntryKeepsOnlyWhatIsSet) {
    McpServerConfig stdio;
    stdio.name = "s";
    stdio.command = "npx";
    // The import entry leaves out the name and any empty args or env.
    EXPECT_EQ(stdio.toImportEntry().dump(), R"({"command":"npx"})");
    McpServerConfig http;
    http.type = McpTransportType::streamableHttp;
    setEntry(http.headers, "Authorization", "Bearer x");
    // For HTTP the type is written as "streamable-http", and url appears even when empty.
    EXPECT_EQ(http.toImportEntry().dump(),
              R"({"type":"streamable-http","url":"","headers":{"Authorization":"Bearer x"}})");
}

// Unsupported characters become underscores while hyphens stay. Ids longer than 64 characters are
// cut to 64: here the 40-character server part is kept whole, the tool part is cut to 8
// characters, and a suffix follows that is repeatable yet changes when only the last character of
// the tool name differs.
TEST(McpToolIds, CleaningAndShortening) {
    EXPECT_EQ(mcpToolId("my server", "read.file"), "mcp__my_server__read_file");
    // Each of the two non-ASCII characters becomes one underscore, which gives six underscores in
    // a row.
    EXPECT_EQ(mcpToolId("服务", "a-b_c"), "mcp______a-b_c");
    const QString longId = mcpToolId(QString(40, 'a'), QString(40, 'b'));
    EXPECT_EQ(longId.size(), 64);
    EXPECT_TRUE(longId.startsWith("mcp__" + QString(40, 'a') + "__" + QString(8, 'b') + "_"));
    EXPECT_EQ(longId, mcpToolId(QString(40, 'a'), QString(40, 'b'))); // stable
    EXPECT_NE(longId, mcpToolId(QString(40, 'a'), QString(39, 'b') + 'c'));
    // 64 characters stay as they are.
    EXPECT_EQ(mcpToolId(QString(27, 's'), QString(30, 't')).size(), 64);
    EXPECT_FALSE(mcpToolId(QString(27, 's'), QString(30, 't')).contains(QString(30, 't') + "_"));
}

// Of the events in the body, only two give messages. The ping event is skipped, a data field split
// over two lines is joined into id "2", text that is not JSON and arrays are dropped, and the last
// event, which has no closing blank line, is never emitted.
TEST(McpEventStream, LineEndingsEventNamesAndSplitPieces) {
    const QByteArray lf = "event: message\ndata: {\"id\":\"1\"}\n\n"
                          "event: ping\ndata: {\"id\":\"x\"}\n\n"
                          ": comment\n"
                          "data: {\"id\":\n"
                          "data: \"2\"}\n\n"
                          "data: not json\n\n"
                          "data: [1,2]\n\n"
                          "data: {\"id\":\"unfinished\"}\n";
    // The same body with CRLF line ends must read the same way.
    QByteArray crlf = lf;
    crlf.replace("\n", "\r\n");
    for (const QByteArray& body : {lf, crlf}) {
        // Every split of the body into two pieces reads the same.
        for (qsizetype cut = 0; cut <= body.size(); cut += 7) {
            // A fresh reader for each cut, since the reader keeps partial input between feeds.
            McpEventStreamReader reader;
            QList<Json> messages = reader.feed(body.left(cut));
            messages += reader.feed(body.mid(cut));
            ASSERT_EQ(messages.size(), 2) << cut;
            EXPECT_EQ(messages[0]["id"], "1");
            EXPECT_EQ(messages[1]["id"], "2");
        }
    }
}

} // namespace
} // namespace quenda
