// "web_search_config.json": key order, encrypted keys, lenient reading, unreadable files kept.
#include "web_search/web_search_manager.h"
#include "web_search/web_search_store.h"

#include "utils/atomic_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

using namespace quenda;

namespace {

// Each test gets a fresh temporary directory. The members are built in the order they are
// declared, so `dir` and `crypto` exist before `store` is built from them.
class WebSearchFile : public ::testing::Test {
protected:
    // Writes raw text at the store's own path without going through the store, so tests can plant
    // hand-written or broken files.
    void write(const std::string& text) {
        writeFileAtomically(store.filePath(), QByteArray::fromStdString(text));
    }
    // Returns the bytes as they are on disk, so tests can check the encrypted form rather than
    // what `load()` gives back.
    std::string read() { return readWholeFile(store.filePath()).toStdString(); }

    QTemporaryDir dir;
    // The fixed key lets the test decrypt what the store wrote, using the same `crypto` object.
    ConfigCrypto crypto{QByteArray("0123456789abcdef0123456789abcdef")};
    WebSearchStore store{dir.path(), crypto};
};

} // namespace

TEST_F(WebSearchFile, SavedWithItsKeysEncryptedInAFixedOrder) {
    WebSearchConfig config;
    config.enabled = true;
    config.activeProvider = WebSearchProvider::serpApi;
    config.resultLimit = 7;
    // The first element is the API key, as the decrypt check below confirms. For searxng the
    // second element carries a URL instead.
    config = config.updateProviderConfig(WebSearchProvider::serpApi, {"serp-secret", ""});
    config = config.updateProviderConfig(WebSearchProvider::searxng, {"", "https://sx.example/"});
    store.save(config);

    const std::string text = read();
    // The secret must not appear in plain text anywhere in the file.
    EXPECT_EQ(text.find("serp-secret"), std::string::npos);
    const Json json = Json::parse(text);
    std::vector<std::string> keys;
    // `items()` walks the keys in the order they appear in the file, so this checks the order in
    // which they were written.
    for (const auto& item : json.items())
        keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"enabled", "activeProvider", "resultLimit", "providers"}));
    std::vector<std::string> providers;
    for (const auto& item : json["providers"].items())
        providers.push_back(item.key());
    // Every provider is written, including the three never configured here, in this fixed order.
    EXPECT_EQ(providers, (std::vector<std::string>{"tavily", "serper", "serpApi", "searxng", "brave"}));
    EXPECT_EQ(json["providers"]["tavily"]["apiKey"], ""); // empty stays empty
    EXPECT_EQ(crypto.decrypt(QString::fromStdString(json["providers"]["serpApi"]["apiKey"])), "serp-secret");
    EXPECT_EQ(text.substr(0, 4), "{\n  "); // two-space indentation

    // Loading decrypts the keys again, so the whole configuration round-trips unchanged.
    EXPECT_EQ(store.load(), config);
    // Neither group nor others may read the file.
    EXPECT_EQ(QFile(store.filePath()).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);
}

TEST_F(WebSearchFile, ReadsLenientlyWhatPeopleWriteByHand) {
    struct Case {
        const char* name;
        std::string text;
        WebSearchConfig expected;
    };
    WebSearchConfig plainKey =
        WebSearchConfig::defaults().updateProviderConfig(WebSearchProvider::brave, {"plain", ""});
    plainKey.enabled = true;
    // An unknown provider name is dropped while the valid `resultLimit` of 3 still applies. A key
    // stored unencrypted is taken as it stands. Values of the wrong type, an out-of-range number,
    // a provider given as a number and a numeric `apiKey` are each ignored field by field, giving
    // defaults rather than an error.
    const Case cases[] = {
        {"empty object", "{}", WebSearchConfig::defaults()},
        {"unknown provider", R"({"activeProvider":"bing","resultLimit":3})",
         WebSearchConfig::defaults().copyWith(std::nullopt, std::nullopt, std::nullopt, 3)},
        {"plain key", R"({"enabled":true,"providers":{"brave":{"apiKey":"plain"}}})", plainKey},
        {"wrong types",
         R"({"enabled":"yes","resultLimit":1e300,"providers":{"brave":7,"tavily":{"apiKey":5}}})",
         WebSearchConfig::defaults()},
    };
    // All cases overwrite the same file. `SCOPED_TRACE` names the case that failed.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write(c.text);
        EXPECT_EQ(store.load(), c.expected);
    }
}

TEST_F(WebSearchFile, AMissingFileGivesDefaultsAndABrokenOneIsKeptAside) {
    // With no file yet, `load()` returns defaults instead of throwing.
    EXPECT_EQ(store.load(), WebSearchConfig::defaults());
    write("[1, 2, 3]");
    try {
        store.load();
        FAIL() << "a JSON array is not a configuration";
    } catch (const WebSearchConfigFormatError& error) {
        EXPECT_STREQ(error.what(), "FormatException: Invalid web search config format.");
    }
    // The unparseable file is moved away from the store's path, so exactly one renamed copy with
    // the `.unreadable-` suffix is left in the directory.
    EXPECT_FALSE(QFile::exists(store.filePath()));
    const QStringList aside = QDir(dir.path()).entryList({"web_search_config.json.unreadable-*"});
    EXPECT_EQ(aside.size(), 1);

    // The manager reports it and keeps its configuration.
    write("not json");
    // A fresh manager meets another broken file. It catches the format error, shows it in its
    // status message, stops loading and keeps defaults.
    WebSearchManager manager(store);
    QCoro::waitFor(manager.load());
    EXPECT_TRUE(manager.statusMessage().value_or("").startsWith(
        "加载配置失败: FormatException: Invalid web search config format."));
    EXPECT_FALSE(manager.isLoading());
    EXPECT_EQ(manager.config(), WebSearchConfig::defaults());
}

TEST_F(WebSearchFile, SavingReportsItsOutcome) {
    WebSearchManager manager(store);
    QCoro::waitFor(manager.load());
    WebSearchConfig config = WebSearchConfig::defaults().copyWith(true);
    QCoro::waitFor(manager.save(config));
    EXPECT_EQ(manager.statusMessage().value_or(""), "配置已保存");
    EXPECT_EQ(manager.config(), config);

    // A folder where the file should be: the write fails, the new configuration stays in force.
    QFile::remove(store.filePath());
    // A directory at the file's path makes the atomic write fail.
    QDir().mkpath(store.filePath());
    // Only the second `copyWith` argument, the active provider, changes.
    WebSearchConfig other = config.copyWith(std::nullopt, WebSearchProvider::brave);
    QCoro::waitFor(manager.save(other));
    EXPECT_TRUE(manager.statusMessage().value_or("").startsWith("保存失败: "))
        << manager.statusMessage()->toStdString();
    // The manager's configuration is the new one even though writing it failed.
    EXPECT_EQ(manager.config(), other);
}
