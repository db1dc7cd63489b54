/*
 * Finds or creates the installation's 32-character configuration key: loadConfigKey tries the
 * environment variable, then the key file in the application folder, then the credential store,
 * and otherwise generates a key and stores it in the store or, failing that, in an owner-only key
 * file. When encrypted settings files already exist, an unavailable store is retried for a while
 * and, if it stays unavailable, the load throws instead of creating a new key.
 */
#include "utils/config_key.h"

#include "utils/app_directories.h"
#include "utils/atomic_file.h"

#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QThread>

#include <stdexcept>

namespace quenda {

namespace {

constexpr auto kKeystoreTimeout = std::chrono::milliseconds(3000);
constexpr char kKeystoreService[] = "Quenda";
constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
// Any group or other permission bit; a key file with one of them is narrowed to its owner.
constexpr QFileDevice::Permissions kOthers = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                             QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                             QFileDevice::WriteOther | QFileDevice::ExeOther;

// The key held in the key file; none when there is no usable file. A damaged file is kept aside
// (a new key follows, and the files written under the old one stay unreadable but kept).
std::optional<QByteArray> readKeyFile(const QString& path) {
    if (!QFileInfo::exists(path))
        return std::nullopt;
    QByteArray content;
    try {
        content = readWholeFile(path);
    } catch (const std::exception& e) {
        qWarning().noquote() << "[ConfigKey]" << e.what();
        keepUnreadableFileAside(path);
        return std::nullopt;
    }
    // Strips the line end the key file is written with, and CRLF from a hand-edited file.
    while (content.endsWith('\n') || content.endsWith('\r'))
        content.chop(1);
    if (!isValidConfigKey(content)) {
        qWarning().noquote() << "[ConfigKey] the key file does not hold a key of 32 ASCII characters";
        keepUnreadableFileAside(path);
        return std::nullopt;
    }
    QFile file(path);
    if (file.permissions() & kOthers) {
        qWarning().noquote()
            << "[ConfigKey] the key file was readable by others; restricting it to its owner";
        file.setPermissions(kOwnerOnly);
    }
    return content;
}

} // namespace

bool hasEncryptedSettings(const QString& appFolder) {
    for (const char* name : {"app_config.dat", "models_config.dat"}) {
        const QFileInfo info(QDir(appFolder).filePath(QString::fromLatin1(name)));
        // An empty file counts as no encrypted settings.
        if (info.isFile() && info.size() > 0)
            return true;
    }
    return false;
}

bool isValidConfigKey(const QByteArray& key) {
    if (key.size() != 32)
        return false;
    for (const char c : key)
        if (c < 0x20 || c > 0x7E)
            return false;
    return true;
}

QByteArray generateConfigKey() {
    QByteArray key(32, '\0');
    QRandomGenerator* random = QRandomGenerator::system();
    for (char& c : key)
        c = static_cast<char>(0x21 + random->bounded(94));
    return key;
}

ConfigKey loadConfigKey(Keystore& keystore, const QString& appFolder, std::chrono::milliseconds patience) {
    if (!qEnvironmentVariableIsEmpty(kConfigKeyVariable)) {
        const QByteArray key = qgetenv(kConfigKeyVariable);
        // An invalid variable throws rather than falling back to the other sources.
        if (!isValidConfigKey(key))
            throw std::runtime_error(std::string(kConfigKeyVariable) + " must be 32 ASCII characters");
        return {key, ConfigKeySource::environment};
    }

    const QString keyFile = QDir(appFolder).filePath(QString::fromLatin1(kConfigKeyFileName));
    // The key file is read before the store, so an existing key file wins over a stored key.
    if (auto key = readKeyFile(keyFile))
        return {*key, ConfigKeySource::keyFile};

    Keystore::ReadResult stored = keystore.read(QString::fromLatin1(kConfigKeyEntry));
    if (stored.status == Keystore::Status::unavailable && hasEncryptedSettings(appFolder)) {
        // The settings were written under the stored key: a store that is slow to answer (an
        // unlock prompt the user is typing into) is waited for, never replaced.
        qWarning().noquote() << "[ConfigKey] waiting for the credential store:" << stored.error;
        QElapsedTimer waited;
        waited.start();
        // Retried until patience runs out; the last read may start just before the limit and end
        // after it.
        while (stored.status == Keystore::Status::unavailable && waited.elapsed() < patience.count()) {
            const qint64 before = waited.elapsed();
            stored = keystore.read(QString::fromLatin1(kConfigKeyEntry));
            // Example: a read that fails after 50 ms is followed by a 200 ms pause, while one that
            // blocked for 2 s is retried at once.
            if (stored.status == Keystore::Status::unavailable && waited.elapsed() - before < 200)
                QThread::msleep(200); // a store that refuses at once is asked again, not hammered
        }
        if (stored.status == Keystore::Status::unavailable)
            throw ConfigKeyUnavailable(
                "the credential store that holds the configuration key did not answer (" +
                stored.error.toStdString() + ")");
    }
    if (stored.status == Keystore::Status::found) {
        const QByteArray key = stored.value.toLatin1();
        // The round trip rejects values with characters beyond Latin-1, which toLatin1 would have
        // replaced.
        if (isValidConfigKey(key) && QString::fromLatin1(key) == stored.value)
            return {key, ConfigKeySource::keystore};
        // Never overwrite an entry we do not understand: the new key goes to the key file.
        qWarning().noquote() << "[ConfigKey] the credential store holds no usable key; using a key file";
    } else if (stored.status == Keystore::Status::unavailable) {
        qDebug().noquote() << "[ConfigKey] no credential store:" << stored.error;
    }

    const QByteArray key = generateConfigKey();
    // Written to the store only when it had no entry; a found but unusable entry, an unavailable
    // store or a failed write send the key to the file.
    if (stored.status == Keystore::Status::notFound &&
        keystore.write(QString::fromLatin1(kConfigKeyEntry), QString::fromLatin1(key)))
        return {key, ConfigKeySource::generatedInKeystore};
    try {
        // The trailing newline is what readKeyFile strips again.
        writeOwnerOnlyFileAtomically(keyFile, key + '\n');
    } catch (const std::exception& e) {
        throw std::runtime_error(std::string("cannot store the configuration key: ") + e.what());
    }
    return {key, ConfigKeySource::generatedInKeyFile};
}

QByteArray loadInstallationConfigKey() {
    auto keystore = createSystemKeystore(QString::fromLatin1(kKeystoreService), kKeystoreTimeout);
    // Uses loadConfigKey's default patience; getAppSupportDirectory may throw too.
    const ConfigKey key = loadConfigKey(*keystore, AppDirectories::getAppSupportDirectory());
    return key.key;
}

} // namespace quenda
