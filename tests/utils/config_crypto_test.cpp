/*
 * Checks ConfigCrypto. Its text format is Base64 of a 16-byte IV followed by whole 16-byte blocks
 * of ciphertext. Every encryption draws a new IV, and the key must be exactly 32 bytes. Decrypt
 * throws ConfigCryptoError on anything malformed or written under another key. The same format is
 * read and written by the openssl command through the helpers.
 */
#include "support/openssl_cli.h"
#include "utils/config_crypto.h"

#include <gtest/gtest.h>

using namespace quenda;

namespace {

const QByteArray kKey = "quenda-test-key-0123456789abcdef";
const QByteArray kOtherKey = "another-key-0123456789abcdefghij";

// {"models":[]} encrypted with kKey and the IV 00 01 .. 0f by the openssl command.
const QString kFixedCipherText = QStringLiteral("AAECAwQFBgcICQoLDA0OD9sVPSSUTaewQujAee9H3vo=");

} // namespace

// The cases cover empty text, sizes just under, at and over one block, multibyte UTF-8 and a large
// input.
TEST(ConfigCrypto, RoundTripsAndPadsToWholeBlocks) {
    const ConfigCrypto crypto(kKey);
    const QString cases[] = {
        "",
        "a",
        "fifteen chars!!",
        "sixteen chars!!!",
        "seventeen chars!!",
        QStringLiteral("{\n  \"name\": \"深度求索 🚀\",\n  \"api_key\": \"sk-xyz\"\n}"),
        QString(100000, QChar('x')),
    };
    for (const QString& text : cases) {
        SCOPED_TRACE(text.left(40).toStdString());
        const QString encrypted = crypto.encrypt(text);
        EXPECT_EQ(crypto.decrypt(encrypted), text);
        const QByteArray raw = QByteArray::fromBase64(encrypted.toLatin1());
        const qsizetype plainSize = text.toUtf8().size();
        // Padding always adds a block. 15 bytes give 16 + 16 = 32, 16 bytes give 16 + 32 = 48 and
        // 17 bytes give 48. Sizes are counted in UTF-8 bytes, not in characters.
        EXPECT_EQ(raw.size(), 16 + (plainSize / 16 + 1) * 16);
        // Encoding the raw bytes again gives the same string, so the output uses the standard
        // alphabet with "=" padding.
        EXPECT_EQ(encrypted, QString::fromLatin1(raw.toBase64())); // standard Base64 with padding
    }
}

TEST(ConfigCrypto, EveryEncryptionHasItsOwnIv) {
    const ConfigCrypto crypto(kKey);
    const QString first = crypto.encrypt("same text");
    const QString second = crypto.encrypt("same text");
    EXPECT_NE(first, second);
    // The first 16 bytes are the IV, and they differ between two encryptions of the same text.
    EXPECT_NE(QByteArray::fromBase64(first.toLatin1()).left(16),
              QByteArray::fromBase64(second.toLatin1()).left(16));
    EXPECT_EQ(crypto.decrypt(first), "same text");
    EXPECT_EQ(crypto.decrypt(second), "same text");
    // The empty text is one IV plus one block of padding: 32 bytes, 44 Base64 characters.
    EXPECT_EQ(crypto.encrypt("").size(), 44);
}

TEST(ConfigCrypto, DecryptRejectsWhatItDidNotWrite) {
    const ConfigCrypto crypto(kKey);
    ASSERT_EQ(crypto.decrypt(kFixedCipherText), R"({"models":[]})");
    const QString ivOnly = QString::fromLatin1(QByteArray(16, 'i').toBase64());
    // 16 bytes of IV leave no ciphertext at all. 40 bytes leave 24 bytes after the IV, which is
    // not a whole number of blocks.
    const QString notWholeBlocks = QString::fromLatin1(QByteArray(40, 'b').toBase64());
    const struct {
        const char* what;
        QString text;
        const ConfigCrypto& crypto;
    } cases[] = {
        {"plain JSON", R"({"models": []})", crypto},
        {"not Base64", "@@@@####", crypto},
        {"broken Base64 padding", "AAECAwQFBgcICQoLDA0OD9sVPSSUTaewQujAee9H3vo", crypto},
        {"non-ASCII text", QStringLiteral("ÄÖÜß"), crypto},
        {"empty text", "", crypto},
        {"only an IV", ivOnly, crypto},
        {"not whole blocks", notWholeBlocks, crypto},
        {"written under another key", kFixedCipherText, ConfigCrypto(kOtherKey)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each malformed case, and the valid ciphertext under the wrong key, must throw
        // ConfigCryptoError and must never return text.
        EXPECT_THROW(c.crypto.decrypt(c.text), ConfigCryptoError);
    }
}

// Keys one byte short or one byte long throw std::invalid_argument, and exactly 32 bytes is
// accepted.
TEST(ConfigCrypto, KeyMustBe32Bytes) {
    EXPECT_THROW(ConfigCrypto(QByteArray(31, 'k')), std::invalid_argument);
    EXPECT_THROW(ConfigCrypto(QByteArray(33, 'k')), std::invalid_argument);
    EXPECT_NO_THROW(ConfigCrypto(QByteArray(32, 'k')));
}

TEST(ConfigCrypto, SpeaksTheOpensslCommandFormatBothWays) {
    const ConfigCrypto crypto(kKey);
    // The cases are empty text, JSON with a non-ASCII path and 5000 three-byte UTF-8 characters.
    const QString texts[] = {"", R"({"workspace_path": "/home/ü", "theme_mode": "dark"})",
                             QString(5000, QChar(0x4E2D))};
    for (const QString& text : texts) {
        SCOPED_TRACE(text.left(30).toStdString());
        // Ours, read by openssl.
        EXPECT_EQ(test::opensslDecryptConfigText(kKey, crypto.encrypt(text).toLatin1()), text.toUtf8());
        // openssl's, read by ours.
        const QByteArray iv = QByteArray::fromHex("f0e1d2c3b4a5968778695a4b3c2d1e0f");
        const QByteArray cipher = test::opensslAes256Cbc(false, kKey, iv, text.toUtf8());
        // The IV followed by openssl's ciphertext, in Base64, is the same layout that encrypt
        // produces.
        EXPECT_EQ(crypto.decrypt(QString::fromLatin1((iv + cipher).toBase64())), text);
    }
}
