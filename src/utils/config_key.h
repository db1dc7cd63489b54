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

#include "platform/keystore.h"

#include <QByteArray>
#include <QString>

namespace quenda {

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
// set but not 32 ASCII characters, or when a new key can be stored nowhere.
ConfigKey loadConfigKey(Keystore& keystore, const QString& appFolder);

// loadConfigKey with the system's credential store (a few seconds at most) and the application
// folder.
QByteArray loadInstallationConfigKey();

} // namespace quenda
