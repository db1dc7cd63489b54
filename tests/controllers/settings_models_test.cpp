// Models, the model of each mode, notifications, and model export and import.

#include "controllers/settings_fixture.h"

#include <QFileInfo>

#include <sys/stat.h>

using namespace quenda;
using namespace quenda::test;

using SettingsModels = SettingsFixture;

TEST_F(SettingsModels, UsableModelNeedsEnabledAndLocalUrlOrKey) {
    const struct {
        const char* baseUrl;
        const char* apiKey;
        bool enabled;
        bool usable;
    } cases[] = {
        {"http://127.0.0.1:8080/v1", "", true, true},    {"http://localhost:11434/v1", "", true, true},
        {"https://api.example.com/v1", "", true, false}, {"https://api.example.com/v1", "sk-1", true, true},
        {"http://127.0.0.1:8080/v1", "", false, false},  {"https://api.example.com/v1", "sk-1", false, false},
    };
    SettingsProvider& s = open();
    // An empty store reports no ask model, empty strings and the proxy provider.
    EXPECT_FALSE(s.hasAskModel());
    EXPECT_EQ(s.askApiKey(), "");
    EXPECT_EQ(s.askBaseUrl(), "");
    EXPECT_EQ(s.askModelName(), "");
    EXPECT_EQ(s.askProvider(), ApiProvider::proxy);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.baseUrl) + " key=" + c.apiKey + " enabled=" + (c.enabled ? "1" : "0"));
        ModelConfig m = model("m", c.baseUrl, c.apiKey, "llama3");
        m.enabled = c.enabled;
        m.provider = ApiProvider::gemini;
        // Deleting first makes every row replace the same id; on the first row there is nothing to
        // delete.
        s.deleteModel("m");
        s.addModel(m);
        s.setAskModel("m");
        s.setAgentModel("m");
        EXPECT_EQ(s.hasAskModel(), c.usable);
        EXPECT_EQ(s.hasAgentModel(), c.usable);
        // A disabled model is still the chosen one.
        ASSERT_TRUE(s.askModel());
        EXPECT_EQ(s.agentBaseUrl(), c.baseUrl);
        EXPECT_EQ(s.agentApiKey(), c.apiKey);
        EXPECT_EQ(s.agentModelName(), "llama3");
        EXPECT_EQ(s.agentProvider(), ApiProvider::gemini);
        // enabledModels counts only enabled ones, whatever is chosen.
        EXPECT_EQ(s.enabledModels().size(), c.enabled ? 1 : 0);
    }
}

TEST_F(SettingsModels, DeletingTheActiveModelFallsBackToTheFirstRemaining) {
    SettingsProvider& s = open();
    for (const char* id : {"m1", "m2", "m3"})
        s.addModel(model(id));
    s.setAskModel("m2");
    s.setAgentModel("m3");

    // Deleting the ask model moves the choice to the first remaining model, m1; the agent's choice
    // of m3 is left alone.
    s.deleteModel("m2");
    EXPECT_EQ(s.activeAskModelId(), "m1");
    EXPECT_EQ(s.activeAgentModelId(), "m3");
    s.deleteModel("m1");
    // Now m3 is the only model left, so the ask choice falls on it.
    EXPECT_EQ(s.activeAskModelId(), "m3");
    s.deleteModel("m3");
    EXPECT_EQ(s.activeAskModelId(), "");
    EXPECT_EQ(s.activeAgentModelId(), "");
    EXPECT_FALSE(s.askModel());
    EXPECT_FALSE(s.hasAgentModel());

    // Reopening shows the empty list and empty choices were saved.
    open();
    EXPECT_TRUE(store->models().isEmpty());
    EXPECT_EQ(store->activeAskModelId(), "");
}

TEST_F(SettingsModels, EachOperationWritesItsFilesAndNotifiesOrNot) {
    using Files = std::vector<const char*>;
    // Choosing a model, the workspace and every change to the model list write both the app and
    // models files; other app settings write only the app file; quick inputs only their own.
    const Files both = {kAppConfigFileName, kModelsConfigFileName};
    const Files app = {kAppConfigFileName};
    const Files quick = {kQuickInputsFileName};
    // Operations that change nothing, an already ignored version or an absent id, write no file
    // and notify nobody; conversation mode, the update-check time and a new ignored version are
    // saved without a notification.
    const struct {
        const char* what;
        std::function<void(SettingsProvider&)> run;
        Files written;
        bool notifies;
    } cases[] = {
        {"setAskModel", [](auto& s) { s.setAskModel("m1"); }, both, true},
        {"setAgentModel", [](auto& s) { s.setAgentModel("m1"); }, both, true},
        {"setWorkspacePath", [](auto& s) { s.setWorkspacePath("/w"); }, both, true},
        {"setThemeMode", [](auto& s) { s.setThemeMode(ThemeMode::dark); }, app, true},
        {"setConversationMode", [](auto& s) { s.setConversationMode(ConversationMode::agent); }, app, false},
        {"setLastUpdateCheckAt", [](auto& s) { s.setLastUpdateCheckAt(QDateTime::currentDateTime()); }, app,
         false},
        {"ignoreVersion new", [](auto& s) { s.ignoreVersion("9.9.9"); }, app, false},
        {"ignoreVersion known", [](auto& s) { s.ignoreVersion("1.0.0"); }, {}, false},
        {"addModel", [](auto& s) { s.addModel(model("m9")); }, both, true},
        {"updateModel", [](auto& s) { s.updateModel("m1", model("m1", "https://other")); }, both, true},
        {"updateModel absent", [](auto& s) { s.updateModel("nope", model("nope")); }, {}, false},
        {"deleteModel", [](auto& s) { s.deleteModel("m1"); }, both, true},
        {"addQuickInput",
         [](auto& s) {
             s.addQuickInput({"q9", "n", "c"});
         },
         quick, true},
        {"updateQuickInput",
         [](auto& s) {
             s.updateQuickInput("q1", {"q1", "N", "C"});
         },
         quick, true},
        {"updateQuickInput absent",
         [](auto& s) {
             s.updateQuickInput("nope", {"nope", "", ""});
         },
         {},
         false},
        {"deleteQuickInput", [](auto& s) { s.deleteQuickInput("q1"); }, quick, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row starts again from open(), which reloads the folder, then seeds a model, a quick
        // input and an ignored version so the update, delete and known-version rows have something
        // to act on.
        SettingsProvider& s = open();
        s.addModel(model("m1"));
        s.addQuickInput({"q1", "n", "c"});
        s.ignoreVersion("1.0.0");
        const char* files[] = {kAppConfigFileName, kModelsConfigFileName, kQuickInputsFileName};
        // With all three files removed, any file found afterwards was written by the row alone.
        for (const char* name : files)
            QFile::remove(path(name));
        // The seeding notified too; only the row's own notifications are counted.
        notifications = 0;

        c.run(s);
        for (const char* name : files) {
            // A file should exist exactly when the row lists it.
            const bool expected = std::find_if(c.written.begin(), c.written.end(), [&](const char* w) {
                                      return std::string(w) == name;
                                  }) != c.written.end();
            EXPECT_EQ(exists(name), expected) << name;
        }
        EXPECT_EQ(notifications, c.notifies ? 1 : 0);
    }
}

TEST_F(SettingsModels, UpdateReplacesOnlyTheMatchingModel) {
    SettingsProvider& s = open();
    s.addModel(model("m1"));
    s.addModel(model("m2"));
    // Only m2 is replaced, in place, and its non-default context size survives a reopen.
    ModelConfig changed = model("m2", "https://changed", "sk-2", "claude");
    changed.maxContextTokens = 1000;
    s.updateModel("m2", changed);
    EXPECT_EQ(s.models()[0], model("m1"));
    EXPECT_EQ(s.models()[1], changed);
    EXPECT_EQ(open().models()[1], changed);
}

TEST_F(SettingsModels, ExportThenImportTwice) {
    SettingsProvider& source = open();
    ModelConfig custom = model("m1", "https://api.example.com/v1", "sk-abc", "gpt-4o");
    custom.maxContextTokens = 12345;
    custom.provider = ApiProvider::openai;
    custom.enabled = false;
    source.addModel(custom);
    source.addModel(model("m2", "http://localhost:1234", "", "local"));
    // The exports folder does not exist yet, so the export has to create it.
    const QString exportPath = dir.filePath("exports/models.json");
    ASSERT_TRUE(source.exportModels(exportPath));

    const Json exported = Json::parse(readWholeFile(exportPath).toStdString());
    EXPECT_EQ(exported["version"], 1);
    EXPECT_TRUE(exported["exported_at"].is_string());
    EXPECT_EQ(exported["models"].size(), 2u);
    // API keys go out in plain text, which is why the file is left readable by its owner only.
    EXPECT_EQ(exported["models"][0]["api_key"], "sk-abc");
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(exportPath).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u); // it holds API keys

    // Into another installation.
    QTemporaryDir other;
    auto target = SettingsProvider::create(other.path(), crypto);
    int targetNotifications = 0;
    QObject::connect(target.get(), &SettingsProvider::changed, [&] { ++targetNotifications; });
    // The target already owns a model, so imports go after it; the count is reset to see only the
    // import's notifications.
    target->addModel(model("own"));
    targetNotifications = 0;

    // Both models are imported with a single notification.
    EXPECT_EQ(target->importModels(exportPath), (ModelImportResult{2, 0, 0, std::nullopt}));
    EXPECT_EQ(targetNotifications, 1);
    ASSERT_EQ(target->models().size(), 3);
    const ModelConfig imported = target->models()[1];
    // Imported models get new ids, distinct from the file's and from each other, while every other
    // field is kept.
    EXPECT_NE(imported.id, "m1");
    EXPECT_NE(imported.id, target->models()[2].id);
    ModelConfig expected = custom;
    expected.id = imported.id;
    EXPECT_EQ(imported, expected); // every other field as exported, the context size included

    // The same file again: both are skipped though their ids now differ from the file's, and
    // nothing is notified.
    EXPECT_EQ(target->importModels(exportPath), (ModelImportResult{0, 2, 0, std::nullopt}));
    EXPECT_EQ(targetNotifications, 1);
    EXPECT_EQ(target->models().size(), 3);

    // The imported models were saved.
    EXPECT_EQ(SettingsProvider::create(other.path(), crypto)->models(), target->models());
    // Importing into the source skips what it already has.
    EXPECT_EQ(source.importModels(exportPath), (ModelImportResult{0, 2, 0, std::nullopt}));
}

TEST_F(SettingsModels, ImportCountsUnreadableAndRepeatedEntries) {
    SettingsProvider& s = open();
    Json document = Json::object();
    // Of a, a string, a again, 7 and b, the models a and b are imported, the repeated a is skipped
    // and the two entries that are not objects fail, giving {2, 1, 2}.
    document["models"] = Json::array({model("a").toJson(), "not a model", model("a").toJson(), 7,
                                      model("b", "https://b", "sk-b").toJson()});
    writeFile("import.json", QByteArray::fromStdString(document.dump()));
    EXPECT_EQ(s.importModels(path("import.json")), (ModelImportResult{2, 1, 2, std::nullopt}));
    EXPECT_EQ(s.models().size(), 2);
}

TEST_F(SettingsModels, ImportFailuresAreReportedInTheirWords) {
    SettingsProvider& s = open();
    s.addModel(model("m1"));
    const QString noModels = QStringLiteral("配置文件中没有模型数据");
    const QString failed = QStringLiteral("导入失败: ");
    // Two kinds of failure: an unreadable or ill-shaped file gives the failed prefix followed by
    // the reason, while a file with no models at all gives the noModels message.
    const struct {
        const char* what;
        std::optional<QByteArray> content; // none: the file does not exist
        QString errorStart;
    } cases[] = {
        {"missing file", std::nullopt, failed},
        {"not JSON", QByteArray("{\"models\": [ oops"), failed},
        {"a list", QByteArray("[1, 2]"), failed},
        {"models not a list", QByteArray(R"({"models": {"id": "x"}})"), failed},
        {"no models member", QByteArray(R"({"version": 1})"), noModels},
        {"null models", QByteArray(R"({"models": null})"), noModels},
        {"empty models", QByteArray(R"({"version": 1, "models": []})"), noModels},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A name per row, from its index in the table; the missing-file row never writes its file.
        const QString file = dir.filePath(QString("case-%1.json").arg(&c - cases));
        // writeFile takes a name inside the fixture folder, so only the file name is passed.
        if (c.content) writeFile(QFile::encodeName(QFileInfo(file).fileName()).constData(), *c.content);
        notifications = 0;
        const ModelImportResult result = s.importModels(file);
        EXPECT_EQ(result.imported + result.skipped + result.failed, 0);
        ASSERT_TRUE(result.error);
        EXPECT_TRUE(result.error->startsWith(c.errorStart)) << result.error->toStdString();
        if (c.errorStart == failed) {
            EXPECT_GT(result.error->size(), failed.size()); // with the reason
        }
        // With an error, the message is the error text itself, with no counts.
        EXPECT_EQ(modelImportMessage(result), *result.error);
        EXPECT_EQ(notifications, 0);
        // A failed import neither notifies nor touches the one existing model.
        EXPECT_EQ(s.models().size(), 1);
    }
    // Not a plain file (a folder, a device that never ends), or far too large to be an export.
    QFile huge(dir.filePath("huge.json"));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    // 40 MiB, that is 41,943,040 bytes, all of them holes.
    ASSERT_TRUE(huge.resize(40 * 1024 * 1024)); // sparse: costs no disk space
    huge.close();
    for (const QString& odd : {dir.path(), QStringLiteral("/dev/zero"), huge.fileName()}) {
        const ModelImportResult result = s.importModels(odd);
        ASSERT_TRUE(result.error) << odd.toStdString();
        EXPECT_TRUE(result.error->startsWith(failed));
    }
    // A cancelled dialog.
    EXPECT_EQ(s.importModels(""), ModelImportResult{});
}

TEST_F(SettingsModels, ImportThatCannotBeSavedChangesNothing) {
    SettingsProvider& s = open();
    s.addModel(model("m1"));
    ASSERT_TRUE(s.exportModels(path("export.json")));
    s.deleteModel("m1");
    QFile::remove(path(kModelsConfigFileName));
    // A folder named like the models file makes the save fail.
    QDir(dir.path()).mkdir(kModelsConfigFileName);

    const ModelImportResult result = s.importModels(path("export.json"));
    ASSERT_TRUE(result.error);
    EXPECT_TRUE(result.error->startsWith(QStringLiteral("导入失败: ")));
    // The models read from the file are not kept when they cannot be saved.
    EXPECT_TRUE(s.models().isEmpty());
}

TEST_F(SettingsModels, ExportFailures) {
    SettingsProvider& s = open();
    EXPECT_FALSE(s.exportModels(path("none.json"))); // no models
    EXPECT_FALSE(exists("none.json"));
    s.addModel(model("m1"));
    EXPECT_FALSE(s.exportModels("")); // dialog cancelled
    QDir(dir.path()).mkdir("taken");
    EXPECT_FALSE(s.exportModels(path("taken"))); // cannot be written
    // The failed export leaves the folder in its way as it was.
    EXPECT_TRUE(QFileInfo(path("taken")).isDir());
}

TEST(ModelImportMessage, NamesTheNonZeroCounts) {
    const struct {
        ModelImportResult result;
        QString message;
    } cases[] = {
        {{0, 0, 0, std::nullopt}, QStringLiteral("已取消")},
        {{2, 0, 0, std::nullopt}, QStringLiteral("导入完成: 2 个成功")},
        {{1, 3, 0, std::nullopt}, QStringLiteral("导入完成: 1 个成功, 3 个跳过")},
        {{0, 2, 1, std::nullopt}, QStringLiteral("导入完成: 2 个跳过, 1 个失败")},
        {{0, 0, 0, QStringLiteral("配置文件中没有模型数据")}, QStringLiteral("配置文件中没有模型数据")},
    };
    // Only counts above zero are named, in the order success, skipped, failed; all zero with no
    // error reads as cancelled, and an error stands alone.
    for (const auto& c : cases)
        EXPECT_EQ(modelImportMessage(c.result), c.message);
    // The suggested name carries milliseconds since the epoch: 1714555800123 gives
    // models_config_1714555800123.json.
    EXPECT_EQ(suggestedModelExportFileName(QDateTime::fromMSecsSinceEpoch(1714555800123)),
              "models_config_1714555800123.json");
}
