#pragma once

// Talks to the maker's update service and installs a release. One shared instance.
//
// The service's address and the key of the request token come from UpdateConfig; without an
// address nothing is requested. Only https addresses are fetched or opened (plain http to
// 127.0.0.1 when the configuration allows it, for a local test service). An installer is
// downloaded into a private temporary file, checked against the SHA-256 the service announced
// and, where the platform can, against its code signature, and only then run.

#include "updater/update_config.h"
#include "updater/update_models.h"

#include <QDateTime>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QNetworkAccessManager;

namespace quenda {

class UpdateService {
public:
    static UpdateService& instance();

    void setConfig(const UpdateConfig& config) { _config = config; }
    const UpdateConfig& config() const { return _config; }
    // The application's own version (read once); tests may set it.
    QString localVersion();
    void setLocalVersion(const QString& version) { _localVersion = version; }
    // Whether "立即更新" may download and run an installer here (Windows, where signatures can be
    // verified); elsewhere the release is offered through its web page only. Tests of the download
    // face turn it on: the installer is then still refused at its signature.
    bool inAppInstallOffered() const;
    void setInAppInstallOffered(std::optional<bool> offered) { _inAppOffered = offered; }

    // Dotted versions: the first three parts compared as integers (0 when not a number).
    static bool isNewer(const QString& local, const QString& remote);

    QCoro::Task<UpdateCheckResult> checkForUpdate(QString installTime, QStringList ignoredVersions,
                                                  QString installId, bool manual);
    std::optional<UpdateInfo> lastInfo() const { return _lastInfo; }

    // The token of a check request: the encryption, under the token key, of
    // {"iid": first 8 characters of the install id without "-", "idate": first 10 characters of
    // the install time, "ts": seconds since the epoch}. Throws when the token key is not 32 bytes.
    QString buildToken(const QString& installId, const QString& installTime, const QDateTime& now) const;

    using Progress = std::function<void(double)>;
    // Downloads the Windows installer into a private temporary file and checks its SHA-256;
    // returns the file's path. Throws std::runtime_error (the file removed) on any failure.
    QCoro::Task<QString> downloadInstaller(UpdateInfo info, Progress onProgress);
    // downloadInstaller, then the code signature, then the installer run with "/S" to its end.
    QCoro::Task<> downloadAndInstall(UpdateInfo info, Progress onProgress);

    // The answer of the service, or none (the reason goes to the debug log).
    QCoro::Task<std::optional<UpdateInfo>> _fetchManifest(QString installTime, QString installId);

private:
    UpdateService() = default;
    QNetworkAccessManager* network();

    UpdateConfig _config;
    QString _localVersion;
    std::optional<UpdateInfo> _lastInfo;
    std::optional<bool> _inAppOffered;
    QNetworkAccessManager* _network = nullptr;
};

} // namespace quenda
