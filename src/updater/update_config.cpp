/*
 * Reads the update service settings from a JSON file in the application folder, and checks service
 * addresses against them.
 */
#include "updater/update_config.h"

#include "utils/json_text.h"

#include <QDebug>
#include <QDir>
#include <QFile>

namespace quenda {

UpdateConfig UpdateConfig::load(const QString& appFolder) {
    UpdateConfig config;
    QFile file(QDir(appFolder).filePath(QString::fromLatin1(kFileName)));
    // A missing file silently gives the empty configuration; an unreadable one is also logged.
    if (!file.exists())
        return config;
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug().noquote() << "[Update] cannot read" << file.fileName() << file.errorString();
        return config;
    }
    // A parse result that is not an object gives the empty configuration.
    const Json json = parseJsonLenient(file.readAll());
    if (!json.is_object()) {
        qDebug().noquote() << "[Update] not a JSON object:" << file.fileName();
        return config;
    }
    // A field of the wrong type throws, and then the whole configuration is discarded, not just
    // that field.
    try {
        config.serviceUrl = optionalString(json, "service_url").value_or(QString()).trimmed();
        config.tokenKey = optionalString(json, "token_key").value_or(QString()).toUtf8();
        config.allowLoopbackHttp = optionalBool(json, "allow_loopback_http").value_or(false);
    } catch (const std::exception& e) {
        qDebug().noquote() << "[Update] bad configuration:" << e.what();
        return UpdateConfig();
    }
    return config;
}

bool UpdateConfig::isAllowedUrl(const QUrl& url) const {
    // URLs without a host or with user credentials are refused before the scheme is looked at.
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    return allowLoopbackHttp && scheme == QLatin1String("http") && url.host() == QLatin1String("127.0.0.1");
}

} // namespace quenda
