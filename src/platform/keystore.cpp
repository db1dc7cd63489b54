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
#include <utility>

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
    QPointer<QEventLoop> waiting; // the wait going on now, if any
};

// Starts `job`; it deletes itself when it finishes, even after every wait has given up on it.
std::shared_ptr<JobOutcome> startJob(QKeychain::Job* job) {
    auto outcome = std::make_shared<JobOutcome>();
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    QObject::connect(job, &QKeychain::Job::finished, job, [outcome](QKeychain::Job* done) {
        outcome->finished = true;
        outcome->error = done->error();
        outcome->errorString = done->errorString();
        if (auto* reader = qobject_cast<QKeychain::ReadPasswordJob*>(done))
            outcome->text = reader->textData();
        if (outcome->waiting)
            outcome->waiting->quit();
    });
    job->start();
    return outcome;
}

// Runs a local event loop until the job has finished or `timeout` passes.
void waitFor(const std::shared_ptr<JobOutcome>& outcome, std::chrono::milliseconds timeout) {
    if (outcome->finished)
        return;
    QEventLoop loop;
    outcome->waiting = &loop;
    QTimer::singleShot(timeout, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    outcome->waiting = nullptr;
}

std::shared_ptr<JobOutcome> runBounded(QKeychain::Job* job, std::chrono::milliseconds timeout) {
    auto outcome = startJob(job);
    waitFor(outcome, timeout);
    return outcome;
}

class SystemKeystore final : public Keystore {
public:
    SystemKeystore(QString service, std::chrono::milliseconds timeout)
        : _service(std::move(service)), _timeout(timeout) {}

    ReadResult read(const QString& key) override {
        if (!QCoreApplication::instance())
            return {Status::unavailable, {}, QStringLiteral("no event loop")};
        // A read that got no answer in time is still going (the store may be asking the user to
        // unlock it): asking again waits for that read instead of starting another.
        std::shared_ptr<JobOutcome> outcome;
        if (_pendingRead && _pendingKey == key) {
            outcome = std::exchange(_pendingRead, nullptr);
            waitFor(outcome, _timeout);
        } else {
            auto* job = new QKeychain::ReadPasswordJob(_service);
            job->setKey(key);
            outcome = runBounded(job, _timeout);
        }
        if (!outcome->finished) {
            _pendingRead = outcome;
            _pendingKey = key;
            return {Status::unavailable, {}, QStringLiteral("no answer in time")};
        }
        if (outcome->error == QKeychain::NoError)
            return {Status::found, outcome->text, {}};
        if (outcome->error == QKeychain::EntryNotFound)
            return {Status::notFound, {}, {}};
        return {Status::unavailable, {}, outcome->errorString};
    }

    bool write(const QString& key, const QString& value) override {
        if (!QCoreApplication::instance())
            return false;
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
    std::shared_ptr<JobOutcome> _pendingRead;
    QString _pendingKey;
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
