/*
 * Checks how loadConfigKey picks the installation key. A valid kConfigKeyVariable wins outright,
 * and a malformed one throws. Next comes an existing key file, which is tightened to mode 0600 or
 * kept aside and replaced if damaged. Then comes the keystore. When the keystore has no entry, a
 * new key goes into it. When the store is unavailable, refuses the write or holds a foreign entry,
 * the new key goes into an owner-only key file instead. MemoryKeystore stands in for the store,
 * and the last tests use the real system store only where none answers.
 */
#include "support/scoped_env.h"
#include "utils/config_key.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace quenda;
using test::ScopedEnv;

namespace {

// Stands in for the operating system's credential store, which this machine does not have.
class MemoryKeystore : public Keystore {
public:
    // The counters record every read and write, so tests can prove the store was not consulted or
    // was not written.
    explicit MemoryKeystore(bool available) : available(available) {}

    ReadResult read(const QString& key) override {
        ++reads;
        // With no store, every read reports unavailable with a message, and a missing entry gives
        // notFound.
        if (!available) return {Status::unavailable, {}, "no store"};
        if (!entries.contains(key)) return {Status::notFound, {}, {}};
        return {Status::found, entries.value(key), {}};
    }
    bool write(const QString& key, const QString& value) override {
        ++writes;
        // The write still counts as attempted when it is refused.
        if (!available || refuseWrites) return false;
        entries.insert(key, value);
        return true;
    }

    bool available;
    bool refuseWrites = false;
    QHash<QString, QString> entries;
    int reads = 0;
    int writes = 0;
};

mode_t fileMode(const QString& path) {
    struct stat info {};
    // Only the nine permission bits are returned. A failed stat gives 0, which never equals the
    // 0600 the tests expect.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) return 0;
    return info.st_mode & 0777;
}

QStringList asideFiles(const QString& folder) {
    // These are the names under which a damaged key file is kept aside.
    return QDir(folder).entryList({QStringLiteral("config.key.unreadable-*")}, QDir::Files);
}

} // namespace

class ConfigKeyTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    // The variable is empty for each test, so a key in the outer environment cannot override. An
    // empty value counts as no override.
    ScopedEnv noOverride{kConfigKeyVariable, QByteArray()};
    QString keyFile() const { return folder.filePath(kConfigKeyFileName); }
};

TEST_F(ConfigKeyTest, EnvironmentOverridesEverything) {
    MemoryKeystore keystore(true);
    keystore.entries.insert(kConfigKeyEntry, QString(32, 'k'));
    QFile(keyFile()).open(QIODevice::WriteOnly);
    const QByteArray wanted = "0123456789abcdef0123456789ABCDEF";
    ScopedEnv env(kConfigKeyVariable, wanted);
    const ConfigKey key = loadConfigKey(keystore, folder.path());
    EXPECT_EQ(key.key, wanted);
    EXPECT_EQ(key.source, ConfigKeySource::environment);
    // The environment key is used without a single store read, even though both a store entry and
    // a key file exist.
    EXPECT_EQ(keystore.reads, 0);
}

TEST_F(ConfigKeyTest, MalformedEnvironmentKeyIsAnError) {
    MemoryKeystore keystore(true);
    const QByteArray cases[] = {
        QByteArray(31, 'a'), QByteArray(33, 'a'), QByteArray(30, 'a') + "\xc3\xa9", // 32 bytes, but not ASCII
        QByteArray(31, 'a') + "\t",                                                 // a control character
    };
    for (const QByteArray& value : cases) {
        SCOPED_TRACE(value.toStdString());
        ScopedEnv env(kConfigKeyVariable, value);
        EXPECT_THROW(loadConfigKey(keystore, folder.path()), std::runtime_error);
    }
    // A rejected environment key stops the load before any key file is written.
    EXPECT_FALSE(QFile::exists(keyFile()));
}

TEST_F(ConfigKeyTest, WithoutCredentialStoreTheKeyGoesToAnOwnerOnlyFileOnce) {
    MemoryKeystore keystore(false);
    const ConfigKey first = loadConfigKey(keystore, folder.path());
    EXPECT_EQ(first.source, ConfigKeySource::generatedInKeyFile);
    EXPECT_TRUE(isValidConfigKey(first.key));
    EXPECT_EQ(keystore.writes, 0); // an unavailable store is not asked to write
    ASSERT_TRUE(QFile::exists(keyFile()));
    EXPECT_EQ(fileMode(keyFile()), 0600u);
    QFile file(keyFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The file holds the key followed by one newline.
    EXPECT_EQ(file.readAll(), first.key + "\n");

    // The second load finds the file and reports keyFile rather than generating again.
    const ConfigKey second = loadConfigKey(keystore, folder.path());
    EXPECT_EQ(second.source, ConfigKeySource::keyFile);
    EXPECT_EQ(second.key, first.key);
}

TEST_F(ConfigKeyTest, CredentialStoreKeepsTheKeyWhenItAnswers) {
    MemoryKeystore keystore(true);
    const ConfigKey first = loadConfigKey(keystore, folder.path());
    EXPECT_EQ(first.source, ConfigKeySource::generatedInKeystore);
    EXPECT_EQ(keystore.entries.value(kConfigKeyEntry).toLatin1(), first.key);
    // A key the store accepted is not also written to a file.
    EXPECT_FALSE(QFile::exists(keyFile()));

    const ConfigKey second = loadConfigKey(keystore, folder.path());
    EXPECT_EQ(second.source, ConfigKeySource::keystore);
    EXPECT_EQ(second.key, first.key);
}

TEST_F(ConfigKeyTest, RefusedStoreWriteFallsBackToTheFile) {
    MemoryKeystore keystore(true);
    keystore.refuseWrites = true;
    const ConfigKey first = loadConfigKey(keystore, folder.path());
    EXPECT_EQ(first.source, ConfigKeySource::generatedInKeyFile);
    EXPECT_EQ(fileMode(keyFile()), 0600u);
    // Once a key file exists it stays the installation's key, even when the store works again.
    keystore.refuseWrites = false;
    keystore.entries.insert(kConfigKeyEntry, QString(32, 'z'));
    // The file key still wins over the store's valid entry, so the key file is checked before the
    // store.
    EXPECT_EQ(loadConfigKey(keystore, folder.path()).key, first.key);
}

TEST_F(ConfigKeyTest, KeyFileReadableByOthersIsRestricted) {
    const QByteArray key = "abcdefghijklmnopqrstuvwxyz012345";
    QFile file(keyFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The key is written with "\r\n", and the load must still return the bare 32 bytes.
    file.write(key + "\r\n");
    file.close();
    ASSERT_EQ(::chmod(QFile::encodeName(keyFile()).constData(), 0644), 0);
    MemoryKeystore keystore(false);
    const ConfigKey loaded = loadConfigKey(keystore, folder.path());
    EXPECT_EQ(loaded.key, key);
    EXPECT_EQ(loaded.source, ConfigKeySource::keyFile);
    // The loader tightened the file from 0644 to 0600 while reading it.
    EXPECT_EQ(fileMode(keyFile()), 0600u);
}

TEST_F(ConfigKeyTest, DamagedKeyFileIsKeptAsideAndReplaced) {
    QFile file(keyFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("too short");
    file.close();
    MemoryKeystore keystore(false);
    const ConfigKey loaded = loadConfigKey(keystore, folder.path());
    EXPECT_EQ(loaded.source, ConfigKeySource::generatedInKeyFile);
    ASSERT_EQ(asideFiles(folder.path()).size(), 1);
    QFile aside(folder.filePath(asideFiles(folder.path()).first()));
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    // Exactly one aside file exists, and it keeps the damaged bytes unchanged, while a new key is
    // generated into the key file.
    EXPECT_EQ(aside.readAll(), "too short");
}

TEST_F(ConfigKeyTest, ForeignStoreEntryIsNeverOverwritten) {
    MemoryKeystore keystore(true);
    keystore.entries.insert(kConfigKeyEntry, "not a key");
    const ConfigKey loaded = loadConfigKey(keystore, folder.path());
    EXPECT_EQ(loaded.source, ConfigKeySource::generatedInKeyFile);
    EXPECT_EQ(keystore.entries.value(kConfigKeyEntry), "not a key");
    // An entry that is not a valid key is left as it was. No write is attempted, and the new key
    // goes to the file.
    EXPECT_EQ(keystore.writes, 0);
}

TEST(ConfigKeyGeneration, KeysAreVisibleAsciiAndDiffer) {
    const QByteArray first = generateConfigKey();
    const QByteArray second = generateConfigKey();
    EXPECT_NE(first, second);
    for (const QByteArray& key : {first, second}) {
        ASSERT_EQ(key.size(), 32);
        for (const char c : key) {
            // The bounds 0x21 to 0x7E are the visible ASCII characters, which excludes space and
            // control characters.
            EXPECT_GE(c, 0x21);
            EXPECT_LE(c, 0x7E);
        }
    }
}

TEST(SystemKeystore, AnswersOrGivesUpWithinItsBound) {
    // This machine has no secret service; the store must say so promptly instead of hanging.
    auto keystore = createSystemKeystore("Quenda-tests", std::chrono::milliseconds(2000));
    QElapsedTimer timer;
    timer.start();
    const Keystore::ReadResult result = keystore->read("entry-that-does-not-exist");
    EXPECT_LT(timer.elapsed(), 4000);
    EXPECT_NE(result.status, Keystore::Status::found);
}

TEST(InstallationConfigKey, FallsBackToTheKeyFileWhereNoCredentialStoreAnswers) {
    // Where a credential store answers, this would use the user's real one: only run without.
    auto probe = createSystemKeystore("Quenda-tests", std::chrono::milliseconds(2000));
    // If the store answers with anything but unavailable, the test skips, so a real store is never
    // written.
    if (probe->read("probe").status != Keystore::Status::unavailable)
        GTEST_SKIP() << "a credential store answers on this machine";
    QTemporaryDir folder;
    // QUENDA_APP_DIR points loadInstallationConfigKey at a temporary folder, where its key file is
    // created.
    ScopedEnv appDir("QUENDA_APP_DIR", folder.path().toUtf8());
    ScopedEnv noOverride(kConfigKeyVariable, QByteArray());

    QElapsedTimer timer;
    timer.start();
    const QByteArray first = loadInstallationConfigKey();
    EXPECT_LT(timer.elapsed(), 5000);
    EXPECT_TRUE(isValidConfigKey(first));
    EXPECT_EQ(fileMode(folder.filePath(kConfigKeyFileName)), 0600u);
    // A second call reads the key file back and returns the same key.
    EXPECT_EQ(loadInstallationConfigKey(), first);
}
