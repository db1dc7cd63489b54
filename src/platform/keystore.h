#pragma once

#include <QString>

#include <chrono>
#include <memory>

namespace quenda {

// A small secret store: the operating system's credential store, or nothing where there is none.
// Every call returns within the store's time bound, answered or not, so that a missing or stalled
// credential service can never hold up start-up.
class Keystore {
public:
    enum class Status {
        found,      // the entry exists; `value` holds it
        notFound,   // the store answered and has no such entry
        unavailable // no store answered (none installed, refused, or too slow)
    };

    struct ReadResult {
        Status status = Status::unavailable;
        QString value;
        QString error; // why the store was unavailable (never contains the secret)
    };

    virtual ~Keystore() = default;

    virtual ReadResult read(const QString& key) = 0;
    // True when the store confirmed the write.
    virtual bool write(const QString& key, const QString& value) = 0;
};

// The credential store of the operating system (Secret Service or KWallet on Linux, the
// Credential Manager on Windows, the Keychain on macOS), entries filed under `service`. Each call
// waits at most `timeout` for an answer. Without credential-store support in the build every
// call answers `unavailable` at once.
std::unique_ptr<Keystore> createSystemKeystore(const QString& service, std::chrono::milliseconds timeout);

} // namespace quenda
