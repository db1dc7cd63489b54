// The call cards under an assistant message: texts, progress, opening failed rows.
#include "widgets/message/message_bubble.h"
#include "widgets/message/tool_call_cards.h"
#include "widgets/message/tool_call_texts.h"
#include "widgets/theme/app_theme.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace quenda {
namespace {

// Builds a bare call whose id and name are both the given name, so calls in one list have distinct
// ids only when their names differ; arguments default to an empty JSON object.
ToolCall call(const QString& name, Json arguments = Json::object()) {
    ToolCall c;
    c.id = name;
    c.name = name;
    c.arguments = std::move(arguments);
    return c;
}

// Times are offsets in milliseconds from one fixed base, so a call's duration is endMs minus
// startMs: 50 and 900 give 850ms.
ToolCall finished(ToolCall c, bool success, qint64 startMs, qint64 endMs, QString result = {}) {
    const QDateTime base = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000);
    c.startedAt = base.addMSecs(startMs);
    c.finishedAt = base.addMSecs(endMs);
    c.isExecuting = false;
    c.isSuccess = success;
    // An empty result is replaced by a canned JSON body matching the success flag, so every
    // finished call carries a result.
    c.result = result.isEmpty()
                   ? QString(success ? R"({"success":true})" : R"({"success":false,"error":"no"})")
                   : result;
    return c;
}

// Stamps the start with the current wall time and leaves finishedAt as it was.
ToolCall running(ToolCall c) {
    c.isExecuting = true;
    c.startedAt = QDateTime::currentDateTime();
    return c;
}

// Runs the pure text helpers with no widget. An unknown name split on its double underscores gives
// capitalised words with two spaces where each "__" stood, as in "Mcp  Files  Read".
TEST(CallCardTexts, LabelsSummariesAndTimes) {
    EXPECT_EQ(toolCallLabel("read_file"), "读取文件");
    EXPECT_EQ(toolCallLabel("web_search"), "网络搜索");
    EXPECT_EQ(toolCallLabel("mcp__files__read"), "Mcp  Files  Read");
    // run_command puts its working directory in brackets before the command; an MCP call with only
    // a path has no summary at all.
    EXPECT_EQ(toolCallSummary(call("run_command", {{"command", "ls"}, {"working_directory", "src"}})),
              "[src] ls");
    EXPECT_EQ(toolCallSummary(call("grep_search", {{"query", "TODO"}})), "TODO");
    EXPECT_EQ(toolCallSummary(call("mcp__x__y", {{"path", "p"}})), "");
    // Below 1000 the duration stays in milliseconds; from 1000 it is seconds with one decimal, so
    // 12345 becomes 12.3s.
    EXPECT_EQ(formatCallDuration(999), "999ms");
    EXPECT_EQ(formatCallDuration(1000), "1.0s");
    EXPECT_EQ(formatCallDuration(12345), "12.3s");
    // Valid JSON is pretty-printed with two-space indents, while text that does not parse comes
    // back unchanged.
    EXPECT_EQ(callResultText(R"({"a":[1]})"), "{\n  \"a\": [\n    1\n  ]\n}");
    EXPECT_EQ(callResultText("not json"), "not json");
    EXPECT_EQ(skillCallLabel("run_command"), "执行技能脚本");
    // The subtitle keeps the path after the skills directory; with mixed separators the remainder
    // keeps its backslashes.
    EXPECT_EQ(skillCallSubtitle(call("read_file", {{"path", "/home/u/.quenda/skills/pdf/SKILL.md"}})),
              "pdf/SKILL.md");
    EXPECT_EQ(skillCallSubtitle(call("read_file", {{"path", "C:\\u\\.quenda/skills\\pdf\\a.py"}})),
              "pdf\\a.py");
}

TEST(CallCards, ProgressThenTotalTimeAndOpenState) {
    CallSummaryCard card(false);
    QList<ToolCall> calls{finished(call("read_file"), true, 0, 100), running(call("run_command")),
                          running(call("mcp__files__read"))};
    // Not executing and not finished: the header counts only finished calls, hence 1 of 3.
    calls[2].isExecuting = false; // started by the back-end, not yet running
    // setCalls reports whether anything changed, so giving it the same list again returns false.
    ASSERT_TRUE(card.setCalls(calls));
    EXPECT_EQ(card.headerText(), "正在执行… (1/3)");
    EXPECT_TRUE(card.expanded()); // first shown while the turn runs
    EXPECT_FALSE(card.setCalls(calls));

    // The total is the span from the earliest start to the latest end, 0 to 1200 giving 1.2s, not
    // the sum 100 + 850 + 1100.
    calls[1] = finished(call("run_command"), false, 50, 900);
    calls[2] = finished(call("mcp__files__read"), true, 100, 1200);
    ASSERT_TRUE(card.setCalls(calls));
    EXPECT_EQ(card.headerText(), "已执行 3 步操作 · 1.2s");
    EXPECT_TRUE(card.expanded()); // stays open after the turn

    // Only a failed row opens; clicking it again closes it.
    card.clickRow(0);
    EXPECT_FALSE(card.openRow());
    card.clickRow(1);
    EXPECT_EQ(card.openRow(), 1);
    card.clickRow(1);
    EXPECT_FALSE(card.openRow());

    // A card whose first list is already all finished starts closed and builds no rows until
    // toggled.
    CallSummaryCard fromDisk(false);
    fromDisk.setCalls(calls);
    EXPECT_FALSE(fromDisk.expanded());
    EXPECT_EQ(fromDisk.rowCount(), 0);
    fromDisk.toggle();
    EXPECT_EQ(fromDisk.rowCount(), 3);
}

// ThemeController is a single shared instance, so the test puts the light theme back at the end
// for the tests after it.
TEST(CallCards, AShownCardTakesTheNewThemesColours) {
    ThemeController::instance().setDark(false);
    CallSummaryCard card(false);
    card.resize(400, 60);
    card.setCalls({finished(call("read_file", {{"path", "a.txt"}}), true, 0, 10)});
    card.show();
    QCoreApplication::processEvents();
    // The card's own background, right of the header's text and left of its chevron.
    auto background = [&card] { return card.grab().toImage().pixelColor(card.width() - 60, 6); };
    EXPECT_GT(background().lightness(), 200);
    ThemeController::instance().setDark(true);
    QCoreApplication::processEvents();
    EXPECT_LT(background().lightness(), 80) << "still the light theme's card in the dark theme";
    ThemeController::instance().setDark(false);
    QCoreApplication::processEvents();
    EXPECT_GT(background().lightness(), 200);
}

// Classifier for the split test: SKILL.md reads are hidden, other reads under .quenda/skills are
// skill calls, and everything else, including a call with no path, is a tool call.
ToolCallKind skillsByPath(const ToolCall& c) {
    const std::string path = c.arguments.value("path", std::string());
    if (path.ends_with("SKILL.md"))
        return ToolCallKind::hidden;
    return path.find(".quenda/skills") != std::string::npos ? ToolCallKind::skill : ToolCallKind::tool;
}

TEST(CallCards, SkillCallsGoToTheirOwnCardWhenAClassifierIsPluggedIn) {
    ToolCallCards cards;
    const QList<ToolCall> calls{
        finished(call("read_file", {{"path", "/h/.quenda/skills/pdf/SKILL.md"}}), true, 0, 1),
        finished(call("read_file", {{"path", "/h/.quenda/skills/pdf/ref.md"}}), true, 1, 2),
        finished(call("list_directory", {{"path", "."}}), true, 2, 3)};
    // With no classifier plugged in, all three calls land in the tool card, spanning 0 to 3ms, and
    // the skill card stays hidden.
    cards.setCalls(calls);
    EXPECT_EQ(cards.toolCard()->headerText(), "已执行 3 步操作 · 3ms");
    EXPECT_TRUE(cards.skillCard()->isHidden());

    // The classifier is process-wide, so it is reset right after setCalls. The split then hides
    // SKILL.md, gives ref.md (1 to 2) to the skill card and list_directory (2 to 3) to the tool
    // card.
    setToolCallKindClassifier(&skillsByPath);
    ToolCallCards split;
    split.setCalls(calls);
    setToolCallKindClassifier(nullptr);
    EXPECT_EQ(split.skillCard()->headerText(), "已执行 1 项技能操作 · 1ms");
    EXPECT_EQ(split.toolCard()->headerText(), "已执行 1 步操作 · 1ms");
}

TEST(CallCards, TheAssistantBubbleFollowsItsMessagesCalls) {
    auto message = std::make_shared<ChatMessage>(MessageRole::assistant, QString(), MessageStatus::streaming);
    MessageBubble bubble(message);
    ASSERT_NE(bubble.callCards(), nullptr);
    // An assistant message without calls keeps its cards hidden.
    bubble.refresh();
    EXPECT_TRUE(bubble.callCards()->isHidden());

    // A call starts while the text stays the same: the bubble still reports a change.
    message->toolCalls = {running(call("mcp__everything__echo", {{"message", "hi"}}))};
    EXPECT_TRUE(bubble.refresh());
    EXPECT_FALSE(bubble.callCards()->isHidden());
    // One running call and none finished gives 0 of 1; refreshing again with nothing changed
    // returns false.
    EXPECT_EQ(bubble.callCards()->toolCard()->headerText(), "正在执行… (0/1)");
    EXPECT_FALSE(bubble.refresh());

    // A failed finish with its own result text; the card first shown while running stays expanded
    // at 40ms.
    message->toolCalls[0] = finished(call("mcp__everything__echo"), false, 0, 40, "Echo failed");
    EXPECT_TRUE(bubble.refresh());
    EXPECT_EQ(bubble.callCards()->toolCard()->headerText(), "已执行 1 步操作 · 40ms");
    EXPECT_TRUE(bubble.callCards()->toolCard()->expanded());

    // Laid out in a wide window the card takes a reading width, not the width of its texts
    // (its rows draw their texts themselves and would otherwise shrink to nothing).
    bubble.setMaxContentWidth(700);
    bubble.resize(900, 400);
    bubble.show();
    QCoreApplication::processEvents();
    EXPECT_GE(bubble.callCards()->toolCard()->width(), 500);
    bubble.setMaxContentWidth(300);
    bubble.resize(400, 400);
    QCoreApplication::processEvents();
    EXPECT_LE(bubble.callCards()->width(), 300);

    // The list builds the bubble again (the conversation was left and reopened): the card stays as
    // the user left it, with its open row.
    bubble.callCards()->toolCard()->clickRow(0);
    EXPECT_EQ(bubble.callCards()->toolCard()->openRow(), 0);
    {
        MessageBubble again(message);
        again.refresh();
        EXPECT_TRUE(again.callCards()->toolCard()->expanded());
        EXPECT_EQ(again.callCards()->toolCard()->openRow(), 0);
        again.callCards()->toolCard()->toggle();
    }
    MessageBubble third(message);
    third.refresh();
    EXPECT_FALSE(third.callCards()->toolCard()->expanded());
    // Another message read from disk, every call done: closed.
    auto loaded = std::make_shared<ChatMessage>(*message);
    loaded->id = QStringLiteral("loaded-from-disk");
    MessageBubble fromDisk(loaded);
    fromDisk.refresh();
    EXPECT_FALSE(fromDisk.callCards()->toolCard()->expanded());

    // Messages from the user get no call cards.
    MessageBubble user(std::make_shared<ChatMessage>(MessageRole::user, QStringLiteral("hello")));
    EXPECT_EQ(user.callCards(), nullptr);
}

} // namespace
} // namespace quenda
