#pragma once

// The per-installation key of the settings encryption. Never a constant of the program: 32
// random printable ASCII characters generated on the first run, then kept in one place:
//   1. the environment variable QUENDA_CONFIG_KEY (32 ASCII characters) overrides everything
//      (tests, managed installations);
//   2. otherwise the key file "config.key" in the application folder, readable only by its
//      owner, when one exists (an installation whose credential store once failed keeps using it);
//   3. otherwise the operating system's credential store;
//   4. otherwise a new key is generated and put in the credential store, or, when none accepts
//      it, in the key file.
// A new key is never made while encrypted settings files exist and the credential store has not
// answered: they were written under the stored key. The store is then waited for (it may be
// asking the user to unlock it); if it never answers, there is no key for this run.

#include "platform/keystore.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <stdexcept>

namespace quenda {

// The credential store did not answer while encrypted settings files exist: no key can be had now,
// and none may be made.
class ConfigKeyUnavailable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class ConfigKeySource { environment, keyFile, keystore, generatedInKeystore, generatedInKeyFile };

struct ConfigKey {
    QByteArray key; // 32 bytes
    ConfigKeySource source = ConfigKeySource::environment;
};

inline constexpr char kConfigKeyVariable[] = "QUENDA_CONFIG_KEY";
inline constexpr char kConfigKeyFileName[] = "config.key";
inline constexpr char kConfigKeyEntry[] = "config-encryption-key";

// 32 characters, each printable ASCII (space to tilde).
bool isValidConfigKey(const QByteArray& key);

// 32 characters drawn uniformly from the 94 visible ASCII characters by the system's secure
// random source.
QByteArray generateConfigKey();

// Finds (or creates) the key as described above, with `keystore` standing for the credential
// store and `appFolder` holding the key file. Throws std::runtime_error when QUENDA_CONFIG_KEY is
// set but not 32 ASCII characters, or when a new key can be stored nowhere, and
// ConfigKeyUnavailable when the store gives no answer within `patience` while encrypted settings
// files exist.
ConfigKey loadConfigKey(Keystore& keystore, const QString& appFolder,
                        std::chrono::milliseconds patience = std::chrono::seconds(90));

// Whether `appFolder` holds settings files encrypted under the installation's key.
bool hasEncryptedSettings(const QString& appFolder);

// loadConfigKey with the system's credential store (a few seconds at most) and the application
// folder.
QByteArray loadInstallationConfigKey();

} // namespace quenda
