#pragma once

// Where the update service is and how the application speaks to it, read from
// "update_config.json" in the application folder (written by whoever deploys the application):
//   {"service_url": "https://updates.example.com", "token_key": "<32 ASCII characters>",
//    "allow_loopback_http": false}
// Without a service address no request is ever made. The token key is shared with the service
// and is not the key that encrypts the settings files. "allow_loopback_http" lets plain http reach
// 127.0.0.1 only (a local test service); every other address must be https.

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace quenda {

struct UpdateConfig {
    QString serviceUrl;
    QByteArray tokenKey;
    bool allowLoopbackHttp = false;

    static constexpr const char* kFileName = "update_config.json";

    // A missing or unreadable file gives the empty configuration (no update checks).
    static UpdateConfig load(const QString& appFolder);

    bool isConfigured() const { return !serviceUrl.trimmed().isEmpty(); }
    // https with a host; or, when allowed, http to 127.0.0.1.
    bool isAllowedUrl(const QUrl& url) const;
};

} // namespace quenda
