/*
 * Decides which reply links may be opened and opens them. openLink trims the text, parses it
 * strictly and checks it with isOpenableLink, and only then hands the URL to the desktop services.
 */
#include "widgets/message/link_policy.h"

#include <QDebug>
#include <QDesktopServices>

namespace quenda {

bool isOpenableLink(const QUrl& url) {
    if (!url.isValid() || url.isRelative())
        return false;
    const QString scheme = url.scheme().toLower();
    // A mailto link needs an address in its path; a web link needs a host, so "https:" alone is
    // refused.
    if (scheme == QLatin1String("mailto"))
        return !url.path().isEmpty();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

bool openLink(const QString& text) {
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!isOpenableLink(url)) {
        if (url.isValid() && !url.scheme().isEmpty())
            qDebug().noquote() << "[MessageBubble] link not opened, scheme" << url.scheme();
        return false;
    }
    return QDesktopServices::openUrl(url);
}

} // namespace quenda
