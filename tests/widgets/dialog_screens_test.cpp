// Every dialog of the settings, history and web search features in both themes: each fits inside the window
// below the title bar and paints its own surface. With QUENDA_WIDGET_SHOTS=<folder> the pictures
// are kept (scripts/screenshots.sh).

#include "ui_fixture.h"

#include "screens/model_screen.h"
#include "updater/update_service.h"
#include "widgets/history/chat_history_panel.h"
#include "widgets/models/model_editor_sheet.h"
#include "widgets/navigation/navigator.h"
#include "widgets/settings/quick_input_manager_dialog.h"
#include "widgets/settings/settings_dialog.h"
#include "widgets/theme/app_theme.h"
#include "widgets/update/update_dialog.h"
#include "widgets/web_search/web_search_manager_dialog.h"

namespace quenda::test {
namespace {

// Each test runs once per theme name given by INSTANTIATE_TEST_SUITE_P below.
class DialogScreens : public UiFixture, public ::testing::WithParamInterface<const char*> {
protected:
    // Checks one open dialog: its rectangle in window coordinates must lie inside the navigator's,
    // and a pixel inside its top edge must differ from the barrier's colour.
    void expectInside(QWidget* dialog) {
        ASSERT_TRUE(dialog);
        // The short spin lets the dialog finish laying out before its geometry is read.
        spin(30);
        const QRect nav(app->navigator()->mapTo(app.get(), QPoint(0, 0)), app->navigator()->size());
        const QRect box(dialog->mapTo(app.get(), QPoint(0, 0)), dialog->size());
        EXPECT_TRUE(nav.contains(box)) << dialog->objectName().toStdString();
        // The card paints its surface: the centre of its top edge area is not the barrier's dimming.
        const QImage shot = app->grab().toImage();
        const QColor surface = shot.pixelColor(box.center().x(), box.top() + 6);
        // Three pixels in from the navigator's bottom-left corner is outside a dialog that fits
        // inside the navigator, so it shows only the barrier's dimming; a surface of the same
        // colour would mean the card does not paint its own.
        const QColor barrier = shot.pixelColor(nav.left() + 3, nav.bottom() - 3);
        EXPECT_NE(surface, barrier) << dialog->objectName().toStdString();
    }
};

TEST_P(DialogScreens, dialogsFitTheWindowInBothThemes) {
    const QString theme = QString::fromLatin1(GetParam());
    settings().setThemeMode(theme == QLatin1String("dark") ? ThemeMode::dark : ThemeMode::light);
    // The local version is set below the 1.3.0 offered by the update dialog further down.
    UpdateService::instance().setLocalVersion(QStringLiteral("1.2.0"));
    // A history with a day of its own for each group.
    const QDateTime now = QDateTime::currentDateTime();
    // Creation days 0, 0, 1, 1 and 9 give three different days, which is why the history panel
    // must show three groups.
    const struct {
        const char* title;
        int daysAgo;
        int messages;
    } stored[] = {{"解释快速排序的时间复杂度", 0, 6},
                  {"把这段文字翻译成英文，并保持语气自然流畅，不要逐字直译", 0, 2},
                  {"周报总结", 1, 4},
                  {"Rust 所有权与借用", 1, 12},
                  {"旅行计划：京都五日游", 9, 8}};
    for (const auto& s : stored) {
        Conversation c(ConversationMode::ask);
        c.title = QString::fromUtf8(s.title);
        // Sixty seconds back keeps even the conversations of today in the past.
        c.createdAt = c.updatedAt = now.addDays(-s.daysAgo).addSecs(-60);
        for (int i = 0; i < s.messages; ++i)
            c.messages.append(std::make_shared<ChatMessage>(
                i % 2 ? MessageRole::assistant : MessageRole::user, QStringLiteral("内容 %1").arg(i)));
        controllers.conversations->saveConversation(c);
    }
    // The window and controllers are rebuilt after saving, so the history panel starts out with
    // the five stored conversations.
    app.reset();
    controllers = AppControllers();
    UiFixture::SetUp();
    ASSERT_EQ(screen->historyPanel()->groups().size(), 3);
    // Clicking the row of the third conversation opens it, so the screenshot shows a loaded
    // conversation next to the history.
    QTest::mouseClick(screen->historyPanel()->viewport(), Qt::LeftButton, {},
                      screen->historyPanel()->rowRect(chat().conversations()[2]->id).center());
    ASSERT_TRUE(waitUntil([&] { return !chat().messages().isEmpty(); }));
    saveShot(QStringLiteral("history_panel_") + theme);

    SettingsDialog* settingsDialog = SettingsDialog::open(screen, settings());
    expectInside(settingsDialog);
    saveShot(QStringLiteral("settings_dialog_") + theme);
    // Each dialog is closed, with a short spin, before the next opens, so the next window grab
    // shows one dialog only.
    settingsDialog->close();
    spin(30);

    QuickInputManagerDialog* manager = QuickInputManagerDialog::open(screen, settings());
    expectInside(manager);
    saveShot(QStringLiteral("quick_input_manager_") + theme);
    // The editor opens over the manager and is closed before it.
    QuickInputEditDialog* editor = manager->openEditor(settings().quickInputs().first());
    expectInside(editor);
    saveShot(QStringLiteral("quick_input_editor_") + theme);
    editor->close();
    manager->close();
    spin(30);

    UpdateInfo info;
    info.version = QStringLiteral("1.3.0");
    info.releaseDate = QStringLiteral("2026-12-01");
    info.releaseNotes =
        QStringLiteral("• 会话历史按天分组，可多选删除\n• 新的设置窗口与快捷输入管理\n• 修复若干问题");
    info.mode = UpdateMode::browser;
    UpdateDialog* update = showUpdateDialog(screen, info, settings());
    expectInside(update);
    saveShot(QStringLiteral("update_dialog_") + theme);
    update->close();
    spin(30);

    WebSearchManagerDialog* webSearch = showWebSearchManagerDialog(screen, *controllers.webSearch);
    expectInside(webSearch);
    saveShot(QStringLiteral("web_search_dialog_") + theme);
    webSearch->close();

    // The narrow layout: the history in the drawer.
    app->resize(600, 700);
    spin(50);
    screen->openDrawer();
    spin(400);
    saveShot(QStringLiteral("history_drawer_") + theme);
}

// The model page and its editor, wide (the editor as a dialog) and narrow (as a bottom sheet).
TEST_P(DialogScreens, modelPageAndEditorWideAndNarrow) {
    const QString theme = QString::fromLatin1(GetParam());
    settings().setThemeMode(theme == QLatin1String("dark") ? ThemeMode::dark : ThemeMode::light);
    const struct {
        const char* name;
        const char* model;
        ApiProvider api;
        bool enabled;
    } models[] = {{"GPT-4o", "gpt-4o", ApiProvider::openai, true},
                  {"Claude Sonnet", "claude-sonnet-4", ApiProvider::anthropic, true},
                  {"Gemini 2.5 Pro", "gemini-2.5-pro", ApiProvider::gemini, true},
                  {"DeepSeek", "deepseek-chat", ApiProvider::proxy, false},
                  {"本地模型", "my-local-model", ApiProvider::proxy, true}};
    // Five models of different providers, one of them disabled, fill the model page.
    for (const auto& m : models) {
        ModelConfig config;
        config.id = QString::fromLatin1(m.model);
        config.name = QString::fromUtf8(m.name);
        config.model = QString::fromLatin1(m.model);
        config.provider = m.api;
        config.baseUrl = QStringLiteral("https://api.example.com/v1");
        config.apiKey = QStringLiteral("sk-screenshot");
        config.enabled = m.enabled;
        settings().addModel(config);
    }
    screen->openModelScreen();
    spin(500);
    auto* page = app->findChild<ModelScreen*>();
    ASSERT_TRUE(page);
    // The same page is pictured at 1000 and at 560 pixels, and the editor is opened for the second
    // model each time.
    for (const auto& [width, label] : {std::pair{1000, "wide"}, std::pair{560, "narrow"}}) {
        app->resize(width, 700);
        spin(300);
        saveShot(QStringLiteral("model_screen_%1_%2").arg(QString::fromLatin1(label), theme));
        ModelEditorSheet* editor = showModelEditor(page, settings(), settings().models()[1]);
        ASSERT_TRUE(editor);
        spin(400);
        saveShot(QStringLiteral("model_editor_%1_%2").arg(QString::fromLatin1(label), theme));
        editor->close();
        // The editor is given time to close before the next width is set and pictured.
        spin(400);
    }
}

// The name generator turns each parameter into the test name, so the two runs are told apart as
// light and dark.
INSTANTIATE_TEST_SUITE_P(Themes, DialogScreens, ::testing::Values("light", "dark"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

} // namespace
} // namespace quenda::test
