/*
 * Shares process-wide render results: an LRU of laid-out formulas keyed by every style input plus
 * the source, and the ImageStore singleton of decoded images within a byte budget. lookup resolves
 * data: and asset URLs at once and caches both success and failure. For http(s) it starts fetch
 * and returns a loading entry. A download finishes once, stores its entry and emits changed, after
 * which views call lookup again and hit the cache. releaseRenderCaches empties the formula,
 * highlight and diagram caches but keeps images.
 */
#include "markdown/widgets/render_cache.h"

#include "diagrams/view/diagram_build.h"
#include "markdown/highlight/highlight_cache.h"
#include "utils/lru_cache.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>

namespace quenda::markdown {

namespace {

// A function-local static is built on first use. Its 8 MiB budget is measured in the costs passed
// to insert.
LruCache<QString, formula::MathFormula>& formulaCache() {
    static LruCache<QString, formula::MathFormula> cache(8LL * 1024 * 1024);
    return cache;
}

} // namespace

void releaseRenderCaches() {
    formulaCache().clear();
    HighlightCache::instance().clear();
    diagrams::releaseDiagramCache();
}

formula::MathFormula cachedFormula(const QString& source, const formula::MathTextStyle& style, qreal scale) {
    LruCache<QString, formula::MathFormula>& cache = formulaCache();
    // Size (−1 when unset), ARGB colour (empty when unset), weight, italic flag and scale come
    // before the source, each followed by '|'. The same source in another style or scale therefore
    // gets its own entry.
    const QString key = QStringLiteral("%1|%2|%3|%4|%5|")
                            .arg(style.fontSize.value_or(-1))
                            .arg(style.color ? style.color->name(QColor::HexArgb) : QString())
                            .arg(style.fontWeight)
                            .arg(style.italic)
                            .arg(scale) +
                        source;
    if (const formula::MathFormula* hit = cache.find(key))
        return *hit;
    // A laid-out formula weighs about a box (a few hundred bytes) per character of its source.
    const qint64 cost = 1024 + qint64(source.size()) * 320;
    return cache.insert(key, formula::MathFormula::build(source, style, scale), cost);
}

QImage decodeImage(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Auto-transform applies the orientation stored in the image's metadata.
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // The size is read from the header before decoding. An invalid size skips scaling. An
    // 8000×2000 picture decodes as 4096×1024.
    if (size.isValid() && (size.width() > 4096 || size.height() > 4096))
        reader.setScaledSize(size.scaled(4096, 4096, Qt::KeepAspectRatio));
    QImage image = reader.read();
    return image;
}

ImageStore& ImageStore::instance() {
    // The store is allocated once and never deleted in this code.
    static ImageStore* store = new ImageStore;
    return *store;
}

ImageStore::ImageStore() : _entries(std::make_unique<LruCache<QString, Entry>>(kBudget)) {}

ImageStore::~ImageStore() = default;

void ImageStore::clear() {
    _entries->clear();
}

qint64 ImageStore::bytes() const {
    return _entries->bytes();
}

void ImageStore::store(const QString& url, Entry entry) {
    // Decoded pictures are kept up to a budget; beyond it the least recently shown are dropped
    // (and decoded or fetched again only if shown again). Views keep their own copy while shown.
    const qint64 cost =
        64 + entry.image.sizeInBytes() + (url.startsWith(QLatin1String("data:")) ? url.size() * 2 : 0);
    _entries->insert(url, std::move(entry), cost);
}

ImageStore::Entry ImageStore::lookup(const QString& url) {
    if (const Entry* hit = _entries->find(url))
        return *hit;
    // A download in flight returns a default entry, whose state is loading, and nothing is stored.
    if (_loading.contains(url))
        return {};
    Entry entry;
    // The state starts as failed, so a URL matching no scheme is cached as failed and not retried
    // until it is evicted.
    entry.state = State::failed;
    if (url.startsWith(QLatin1String("data:image"))) {
        const QByteArray data =
            QByteArray::fromBase64(url.mid(url.lastIndexOf(QLatin1Char(',')) + 1).toLatin1());
        entry.image = decodeImage(data);
        entry.state = entry.image.isNull() ? State::failed : State::ready;
    } else if (url.startsWith(QLatin1String("http://")) || url.startsWith(QLatin1String("https://"))) {
        fetch(url);
        // The fetch marks the URL as loading, so later lookups return loading until the download
        // finishes.
        return {};
    } else if (url.startsWith(QLatin1String("asset://")) || url.startsWith(QLatin1String("assets/"))) {
        const QString path = url.startsWith(QLatin1String("asset://")) ? url.mid(8) : url;
        // Only the application's own resources: never a file path from a reply.
        if (!path.contains(QLatin1String(".."))) {
            QFile file(QStringLiteral(":/") + path);
            if (file.open(QIODevice::ReadOnly))
                entry.image = decodeImage(file.readAll());
        }
        entry.state = entry.image.isNull() ? State::failed : State::ready;
    }
    // Failures are stored too, so a broken data: or asset URL is not decoded again on every
    // rebuild.
    store(url, entry);
    return entry;
}

void ImageStore::fetch(const QString& url) {
    // The network manager is created on the first download and parented to the store.
    if (!_network)
        _network = new QNetworkAccessManager(this);
    _loading.insert(url);
    QNetworkRequest request{QUrl(url)};
    // The redirect policy refuses redirects to less secure schemes, such as https to http. At most
    // 5 redirects are followed, with a 30 s transfer timeout.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    request.setTransferTimeout(30000);
    QNetworkReply* reply = _network->get(request);
    // finish runs at most once per download. The first call takes the URL out of _loading, and
    // later calls return early. It stores the entry even when it failed and then emits changed.
    auto finish = [this, url, reply](bool ok) {
        if (!_loading.contains(url))
            return;
        _loading.remove(url);
        Entry entry;
        entry.state = State::failed;
        if (ok && reply->error() == QNetworkReply::NoError) {
            entry.image = decodeImage(reply->readAll());
            if (!entry.image.isNull())
                entry.state = State::ready;
        }
        store(url, entry);
        reply->deleteLater();
        emit changed(url);
    };
    connect(reply, &QNetworkReply::downloadProgress, this, [reply, finish](qint64 received, qint64 total) {
        // finish(false) runs before abort, so the finished signal that abort emits is ignored.
        // Either the bytes received or the declared total exceeding 20 MiB stops the download.
        if (received > kMaxBytes || total > kMaxBytes) {
            finish(false);
            reply->abort();
        }
    });
    // A declared size over the cap fails at once, before any of the body is read.
    connect(reply, &QNetworkReply::metaDataChanged, this, [reply, finish] {
        if (reply->header(QNetworkRequest::ContentLengthHeader).toLongLong() > kMaxBytes) {
            finish(false);
            reply->abort();
        }
    });
    // A normal end. An error reply or an image that does not decode is still stored as failed.
    connect(reply, &QNetworkReply::finished, this, [finish] { finish(true); });
}

} // namespace quenda::markdown
