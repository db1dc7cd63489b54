// Results shared by every Markdown view of the process, keyed by their full input, so that
// rebuilding a reply on every streamed delta does not parse, lay out or fetch the same thing
// again: laid-out formulas, and images (decoded once per URL; network images fetched once).
#pragma once

#include "formula/render/math_formula.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>

#include <memory>

class QNetworkAccessManager;

namespace quenda {
template <typename Key, typename Value> class LruCache;
}

namespace quenda::markdown {

// The formula laid out in `style` at `scale`; built once per distinct input.
formula::MathFormula cachedFormula(const QString& source, const formula::MathTextStyle& style, qreal scale);

// Forgets the laid-out formulas and diagrams and the highlighted code kept for views that are gone
// (the conversation on show changed); the views on screen keep what they show. Decoded images stay:
// a network image is fetched once per URL.
void releaseRenderCaches();

class ImageStore : public QObject {
    Q_OBJECT
public:
    enum class State { loading, ready, failed };
    struct Entry {
        State state = State::loading;
        QImage image;
    };

    static ImageStore& instance();
    ~ImageStore() override;

    // Network images larger than this are refused (the failing image shows its alternative text).
    static constexpr qint64 kMaxBytes = 20 * 1024 * 1024;
    // What the decoded pictures kept for later may weigh together.
    static constexpr qint64 kBudget = 64LL * 1024 * 1024;

    // The image of `url`: data:image URLs are decoded here, http(s) ones start one download (the
    // answer comes through changed()), assets are read from the application's resources. Any
    // other URL fails at once.
    Entry lookup(const QString& url);
    // Downloads in flight (for tests).
    int pending() const { return int(_loading.size()); }
    // Forgets every image (tests).
    void clear();
    // What the kept pictures weigh.
    qint64 bytes() const;

signals:
    void changed(const QString& url);

private:
    ImageStore();
    void fetch(const QString& url);
    void store(const QString& url, Entry entry);

    std::unique_ptr<LruCache<QString, Entry>> _entries;
    QSet<QString> _loading;
    QNetworkAccessManager* _network = nullptr;
};

// Decodes an encoded image, shrinking pictures larger than 4096 pixels on a side; null on failure.
QImage decodeImage(const QByteArray& bytes);

} // namespace quenda::markdown
