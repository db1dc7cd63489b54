// The MCP screen's texts, dialogs and import against a real service.
#include "mcp/mcp_fixture.h"
#include "support/wait.h"
#include "widgets/mcp/mcp_dialogs.h"
#include "widgets/mcp/mcp_screen.h"
#include "widgets/mcp/mcp_texts.h"
#include "widgets/navigation/navigator.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace quenda {
namespace {

// Builds a server state named "s" with the given status, optional error text and enabled flag.
McpServerState stateOf(McpServerStatus status, std::optional<QString> error = {}, bool enabled = true) {
    McpServerState state;
    state.config.name = "s";
    state.config.enabled = enabled;
    state.status = status;
    state.error = error;
    return state;
}

TEST(McpTexts, CardTexts) {
    // An empty name still gets a colour; the letter is the first character, upper-cased, with "?"
    // for an empty name.
    EXPECT_EQ(mcpAvatarColor(""), QColor(0x6A, 0xAA, 0xF0));
    EXPECT_EQ(mcpAvatarColor("a"), QColor(0x7B, 0xC8, 0x7E)); // 97 % 6 == 1
    EXPECT_EQ(mcpAvatarLetter("filesystem"), "F");
    EXPECT_EQ(mcpAvatarLetter(""), "?");

    McpServerConfig config;
    // The subtitle is the command's file name when a command is set. Without one it falls back to
    // the transport's name, Stdio by default and Streamable HTTP once the type is set.
    config.command = "/usr/local/bin/mcp-server";
    EXPECT_EQ(mcpServerSubtitle(config), "mcp-server");
    config.command.reset();
    EXPECT_EQ(mcpServerSubtitle(config), "Stdio");
    config.type = McpTransportType::streamableHttp;
    EXPECT_EQ(mcpServerSubtitle(config), "Streamable HTTP");

    struct Case {
        McpServerState state;
        const char* text;
        McpStatusTone tone;
    };
    // A disabled server shows its own text even while disconnected. With an error, the part before
    // ": " is dropped, so "SocketException: refused" is shown as just "refused" after the failure
    // text.
    const Case cases[] = {
        {stateOf(McpServerStatus::disconnected), "未连接", McpStatusTone::outline},
        {stateOf(McpServerStatus::disconnected, {}, false), "已禁用", McpStatusTone::outline},
        {stateOf(McpServerStatus::connecting), "连接中...", McpStatusTone::orange},
        {stateOf(McpServerStatus::connected), "已连接", McpStatusTone::green},
        {stateOf(McpServerStatus::error), "连接失败", McpStatusTone::error},
        {stateOf(McpServerStatus::error, "SocketException: refused"), "连接失败: refused",
         McpStatusTone::error},
    };
    for (const Case& c : cases) {
        const McpStatusLine line = mcpStatusLine(c.state);
        // Compared as std::string so that a failing case prints readable text.
        EXPECT_EQ(line.text.toStdString(), c.text);
        EXPECT_EQ(line.tone, c.tone);
    }
}

TEST(McpTexts, KeyValueLinesCopyAsJsonAndImportErrors) {
    // Lines without a key or without '=' are skipped, and keys and values are trimmed. Only the
    // first '=' splits, so B keeps "x=y". A duplicate key keeps its first position but takes the
    // later value, leaving A=2 at index 0 and two entries in all.
    const McpStringMap map = parseKeyValueLines("A=1\n=skip\nnoequals\n B = x=y \nA=2");
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(map[0], std::make_pair(QString("A"), QString("2")));
    EXPECT_EQ(map[1], std::make_pair(QString("B"), QString("x=y")));

    McpServerConfig config;
    config.name = "fs";
    config.command = "npx";
    config.args = {"-y", "pkg"};
    // The server's name becomes the key under mcpServers, with a two-space indent; only command
    // and args appear for this config.
    EXPECT_EQ(mcpCopyAsJson(config), "{\n  \"mcpServers\": {\n    \"fs\": {\n      \"command\": \"npx\",\n   "
                                     "   \"args\": [\n        \"-y\",\n"
                                     "        \"pkg\"\n      ]\n    }\n  }\n}");

    // Blank text is not an error. Broken JSON gets the parse-failure prefix, a non-object top
    // level has its own message, and a server entry that is not an object leaves nothing to
    // import.
    EXPECT_FALSE(parseImportText("  ").error);
    EXPECT_TRUE(parseImportText("{oops").error->startsWith("JSON 解析失败："));
    EXPECT_EQ(*parseImportText("[1]").error, "顶层必须是 JSON 对象");
    EXPECT_EQ(*parseImportText(R"({"mcpServers":{"x":1}})").error, "未找到可导入的服务器配置");
    // The skipped count is mentioned only when it is not zero.
    EXPECT_EQ(mcpImportSummary(2, 0), "已导入 2 个服务器");
    EXPECT_EQ(mcpImportSummary(1, 1), "已导入 1 个，跳过 1 个（名称重复）");
}

TEST(McpDialogs, ImportShowsEveryCommandLineAndStartsNothingBeforeConfirming) {
    QList<McpServerConfig> received;
    bool called = false;
    auto* dialog = new ImportJsonDialog([&](QList<McpServerConfig> servers) {
        called = true;
        received = servers;
    });
    dialog->show();
    // The import button stays disabled while the text is empty.
    EXPECT_FALSE(dialog->importButton()->isEnabled());
    dialog->textField()->setPlainText(
        R"({"mcpServers":{"fs":{"command":"npx","args":["-y","pkg","/my dir"]},)"
        R"("web":{"url":"https://h/mcp"}}})");
    EXPECT_TRUE(dialog->importButton()->isEnabled());
    EXPECT_EQ(dialog->importButton()->text(), "导入 2 个");
    // An argument containing a space is shown quoted in the preview, and an HTTP server shows its
    // URL.
    EXPECT_TRUE(dialog->previewText().contains("fs：npx -y pkg \"/my dir\""))
        << dialog->previewText().toStdString();
    EXPECT_TRUE(dialog->previewText().contains("web：https://h/mcp"));
    // Parsing and previewing never call back; only the button does.
    EXPECT_FALSE(called);
    dialog->textField()->setPlainText("[1]");
    // Invalid text shows its error behind a warning sign and disables the button again.
    EXPECT_EQ(dialog->errorText(), "⚠ 顶层必须是 JSON 对象");
    EXPECT_FALSE(dialog->importButton()->isEnabled());
    // A top-level object without the mcpServers wrapper is accepted too, and each key is taken as
    // a server name.
    dialog->textField()->setPlainText(R"({"a":{"command":"x"}})");
    dialog->importButton()->click();
    ASSERT_TRUE(called);
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received[0].name, "a");
}

TEST(McpDialogs, ServerDialogValidatesAndKeepsEnvironmentAcrossTypes) {
    std::optional<McpServerConfig> saved;
    ServerDialog dialog(std::nullopt, [&](McpServerConfig config) { saved = config; });
    // An empty name fails, and save returns false without calling back.
    EXPECT_FALSE(dialog.save());
    dialog.nameField()->setText("  web ");
    // The environment is typed before switching to HTTP and must survive the switch; the name's
    // surrounding spaces are trimmed on save.
    dialog.envField()->setPlainText("KEY=value");
    dialog.setType(McpTransportType::streamableHttp);
    // The HTTP transport requires a URL, and saving HTTP leaves no command.
    EXPECT_FALSE(dialog.save()); // no URL
    dialog.urlField()->setText(" https://h/mcp ");
    dialog.headersField()->setPlainText("Authorization=Bearer x");
    ASSERT_TRUE(dialog.save());
    EXPECT_EQ(saved->name, "web");
    EXPECT_EQ(saved->url, "https://h/mcp");
    EXPECT_FALSE(saved->command);
    EXPECT_EQ(saved->env.size(), 1u);
    EXPECT_EQ(saved->headers.front().second, "Bearer x");

    McpServerConfig existing;
    existing.name = "fs";
    existing.enabled = false;
    existing.command = "npx";
    existing.args = {"-y", "pkg"};
    ServerDialog edit(existing, [&](McpServerConfig config) { saved = config; });
    // Existing args are joined with single spaces; on save the text is split on whitespace, so
    // runs of spaces collapse.
    EXPECT_EQ(edit.argsField()->text(), "-y pkg");
    edit.argsField()->setText("  a   b ");
    ASSERT_TRUE(edit.save());
    EXPECT_EQ(saved->args, (QStringList{"a", "b"}));
    // The disabled flag of the edited server is kept, since the form does not touch it.
    EXPECT_FALSE(saved->enabled);
}

// Choosing a transport does not make its tile grow or shrink (its border is thicker), so the
// form below stays in place.
TEST(McpDialogs, TransportTilesKeepTheirSizeWhenChosen) {
    ServerDialog dialog(std::nullopt, [](McpServerConfig) {});
    dialog.show();
    QCoreApplication::processEvents();
    const QRect stdio = dialog.stdioTile()->geometry();
    const QRect http = dialog.httpTile()->geometry();
    EXPECT_TRUE(dialog.stdioTile()->isChecked());
    // Before anything is chosen, both tiles share height and top edge, with stdio checked by
    // default.
    EXPECT_EQ(stdio.height(), http.height());
    EXPECT_EQ(stdio.top(), http.top());
    dialog.setType(McpTransportType::streamableHttp);
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialog.httpTile()->isChecked());
    // After switching, neither tile's geometry may move by even a pixel.
    EXPECT_EQ(dialog.stdioTile()->geometry(), stdio);
    EXPECT_EQ(dialog.httpTile()->geometry(), http);
}

TEST(McpDialogs, OpenWithTheCursorInTheFirstFieldAndCloseOnEscape) {
    Navigator navigator;
    navigator.resize(900, 700);
    navigator.setHome(new QWidget);
    navigator.show();
    navigator.activateWindow();
    // The window must be active before focus can land in a dialog's field, so the test waits up to
    // 3 seconds for it.
    ASSERT_TRUE(test::waitUntil([&] { return navigator.isActiveWindow(); }, 3000));
    struct Case {
        const char* name;
        std::function<QWidget*()> make;
        std::function<QWidget*(QWidget*)> firstField;
    } cases[] = {
        {"server", [] { return new ServerDialog(std::nullopt, [](McpServerConfig) {}); },
         [](QWidget* d) -> QWidget* { return static_cast<ServerDialog*>(d)->nameField(); }},
        {"import", [] { return new ImportJsonDialog([](QList<McpServerConfig>) {}); },
         [](QWidget* d) -> QWidget* { return static_cast<ImportJsonDialog*>(d)->textField(); }},
    };
    // Each dialog is opened through the navigator, typed into and closed with Escape; QPointer
    // turns null once the dialog is deleted.
    for (const Case& c : cases) {
        QPointer<QWidget> dialog = c.make();
        navigator.showDialog(dialog, false);
        QCoreApplication::processEvents();
        QWidget* field = c.firstField(dialog);
        EXPECT_TRUE(field->hasFocus()) << c.name;
        // Keys go to whichever widget has focus, so the text turning up in the expected field
        // proves that focus really is there.
        QTest::keyClicks(QApplication::focusWidget(), "fs");
        if (auto* line = qobject_cast<QLineEdit*>(field))
            EXPECT_EQ(line->text(), "fs") << c.name;
        else
            EXPECT_EQ(static_cast<QPlainTextEdit*>(field)->toPlainText(), "fs") << c.name;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        EXPECT_TRUE(test::waitUntil([&] { return dialog.isNull(); }, 2000)) << c.name;
        // After closing, only the home page is left on the navigator's stack.
        EXPECT_EQ(navigator.depth(), 1);
    }
}

TEST(McpScreenImport, ExistingNamesAreSkipped) {
    QTemporaryDir dir;
    // The service keeps its config in a file inside the temporary directory, so nothing leaks
    // between runs.
    McpService service(dir.filePath("mcp_config.json"));
    McpServerConfig existing;
    existing.name = "old";
    existing.enabled = false;
    service.addServer(existing);
    McpScreen screen(service);
    EXPECT_EQ(screen.cards().size(), 1);
    McpServerConfig again = existing;
    McpServerConfig fresh;
    fresh.name = "new";
    fresh.command = "quenda-no-such-command";
    // importServers returns the summary text: "old" is skipped as a duplicate name, and "new" is
    // added even though its command does not exist.
    EXPECT_EQ(screen.importServers({again, fresh}), "已导入 1 个，跳过 1 个（名称重复）");
    ASSERT_EQ(service.servers().size(), 2);
    EXPECT_EQ(service.servers()[1].config.name, "new");
    // The card list is counted again only after pending events have run.
    QCoreApplication::processEvents();
    EXPECT_EQ(screen.cards().size(), 2);
}

// Every text a card shows, joined.
QString cardTexts(ServerCard* card) {
    // Collects label texts, then button texts, joined by '|', so one contains check covers every
    // text on the card.
    QStringList texts;
    for (QLabel* label : card->findChildren<QLabel*>())
        texts << label->text();
    for (QPushButton* button : card->findChildren<QPushButton*>())
        texts << button->text();
    return texts.join(QLatin1Char('|'));
}

TEST(McpScreenWithARealServer, ConnectedToolsThenSwitchedOff) {
    QTemporaryDir dir;
    McpService service(dir.filePath("mcp_config.json"));
    McpScreen screen(service);
    screen.resize(800, 600);
    screen.show();
    test::run(service.addServer(test::everythingStdio("everything")));
    // Waits up to 20 seconds for the real stdio server to reach the connected state.
    ASSERT_TRUE(test::waitUntil(
        [&] {
            return service.server("everything") &&
                   service.server("everything")->status == McpServerStatus::connected;
        },
        20000));
    QCoreApplication::processEvents();
    ASSERT_EQ(screen.cards().size(), 1);
    // The tool count shown on the card must match the tools the service reports.
    const int tools = static_cast<int>(service.server("everything")->tools.size());
    QString texts = cardTexts(screen.cards()[0]);
    EXPECT_TRUE(texts.contains("已连接")) << texts.toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("%1 个工具").arg(tools))) << texts.toStdString();

    // The tools open as chips that share the card's width: nothing scrolls sideways, no chip
    // passes the visible area, and a name cut short is whole in the chip's tooltip.
    for (QPushButton* button : screen.cards()[0]->findChildren<QPushButton*>())
        if (button->text().contains(QStringLiteral("个工具")))
            QTest::mouseClick(button, Qt::LeftButton);
    QCoreApplication::processEvents();
    ASSERT_EQ(screen.cards().size(), 1);
    auto* chipArea = screen.cards()[0]->findChild<QScrollArea*>(QStringLiteral("toolChips"));
    ASSERT_TRUE(chipArea);
    QCoreApplication::processEvents();
    // A horizontal maximum of 0 means the chip area cannot scroll sideways.
    EXPECT_EQ(chipArea->horizontalScrollBar()->maximum(), 0);
    const QList<QWidget*> chips = chipArea->widget()->findChildren<QWidget*>(QStringLiteral("toolChip"));
    EXPECT_EQ(chips.size(), tools);
    for (QWidget* chip : chips) {
        // Each chip's rectangle is mapped into viewport coordinates to check that it lies inside
        // the visible width.
        const QRect shown(chip->mapTo(chipArea->viewport(), QPoint(0, 0)), chip->size());
        EXPECT_GE(shown.left(), 0);
        EXPECT_LE(shown.right(), chipArea->viewport()->width());
        EXPECT_FALSE(chip->toolTip().isEmpty());
    }

    // Switched off: "已禁用" at once, and the tool line is gone.
    test::run(service.toggleEnabled("everything"));
    QCoreApplication::processEvents();
    ASSERT_EQ(screen.cards().size(), 1);
    texts = cardTexts(screen.cards()[0]);
    EXPECT_TRUE(texts.contains("已禁用")) << texts.toStdString();
    EXPECT_FALSE(texts.contains("个工具")) << texts.toStdString();
    // The service is disposed explicitly before the screen and the temporary directory are
    // destroyed.
    service.dispose();
}

} // namespace
} // namespace quenda
