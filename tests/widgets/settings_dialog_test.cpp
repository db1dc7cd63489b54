// The settings dialog, the update dialog and the quick-input manager in the real window, against
// the real settings store in a temporary folder and a local update service.

#include "ui_fixture.h"

#include "support/update_server.h"
#include "updater/update_service.h"
#include "widgets/chat/chat_sidebar.h"
#include "widgets/chat/quick_input_overlay.h"
#include "widgets/navigation/navigator.h"
#include "widgets/settings/quick_input_manager_dialog.h"
#include "widgets/settings/settings_dialog.h"
#include "widgets/settings/shortcut_list.h"
#include "widgets/shared/icon_button.h"
#include "widgets/shared/text_button.h"
#include "widgets/theme/app_theme.h"
#include "widgets/update/update_dialog.h"

#include <QCryptographicHash>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QWheelEvent>

namespace quenda::test {
namespace {

const QByteArray kTokenKey = "update-token-key-0123456789abcd!";

class SettingsUiTest : public UiFixture {
protected:
    // Runs the base fixture first, then configures the process-wide UpdateService singleton for
    // this test. Because the singleton outlives each test, its config, local version and in-app
    // install choice are set fresh each time. The local version 1.2.0 is what the version text and
    // the "same version" answers below are measured against.
    void SetUp() override {
        UiFixture::SetUp();
        UpdateConfig config;
        config.serviceUrl = updates.baseUrl();
        config.tokenKey = kTokenKey;
        config.allowLoopbackHttp = true;
        UpdateService::instance().setConfig(config);
        UpdateService::instance().setLocalVersion(QStringLiteral("1.2.0"));
        // Passing nullopt clears any earlier choice about offering the in-app installer. The
        // forced-release test sets it to true itself.
        UpdateService::instance().setInAppInstallOffered(std::nullopt);
    }
    // Resets the singleton's config, its install choice and the static URL opener, so a test that
    // replaced them leaves nothing behind for the next one. The opener goes back to one that opens
    // nothing and reports failure.
    void TearDown() override {
        UiFixture::TearDown();
        UpdateService::instance().setConfig(UpdateConfig());
        UpdateService::instance().setInAppInstallOffered(std::nullopt);
        UpdateDialog::setUrlOpener([](const QUrl&) { return false; });
    }

    // Opens the dialog the way a user does, through the sidebar's settings button, then looks it
    // up among the window's visible children. When none shows, it records a non-fatal failure and
    // returns null, so callers ASSERT on the result before using it.
    SettingsDialog* openSettings() {
        QTest::mouseClick(screen->sidebar()->settingsButton(), Qt::LeftButton);
        SettingsDialog* d = shown<SettingsDialog>();
        EXPECT_TRUE(d && d->isVisible());
        return d;
    }
    // Returns the first visible child of type T under the app window, or null. Hidden instances
    // left over from earlier opens are skipped, so a closed but not yet deleted dialog is never
    // returned.
    template <typename T> T* shown() {
        for (T* d : app->findChildren<T*>())
            if (d->isVisible())
                return d;
        return nullptr;
    }
    // Finds a visible TextButton by its exact text anywhere under in. It is used to press the
    // confirm dialog's delete button, which has no accessor of its own.
    static TextButton* button(QWidget* in, const QString& text) {
        for (TextButton* b : in->findChildren<TextButton*>())
            if (b->text() == text && b->isVisible())
                return b;
        return nullptr;
    }

    // The local update server. As a member it lives for the whole test, and SetUp reads its base
    // URL.
    UpdateServer updates;
};

TEST_F(SettingsUiTest, ThemeCardsSwitchTheWholeWindowAtOnce) {
    SettingsDialog* d = openSettings();
    ASSERT_TRUE(d);
    // Three cards. The assertions below treat index 0 as light and index 1 as dark.
    ASSERT_EQ(d->themeCards().size(), 3);
    EXPECT_TRUE(d->themeCards()[0]->isSelected()); // light at first start
    EXPECT_EQ(d->versionText(), QStringLiteral("当前版本 v1.2.0"));
    // Both the stored mode and the live theme are checked right after the click with no spin, so
    // the switch has to happen within the click's own event handling.
    QTest::mouseClick(d->themeCards()[1], Qt::LeftButton);
    EXPECT_EQ(settings().themeMode(), ThemeMode::dark);
    EXPECT_TRUE(currentTheme().dark);
    EXPECT_TRUE(d->themeCards()[1]->isSelected());
    EXPECT_FALSE(d->themeCards()[0]->isSelected());
    saveShot(QStringLiteral("settings_dark"));
    // Kept across a restart of the store.
    auto reread =
        SettingsProvider::create(dir.path(), ConfigCrypto(QByteArray("quenda-test-key-0123456789abcdef")));
    // A second provider over the same folder and the same config key can only see the dark mode if
    // the first one wrote it to disk.
    EXPECT_EQ(reread->themeMode(), ThemeMode::dark);
    // Clicking the first card reverts both the setting and the live theme.
    QTest::mouseClick(d->themeCards()[0], Qt::LeftButton);
    EXPECT_FALSE(currentTheme().dark);
}

// At the window's smallest size the sections do not fit the dialog: they scroll instead of being
// squeezed over each other, and the keyboard reaches every control, scrolling it into view.
TEST_F(SettingsUiTest, AtTheSmallestWindowEverySectionScrollsIntoReach) {
    // Shrinks the window to its minimum, and the spin lets the layouts settle before the dialog
    // opens.
    app->resize(app->minimumSize());
    spin(50);
    screen->openSettings();
    SettingsDialog* d = shown<SettingsDialog>();
    ASSERT_TRUE(d);
    spin(50);
    ASSERT_TRUE(d->shortcutList()->isVisible());
    // The dialog's rectangle, mapped into app coordinates, must lie inside the navigator's
    // rectangle.
    const QRect navigator(app->navigator()->mapTo(app.get(), QPoint(0, 0)), app->navigator()->size());
    EXPECT_TRUE(navigator.contains(QRect(d->mapTo(app.get(), QPoint(0, 0)), d->size())));
    QScrollArea* area = d->sectionsArea();
    ASSERT_TRUE(area);
    // This is a precondition. If the content fitted the viewport, every scrolling check below
    // would pass trivially, so the assert stops the test when it no longer exercises scrolling.
    ASSERT_GT(area->widget()->height(), area->viewport()->height()) << "the test needs a dialog too short";
    // Nothing is squeezed below the height it needs.
    for (QWidget* part : {static_cast<QWidget*>(d->shortcutList()), static_cast<QWidget*>(d->themeCards()[0]),
                          static_cast<QWidget*>(d->checkButton())})
        EXPECT_GE(part->height(), part->minimumSizeHint().height()) << part->metaObject()->className();

    // The shortcuts go into one column rather than cut their descriptions short.
    const ShortcutList* keys = d->shortcutList();
    // One column at this width. A shownLabel equal to the entry's description (the pair's second)
    // means no label was elided.
    EXPECT_EQ(keys->columnCount(), 1);
    for (int i = 0; i < keys->entries().size(); ++i)
        EXPECT_EQ(keys->shownLabel(i), keys->entries()[i].second);

    // Maps the widget's origin into viewport coordinates and checks that its whole rectangle lies
    // inside the visible viewport. A widget only partly visible counts as out of view.
    const auto inView = [&](QWidget* w) {
        const QRect shown(w->mapTo(area->viewport(), QPoint(0, 0)), w->size());
        return area->viewport()->rect().contains(shown);
    };
    EXPECT_TRUE(inView(d->themeCards()[0]));
    // The update button must start out of view, or the scroll-into-view step would prove nothing.
    EXPECT_FALSE(inView(d->checkButton()));
    // Tab goes from the theme cards to the update button, which scrolls into view; Space runs it.
    d->themeCards()[0]->setFocus(Qt::TabFocusReason);
    // Presses Tab at most ten times until focus reaches the check button. The bound keeps a broken
    // tab order from looping forever, and the ASSERT after the loop catches that case.
    for (int i = 0; i < 10 && QApplication::focusWidget() != d->checkButton(); ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), d->checkButton());
    // Lets any scroll triggered by the focus change run before visibility is checked.
    spin(30);
    EXPECT_TRUE(inView(d->checkButton()));
    saveShot(QStringLiteral("settings_smallest_window_scrolled"));
    // The wheel brings the first section back.
    QWheelEvent up(QPointF(20, 20), area->viewport()->mapToGlobal(QPointF(20, 20)), QPoint(), QPoint(0, 1200),
                   Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(area->viewport(), &up);
    spin(30);
    EXPECT_TRUE(inView(d->themeCards()[0]));
    // A theme card chosen from the keyboard.
    d->themeCards()[1]->setFocus(Qt::TabFocusReason);
    // Space on the focused card selects it, just as a click does.
    QTest::keyClick(d->themeCards()[1], Qt::Key_Space);
    EXPECT_EQ(settings().themeMode(), ThemeMode::dark);
    d->close();
    spin(30);

    // In a wide window the dialog shows everything at once, the shortcuts in two columns.
    app->resize(1200, 900);
    spin(50);
    screen->openSettings();
    d = shown<SettingsDialog>();
    ASSERT_TRUE(d);
    spin(50);
    // At 1200x900 the shortcuts use two columns, every label is still whole, and the content fits
    // the viewport, so there is nothing to scroll.
    EXPECT_EQ(d->shortcutList()->columnCount(), 2);
    for (int i = 0; i < d->shortcutList()->entries().size(); ++i)
        EXPECT_EQ(d->shortcutList()->shownLabel(i), d->shortcutList()->entries()[i].second);
    EXPECT_LE(d->sectionsArea()->widget()->height(), d->sectionsArea()->viewport()->height());
}

TEST_F(SettingsUiTest, UpdateCheckStatesOneRequestAtATime) {
    // The server answers with the local version after a 300 ms delay, so the second click lands
    // while the first request is still in flight.
    updates.setCheckAnswer(200, R"({"version":"1.2.0"})", std::chrono::milliseconds(300));
    SettingsDialog* d = openSettings();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->checkButton()->text(), QStringLiteral("检查更新"));
    QTest::mouseClick(d->checkButton(), Qt::LeftButton);
    QTest::mouseClick(d->checkButton(), Qt::LeftButton); // a second click while checking
    // Still checking after both clicks. The single request body counted below shows that the
    // second click sent nothing.
    EXPECT_EQ(d->checkState(), SettingsDialog::CheckState::checking);
    ASSERT_TRUE(waitUntil([&] { return d->checkState() == SettingsDialog::CheckState::upToDate; }));
    EXPECT_EQ(d->checkButton()->text(), QStringLiteral("已是最新 ✓"));
    // The up-to-date face disables the button and stores the time of the check. Within 3 s it
    // returns to idle by itself.
    EXPECT_FALSE(d->checkButton()->isEnabled());
    EXPECT_EQ(updates.checkBodies().size(), 1u);
    ASSERT_TRUE(settings().lastUpdateCheckAt());
    ASSERT_TRUE(waitUntil([&] { return d->checkState() == SettingsDialog::CheckState::idle; }, 3000));

    // A failing service: the error face, the time stored all the same.
    updates.setCheckAnswer(500, "");
    // The server now answers status 500 with an empty body.
    QTest::mouseClick(d->checkButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return d->checkState() == SettingsDialog::CheckState::error; }));
    EXPECT_EQ(d->checkButton()->text(), QStringLiteral("检查失败，重试"));
    // The error face leaves the button enabled so the user can retry.
    EXPECT_TRUE(d->checkButton()->isEnabled());

    // Closed during a check and opened again: a fresh state.
    updates.setCheckAnswer(200, R"({"version":"1.2.0"})", std::chrono::milliseconds(300));
    // Starts a delayed check and closes the dialog before the 300 ms answer arrives.
    QTest::mouseClick(d->checkButton(), Qt::LeftButton);
    d->close();
    spin(50);
    SettingsDialog* again = openSettings();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->checkButton()->text(), QStringLiteral("检查更新"));
    // 500 ms is longer than the 300 ms delay, so the old answer arrives while the new dialog is
    // open. The new dialog must stay idle.
    spin(500); // the old check ends without touching anything
    EXPECT_EQ(again->checkState(), SettingsDialog::CheckState::idle);
}

TEST_F(SettingsUiTest, ManualCheckOffersAnIgnoredReleaseAndTheDialogIgnoresIt) {
    // Marks 1.3.0 as ignored in advance. The manual check still shows that release.
    settings().ignoreVersion(QStringLiteral("1.3.0"));
    updates.setCheckAnswer(200,
                           R"({"version":"1.3.0","release_date":"2026-12-01","release_notes":"更快的启动",
        "update_mode":1,"browser_url":"https://example.com/quenda/1.3.0"})");
    SettingsDialog* d = openSettings();
    QTest::mouseClick(d->checkButton(), Qt::LeftButton);
    UpdateDialog* update = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (update = shown<UpdateDialog>()) != nullptr; }));
    EXPECT_EQ(update->title(), QStringLiteral("发现新版本 v1.3.0"));
    saveShot(QStringLiteral("update_dialog"));
    // "立即更新" in the browser mode opens the https page.
    QUrl opened;
    // Replaces the static opener so the test captures the URL and reports success. TearDown
    // restores a failing opener.
    UpdateDialog::setUrlOpener([&](const QUrl& url) {
        opened = url;
        return true;
    });
    QTest::mouseClick(update->updateButton(), Qt::LeftButton);
    EXPECT_EQ(opened, QUrl(QStringLiteral("https://example.com/quenda/1.3.0")));
    spin(50);
    // After a successful open the update dialog closes.
    EXPECT_FALSE(shown<UpdateDialog>());

    // "忽略此版本" for a newer one.
    updates.setCheckAnswer(200, R"({"version":"1.4.0","browser_url":"http://example.com/plain"})");
    // A newer release whose page address is plain http.
    QTest::mouseClick(d->checkButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return (update = shown<UpdateDialog>()) != nullptr; }));
    opened.clear();
    QTest::mouseClick(update->updateButton(), Qt::LeftButton); // a plain-http page is not opened
    // The opener is never called for the http page. The dialog shows its failure state and stays
    // open, so the ignore button can still be pressed.
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(update->failureShown());
    QTest::mouseClick(update->ignoreButton(), Qt::LeftButton);
    // Ignoring stores the version in the settings' ignored list.
    EXPECT_TRUE(settings().ignoredVersions().contains(QStringLiteral("1.4.0")));
}

TEST_F(SettingsUiTest, ForcedReleaseCannotBeSkippedAndAFailedDownloadSaysSo) {
    // A 32 KiB installer. Its SHA-256 is computed from the same bytes, so the checksum matches,
    // and the failure comes later, at the signature step the comment below describes.
    const std::string installer(32 * 1024, 'i');
    updates.setInstaller(installer, true);
    const QString sha = QString::fromLatin1(
        QCryptographicHash::hash(QByteArray::fromStdString(installer), QCryptographicHash::Sha256).toHex());
    UpdateInfo info;
    info.version = QStringLiteral("2.0.0");
    info.force = true;
    info.windowsDownloadUrl = updates.baseUrl() + QStringLiteral("/installer.exe");
    info.windowsSha256 = sha;
    // The download face is offered here only for this test: the installer is then refused at
    // its signature, which this system cannot verify.
    UpdateService::instance().setInAppInstallOffered(true);
    // Shows the dialog directly from a prepared UpdateInfo, with no check request.
    UpdateDialog* update = showUpdateDialog(screen, info, settings());
    // A forced release gets no ignore, later or close button, and Escape does not close it.
    EXPECT_FALSE(update->ignoreButton());
    EXPECT_FALSE(update->laterButton());
    EXPECT_FALSE(update->closeButton());
    QTest::keyClick(update, Qt::Key_Escape);
    EXPECT_TRUE(update->isVisible());
    std::vector<double> seen;
    // Records every progress fraction. The last one being 1.0, with "100%" shown, means the
    // download itself completed before the installer was refused.
    QObject::connect(update, &UpdateDialog::progressChanged, [&](double f) { seen.push_back(f); });
    QTest::mouseClick(update->updateButton(), Qt::LeftButton);
    // Downloading starts within the click, and the title changes at once.
    EXPECT_TRUE(update->isDownloading());
    EXPECT_EQ(update->title(), QStringLiteral("正在下载更新..."));
    ASSERT_TRUE(waitUntil([&] { return !update->isDownloading(); }));
    EXPECT_TRUE(update->failureShown());
    // The failure is shown, but the forced dialog stays open.
    EXPECT_TRUE(update->isVisible());
    ASSERT_FALSE(seen.empty());
    EXPECT_DOUBLE_EQ(seen.back(), 1.0);
    EXPECT_EQ(update->percentText(), QStringLiteral("100%"));
}

TEST_F(SettingsUiTest, QuickInputManagerAddsEditsAndDeletesFromTheOverlayEntry) {
    // The overlay's "管理快捷输入…" opens the manager.
    type(QStringLiteral("/"));
    QuickInputOverlay* overlay = app->window()->findChild<QuickInputOverlay*>();
    ASSERT_TRUE(overlay);
    EXPECT_TRUE(overlay->manageEnabled());
    // Clicks the centre of manageRect, the area the overlay reports for its manage entry.
    QTest::mouseClick(overlay, Qt::LeftButton, {}, overlay->manageRect().center());
    QuickInputManagerDialog* manager = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (manager = shown<QuickInputManagerDialog>()) != nullptr; }));
    // Five rows before anything is added.
    EXPECT_EQ(manager->rows().size(), 5); // the defaults

    // Add: the name trimmed, the content only at its start; empty parts block saving.
    QTest::mouseClick(manager->addButton(), Qt::LeftButton);
    QuickInputEditDialog* editor = shown<QuickInputEditDialog>();
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->title(), QStringLiteral("添加快捷输入"));
    // The name carries surrounding spaces and the content is only spaces. Saving is refused: the
    // editor stays open and the count stays at 5.
    editor->nameField()->setText(QStringLiteral("  润色  "));
    editor->contentField()->setPlainText(QStringLiteral("   "));
    QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(settings().quickInputs().size(), 5);
    // Leading whitespace and newlines are dropped while the trailing newline is kept, giving
    // "请润色：\n". The name is trimmed on both sides.
    editor->contentField()->setPlainText(QStringLiteral("\n  请润色：\n"));
    QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
    spin(20);
    ASSERT_EQ(settings().quickInputs().size(), 6);
    const QuickInput added = settings().quickInputs().last();
    EXPECT_EQ(added.name, QStringLiteral("润色"));
    EXPECT_EQ(added.content, QStringLiteral("请润色：\n"));
    // Adding assigns a non-empty id.
    EXPECT_FALSE(added.id.isEmpty());
    EXPECT_EQ(manager->rows().size(), 6);

    // Edit keeps the id and the place.
    QTest::mouseClick(manager->rows().last().edit, Qt::LeftButton);
    editor = shown<QuickInputEditDialog>();
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->title(), QStringLiteral("编辑快捷输入"));
    EXPECT_EQ(editor->nameField()->text(), QStringLiteral("润色"));
    editor->nameField()->setText(QStringLiteral("润色文字"));
    QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
    spin(20);
    EXPECT_EQ(settings().quickInputs().last().id, added.id);
    EXPECT_EQ(settings().quickInputs().last().name, QStringLiteral("润色文字"));
    saveShot(QStringLiteral("quick_input_manager"));

    // Delete asks first.
    QTest::mouseClick(manager->rows().first().remove, Qt::LeftButton);
    DialogCard* confirm = app->findChild<DialogCard*>(QStringLiteral("confirmDialog"));
    ASSERT_TRUE(confirm);
    EXPECT_EQ(confirm->title(), QStringLiteral("确认删除"));
    QTest::mouseClick(button(confirm, QStringLiteral("删除")), Qt::LeftButton);
    spin(20);
    EXPECT_EQ(settings().quickInputs().size(), 5);
    // After the deletion the new first entry is the one with id default_summarize.
    EXPECT_EQ(settings().quickInputs().first().id, QStringLiteral("default_summarize"));
    // Stored in the file.
    QFile file(dir.filePath(QStringLiteral("quick_inputs.json")));
    // The quick_inputs.json file in the settings folder parses to five entries, so the deletion
    // reached the disk.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(Json::parse(file.readAll().toStdString()).size(), 5u);

    // The rows are copied before the loop because each deletion through the store may change what
    // manager->rows() returns.
    const QList<QuickInputManagerDialog::RowWidgets> rows = manager->rows();
    for (const QuickInputManagerDialog::RowWidgets& row : rows)
        settings().deleteQuickInput(row.id);
    // Once the store is empty, the manager shows its empty text.
    EXPECT_TRUE(manager->showsEmptyText());
}

} // namespace
} // namespace quenda::test
