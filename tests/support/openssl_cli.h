#pragma once

#include <QByteArray>

namespace quenda::test {

// Runs the real `openssl enc -aes-256-cbc` (with -d when `decrypt`) with a raw key and IV given in
// hex, feeding `input` on standard input. Returns standard output; fails the calling test
// (ADD_FAILURE) when the command cannot run or exits with an error.
QByteArray opensslAes256Cbc(bool decrypt, const QByteArray& key, const QByteArray& iv,
                            const QByteArray& input);

// Decrypts a stored configuration text (Base64 of IV followed by ciphertext) with the openssl
// command and `key`.
QByteArray opensslDecryptConfigText(const QByteArray& key, const QByteArray& base64);

} // namespace quenda::test
