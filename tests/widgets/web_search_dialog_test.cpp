// The globe switch of the input box and the web search dialog, on the real window with the real
// configuration file in a temporary application folder.
#include "widgets/ui_fixture.h"

#include "web_search/web_search_manager.h"
#include "widgets/chat/chat_sidebar.h"
#include "widgets/shared/icon_button.h"
#include "widgets/shared/text_button.h"
#include "widgets/shared/toggle_switch.h"
#include "widgets/web_search/provider_chip.h"
#include "widgets/web_search/web_search_manager_dialog.h"

#include <QLineEdit>
#include <QTcpServer>

#include <qcoro/qcorotask.h>

using namespace quenda;
using namespace quenda::test;

namespace {

// Reaches the web search manager and the input box's globe button on the real window, opens the
// manager dialog from the sidebar, and reads the configuration back from the file.
class WebSearchUi : public UiFixture {
protected:
    WebSearchManager& manager() { return *controllers.webSearch; }
    IconButton& globe() { return *panel().inputCard()->webSearchButton(); }

    // Clicks the sidebar entry, then looks for the dialog among the window's children first and
    // among the top-level windows second.
    WebSearchManagerDialog* openDialog() {
        for (SidebarEntry* entry : screen->sidebar()->entries())
            if (entry->label() == QStringLiteral("网络搜索管理")) {
                EXPECT_TRUE(entry->isEnabled());
                QTest::mouseClick(entry, Qt::LeftButton);
            }
        QCoreApplication::processEvents();
        auto* dialog = app->findChild<WebSearchManagerDialog*>();
        if (!dialog) // shown as a window of its own when no page holds it
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<WebSearchManagerDialog*>(w))
                    dialog = d;
        return dialog;
    }

    // A fresh store built over the same folder and crypto loads the file itself, so the checks see
    // what was written, not the manager's memory.
    WebSearchConfig savedConfig() { return WebSearchStore(dir.path(), settings().crypto()).load(); }
};

} // namespace

TEST_F(WebSearchUi, TheGlobeTurnsSearchOnOnlyWhenTheServiceIsConfigured) {
    EXPECT_TRUE(globe().isEnabled());
    EXPECT_EQ(globe().toolTip(), "网络搜索已关闭");
    QTest::mouseClick(&globe(), Qt::LeftButton);
    // With the default provider and no key, the first click is refused with a notice and search
    // stays off.
    EXPECT_EQ(Toast::currentMessage(), "请先在网络搜索管理中配置 API Key");
    EXPECT_FALSE(manager().config().enabled);

    // Switches the active provider to SearXNG; the next refusal shows that this provider needs a
    // base URL instead of a key.
    WebSearchConfig searx = manager().config().copyWith(std::nullopt, WebSearchProvider::searxng);
    // QCoro::waitFor blocks on the save task until it finishes, so the next click sees the saved
    // configuration.
    QCoro::waitFor(manager().save(searx));
    QTest::mouseClick(&globe(), Qt::LeftButton);
    EXPECT_EQ(Toast::currentMessage(), "请先在网络搜索管理中配置 Base URL");

    QCoro::waitFor(
        manager().save(searx.updateProviderConfig(WebSearchProvider::searxng, {"", "http://127.0.0.1:9"})));
    QTest::mouseClick(&globe(), Qt::LeftButton);
    // Once a base URL is set, the click turns search on both in the manager and in the file.
    EXPECT_TRUE(manager().config().enabled);
    EXPECT_TRUE(savedConfig().enabled);
    EXPECT_EQ(globe().toolTip(), "网络搜索已开启");

    QTest::mouseClick(&globe(), Qt::LeftButton); // off needs no check
    EXPECT_FALSE(savedConfig().enabled);
}

TEST_F(WebSearchUi, TheDialogEditsADraftAndSavesIt) {
    QCoro::waitFor(manager().save(
        manager().config().updateProviderConfig(WebSearchProvider::tavily, {"tavily-key", ""})));
    WebSearchManagerDialog* dialog = openDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->size(), QSize(560, 480));
    EXPECT_EQ(dialog->apiKeyField()->text(), "tavily-key");
    // The key is masked at first, and the show-key button switches the field to plain text.
    EXPECT_EQ(dialog->apiKeyField()->echoMode(), QLineEdit::Password);
    QTest::mouseClick(dialog->showKeyButton(), Qt::LeftButton);
    EXPECT_EQ(dialog->apiKeyField()->echoMode(), QLineEdit::Normal);

    // The result count is clamped in the draft and left as typed in the field.
    struct Typed {
        const char* text;
        int stored;
    };
    // The stored limit is clamped to the range 1 to 10: 25 becomes 10, 0 becomes 1, and 7 is kept
    // as typed.
    for (const Typed t : {Typed{"25", 10}, Typed{"0", 1}, Typed{"7", 7}}) {
        dialog->resultLimitField()->clear();
        QTest::keyClicks(dialog->resultLimitField(), t.text);
        EXPECT_EQ(dialog->draftConfig().resultLimit, t.stored) << t.text;
        EXPECT_EQ(dialog->resultLimitField()->text(), t.text);
    }

    // SearXNG takes a base URL instead of a key; back on Tavily its stored key shows again.
    QTest::mouseClick(dialog->providerChips()[3], Qt::LeftButton);
    EXPECT_TRUE(dialog->baseUrlField()->isVisibleTo(dialog));
    EXPECT_FALSE(dialog->apiKeyField()->isVisibleTo(dialog));
    QTest::keyClicks(dialog->baseUrlField(), "https://sx.example/");
    QTest::mouseClick(dialog->providerChips()[0], Qt::LeftButton);
    EXPECT_TRUE(dialog->providerChips()[0]->isSelected());
    EXPECT_EQ(dialog->apiKeyField()->text(), "tavily-key");

    // Enabled with a blank key: refused, nothing saved.
    QTest::mouseClick(dialog->providerChips()[1], Qt::LeftButton); // Serper, no key
    QTest::mouseClick(dialog->enabledSwitch(), Qt::LeftButton);
    EXPECT_TRUE(dialog->draftConfig().enabled);
    // With search enabled and a blank key, the save is refused and the file still says disabled.
    dialog->saveAndClose();
    EXPECT_EQ(Toast::currentMessage(), "请先配置 API Key");
    EXPECT_FALSE(savedConfig().enabled);

    QTest::keyClicks(dialog->apiKeyField(), "serper-key");
    // The QPointer turns null if saving deletes the dialog, so the wait also ends when the dialog
    // is gone.
    QPointer<WebSearchManagerDialog> guard(dialog);
    dialog->saveAndClose();
    ASSERT_TRUE(waitUntil([&] { return !guard || !guard->isVisible(); }));
    EXPECT_EQ(Toast::currentMessage(), "配置已保存");
    const WebSearchConfig saved = savedConfig();
    EXPECT_TRUE(saved.enabled);
    EXPECT_EQ(saved.activeProvider, WebSearchProvider::serper);
    EXPECT_EQ(saved.configOf(WebSearchProvider::serper).apiKey, "serper-key");
    // The base URL typed while SearXNG was shown is saved too, along with the last result limit,
    // 7.
    EXPECT_EQ(saved.configOf(WebSearchProvider::searxng).baseUrl, "https://sx.example/");
    EXPECT_EQ(saved.resultLimit, 7);
}

TEST_F(WebSearchUi, ATestReportsItsOutcomeAndKeepsTheEditsBeingTested) {
    WebSearchManagerDialog* dialog = openDialog();
    ASSERT_TRUE(dialog);
    QTest::keyClicks(dialog->apiKeyField(), "typed-key");
    // The draft still has search off, so the test fails with that reason rather than trying a
    // connection.
    dialog->test(); // search is off in the draft
    ASSERT_TRUE(waitUntil([&] { return !manager().isTesting(); }));
    EXPECT_EQ(Toast::currentMessage(), "连接失败: Exception: 网络搜索未启用");
    // A failed test leaves the typed key both in the field and in the draft, while the file stays
    // disabled.
    EXPECT_EQ(dialog->apiKeyField()->text(), "typed-key");
    EXPECT_EQ(dialog->draftConfig().activeProviderConfig().apiKey, "typed-key");
    EXPECT_FALSE(savedConfig().enabled);
}
