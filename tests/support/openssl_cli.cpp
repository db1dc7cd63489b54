/*
 * Drives the openssl command line to encrypt or decrypt AES-256-CBC data for tests. Any problem is
 * reported with ADD_FAILURE and yields an empty array.
 */
#include "support/openssl_cli.h"

#include <QProcess>
#include <gtest/gtest.h>

namespace quenda::test {

QByteArray opensslAes256Cbc(bool decrypt, const QByteArray& key, const QByteArray& iv,
                            const QByteArray& input) {
    QStringList args{"enc", "-aes-256-cbc"};
    if (decrypt) args << "-d";
    // -K and -iv pass the raw key and IV in hex, so openssl uses them directly instead of deriving
    // a key from a password.
    args << "-K" << QString::fromLatin1(key.toHex()) << "-iv" << QString::fromLatin1(iv.toHex());
    QProcess openssl;
    openssl.setProcessChannelMode(QProcess::SeparateChannels);
    openssl.start("openssl", args);
    if (!openssl.waitForStarted(10000)) {
        ADD_FAILURE() << "cannot start the openssl command: " << openssl.errorString().toStdString();
        return {};
    }
    openssl.write(input);
    // Closing standard input marks the end of the data, without which openssl would keep waiting
    // for more input.
    openssl.closeWriteChannel();
    if (!openssl.waitForFinished(30000)) {
        openssl.kill();
        openssl.waitForFinished(5000);
        ADD_FAILURE() << "the openssl command did not finish";
        return {};
    }
    if (openssl.exitStatus() != QProcess::NormalExit || openssl.exitCode() != 0) {
        ADD_FAILURE() << "openssl failed: " << openssl.readAllStandardError().toStdString();
        return {};
    }
    return openssl.readAllStandardOutput();
}

QByteArray opensslDecryptConfigText(const QByteArray& key, const QByteArray& base64) {
    const QByteArray data = QByteArray::fromBase64(base64.trimmed());
    // At least 32 bytes are required: the 16-byte IV plus at least one 16-byte cipher block.
    if (data.size() < 32) {
        ADD_FAILURE() << "not an encrypted configuration text";
        return {};
    }
    // The first 16 bytes are the IV and the rest is the ciphertext.
    return opensslAes256Cbc(true, key, data.left(16), data.mid(16));
}

} // namespace quenda::test
