// Loading and saving the settings store's three files: first start, restart, encryption,
// unreadable files.

#include "controllers/settings_files.h"
#include "controllers/settings_fixture.h"
#include "support/openssl_cli.h"
#include "support/scoped_env.h"
#include "utils/config_key.h"
#include "utils/date_time.h"

#include <QElapsedTimer>

#include <QRegularExpression>

using namespace quenda;
using namespace quenda::test;

using SettingsStore = SettingsFixture;

TEST_F(SettingsStore, FirstStartCreatesTheInstallationAndDefaults) {
    // One millisecond earlier, so an install time stored in whole milliseconds cannot fall before
    // it.
    const QDateTime before = QDateTime::currentDateTimeUtc().addMSecs(-1);
    SettingsProvider& s = open();

    // The install id must be a lowercase version-4 UUID: the third group starts with 4 and the
    // fourth with 8, 9, a or b.
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$")
                    .match(s.installId())
                    .hasMatch())
        << s.installId().toStdString();
    // The install time is written in UTC with a Z suffix and lies between the start of the test
    // and now.
    EXPECT_TRUE(s.firstInstallAt().endsWith('Z'));
    const auto installed = parseIsoDateTime(s.firstInstallAt());
    ASSERT_TRUE(installed);
    EXPECT_GE(*installed, before);
    EXPECT_LE(*installed, QDateTime::currentDateTimeUtc());

    EXPECT_TRUE(s.models().isEmpty());
    EXPECT_FALSE(s.askModel());
    EXPECT_EQ(s.themeMode(), ThemeMode::light);
    EXPECT_EQ(s.conversationMode(), ConversationMode::ask);
    EXPECT_FALSE(s.lastUpdateCheckAt());

    // "app_config.dat" is written encrypted, members in their order.
    ASSERT_TRUE(exists(kAppConfigFileName));
    const Json app = decrypted(kAppConfigFileName);
    std::vector<std::string> keys;
    // Collected in file order, so the check covers the order the members are written in.
    for (const auto& [key, value] : app.items())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"workspace_path", "theme_mode", "install_id",
                                              "first_install_at", "ignored_versions", "conversation_mode"}));
    EXPECT_EQ(app["install_id"], s.installId().toStdString());
    // No models yet, so no models file is written.
    EXPECT_FALSE(exists(kModelsConfigFileName));

    // The five default quick inputs, written in plain text.
    const QStringList ids = {"default_translate", "default_summarize", "default_rewrite",
                             "default_explain_code", "default_continue"};
    ASSERT_EQ(s.quickInputs().size(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(s.quickInputs()[i].id, ids[i]);
        // Every default ends in a full-width colon and a blank line, ready for the user's text.
        EXPECT_TRUE(s.quickInputs()[i].content.endsWith("：\n\n"));
    }
    EXPECT_EQ(s.quickInputs()[0].name, QStringLiteral("翻译"));
    EXPECT_EQ(s.quickInputs()[0].content, QStringLiteral("请将以下内容翻译为英文：\n\n"));
    // The quick inputs file is plain JSON, parsed here without decryption.
    const Json written = Json::parse(fileBytes(kQuickInputsFileName).toStdString());
    ASSERT_TRUE(written.is_array());
    EXPECT_EQ(written.size(), 5u);
    EXPECT_EQ(written[3]["name"], "解释代码");

    // A second start keeps the installation.
    const QString id = s.installId();
    const QString at = s.firstInstallAt();
    // Reopening reads the installation back instead of making a new one.
    open();
    EXPECT_EQ(store->installId(), id);
    EXPECT_EQ(store->firstInstallAt(), at);
}

// Sets every kind of setting, then reopens and compares each one.
TEST_F(SettingsStore, EverythingSurvivesARestart) {
    SettingsProvider& s = open();
    ModelConfig custom = model("m2", "http://127.0.0.1:11434/v1", "", "qwen2.5");
    custom.provider = ApiProvider::anthropic;
    custom.maxContextTokens = 32768;
    custom.enabled = false;
    s.addModel(model("m1"));
    s.addModel(custom);
    s.setAskModel("m2");
    s.setAgentModel("m1");
    s.setWorkspacePath(QStringLiteral("/home/用户/project"));
    s.setThemeMode(ThemeMode::dark);
    s.setConversationMode(ConversationMode::agent);
    const QDateTime checked = QDateTime::fromString("2024-05-01T09:30:00.123Z", Qt::ISODateWithMs);
    s.setLastUpdateCheckAt(checked);
    s.ignoreVersion("1.2.0");
    s.ignoreVersion("1.3.0");
    // Ignoring 1.2.0 twice keeps one entry, in first-seen order, as the list after reopening
    // shows.
    s.ignoreVersion("1.2.0");
    // Five defaults, minus one deleted, plus one added, still make five quick inputs.
    s.deleteQuickInput("default_rewrite");
    s.addQuickInput({"q1", QStringLiteral("润色"), "polish:\n\n"});
    s.updateQuickInput("default_translate", {"default_translate", "Translate", "into English:\n\n"});
    const QList<ModelConfig> models = s.models();
    const QList<QuickInput> inputs = s.quickInputs();
    const QString installId = s.installId();

    SettingsProvider& again = open();
    EXPECT_EQ(again.models(), models);
    EXPECT_EQ(again.activeAskModelId(), "m2");
    EXPECT_EQ(again.activeAgentModelId(), "m1");
    EXPECT_EQ(again.askModel(), custom);
    EXPECT_EQ(again.askProvider(), ApiProvider::anthropic);
    EXPECT_EQ(again.workspacePath(), QStringLiteral("/home/用户/project"));
    EXPECT_EQ(again.themeMode(), ThemeMode::dark);
    EXPECT_EQ(again.conversationMode(), ConversationMode::agent);
    ASSERT_TRUE(again.lastUpdateCheckAt());
    EXPECT_EQ(*again.lastUpdateCheckAt(), checked);
    EXPECT_EQ(again.ignoredVersions(), QStringList({"1.2.0", "1.3.0"}));
    EXPECT_EQ(again.quickInputs(), inputs);
    EXPECT_EQ(again.quickInputs().size(), 5);
    EXPECT_EQ(again.installId(), installId);
    // The check time is stored in UTC with milliseconds.
    EXPECT_EQ(decrypted(kAppConfigFileName)["last_update_check_at"], "2024-05-01T09:30:00.123Z");
}

TEST_F(SettingsStore, FilesAreReadableByTheOpensslCommandWithTheInstallationKey) {
    // The installation's own store: folder and key come from the environment.
    ScopedEnv folder("QUENDA_APP_DIR", dir.path().toUtf8());
    // The test environment must supply this key, 32 bytes long; create() with no arguments uses
    // it.
    const QByteArray key = qgetenv("QUENDA_CONFIG_KEY");
    ASSERT_EQ(key.size(), 32);
    auto s = SettingsProvider::create();
    EXPECT_EQ(QDir(s->folder()), QDir(dir.path()));
    ModelConfig m = model("m1");
    m.apiKey = "sk-secret";
    s->addModel(m);
    s->setAskModel("m1");
    s->setThemeMode(ThemeMode::system);

    for (const char* name : {kAppConfigFileName, kModelsConfigFileName}) {
        SCOPED_TRACE(name);
        const QByteArray stored = fileBytes(name);
        // Neither the secret nor even a member name appears in the stored bytes.
        EXPECT_FALSE(stored.contains("sk-secret"));
        EXPECT_FALSE(stored.contains("theme_mode"));
        // The openssl command line, given the same key, turns the stored text back into JSON.
        const Json plain = Json::parse(opensslDecryptConfigText(key, stored).toStdString());
        ASSERT_TRUE(plain.is_object());
        if (std::string(name) == kAppConfigFileName) {
            EXPECT_EQ(plain["theme_mode"], "system");
        } else {
            EXPECT_EQ(plain["models"][0]["api_key"], "sk-secret");
            EXPECT_EQ(plain["active_ask_model"], "m1");
            // The decrypted text matches its own two-space dump, so the store writes exactly that
            // layout.
            EXPECT_EQ(plain.dump(2), opensslDecryptConfigText(key, stored).toStdString()); // two-space JSON
        }
    }
}

TEST_F(SettingsStore, PlainJsonAppConfigIsReadAndEncryptedAtTheNextSave) {
    // A plain JSON app config is accepted on reading, unlike the models file, which is set aside
    // when plain.
    writeFile(kAppConfigFileName, R"({
  "workspace_path": "/work/space",
  "theme_mode": "dark",
  "install_id": "11111111-2222-4333-8444-555555555555",
  "first_install_at": "2024-01-01T00:00:00.000Z",
  "last_update_check_at": "not a time",
  "ignored_versions": ["2.0.0"],
  "conversation_mode": "agent"
})");
    SettingsProvider& s = open();
    EXPECT_EQ(s.workspacePath(), "/work/space");
    EXPECT_EQ(s.themeMode(), ThemeMode::dark);
    EXPECT_EQ(s.installId(), "11111111-2222-4333-8444-555555555555");
    EXPECT_EQ(s.firstInstallAt(), "2024-01-01T00:00:00.000Z");
    EXPECT_FALSE(s.lastUpdateCheckAt()); // read leniently
    EXPECT_EQ(s.ignoredVersions(), QStringList{"2.0.0"});
    EXPECT_EQ(s.conversationMode(), ConversationMode::agent);
    // The unparsable time is dropped on its own; the file is not set aside.
    EXPECT_TRUE(aside(kAppConfigFileName).isEmpty());
    EXPECT_TRUE(fileBytes(kAppConfigFileName).startsWith('{')); // untouched until a change

    // The first change writes the whole config encrypted, keeping what was read.
    s.setThemeMode(ThemeMode::light);
    EXPECT_FALSE(fileBytes(kAppConfigFileName).startsWith('{'));
    EXPECT_EQ(decrypted(kAppConfigFileName)["workspace_path"], "/work/space");
}

TEST_F(SettingsStore, UnreadableFilesAreKeptAsideAndNeverOverwritten) {
    const ConfigCrypto foreign(QByteArray("someone-elses-key-0123456789abcd"));
    const QByteArray foreignModels =
        foreign.encrypt(R"({"models": [{"id": "x", "api_key": "sk-x"}], "active_ask_model": "x"})")
            .toLatin1();
    // Each row puts one unreadable file in an empty folder: neither encrypted nor JSON, encrypted
    // under another key, the wrong shape, or cut short.
    const struct {
        const char* what;
        const char* file;
        QByteArray content;
    } cases[] = {
        {"app config that is neither encrypted nor JSON", kAppConfigFileName, "\x01\x02 binary junk"},
        {"app config encrypted under another key", kAppConfigFileName,
         foreign.encrypt(R"({"x":1})").toLatin1()},
        {"app config holding a list", kAppConfigFileName, "[1, 2, 3]"},
        {"app config with a member of the wrong type", kAppConfigFileName, R"({"workspace_path": 7})"},
        {"models encrypted under another key", kModelsConfigFileName, foreignModels},
        {"models in plain JSON", kModelsConfigFileName, R"({"models": [], "active_ask_model": ""})"},
        {"models cut short", kModelsConfigFileName, foreignModels.left(30)},
        {"quick inputs that are not JSON", kQuickInputsFileName, R"([{"id": "q1", "name": )"},
        {"quick inputs that are not a list", kQuickInputsFileName, R"({"id": "q1"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The folder is wiped per row so files and kept copies from earlier rows do not count.
        QDir(dir.path()).removeRecursively();
        QDir().mkpath(dir.path());
        writeFile(c.file, c.content);

        SettingsProvider& s = open();
        // Exactly one copy is set aside, byte for byte as it was.
        ASSERT_EQ(aside(c.file).size(), 1);
        EXPECT_EQ(readWholeFile(dir.filePath(aside(c.file).first())), c.content);
        // The store goes on with its defaults.
        EXPECT_FALSE(s.installId().isEmpty());
        EXPECT_TRUE(s.models().isEmpty());
        // The defaults: an install id, no models and the five quick inputs.
        EXPECT_EQ(s.quickInputs().size(), 5);

        // Saving writes fresh files and leaves the kept copy alone.
        s.addModel(model("m1"));
        s.addQuickInput({"q", "n", "c"});
        // Saving writes fresh files beside the kept copy, without a second copy or a change to the
        // first.
        ASSERT_EQ(aside(c.file).size(), 1);
        EXPECT_EQ(readWholeFile(dir.filePath(aside(c.file).first())), c.content);
        EXPECT_EQ(open().models().size(), 1);
        // Reopening reads the fresh files: the one added model, and five default quick inputs plus
        // one.
        EXPECT_EQ(store->quickInputs().size(), 6);
    }
}

TEST_F(SettingsStore, EmptyFilesAreNotUnreadable) {
    // Files holding only whitespace, or nothing, count as absent rather than unreadable.
    writeFile(kAppConfigFileName, "  \n");
    writeFile(kModelsConfigFileName, "");
    writeFile(kQuickInputsFileName, "\n");
    SettingsProvider& s = open();
    for (const char* name : {kAppConfigFileName, kModelsConfigFileName, kQuickInputsFileName})
        EXPECT_TRUE(aside(name).isEmpty()) << name;
    EXPECT_FALSE(s.installId().isEmpty()); // a new installation, written at once
    // The new installation's app config is already written, encrypted under the fixture key.
    EXPECT_NO_THROW(decrypted(kAppConfigFileName));
    EXPECT_TRUE(s.models().isEmpty());
    EXPECT_TRUE(s.quickInputs().isEmpty()); // an empty file is an empty list, not the defaults
    // The empty quick inputs file is left as it was.
    EXPECT_EQ(fileBytes(kQuickInputsFileName), "\n");
}

TEST_F(SettingsStore, PartlyReadableFilesKeepWhatWasReadAndTheOriginal) {
    Json models = Json::object();
    // Reading stops at the first entry that is not a model: a is kept, c is lost, and
    // active_ask_model, which comes after the list, is not read.
    models["models"] = Json::array({model("a").toJson(), 42, model("c").toJson()});
    models["active_ask_model"] = "c";
    writeEncrypted(kModelsConfigFileName, models);
    writeFile(kQuickInputsFileName, R"([{"id": "q1", "name": "one", "content": "1"}, "two"])");
    // install_id has the wrong type: the members before it are kept and a new install id is made.
    writeFile(kAppConfigFileName, R"({"workspace_path": "/w", "theme_mode": "system", "install_id": 5})");

    SettingsProvider& s = open();
    ASSERT_EQ(s.models().size(), 1);
    EXPECT_EQ(s.models()[0].id, "a");
    EXPECT_EQ(s.activeAskModelId(), "a"); // the first model, as the choice was not reached
    ASSERT_EQ(s.quickInputs().size(), 1);
    EXPECT_EQ(s.quickInputs()[0].id, "q1");
    EXPECT_EQ(s.workspacePath(), "/w");
    EXPECT_EQ(s.themeMode(), ThemeMode::system);
    EXPECT_FALSE(s.installId().isEmpty());
    // Each of the three files is set aside once, and what was read is written at once to fresh
    // files.
    for (const char* name : {kAppConfigFileName, kModelsConfigFileName, kQuickInputsFileName})
        EXPECT_EQ(aside(name).size(), 1) << name;

    // What was read went to fresh files at once: the next start finds the same values.
    const QString installId = s.installId();
    SettingsProvider& again = open();
    ASSERT_EQ(again.models().size(), 1);
    EXPECT_EQ(again.models()[0].id, "a");
    ASSERT_EQ(again.quickInputs().size(), 1);
    EXPECT_EQ(again.quickInputs()[0].id, "q1");
    EXPECT_EQ(again.workspacePath(), "/w");
    EXPECT_EQ(again.installId(), installId);
    // Reopening the fresh files sets nothing more aside.
    for (const char* name : {kAppConfigFileName, kModelsConfigFileName, kQuickInputsFileName})
        EXPECT_EQ(aside(name).size(), 1) << name;
}

TEST_F(SettingsStore, FirstModelBecomesActiveWithoutBeingWritten) {
    Json models = Json::object();
    models["models"] = Json::array({model("a").toJson(), model("b").toJson()});
    writeEncrypted(kModelsConfigFileName, models);
    const QByteArray before = fileBytes(kModelsConfigFileName);
    SettingsProvider& s = open();
    // The first model becomes the choice for both modes, but only in memory: the file keeps its
    // bytes.
    EXPECT_EQ(s.activeAskModelId(), "a");
    EXPECT_EQ(s.activeAgentModelId(), "a");
    EXPECT_EQ(fileBytes(kModelsConfigFileName), before);
}

TEST_F(SettingsStore, FailedWriteLeavesTheStoreAsItWas) {
    SettingsProvider& s = open();
    s.addModel(model("m1"));
    s.setAskModel("m1");
    // A folder where the file should be makes every write of it fail.
    QFile::remove(path(kModelsConfigFileName));
    QDir(dir.path()).mkdir(kModelsConfigFileName);
    notifications = 0;

    // Each of these changes throws runtime_error, and the store keeps its old list and choice and
    // sends no notification.
    EXPECT_THROW(s.addModel(model("m2")), std::runtime_error);
    EXPECT_THROW(s.deleteModel("m1"), std::runtime_error);
    EXPECT_THROW(s.setAskModel("zzz"), std::runtime_error);
    EXPECT_EQ(s.models().size(), 1);
    EXPECT_EQ(s.activeAskModelId(), "m1");
    EXPECT_EQ(notifications, 0);

    QFile::remove(path(kQuickInputsFileName));
    // The same holds for the quick inputs file.
    QDir(dir.path()).mkdir(kQuickInputsFileName);
    const auto inputs = s.quickInputs();
    EXPECT_THROW(s.addQuickInput({"q", "n", "c"}), std::runtime_error);
    EXPECT_EQ(s.quickInputs(), inputs);
}

namespace {

// Stands in for the system's credential store (none on this machine): it holds entries and can
// be made to give no answer for a number of reads (an unlock prompt the user has not answered
// yet), or never.
class SlowKeystore : public Keystore {
public:
    // Each read is counted; while silentReads is positive it counts down one unanswered read at a
    // time, and at -1 every read goes unanswered.
    ReadResult read(const QString& key) override {
        ++reads;
        if (silentReads != 0) {
            if (silentReads > 0)
                --silentReads;
            return {Status::unavailable, {}, "no answer in time"};
        }
        if (!entries.contains(key))
            return {Status::notFound, {}, {}};
        return {Status::found, entries.value(key), {}};
    }
    bool write(const QString& key, const QString& value) override {
        // Writes are refused while the store is not answering.
        if (silentReads != 0)
            return false;
        entries.insert(key, value);
        return true;
    }
    QHash<QString, QString> entries;
    int silentReads = 0; // -1: never answers
    int reads = 0;
};

} // namespace

TEST_F(SettingsStore, ASlowCredentialStoreIsWaitedForAndNeverReplaced) {
    // With the key variable emptied, the first load generates its key in the keystore, as the
    // source check shows.
    ScopedEnv noOverride(kConfigKeyVariable, QByteArray());
    SlowKeystore keystore;
    // First start: the store answers and keeps the new key.
    const ConfigKey first = loadConfigKey(keystore, dir.path());
    ASSERT_EQ(first.source, ConfigKeySource::generatedInKeystore);
    {
        auto s = SettingsProvider::create(dir.path(), ConfigCrypto(first.key));
        s->addModel(model("m1"));
        s->setWorkspacePath("/projects/p");
    }
    const QByteArray models = fileBytes(kModelsConfigFileName);
    const QByteArray app = fileBytes(kAppConfigFileName);

    // Second start: the store answers only after a few tries; the same key is found.
    keystore.silentReads = 3;
    // Three unanswered reads, then an answer within the 30 s allowed: the same key comes back and
    // no key file is made in its place.
    const ConfigKey second = loadConfigKey(keystore, dir.path(), std::chrono::seconds(30));
    EXPECT_EQ(second.key, first.key);
    EXPECT_FALSE(exists(kConfigKeyFileName));
    // Files written under the first key open with the second: the one model is there.
    EXPECT_EQ(SettingsProvider::create(dir.path(), ConfigCrypto(second.key))->models().size(), 1);

    // A store that never answers: no key is made, and the run saves nothing and sets nothing aside.
    keystore.silentReads = -1;
    // After 600 ms of no answers, loading throws instead of generating a new key.
    EXPECT_THROW(loadConfigKey(keystore, dir.path(), std::chrono::milliseconds(600)), ConfigKeyUnavailable);
    EXPECT_FALSE(exists(kConfigKeyFileName));
    {
        // Without a key the store starts empty, keeps changes in memory and writes nothing.
        auto s = SettingsProvider::createWithoutSaving(dir.path());
        EXPECT_FALSE(s->savesChanges());
        EXPECT_TRUE(s->models().isEmpty());
        s->addModel(model("m2"));
        s->setWorkspacePath("/elsewhere");
        EXPECT_EQ(s->models().size(), 1); // in memory for this run
    }
    // The files from the first start are untouched and none was set aside.
    EXPECT_EQ(fileBytes(kModelsConfigFileName), models);
    EXPECT_EQ(fileBytes(kAppConfigFileName), app);
    EXPECT_TRUE(aside(kModelsConfigFileName).isEmpty());
    EXPECT_TRUE(aside(kAppConfigFileName).isEmpty());

    // When the store answers again, everything is there.
    keystore.silentReads = 0;
    // Once the keystore answers, the key from the first start is found again, and every saved
    // value with it.
    const ConfigKey later = loadConfigKey(keystore, dir.path());
    EXPECT_EQ(later.key, first.key);
    // Held in the fixture's store member, so the store outlives this statement.
    SettingsProvider& s = *(store = SettingsProvider::create(dir.path(), ConfigCrypto(later.key)));
    ASSERT_EQ(s.models().size(), 1);
    EXPECT_EQ(s.models()[0].id, "m1");
    EXPECT_EQ(s.workspacePath(), "/projects/p");

    // Without any settings files a store that does not answer costs no wait: a new installation
    // keeps its key in the key file.
    QTemporaryDir fresh;
    keystore.silentReads = -1;
    QElapsedTimer clock;
    clock.start();
    // A folder with no settings files has nothing to lose, so a silent keystore makes loading fall
    // back to a key file at once, in under a second.
    EXPECT_EQ(loadConfigKey(keystore, fresh.path()).source, ConfigKeySource::generatedInKeyFile);
    EXPECT_LT(clock.elapsed(), 1000);
}

TEST(SettingsTextScale, StoredOnlyWhenSetAndReadLeniently) {
    // Older files have no size: nothing is added when they are written back.
    AppConfig config;
    EXPECT_FALSE(appConfigToJson(config).contains("text_scale"));
    config.textScale = 1.25;
    const Json written = appConfigToJson(config);
    EXPECT_EQ(written.back(), Json(1.25)); // a new key goes last, after every older one
    EXPECT_EQ(std::prev(written.end()).key(), "text_scale");

    // Accepted: 1.25 and 0.8; read as none: the integer 1, a string, -2, 0, 1e300, an array and
    // null.
    const struct {
        Json value;
        std::optional<double> read;
    } cases[] = {
        {1.25, 1.25},
        {0.8, 0.8},
        {1, std::nullopt},
        {"1.25", std::nullopt},
        {-2, std::nullopt},
        {0, std::nullopt},
        {1e300, std::nullopt},
        {Json::array(), std::nullopt},
        {nullptr, std::nullopt},
    };
    for (const auto& c : cases) {
        Json stored = appConfigToJson(AppConfig{});
        stored["text_scale"] = c.value;
        AppConfig read;
        // Seeded with 2.0 to show that a rejected value clears the field rather than leaving the
        // old one.
        read.textScale = 2.0;
        readAppConfig(stored, read);
        EXPECT_EQ(read.textScale, c.read) << c.value.dump();
    }
}
