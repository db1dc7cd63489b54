#include "platform/keystore.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#ifdef QUENDA_HAVE_KEYCHAIN
#include <qt6keychain/keychain.h>
#endif

#include <memory>

namespace quenda {

namespace {

#ifdef QUENDA_HAVE_KEYCHAIN

// What a finished keychain job reported. Shared between the waiting call and the job's
// completion handler, because a job that outlives the wait may still finish later.
struct JobOutcome {
    bool finished = false;
    QKeychain::Error error = QKeychain::NoError;
    QString errorString;
    QString text;
};

// Starts `job` and runs a local event loop until it finishes or `timeout` passes. The job deletes
// itself when it finishes, even after the wait has given up on it.
std::shared_ptr<JobOutcome> runBounded(QKeychain::Job* job, std::chrono::milliseconds timeout) {
    auto outcome = std::make_shared<JobOutcome>();
    QEventLoop loop;
    QPointer<QEventLoop> waiting(&loop);
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    QObject::connect(job, &QKeychain::Job::finished, job, [outcome, waiting](QKeychain::Job* done) {
        outcome->finished = true;
        outcome->error = done->error();
        outcome->errorString = done->errorString();
        if (auto* reader = qobject_cast<QKeychain::ReadPasswordJob*>(done))
            outcome->text = reader->textData();
        if (waiting) waiting->quit();
    });
    QTimer::singleShot(timeout, &loop, &QEventLoop::quit);
    job->start();
    if (!outcome->finished) loop.exec(QEventLoop::ExcludeUserInputEvents);
    return outcome;
}

class SystemKeystore final : public Keystore {
public:
    SystemKeystore(QString service, std::chrono::milliseconds timeout)
        : _service(std::move(service)), _timeout(timeout) {}

    ReadResult read(const QString& key) override {
        if (!QCoreApplication::instance()) return {Status::unavailable, {}, QStringLiteral("no event loop")};
        auto* job = new QKeychain::ReadPasswordJob(_service);
        job->setKey(key);
        const auto outcome = runBounded(job, _timeout);
        if (!outcome->finished) return {Status::unavailable, {}, QStringLiteral("no answer in time")};
        if (outcome->error == QKeychain::NoError) return {Status::found, outcome->text, {}};
        if (outcome->error == QKeychain::EntryNotFound) return {Status::notFound, {}, {}};
        return {Status::unavailable, {}, outcome->errorString};
    }

    bool write(const QString& key, const QString& value) override {
        if (!QCoreApplication::instance()) return false;
        auto* job = new QKeychain::WritePasswordJob(_service);
        job->setKey(key);
        job->setTextData(value);
        const auto outcome = runBounded(job, _timeout);
        if (!outcome->finished) {
            qDebug().noquote() << "[Keystore] no answer in time to a write";
            return false;
        }
        if (outcome->error != QKeychain::NoError) {
            qDebug().noquote() << "[Keystore] write refused:" << outcome->errorString;
            return false;
        }
        return true;
    }

private:
    QString _service;
    std::chrono::milliseconds _timeout;
};

#endif

class NoKeystore final : public Keystore {
public:
    ReadResult read(const QString&) override {
        return {Status::unavailable, {}, QStringLiteral("built without credential-store support")};
    }
    bool write(const QString&, const QString&) override { return false; }
};

} // namespace

std::unique_ptr<Keystore> createSystemKeystore(const QString& service, std::chrono::milliseconds timeout) {
#ifdef QUENDA_HAVE_KEYCHAIN
    return std::make_unique<SystemKeystore>(service, timeout);
#else
    Q_UNUSED(service);
    Q_UNUSED(timeout);
    return std::make_unique<NoKeystore>();
#endif
}

} // namespace quenda
