#pragma once

#include <QByteArray>
#include <QString>

#include <stdexcept>

namespace quenda {

// A text could not be decrypted: not Base64, too short, or not written under this key.
class ConfigCryptoError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Encryption of settings texts: AES-256-CBC with PKCS#7 padding and a fresh random 16-byte IV per
// call; the result is the standard Base64 (with padding) of IV followed by ciphertext. The format
// is what `openssl enc -aes-256-cbc -K <key hex> -iv <iv hex>` reads and writes.
class ConfigCrypto {
public:
    static constexpr int kKeySize = 32;
    static constexpr int kBlockSize = 16;

    // `key` must be exactly 32 bytes; throws std::invalid_argument otherwise.
    explicit ConfigCrypto(const QByteArray& key);
    ConfigCrypto(const ConfigCrypto&) = default;
    ConfigCrypto& operator=(const ConfigCrypto&) = default;
    ~ConfigCrypto();

    // The crypto of this installation, created on first use with the installation's key
    // (QUENDA_CONFIG_KEY, the credential store or the key file, see config_key.h) and shared by
    // all later calls. Throws std::runtime_error when no key can be had.
    static const ConfigCrypto& shared();

    QString encrypt(const QString& text) const;
    // Throws ConfigCryptoError on invalid Base64, on input shorter than IV plus one block, and on
    // bad padding (which is what a wrong key or a damaged text gives).
    QString decrypt(const QString& text) const;

private:
    QByteArray _key;
};

} // namespace quenda
