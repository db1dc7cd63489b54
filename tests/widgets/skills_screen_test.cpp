// The skills screen in the real window: opened from the sidebar, importing a package and a folder
// through the install options, switching a skill on (into the Agent catalogue), deleting it, and
// the notices of refused imports.
#include "widgets/ui_fixture.h"

#include "controllers/skill_provider.h"
#include "screens/skills_screen.h"
#include "skills/skill_fixture.h"
#include "widgets/chat/chat_sidebar.h"
#include "widgets/dialogs/dialog_card.h"
#include "widgets/message/tool_call_cards.h"
#include "widgets/navigation/navigator.h"
#include "widgets/shared/context_menu.h"
#include "widgets/shared/icon_button.h"
#include "widgets/shared/text_button.h"
#include "widgets/shared/toggle_switch.h"
#include "widgets/skills/skill_card.h"
#include "widgets/skills/skill_install_dialog.h"

#include <QComboBox>
#include <QRadioButton>

using namespace quenda;
using namespace quenda::test;

namespace {

// Points HOME and TMPDIR into the test folder before the window is built, so personal skills
// resolve under home/.quenda/skills and temporary extraction happens under dir/tmp; the screen
// then gets the fixture's skill provider.
class SkillsScreenTest : public UiFixture {
protected:
    void SetUp() override {
        home = dir.filePath("home");
        QDir().mkpath(home);
        QDir().mkpath(dir.filePath("tmp"));
        // The environment overrides are members, so they stay set for the whole test.
        homeEnv.emplace("HOME", QFile::encodeName(home));
        tempEnv.emplace("TMPDIR", QFile::encodeName(dir.filePath("tmp")));
        UiFixture::SetUp();
        // The chat screen only exists after UiFixture::SetUp, so the skill provider can be
        // attached only after that call.
        screen->setSkillProvider(controllers.skills.get());
    }

    SkillProvider& skills() { return *controllers.skills; }

    // Finds the sidebar entry by its label (the last match wins), clicks it, waits for the page
    // transition, and returns the top page as a SkillsScreen, or null if it is something else.
    SkillsScreen* openFromSidebar() {
        SidebarEntry* entry = nullptr;
        for (SidebarEntry* e : screen->sidebar()->entries())
            if (e->label() == QStringLiteral("Skills 管理"))
                entry = e;
        // EXPECT is used rather than ASSERT because gtest's ASSERT macros only work in void
        // functions; callers ASSERT on the returned pointer instead.
        EXPECT_TRUE(entry && entry->isEnabled());
        if (!entry)
            return nullptr;
        QTest::mouseClick(entry, Qt::LeftButton);
        waitUntil([this] { return !app->navigator()->isAnimating(); }, 2000);
        return qobject_cast<SkillsScreen*>(app->navigator()->top());
    }

    SkillInstallDialog* installDialog() {
        // If several install dialogs are children of the navigator, the last one found is used.
        const auto found = app->navigator()->findChildren<SkillInstallDialog*>();
        return found.isEmpty() ? nullptr : found.last();
    }

    // Runs one import through the options dialog; returns the notice.
    QString import(SkillsScreen* s, bool package, const QString& path, int strategyIndex = 0) {
        // Clearing the toast first means the wait below only ends on the notice this import
        // produces.
        Toast::hide();
        // Both pickers return the same path, so either source works; they are called only after
        // the dialog is accepted, as the cancel check in the first test shows.
        s->setPackagePicker([path] { return path; });
        s->setFolderPicker([path] { return path; });
        if (package)
            s->importFromPackage();
        else
            s->importFromFolder();
        SkillInstallDialog* dialog = installDialog();
        EXPECT_TRUE(dialog);
        if (!dialog)
            return {};
        // Index 0 is the default cancel strategy; index 2 renames, as the second import of the
        // same package shows with "pdf (2)".
        dialog->strategyChoice()->setCurrentIndex(strategyIndex);
        dialog->accept();
        // Waits up to 10 s; on a timeout the empty message is returned, so the caller's comparison
        // fails.
        waitUntil([] { return !Toast::currentMessage().isEmpty(); }, 10000);
        return Toast::currentMessage();
    }

    QString home;
    std::optional<ScopedEnv> homeEnv, tempEnv;
};

} // namespace

TEST(SkillsScreenLayout, ColumnsFollowTheWidth) {
    // One column below 650 pixels, two up to 1099, three up to 1399, and four from 1400 on.
    const std::pair<int, int> cases[] = {{480, 1},  {649, 1},  {650, 2},  {1099, 2}, {1100, 3},
                                         {1200, 3}, {1399, 3}, {1400, 4}, {2400, 4}};
    for (const auto& [width, columns] : cases)
        EXPECT_EQ(SkillsScreen::columnsFor(width), columns) << width;
}

TEST_F(SkillsScreenTest, ImportSwitchOnAndDeleteASkillPackage) {
    SkillsScreen* s = openFromSidebar();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->importButton()->toolTip(), "导入技能");
    EXPECT_EQ(s->refreshButton()->toolTip(), "刷新");
    EXPECT_EQ(s->backButton()->toolTip(), "返回");
    // Nothing had loaded the skills (no workspace): the screen does, and shows that there are none.
    EXPECT_TRUE(waitUntil([&] { return s->isEmptyTextShown(); }));
    EXPECT_FALSE(s->isSpinnerShown());

    // The import menu offers both sources.
    QTest::mouseClick(s->importButton(), Qt::LeftButton);
    // Exactly one context menu means the import button opened its source menu; it is dismissed
    // before importing by calling the methods directly.
    ASSERT_EQ(openContextMenus().size(), 1u);
    dismissContextMenu();

    const QString package = dir.filePath("pdf.skill");
    // The package holds a manual and a script stored with mode 0100755, a regular file that is
    // executable.
    writeZip(package, {{"pdf/SKILL.md", manual("pdf", "Fills PDF forms with the scripts in this folder.")},
                       {"pdf/scripts/fill.sh", "echo filled\n", 0100755}});
    // Without a workspace only the personal folder is offered.
    s->importFromPackage();
    SkillInstallDialog* dialog = installDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->title(), "导入/安装 Skill");
    EXPECT_EQ(dialog->projectChoice(), nullptr);
    EXPECT_TRUE(dialog->globalChoice()->isChecked());
    EXPECT_EQ(dialog->strategy(), SkillConflictStrategy::cancel);
    // Cancelling imports nothing and says nothing.
    bool picked = false;
    s->setPackagePicker([&] {
        picked = true;
        return package;
    });
    dialog->close();
    spin(50);
    EXPECT_FALSE(picked);
    EXPECT_EQ(Toast::currentMessage(), "");

    EXPECT_EQ(import(s, true, package), "已安装：pdf（默认已关闭，可在列表中开启）");
    ASSERT_EQ(s->cards().size(), 1);
    SkillCard* card = s->cards()[0];
    EXPECT_EQ(card->skill().name, "pdf");
    EXPECT_FALSE(card->isSkillEnabled());
    EXPECT_DOUBLE_EQ(card->cardOpacity(), SkillCard::kDisabledOpacity);
    EXPECT_FALSE(card->toggle()->isChecked());
    // A newly imported skill is off, so the catalogue handed to the Agent stays empty.
    EXPECT_EQ(skills().skillCatalogText(), "");
    saveShot("skills_screen_disabled");

    // Switching it on puts it into the Agent catalogue.
    QTest::mouseClick(card->toggle(), Qt::LeftButton);
    EXPECT_TRUE(skills().isEnabled("pdf"));
    EXPECT_TRUE(card->toggle()->isChecked());
    EXPECT_DOUBLE_EQ(card->cardOpacity(), 1.0);
    // The catalogue entry shows up in the agent-mode system prompt with the skill's name, its
    // description and the path to its manual under the redirected home.
    chat().switchMode(ConversationMode::agent);
    EXPECT_TRUE(chat()._systemPrompt().contains(
        "- **pdf**: Fills PDF forms with the scripts in this folder.\n  Path: " + home +
        "/.quenda/skills/pdf/SKILL.md\n"));

    // A second import of the same name is cancelled by default, renamed on request.
    EXPECT_EQ(import(s, true, package), "Exception: 已取消");
    EXPECT_EQ(import(s, true, package, 2), "已安装：pdf (2)（默认已关闭，可在列表中开启）");
    ASSERT_EQ(s->cards().size(), 2);
    EXPECT_EQ(s->cards()[1]->skill().name, "pdf (2)");

    // A window 1200 pixels wide shows three columns.
    app->resize(1200, 800);
    spin(50);
    EXPECT_EQ(s->columns(), 3);
    saveShot("skills_screen_two_cards");

    // Deleting asks first.
    s->confirmDelete(s->cards()[1]->skill());
    // The confirmation is a DialogCard named confirmDialog, and its delete button is found by its
    // label.
    const auto confirms = app->navigator()->findChildren<DialogCard*>("confirmDialog");
    ASSERT_FALSE(confirms.isEmpty());
    DialogCard* confirm = confirms.last();
    EXPECT_EQ(confirm->title(), "删除 Skill");
    const QList<TextButton*> buttons = confirm->findChildren<TextButton*>();
    TextButton* remove = nullptr;
    for (TextButton* b : buttons)
        if (b->text() == "删除")
            remove = b;
    ASSERT_TRUE(remove);
    Toast::hide();
    QTest::mouseClick(remove, Qt::LeftButton);
    EXPECT_TRUE(waitUntil([] { return Toast::currentMessage() == "已删除：pdf (2)"; }));
    EXPECT_EQ(s->cards().size(), 1);
    // Deleting removes the folder from disk, not just the card.
    EXPECT_FALSE(QFileInfo::exists(home + "/.quenda/skills/pdf (2)"));
}

TEST_F(SkillsScreenTest, RefusedImportsAreToldAndBrokenManualsListed) {
    SkillsScreen* s = openFromSidebar();
    ASSERT_TRUE(s);
    // Waiting for the load keeps the later refresh from racing the first scan, so the card count
    // can be relied on.
    ASSERT_TRUE(waitUntil([&] { return skills().isLoaded(); }));

    // A folder whose only file is a README has no SKILL.md, so no name or description can be read
    // and the import is refused.
    writeFile(dir.filePath("plain/README.md"), "not a skill");
    EXPECT_EQ(
        import(s, false, dir.filePath("plain")),
        "Exception: 导入失败：所选文件夹不是标准 Skill 目录（未能从 SKILL.md 解析出 name/description）。");

    const QString slip = dir.filePath("slip.zip");
    // The second entry climbs two folders out of the extraction target, so the whole package is
    // refused.
    writeZip(slip, {{"SKILL.md", manual("slip", "x")}, {"../../outside.sh", "echo gotcha"}});
    EXPECT_EQ(import(s, true, slip), "Exception: 压缩包包含非法路径");
    // The temporary extraction folder is left empty after the refusal.
    EXPECT_TRUE(QDir(dir.filePath("tmp")).isEmpty());

    // A manual that cannot be read is listed with the reason, without a switch.
    writeFile(home + "/.quenda/skills/broken/SKILL.md", "---\ndescription: [\n---\n");
    QTest::mouseClick(s->refreshButton(), Qt::LeftButton);
    // Only the broken skill exists, since both earlier imports were refused.
    ASSERT_TRUE(waitUntil([&] { return s->cards().size() == 1; }));
    EXPECT_TRUE(s->cards()[0]->isBroken());
    // A broken card has no switch, so it cannot be enabled.
    EXPECT_TRUE(s->cards()[0]->toggle()->isHidden());
    EXPECT_TRUE(
        s->cards()[0]->descriptionLines().join("").startsWith("无法使用：SKILL.md 的头部不是有效的 YAML"));
    saveShot("skills_screen_broken");
}

TEST_F(SkillsScreenTest, AWorkspaceOffersTheProjectScope) {
    // The workspace is set before the screen opens, so the install dialog offers the project
    // scope.
    settings().setWorkspacePath(dir.filePath("ws"));
    QDir().mkpath(dir.filePath("ws"));
    SkillsScreen* s = openFromSidebar();
    ASSERT_TRUE(s);
    s->importFromFolder();
    SkillInstallDialog* dialog = installDialog();
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(dialog->projectChoice());
    EXPECT_EQ(dialog->projectChoice()->text(), "项目（仅当前 workspace）");
    dialog->projectChoice()->setChecked(true);
    writeFile(dir.filePath("src/SKILL.md"), manual("local", "Only here."));
    // The picker is replaced while the dialog is open; this works because it is only consulted on
    // accept.
    s->setFolderPicker([this] { return dir.filePath("src"); });
    Toast::hide();
    dialog->accept();
    EXPECT_TRUE(waitUntil([] { return !Toast::currentMessage().isEmpty(); }));
    EXPECT_EQ(Toast::currentMessage(), "已安装：local（默认已关闭，可在列表中开启）");
    // A project install lands under the workspace's .quenda/skills, not under the home folder.
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("ws/.quenda/skills/local/SKILL.md")));
    ASSERT_EQ(skills().skills().size(), 1);
    EXPECT_EQ(skills().skills()[0].level, SkillLevel::project);
}

TEST_F(SkillsScreenTest, AnAgentTurnShowsItsSkillWorkInTheSkillCard) {
    addModel();
    const QString ws = dir.filePath("ws");
    QDir().mkpath(ws);
    const QString skillFolder = home + "/.quenda/skills/invoice";
    writeFile(skillFolder + "/SKILL.md", manual("invoice", "Totals invoices."));
    writeFile(skillFolder + "/scripts/total.sh", "echo 'total: 42'\n");
    settings().setWorkspacePath(ws);
    // Setting the workspace reloads the skills; the test waits until the one personal skill is
    // listed.
    ASSERT_TRUE(waitUntil([&] { return skills().isLoaded() && skills().skills().size() == 1; }));
    chat().switchMode(ConversationMode::agent);

    // Builds a full event stream for one turn: a delta carrying a single tool call, whose
    // arguments are a JSON string, then a tool_calls finish, then the done marker.
    auto toolCall = [](const std::string& id, const std::string& name, const Json& arguments) {
        Json call = {{"index", 0},
                     {"id", id},
                     {"type", "function"},
                     {"function", {{"name", name}, {"arguments", arguments.dump()}}}};
        return "data: " +
               Json{{"choices", Json::array({{{"delta", {{"tool_calls", Json::array({call})}}}}})}}.dump() +
               "\n\n" + R"(data: {"choices":[{"delta":{},"finish_reason":"tool_calls"}]})" + "\n\n" +
               kDoneEvent;
    };
    // The server answers requests in order: read the manual, run its script, list the folder, then
    // a final text reply that ends the turn.
    server.enqueue(
        ScriptedResponse::sse({toolCall("c1", "read_file", {{"path", toStd(skillFolder + "/SKILL.md")}})}));
    server.enqueue(ScriptedResponse::sse(
        {toolCall("c2", "run_command", {{"command", toStd("sh '" + skillFolder + "/scripts/total.sh'")}})}));
    server.enqueue(ScriptedResponse::sse({toolCall("c3", "list_directory", {{"path", "."}})}));
    server.enqueue(ScriptedResponse::sse({sseText("The total is 42."), kDoneEvent}));
    type("Total my invoice");
    pressEnter();
    // Four requests mean every scripted reply was consumed, up to 20 s.
    ASSERT_TRUE(waitUntil([&] { return server.requests().size() == 4u; }, 20000));
    ASSERT_TRUE(waitIdle());
    // The first request already carries the skills section in its prompt, because the workspace
    // skill was loaded before the turn.
    EXPECT_NE(server.requests()[0].body.find("## Available Skills"), std::string::npos);

    MessageBubble* bubble = bubbles().last();
    ToolCallCards* cards = bubble->callCards();
    ASSERT_TRUE(cards);
    // The manual load shows in no card, the script in the skill card, the listing in the tool card.
    EXPECT_FALSE(cards->skillCard()->isHidden());
    // The manual read and the script run are counted as one skill operation, and the directory
    // listing as one tool step.
    EXPECT_TRUE(cards->skillCard()->headerText().startsWith("已执行 1 项技能操作"));
    EXPECT_TRUE(cards->toolCard()->headerText().startsWith("已执行 1 步操作"));
    saveShot("skill_call_card");
}
