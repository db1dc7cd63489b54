/*
 * ConfigCrypto on OpenSSL's EVP interface: every call builds its own cipher context, owned by
 * CipherContext so that it is freed on each throw; encrypt prepends a random IV, and decrypt
 * validates the Base64 and the length before decrypting.
 */
#include "utils/config_crypto.h"

#include "utils/config_key.h"

#include <QStringDecoder>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

namespace quenda {

namespace {

struct CipherContextDeleter {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter>;

CipherContext newContext() {
    CipherContext ctx(EVP_CIPHER_CTX_new());
    if (!ctx) throw std::runtime_error("cannot create a cipher context");
    return ctx;
}

const unsigned char* bytes(const QByteArray& data) {
    return reinterpret_cast<const unsigned char*>(data.constData());
}
unsigned char* bytes(QByteArray& data) {
    // Non-const data() detaches the array, so writing through it never changes a shared copy.
    return reinterpret_cast<unsigned char*>(data.data());
}

} // namespace

ConfigCrypto::ConfigCrypto(const QByteArray& key) : _key(key) {
    if (_key.size() != kKeySize) throw std::invalid_argument("the configuration key must be 32 bytes");
}

ConfigCrypto::~ConfigCrypto() {
    // Wipe the key bytes unless another copy still shares them.
    if (_key.isDetached()) OPENSSL_cleanse(_key.data(), static_cast<size_t>(_key.size()));
}

const ConfigCrypto& ConfigCrypto::shared() {
    // If loading the key throws, the static stays uninitialised and the next call tries again.
    static const ConfigCrypto instance(loadInstallationConfigKey());
    return instance;
}

QString ConfigCrypto::encrypt(const QString& text) const {
    const QByteArray plain = text.toUtf8();
    QByteArray iv(kBlockSize, '\0');
    if (RAND_bytes(bytes(iv), kBlockSize) != 1) throw std::runtime_error("no secure random bytes for the IV");

    CipherContext ctx = newContext();
    if (EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, bytes(_key), bytes(iv)) != 1)
        throw std::runtime_error("cannot start the encryption");
    QByteArray out = iv;
    // Room for the IV, the ciphertext and at most one whole block of padding, trimmed to the real
    // size below; example: 5 bytes of text give 16 + 16 = 32 bytes and 44 Base64 characters, while
    // 16 bytes gain a full padding block and give 48.
    out.resize(kBlockSize + plain.size() + kBlockSize);
    int written = 0;
    if (EVP_EncryptUpdate(ctx.get(), bytes(out) + kBlockSize, &written, bytes(plain),
                          static_cast<int>(plain.size())) != 1)
        throw std::runtime_error("encryption failed");
    int tail = 0;
    if (EVP_EncryptFinal_ex(ctx.get(), bytes(out) + kBlockSize + written, &tail) != 1)
        throw std::runtime_error("encryption failed");
    out.resize(kBlockSize + written + tail);
    return QString::fromLatin1(out.toBase64());
}

QString ConfigCrypto::decrypt(const QString& text) const {
    // Non-ASCII characters are refused here, before toLatin1 could map them to other bytes.
    for (const QChar c : text)
        if (c.unicode() > 0x7F) throw ConfigCryptoError("invalid Base64 text");
    const QByteArray encoded = text.toLatin1();
    if (encoded.size() % 4 != 0) throw ConfigCryptoError("invalid Base64 text: missing padding");
    const auto decoding = QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoding) throw ConfigCryptoError("invalid Base64 text");
    const QByteArray& data = decoding.decoded;
    // At least the IV and one block: 32 bytes.
    if (data.size() < 2 * kBlockSize) throw ConfigCryptoError("encrypted text too short");
    if ((data.size() - kBlockSize) % kBlockSize != 0)
        throw ConfigCryptoError("encrypted text is not a whole number of blocks");

    CipherContext ctx = newContext();
    // bytes(data) points at the first 16 bytes, the IV; the ciphertext starts after them.
    if (EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, bytes(_key), bytes(data)) != 1)
        throw std::runtime_error("cannot start the decryption");
    const int cipherSize = static_cast<int>(data.size()) - kBlockSize;
    // One spare block for output that OpenSSL may hold back until the final call.
    QByteArray plain(cipherSize + kBlockSize, '\0');
    int written = 0;
    if (EVP_DecryptUpdate(ctx.get(), bytes(plain), &written, bytes(data) + kBlockSize, cipherSize) != 1)
        throw ConfigCryptoError("decryption failed");
    int tail = 0;
    if (EVP_DecryptFinal_ex(ctx.get(), bytes(plain) + written, &tail) != 1)
        throw ConfigCryptoError("bad padding: wrong key or damaged text");
    plain.resize(written + tail);
    // Stateless, so every invalid sequence, including one cut off at the end, sets hasError.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString result = utf8(plain);
    if (utf8.hasError()) throw ConfigCryptoError("decrypted text is not UTF-8: wrong key or damaged text");
    return result;
}

} // namespace quenda
