/*
 * Client of the update service: checkForUpdate has _fetchManifest post the local version, the OS
 * and an encrypted token, turns the answer into an UpdateInfo, compares versions and keeps the
 * last available release. downloadAndInstall chains downloadInstaller, which streams the installer
 * into a temporary file while hashing it, with a signature check and a run of the installer.
 * Replies are owned by ReplyPtr and awaited through finished(); check failures are logged and come
 * back as no answer or error, download and install failures as thrown std::runtime_error.
 */
#include "updater/update_service.h"

#include "platform/code_signature.h"
#include "utils/config_crypto.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTemporaryFile>

#include <qcoro/qcorosignal.h>

#include <memory>
#include <stdexcept>

namespace quenda {

namespace {

constexpr int kCheckTimeoutMs = 10'000;
// Passed to setTransferTimeout, which aborts only when no data moves for this long, so a slow but
// steady download is not cut off.
constexpr int kDownloadIdleTimeoutMs = 30'000;

std::runtime_error failure(const QString& text) {
    return std::runtime_error(text.toStdString());
}

QString osName() {
#ifdef Q_OS_WIN
    return QStringLiteral("windows");
#else
    return QSysInfo::kernelType();
#endif
}

struct ReplyDeleter {
    void operator()(QNetworkReply* reply) const {
        if (!reply)
            return;
        // Disconnected first so that no handler, such as the download's readyRead lambda, runs
        // after its owner is gone; deleteLater because the reply may be inside one of its own
        // signals.
        reply->disconnect();
        if (!reply->isFinished())
            reply->abort();
        reply->deleteLater();
    }
};
using ReplyPtr = std::unique_ptr<QNetworkReply, ReplyDeleter>;

QCoro::Task<> finished(QNetworkReply* reply) {
    // An already finished reply would never emit finished again, so it is not awaited.
    if (!reply->isFinished())
        co_await qCoro(reply, &QNetworkReply::finished);
}

} // namespace

UpdateService& UpdateService::instance() {
    static UpdateService service;
    return service;
}

QNetworkAccessManager* UpdateService::network() {
    if (!_network)
        _network = new QNetworkAccessManager(QCoreApplication::instance());
    return _network;
}

QString UpdateService::localVersion() {
    if (_localVersion.isEmpty())
        _localVersion = QCoreApplication::applicationVersion();
    return _localVersion;
}

bool UpdateService::inAppInstallOffered() const {
    return _inAppOffered.value_or(canRunDownloadedInstaller());
}

bool UpdateService::isNewer(const QString& local, const QString& remote) {
    const QStringList a = local.split(QLatin1Char('.'));
    const QStringList b = remote.split(QLatin1Char('.'));
    // Example: 1.10.0 against 1.9.9 differs at 10 and 9, so it is not newer; 1.2 against 1.2.0 is
    // equal, and any part after the third is ignored.
    for (int i = 0; i < 3; ++i) {
        const int l = i < a.size() ? a[i].trimmed().toInt() : 0; // toInt gives 0 for non-numbers
        const int r = i < b.size() ? b[i].trimmed().toInt() : 0;
        if (l != r)
            return r > l;
    }
    return false;
}

QString UpdateService::buildToken(const QString& installId, const QString& installTime,
                                  const QDateTime& now) const {
    const ConfigCrypto crypto(_config.tokenKey); // throws for a key that is not 32 bytes
    // Example: install id "1234-5678-..." keeps "1234-567" and then "1234567", so fewer than 8
    // characters remain when a dash falls within the first 8.
    const Json token{{"iid", toStd(installId.left(8).remove(QLatin1Char('-')))},
                     {"idate", toStd(installTime.left(10))},
                     {"ts", now.toSecsSinceEpoch()}};
    return crypto.encrypt(toQ(token.dump()));
}

QCoro::Task<std::optional<UpdateInfo>> UpdateService::_fetchManifest(QString installTime, QString installId) {
    if (!_config.isConfigured()) {
        qDebug().noquote() << "[Update] no update service configured";
        co_return std::nullopt;
    }
    QUrl url(_config.serviceUrl);
    // Trailing slashes are stripped before the endpoint is appended: a path "/api/" becomes
    // "/api/v1/checkUpdate", and "/" becomes "/v1/checkUpdate".
    url.setPath(url.path().replace(QRegularExpression(QStringLiteral("/+$")), QString()) +
                QStringLiteral("/v1/checkUpdate"));
    if (!_config.isAllowedUrl(url)) {
        qDebug().noquote() << "[Update] refused service address (https only):" << url.toDisplayString();
        co_return std::nullopt;
    }
    QString token;
    try {
        token = buildToken(installId, installTime, QDateTime::currentDateTimeUtc());
    } catch (const std::exception& e) {
        qDebug().noquote() << "[Update] no usable token key:" << e.what();
        co_return std::nullopt;
    }
    const Json body{{"version", toStd(localVersion())},
                    {"os", toStd(osName())},
                    {"os_version", toStd(QSysInfo::prettyProductName())},
                    {"token", toStd(token)}};
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json; charset=utf-8"));
    request.setTransferTimeout(kCheckTimeoutMs);
    ReplyPtr reply(network()->post(request, QByteArray::fromStdString(body.dump())));
    co_await finished(reply.get());
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Only status 200 counts; a transport error or any other status logs and ends the check.
    if (reply->error() != QNetworkReply::NoError || status != 200) {
        qDebug().noquote() << "[Update] check failed:" << status << reply->errorString();
        co_return std::nullopt;
    }
    const Json json = parseJsonLenient(reply->readAll());
    if (!json.is_object()) {
        qDebug().noquote() << "[Update] the answer is not a JSON object";
        co_return std::nullopt;
    }
    co_return UpdateInfo::fromJson(json);
}

QCoro::Task<UpdateCheckResult> UpdateService::checkForUpdate(QString installTime, QStringList ignoredVersions,
                                                             QString installId, bool manual) {
    const std::optional<UpdateInfo> info = co_await _fetchManifest(installTime, installId);
    if (!info || info->version.isEmpty())
        co_return UpdateCheckResult::error;
    // Decided before the ignored list, so an ignored version that is not newer reports upToDate.
    if (!isNewer(localVersion(), info->version))
        co_return UpdateCheckResult::upToDate;
    if (!manual && ignoredVersions.contains(info->version))
        co_return UpdateCheckResult::ignored;
    // Stored only for an available release; other outcomes leave the earlier value in place.
    _lastInfo = info;
    co_return UpdateCheckResult::available;
}

QCoro::Task<QString> UpdateService::downloadInstaller(UpdateInfo info, Progress onProgress) {
    const QUrl url(info.windowsDownloadUrl);
    // Both rejections come before any file or request exists.
    if (info.windowsDownloadUrl.isEmpty() || !_config.isAllowedUrl(url))
        throw failure(QStringLiteral("no https download address for this release"));
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{64}$"));
    // Only 64 lower-case hex digits pass, the form fromJson produces after lower-casing.
    if (!hex.match(info.windowsSha256).hasMatch())
        throw failure(QStringLiteral("the release names no SHA-256 for its installer"));

    // A fresh file only its owner can read or write, under a name nobody can predict.
    auto file =
        std::make_unique<QTemporaryFile>(QDir::temp().filePath(QStringLiteral("quenda_update_XXXXXX.exe")));
    // Auto-removal makes every throw below delete the partial file when the unique pointer goes
    // away.
    file->setAutoRemove(true);
    if (!file->open())
        throw failure(QStringLiteral("cannot create the download file: ") + file->errorString());

    QNetworkRequest request(url);
    request.setTransferTimeout(kDownloadIdleTimeoutMs);
    // Declared after the file, so the reply is destroyed, disconnected and aborted, before the
    // file on every exit.
    ReplyPtr reply(network()->get(request));
    QCryptographicHash hash(QCryptographicHash::Sha256);
    qint64 received = 0;
    bool writeFailed = false;
    auto take = [&] {
        const QByteArray piece = reply->readAll();
        // Each chunk is written and hashed in arrival order, so the hash covers the bytes in the
        // order they are written.
        if (piece.isEmpty())
            return;
        if (file->write(piece) != piece.size())
            writeFailed = true;
        hash.addData(piece);
        received += piece.size();
        const qint64 total = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        // Progress is reported only with a known Content-Length and is clamped to 1.0 in case more
        // arrives than announced; example: 3 MB of 12 MB gives 0.25.
        if (total > 0 && onProgress)
            onProgress(std::min(1.0, static_cast<double>(received) / static_cast<double>(total)));
    };
    QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), take);
    co_await finished(reply.get());
    // Drains data that arrived after the last readyRead was handled.
    take();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status != 200)
        throw failure(QStringLiteral("download failed: %1 %2").arg(status).arg(reply->errorString()));
    if (writeFailed || !file->flush())
        throw failure(QStringLiteral("cannot write the download file: ") + file->errorString());
    if (QString::fromLatin1(hash.result().toHex()) != info.windowsSha256)
        throw failure(QStringLiteral("the installer does not match its SHA-256"));
    file->close();
    // The verified file outlives this function; the caller removes it.
    file->setAutoRemove(false);
    co_return file->fileName();
}

QCoro::Task<> UpdateService::downloadAndInstall(UpdateInfo info, Progress onProgress) {
    const QString path = co_await downloadInstaller(info, onProgress);
    struct Remove {
        QString path;
        // Removes the downloaded installer on every exit from this point, whether a check or the
        // run throws or all succeeds.
        ~Remove() { QFile::remove(path); }
    } remove{path};
    QString reason;
    // A failed signature check throws before anything runs, with the reason verifyCodeSignature
    // gave.
    if (!verifyCodeSignature(path, &reason))
        throw failure(QStringLiteral("the installer's signature is not valid: ") + reason);
    auto process = std::make_unique<QProcess>();
    process->setProgram(path);
    process->setArguments({QStringLiteral("/S")});
    process->start();
    if (!process->waitForStarted(10'000))
        throw failure(QStringLiteral("cannot start the installer: ") + process->errorString());
    // An installer that has already ended would not emit finished again, so it is awaited only
    // while still running.
    if (process->state() != QProcess::NotRunning)
        co_await qCoro(process.get(), &QProcess::finished);
    if (process->exitStatus() != QProcess::NormalExit || process->exitCode() != 0)
        throw failure(QStringLiteral("the installer ended with code %1").arg(process->exitCode()));
}

} // namespace quenda
