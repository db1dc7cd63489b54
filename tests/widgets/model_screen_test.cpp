// The model screen and the model editor in the real window against the real settings store in a
// temporary application folder; the model logos and their cache.

#include "constants/model_context_limits.h"
#include "screens/model_screen.h"
#include "ui_fixture.h"
#include "widgets/chat/chat_sidebar.h"
#include "widgets/chat/toolbar_widgets.h"
#include "widgets/dialogs/dialog_card.h"
#include "widgets/models/editor_parts.h"
#include "widgets/models/model_card.h"
#include "widgets/models/model_editor_sheet.h"
#include "widgets/navigation/navigator.h"
#include "widgets/shared/app_button.h"
#include "widgets/shared/context_menu.h"
#include "widgets/shared/icon_button.h"
#include "widgets/shared/model_icon.h"
#include "widgets/shared/text_button.h"
#include "widgets/shared/toggle_switch.h"
#include "widgets/style/app_fonts.h"
#include "widgets/theme/app_theme.h"

#include <QFile>
#include <QPainter>

namespace quenda::test {
namespace {

TEST(ModelIcon, pathForModelIdsAndBaseUrls) {
    const struct {
        const char* text;
        const char* path;
    } cases[] = {
        {"gpt-4o", "assets/chatgpt.svg"},
        {"https://api.openai.com/v1", "assets/chatgpt.svg"},
        {"openai/gpt-4o", "assets/chatgpt.svg"}, // an OpenRouter id: the brand of the model wins
        {"Claude-Sonnet-4-20250514", "assets/claude.svg"},
        {"https://api.anthropic.com/v1", "assets/claude.svg"},
        {"deepseek-chat", "assets/deepseek.svg"},
        {"https://generativelanguage.googleapis.com/v1beta", "assets/gemini.svg"},
        {"gemini-2.5-pro", "assets/gemini.svg"},
        {"grok-3", "assets/grok.svg"},
        {"https://api.x.ai/v1", "assets/grok.svg"},
        {"glm-4-plus", "assets/glm.svg"},
        {"https://open.bigmodel.cn/api/paas/v4", "assets/glm.svg"},
        {"abab6.5s-chat-minimax", "assets/minimax.svg"},
        {"moonshot-v1-8k", "assets/kimi.svg"},
        {"https://openrouter.ai/api/v1", "assets/openrouter.svg"},
        {"mistral-large-latest", "assets/mistral.svg"},
        {"https://dashscope.aliyuncs.com/compatible-mode/v1", "assets/qwen.svg"},
        {"qwen2.5-72b-instruct", "assets/qwen.svg"},
        {"llama3", "assets/meta.svg"},
        {"meta-llama/Llama-3.3-70B", "assets/meta.svg"},
        {"http://localhost:11434/v1", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(getModelIconPath(QString::fromUtf8(c.text)), QString::fromUtf8(c.path)) << c.text;
}

// The share of the opaque pixels of `image` that have `color`, and how many pixels are opaque.
std::pair<double, int> shareOfColour(const QImage& image, const QColor& color) {
    int opaque = 0;
    int matching = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() < 128)
                continue;
            ++opaque;
            if (std::abs(c.red() - color.red()) < 3 && std::abs(c.green() - color.green()) < 3 &&
                std::abs(c.blue() - color.blue()) < 3)
                ++matching;
        }
    return {opaque ? static_cast<double>(matching) / opaque : 0.0, opaque};
}

TEST(ModelIcon, everyLogoRendersAndOnlyMonochromeOnesTakeTheThemeColour) {
    AppFonts::ensureLoaded();
    const QColor onSurface = currentTheme().scheme.onSurface;
    for (const char* name : {"chatgpt", "claude", "deepseek", "gemini", "grok", "glm", "minimax", "kimi",
                             "openrouter", "mistral", "qwen", "meta"}) {
        const QString path = QStringLiteral("assets/%1.svg").arg(QLatin1String(name));
        const QPixmap pixmap = modelSvgPixmap(path, 48);
        ASSERT_FALSE(pixmap.isNull()) << name;
        const auto [share, opaque] = shareOfColour(pixmap.toImage(), onSurface);
        EXPECT_GT(opaque, 48 * 48 / 20) << name << ": the logo is (almost) empty";
        if (isMonochromeModelIcon(path))
            EXPECT_GT(share, 0.99) << name;
        else
            EXPECT_LT(share, 0.2) << name << " keeps its own colours";
    }
    // No logo: the robot glyph in the fallback colour.
    const QPixmap robot = buildModelIcon(QStringLiteral("my-local-model"), 32, QColor(0xE53935));
    EXPECT_GT(shareOfColour(robot.toImage(), QColor(0xE53935)).first, 0.9);
}

TEST(ModelIcon, renderedOncePerSizeAndColour) {
    model_icon::clearCache();
    const int before = model_icon::renderCount();
    for (int i = 0; i < 5; ++i)
        buildModelIcon(QStringLiteral("gpt-4o"), 22, Qt::red);
    EXPECT_EQ(model_icon::renderCount(), before + 1);
    buildModelIcon(QStringLiteral("gpt-4o"), 16, Qt::red);
    EXPECT_EQ(model_icon::renderCount(), before + 2);
    // The tint follows the theme: the other theme is another colour, rendered once more.
    ThemeController::instance().setDark(!currentTheme().dark);
    buildModelIcon(QStringLiteral("gpt-4o"), 22, Qt::red);
    buildModelIcon(QStringLiteral("gpt-4o"), 22, Qt::red);
    ThemeController::instance().setDark(!currentTheme().dark);
    EXPECT_EQ(model_icon::renderCount(), before + 3);
}

TEST(ModelScreenLayout, columnsFollowTheWindowWidth) {
    const std::pair<int, int> cases[] = {{480, 1},  {650, 1},  {700, 1},  {701, 2},
                                         {1000, 2}, {1299, 3}, {1800, 4}, {2600, 4}};
    for (const auto& [width, columns] : cases)
        EXPECT_EQ(ModelScreen::columnsFor(width), columns) << width;
}

TEST(ModelEditor, formatTokens) {
    const std::pair<const char*, const char*> cases[] = {
        {"128000", "128k Tokens"},
        {"262144", "262.1k Tokens"},
        {"1000000", "1M Tokens"},
        {"1048576", "1M Tokens"},
        {"2500000", "2.5M Tokens"},
        {"0", ""},
        {"", ""},
        {"abc", ""},
        {"999", "999 Tokens"},
        {"1500", "1.5k Tokens"},
        {" 32000 ", "32k Tokens"},
        {"1999", "2k Tokens"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(ModelEditorSheet::_formatTokens(QString::fromUtf8(text)), QString::fromUtf8(expected))
            << text;
}

class ModelScreenTest : public UiFixture {
protected:
    ModelScreen* openFromSidebar() {
        SidebarEntry* entry = nullptr;
        for (SidebarEntry* e : screen->sidebar()->entries())
            if (e->label() == QStringLiteral("模型管理"))
                entry = e;
        EXPECT_TRUE(entry && entry->isEnabled());
        if (!entry)
            return nullptr;
        QTest::mouseClick(entry, Qt::LeftButton);
        waitUntil([this] { return !app->navigator()->isAnimating(); }, 2000);
        return qobject_cast<ModelScreen*>(app->navigator()->top());
    }

    ModelConfig model(const QString& id, const QString& name, ApiProvider provider = ApiProvider::proxy) {
        ModelConfig m;
        m.id = id;
        m.name = name;
        m.baseUrl = QStringLiteral("https://api.example.com/v1");
        m.apiKey = QStringLiteral("sk-") + id;
        m.model = QStringLiteral("model-") + id;
        m.provider = provider;
        return m;
    }

    template <typename T> T* openDialog() {
        const auto found = app->navigator()->findChildren<T*>();
        return found.isEmpty() ? nullptr : found.last();
    }

    // Clicks the item at `row` of the open menu; `separators` lie above it.
    void clickMenuRow(int row, int separators = 0) {
        std::vector<QWidget*> menus = openContextMenus();
        ASSERT_EQ(menus.size(), 1u);
        QTest::mouseClick(menus[0], Qt::LeftButton, {},
                          QPoint(menus[0]->width() / 2, 8 + 6 + 36 * row + 10 * separators + 18));
    }

    void typeInto(QLineEdit* edit, const QString& text) {
        edit->setFocus();
        QTest::keyClicks(edit, text);
    }

    ModelCard* cardOf(ModelScreen* s, const QString& id) {
        for (ModelCard* c : s->cards())
            if (c->model().id == id)
                return c;
        return nullptr;
    }
};

TEST_F(ModelScreenTest, sidebarOpensTheScreenAndBackReturns) {
    ModelScreen* s = openFromSidebar();
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->isEmptyStateShown());
    EXPECT_EQ(s->addButton()->toolTip(), QStringLiteral("添加模型"));
    EXPECT_EQ(s->importButton()->toolTip(), QStringLiteral("导入模型配置"));
    EXPECT_EQ(s->exportButton()->toolTip(), QStringLiteral("导出模型配置"));
    saveShot(QStringLiteral("model_screen_empty"));
    QTest::mouseClick(s->backButton(), Qt::LeftButton);
    EXPECT_TRUE(
        waitUntil([this] { return app->navigator()->top() == screen && !app->navigator()->isAnimating(); }));
}

TEST_F(ModelScreenTest, chatWithoutModelsLeadsToTheModelScreen) {
    QTest::mouseClick(panel().inputCard()->modelChip(), Qt::LeftButton);
    EXPECT_EQ(Toast::currentMessage(), QStringLiteral("无可用模型，请在模型管理页面进行设置。"));
    EXPECT_TRUE(waitUntil([this] { return qobject_cast<ModelScreen*>(app->navigator()->top()) != nullptr; }));
}

TEST_F(ModelScreenTest, addAModelWithTheEditor) {
    ModelScreen* s = openFromSidebar();
    ASSERT_TRUE(s);
    QTest::mouseClick(s->emptyAddButton(), Qt::LeftButton);
    ModelEditorSheet* editor = openDialog<ModelEditorSheet>();
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->title(), QStringLiteral("添加模型"));
    EXPECT_EQ(editor->saveButton()->label(), QStringLiteral("添加模型"));
    EXPECT_EQ(editor->provider(), ApiProvider::proxy);

    // A required field left empty: the notice, nothing stored, the editor stays.
    typeInto(editor->nameEdit(), QStringLiteral("My Claude"));
    typeInto(editor->baseUrlEdit(), QStringLiteral("  ") + server.baseUrl() + QStringLiteral("/v1 "));
    QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
    EXPECT_EQ(Toast::currentMessage(), QStringLiteral("请填写名称、API 地址和模型 ID"));
    EXPECT_TRUE(settings().models().isEmpty());
    ASSERT_TRUE(openDialog<ModelEditorSheet>());

    typeInto(editor->modelIdEdit(), QStringLiteral("claude-3-5-sonnet"));
    // The context size follows the model id.
    EXPECT_EQ(editor->contextEdit()->text(),
              QString::number(inferMaxContextTokens(QStringLiteral("claude-3-5-sonnet"))));
    EXPECT_EQ(editor->formattedSize(), ModelEditorSheet::_formatTokens(editor->contextEdit()->text()));
    typeInto(editor->apiKeyEdit(), QStringLiteral("sk-ant-secret"));
    EXPECT_EQ(editor->apiKeyEdit()->echoMode(), QLineEdit::Password);
    QTest::mouseClick(editor->revealButton(), Qt::LeftButton);
    EXPECT_EQ(editor->apiKeyEdit()->echoMode(), QLineEdit::Normal);
    ProviderOption* anthropic = editor->providerOptions().at(2);
    EXPECT_EQ(anthropic->label(), QStringLiteral("Anthropic"));
    EXPECT_EQ(anthropic->toolTip(), QStringLiteral("Claude Messages API"));
    QTest::mouseClick(anthropic, Qt::LeftButton);
    EXPECT_EQ(editor->baseUrlEdit()->placeholderText(), QStringLiteral("https://api.anthropic.com/v1"));
    saveShot(QStringLiteral("model_editor_add"));
    QTest::mouseClick(editor->saveButton(), Qt::LeftButton);

    ASSERT_EQ(settings().models().size(), 1);
    const ModelConfig stored = settings().models().first();
    EXPECT_EQ(stored.name, QStringLiteral("My Claude"));
    EXPECT_EQ(stored.baseUrl, server.baseUrl() + QStringLiteral("/v1")); // trimmed, otherwise as typed
    EXPECT_EQ(stored.model, QStringLiteral("claude-3-5-sonnet"));
    EXPECT_EQ(stored.apiKey, QStringLiteral("sk-ant-secret"));
    EXPECT_EQ(stored.provider, ApiProvider::anthropic);
    EXPECT_TRUE(stored.enabled);
    EXPECT_EQ(stored.maxContextTokens, inferMaxContextTokens(QStringLiteral("claude-3-5-sonnet")));
    EXPECT_FALSE(stored.id.isEmpty());
    // The first model serves both modes at once.
    EXPECT_EQ(settings().activeAskModelId(), stored.id);
    EXPECT_EQ(settings().activeAgentModelId(), stored.id);
    EXPECT_TRUE(waitUntil([&] { return openDialog<ModelEditorSheet>() == nullptr; }));
    ASSERT_EQ(s->cards().size(), 1);
    EXPECT_FALSE(s->isEmptyStateShown());
    // Written to the encrypted store: a fresh store reads it back.
    auto reread =
        SettingsProvider::create(dir.path(), ConfigCrypto(QByteArray("quenda-test-key-0123456789abcdef")));
    ASSERT_EQ(reread->models().size(), 1);
    EXPECT_EQ(reread->models().first(), stored);
}

TEST_F(ModelScreenTest, presetFillsTheFieldsAndKeepsTheKey) {
    ModelScreen* s = openFromSidebar();
    ASSERT_TRUE(s);
    QTest::mouseClick(s->addButton(), Qt::LeftButton);
    ModelEditorSheet* editor = openDialog<ModelEditorSheet>();
    ASSERT_TRUE(editor);
    typeInto(editor->apiKeyEdit(), QStringLiteral("sk-mine"));
    ASSERT_TRUE(editor->presetButton());
    QTest::mouseClick(editor->presetButton(), Qt::LeftButton);
    clickMenuRow(1); // "Claude"
    EXPECT_EQ(editor->nameEdit()->text(), QStringLiteral("Claude"));
    EXPECT_EQ(editor->modelIdEdit()->text(), QStringLiteral("claude-sonnet-4-20250514"));
    EXPECT_EQ(editor->baseUrlEdit()->text(), QStringLiteral("https://api.anthropic.com/v1"));
    EXPECT_EQ(editor->provider(), ApiProvider::anthropic);
    EXPECT_EQ(editor->apiKeyEdit()->text(), QStringLiteral("sk-mine"));
    EXPECT_EQ(editor->contextEdit()->text(), QStringLiteral("128000"));
    EXPECT_EQ(editor->formattedSize(), QStringLiteral("128k Tokens"));

    // A size the user typed is kept when the model id changes afterwards; a cleared field
    // stores no size.
    editor->contextEdit()->selectAll();
    QTest::keyClicks(editor->contextEdit(), QStringLiteral("64k0"));
    EXPECT_EQ(editor->contextEdit()->text(), QStringLiteral("640")); // digits only
    typeInto(editor->modelIdEdit(), QStringLiteral("-x"));
    EXPECT_EQ(editor->contextEdit()->text(), QStringLiteral("640"));
    editor->contextEdit()->clear();
    EXPECT_EQ(editor->formattedSize(), QString());
    QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
    ASSERT_EQ(settings().models().size(), 1);
    EXPECT_EQ(settings().models().first().maxContextTokens, std::nullopt);
}

TEST_F(ModelScreenTest, editKeepsIdAndEnabledAndDuplicateCopiesEveryField) {
    ModelConfig a = model(QStringLiteral("a"), QStringLiteral("Alpha"), ApiProvider::anthropic);
    a.maxContextTokens = 50000;
    a.thinkingBudget = 4000;
    a.enabled = false;
    settings().addModel(a);
    ModelScreen* s = openFromSidebar();
    ASSERT_TRUE(s);
    ASSERT_EQ(s->cards().size(), 1);

    s->cards()[0]->showMenu();
    clickMenuRow(0); // "编辑"
    ModelEditorSheet* editor = openDialog<ModelEditorSheet>();
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->title(), QStringLiteral("修改模型"));
    EXPECT_EQ(editor->saveButton()->label(), QStringLiteral("保存更改"));
    EXPECT_EQ(editor->presetButton(), nullptr);
    EXPECT_EQ(editor->nameEdit()->text(), QStringLiteral("Alpha"));
    EXPECT_EQ(editor->contextEdit()->text(), QStringLiteral("50000"));
    EXPECT_EQ(editor->thinkingEdit()->text(), QStringLiteral("4000"));
    EXPECT_EQ(editor->provider(), ApiProvider::anthropic);
    // A stored size is the user's: a new model id does not replace it.
    typeInto(editor->modelIdEdit(), QStringLiteral("-v2"));
    EXPECT_EQ(editor->contextEdit()->text(), QStringLiteral("50000"));
    editor->nameEdit()->selectAll();
    QTest::keyClicks(editor->nameEdit(), QStringLiteral("Alpha 2"));
    QTest::keyClick(editor->nameEdit(), Qt::Key_Return); // Enter saves too
    ASSERT_TRUE(waitUntil([&] { return openDialog<ModelEditorSheet>() == nullptr; }));
    ASSERT_EQ(settings().models().size(), 1);
    ModelConfig edited = a;
    edited.name = QStringLiteral("Alpha 2");
    edited.model = QStringLiteral("model-a-v2");
    EXPECT_EQ(settings().models().first(), edited);

    s->cards()[0]->showMenu();
    clickMenuRow(1); // "复制"
    ASSERT_EQ(settings().models().size(), 2);
    ModelConfig copy = settings().models()[1];
    EXPECT_NE(copy.id, a.id);
    EXPECT_EQ(copy.name, QStringLiteral("Alpha 2 (副本)"));
    copy.id = a.id;
    copy.name = edited.name;
    EXPECT_EQ(copy, edited); // provider, key, URL, model, context and enabled as the original
    ASSERT_EQ(s->cards().size(), 2);
}

TEST_F(ModelScreenTest, thinkingBudgetIsOptionalDigits) {
    settings().addModel(model(QStringLiteral("a"), QStringLiteral("Alpha"), ApiProvider::gemini));
    ModelScreen* s = openFromSidebar();
    ASSERT_TRUE(s);
    const auto editAndSave = [&](const QString& typed) {
        s->cards()[0]->showMenu();
        clickMenuRow(0); // "编辑"
        ModelEditorSheet* editor = openDialog<ModelEditorSheet>();
        EXPECT_TRUE(editor);
        if (!editor)
            return QString();
        const QString shown = editor->thinkingEdit()->text();
        editor->thinkingEdit()->clear();
        typeInto(editor->thinkingEdit(), typed);
        QTest::keyClick(editor->thinkingEdit(), Qt::Key_Return);
        EXPECT_TRUE(waitUntil([&] { return openDialog<ModelEditorSheet>() == nullptr; }));
        return shown;
    };
    EXPECT_EQ(editAndSave(QStringLiteral("2k048")), QString());  // nothing stored: an empty field
    EXPECT_EQ(settings().models().first().thinkingBudget, 2048); // digits only
    EXPECT_EQ(editAndSave(QString()), QStringLiteral("2048"));
    EXPECT_EQ(settings().models().first().thinkingBudget, std::nullopt);
    EXPECT_EQ(editAndSave(QStringLiteral("0")), QString());
    EXPECT_EQ(settings().models().first().thinkingBudget, std::nullopt); // 0 asks for nothing either
}

TEST_F(ModelScreenTest, deleteAsksFirst) {
    settings().addModel(model(QStringLiteral("a"), QStringLiteral("Alpha")));
    settings().addModel(model(QStringLiteral("b"), QStringLiteral("Beta")));
    settings().setAskModel(QStringLiteral("a"));
    ModelScreen* s = openFromSidebar();
    ASSERT_TRUE(s);

    cardOf(s, QStringLiteral("a"))->showMenu();
    clickMenuRow(2, 1); // "删除", below the separator
    ConfirmDialog* confirm = openDialog<ConfirmDialog>();
    ASSERT_TRUE(confirm);
    EXPECT_EQ(confirm->title(), QStringLiteral("删除模型"));
    EXPECT_EQ(confirm->text(), QStringLiteral("确定删除「Alpha」吗？"));
    QTest::mouseClick(confirm->cancelButton(), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return openDialog<ConfirmDialog>() == nullptr; }));
    EXPECT_EQ(settings().models().size(), 2);

    cardOf(s, QStringLiteral("a"))->showMenu();
    clickMenuRow(2, 1);
    confirm = openDialog<ConfirmDialog>();
    ASSERT_TRUE(confirm);
    saveShot(QStringLiteral("model_delete_confirm"));
    QTest::mouseClick(confirm->actionButton(), Qt::LeftButton);
    ASSERT_EQ(settings().models().size(), 1);
    EXPECT_EQ(settings().models().first().id, QStringLiteral("b"));
    EXPECT_EQ(settings().activeAskModelId(), QStringLiteral("b"));
    EXPECT_EQ(s->cards().size(), 1);
    EXPECT_TRUE(waitUntil([&] { return openDialog<ConfirmDialog>() == nullptr; }));
}

TEST_F(ModelScreenTest, switchEnablesAndDisables) {
    settings().addModel(model(QStringLiteral("a"), QStringLiteral("Alpha")));
    ModelScreen* s = openFromSidebar();
    ASSERT_TRUE(s);
    ModelCard* card = s->cards()[0];
    EXPECT_TRUE(card->enableSwitch()->isChecked());
    QTest::mouseClick(card->enableSwitch(), Qt::LeftButton);
    EXPECT_FALSE(settings().models().first().enabled);
    EXPECT_FALSE(s->cards()[0]->enableSwitch()->isChecked());
    EXPECT_TRUE(settings().enabledModels().isEmpty());
    saveShot(QStringLiteral("model_card_disabled"));
    QTest::mouseClick(s->cards()[0]->enableSwitch(), Qt::LeftButton);
    EXPECT_TRUE(settings().models().first().enabled);
}

TEST_F(ModelScreenTest, exportThenImportRoundTrip) {
    ModelConfig a = model(QStringLiteral("a"), QStringLiteral("Alpha"), ApiProvider::gemini);
    a.maxContextTokens = 1000000;
    settings().addModel(a);
    settings().addModel(model(QStringLiteral("b"), QStringLiteral("Beta")));
    ModelScreen* s = openFromSidebar();
    ASSERT_TRUE(s);
    const QString file = dir.filePath(QStringLiteral("export.json"));
    QString proposed;
    s->setExportPicker([&](const QString& name) {
        proposed = name;
        return file;
    });
    QTest::mouseClick(s->exportButton(), Qt::LeftButton);
    EXPECT_EQ(Toast::currentMessage(), QStringLiteral("导出成功"));
    EXPECT_TRUE(proposed.startsWith(QStringLiteral("models_config_")) &&
                proposed.endsWith(QStringLiteral(".json")));
    ASSERT_TRUE(QFile::exists(file));

    // Importing the own export: everything is already there.
    s->setImportPicker([&] { return file; });
    QTest::mouseClick(s->importButton(), Qt::LeftButton);
    EXPECT_EQ(Toast::currentMessage(), QStringLiteral("导入完成: 2 个跳过"));

    settings().deleteModel(QStringLiteral("a"));
    settings().deleteModel(QStringLiteral("b"));
    ASSERT_TRUE(s->isEmptyStateShown());
    QTest::mouseClick(s->importButton(), Qt::LeftButton);
    EXPECT_EQ(Toast::currentMessage(), QStringLiteral("导入完成: 2 个成功"));
    ASSERT_EQ(settings().models().size(), 2);
    EXPECT_EQ(s->cards().size(), 2);
    ModelConfig back = settings().models()[0];
    EXPECT_NE(back.id, a.id);
    back.id = a.id;
    EXPECT_EQ(back, a);

    // Cancelled dialogs and a file that is no export.
    s->setImportPicker([] { return QString(); });
    QTest::mouseClick(s->importButton(), Qt::LeftButton);
    EXPECT_EQ(Toast::currentMessage(), QStringLiteral("已取消"));
    s->setExportPicker([](const QString&) { return QString(); });
    QTest::mouseClick(s->exportButton(), Qt::LeftButton);
    EXPECT_EQ(Toast::currentMessage(), QStringLiteral("导出失败或已取消"));
    QFile bad(dir.filePath(QStringLiteral("bad.json")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("{\"version\": 1, \"models\": []}");
    bad.close();
    s->setImportPicker([&] { return bad.fileName(); });
    QTest::mouseClick(s->importButton(), Qt::LeftButton);
    EXPECT_EQ(Toast::currentMessage(), QStringLiteral("配置文件中没有模型数据"));
    EXPECT_EQ(settings().models().size(), 2);
}

TEST_F(ModelScreenTest, exportWithoutModelsOpensNoDialog) {
    ModelScreen* s = openFromSidebar();
    ASSERT_TRUE(s);
    bool asked = false;
    s->setExportPicker([&](const QString&) {
        asked = true;
        return dir.filePath(QStringLiteral("x.json"));
    });
    QTest::mouseClick(s->exportButton(), Qt::LeftButton);
    EXPECT_FALSE(asked);
    EXPECT_EQ(Toast::currentMessage(), QStringLiteral("导出失败或已取消"));
}

TEST_F(ModelScreenTest, editorFormFollowsTheWindowWidth) {
    settings().addModel(model(QStringLiteral("a"), QStringLiteral("Alpha")));
    const struct {
        int width;
        bool dialog;
        bool twoColumns;
        int columns;
    } cases[] = {{1000, true, true, 2}, {700, true, false, 1}, {560, false, false, 1}};
    for (const auto& c : cases) {
        app->resize(c.width, 700);
        spin(20);
        screen->openModelScreen(); // narrow windows keep the sidebar in the drawer
        waitUntil([this] { return !app->navigator()->isAnimating(); }, 2000);
        auto* s = qobject_cast<ModelScreen*>(app->navigator()->top());
        ASSERT_TRUE(s) << c.width;
        spin(20);
        EXPECT_EQ(s->columns(), c.columns) << c.width;
        s->addModel();
        ModelEditorSheet* editor = openDialog<ModelEditorSheet>();
        ASSERT_TRUE(editor) << c.width;
        EXPECT_EQ(editor->isTwoColumn(), c.twoColumns) << c.width;
        if (c.dialog) {
            EXPECT_LE(editor->width(), 760);
            EXPECT_LT(editor->width(), app->navigator()->width()) << c.width;
        } else {
            EXPECT_EQ(editor->width(), app->navigator()->width()) << c.width; // a sheet spans the window
            waitUntil([&] { return editor->geometry().bottom() == app->navigator()->height() - 1; }, 1000);
            EXPECT_EQ(editor->geometry().bottom(), app->navigator()->height() - 1)
                << "sits on the bottom edge";
        }
        // Every field is reachable: the form is not cut off.
        EXPECT_TRUE(editor->saveButton()->isVisible());
        saveShot(QStringLiteral("model_editor_%1").arg(c.width));
        QTest::keyClick(editor, Qt::Key_Escape);
        EXPECT_TRUE(waitUntil([&] { return openDialog<ModelEditorSheet>() == nullptr; })) << c.width;
        QTest::mouseClick(s->backButton(), Qt::LeftButton);
        waitUntil([this] { return app->navigator()->top() == screen && !app->navigator()->isAnimating(); });
    }
}

} // namespace
} // namespace quenda::test
