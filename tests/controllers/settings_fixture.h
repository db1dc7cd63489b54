/*
 * Gives settings tests a store over a fresh temporary folder, opened with a fixed test key and
 * reopened at will to act as a restart, plus helpers that write, read, encrypt and decrypt its
 * files by name. open() replaces the previous store, resets the notification count and counts each
 * changed signal of the new one.
 */
#pragma once

#include "controllers/settings_provider.h"
#include "utils/atomic_file.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace quenda::test {

// Thirty-two bytes, the length the installation key is also checked to have.
inline const QByteArray kSettingsKey = "quenda-test-key-0123456789abcdef";

// A settings store over a fresh temporary folder, opened (and reopened, as after a restart) with
// a fixed key. Counts the store's notifications.
class SettingsFixture : public ::testing::Test {
protected:
    QTemporaryDir dir;
    ConfigCrypto crypto{kSettingsKey};
    std::unique_ptr<SettingsProvider> store;
    int notifications = 0;

    SettingsProvider& open() {
        store = SettingsProvider::create(dir.path(), crypto);
        notifications = 0;
        QObject::connect(store.get(), &SettingsProvider::changed, [this] { ++notifications; });
        return *store;
    }

    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    bool exists(const char* name) const { return QFile::exists(path(name)); }
    QByteArray fileBytes(const char* name) const { return readWholeFile(path(name)); }
    void writeFile(const char* name, const QByteArray& bytes) const {
        writeFileAtomically(path(name), bytes);
    }
    void writeEncrypted(const char* name, const Json& value) const {
        // Encrypts two-space JSON, the layout the store itself writes.
        writeFile(name, crypto.encrypt(QString::fromStdString(value.dump(2))).toLatin1());
    }
    Json decrypted(const char* name) const {
        return Json::parse(crypto.decrypt(QString::fromLatin1(fileBytes(name))).toStdString());
    }
    // Files kept aside as "<name>.unreadable-<time>".
    QStringList aside(const char* name) const {
        // Only plain files, matched by name pattern in the store's folder.
        return QDir(dir.path()).entryList({QString::fromLatin1(name) + ".unreadable-*"}, QDir::Files);
    }

    // Fills id, name, address, key and model name; every other field keeps its default.
    static ModelConfig model(const QString& id, const QString& baseUrl = "https://api.example.com/v1",
                             const QString& apiKey = "sk-1", const QString& modelId = "gpt-4o") {
        ModelConfig m;
        m.id = id;
        m.name = "Model " + id;
        m.baseUrl = baseUrl;
        m.apiKey = apiKey;
        m.model = modelId;
        return m;
    }
};

} // namespace quenda::test
