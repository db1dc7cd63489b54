/*
 * Lays out and paints the shortcut entries as rows of fixed height, filled column by column across
 * one or two columns. setEntries and resizeEvent call updateColumns, which picks two columns only
 * when the widest entry fits twice with the gap between them; the fixed height then follows from
 * the rows per column. entryBox, shownLabel and paintEvent all derive their positions from the
 * current width and _columns, so updateColumns has to run before the height or any box is
 * computed.
 */
#include "widgets/settings/shortcut_list.h"

#include "widgets/style/app_fonts.h"
#include "widgets/theme/app_theme.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace quenda {

namespace {

constexpr int kColumnGap = 24;
constexpr int kLabelGap = 8; // between a description and its first key cap
constexpr int kCapGap = 4;

QFont labelFont() {
    return AppFonts::text(13);
}

QFont capFont() {
    return AppFonts::text(11, QFont::Medium);
}

// Each cap is its text plus 12 px of padding, never narrower than 20 px, so a one-letter key still
// gets a roughly square cap.
qreal capWidth(const QFontMetricsF& metrics, const QString& cap) {
    return std::max<qreal>(20, metrics.horizontalAdvance(cap) + 12);
}

} // namespace

ShortcutList::ShortcutList(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("shortcutList"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ShortcutList::setEntries(const QList<Entry>& entries) {
    _entries = entries;
    updateColumns();
    // The height is set only after updateColumns, because the rows per column depend on the column
    // count: 5 entries in 2 columns give 3 rows, so 75 px.
    setFixedHeight(rowsPerColumn() * kRowHeight);
    updateGeometry();
    update();
}

void ShortcutList::resizeEvent(QResizeEvent*) {
    const int before = _columns;
    updateColumns();
    // The height is only reset when the column count flips, not on every resize.
    if (_columns != before)
        setFixedHeight(rowsPerColumn() * kRowHeight);
}

void ShortcutList::updateColumns() {
    // For example, a widest entry of 200 px needs a width of at least 2 × 200 + 24 = 424 px for
    // two columns.
    _columns = 2 * widestEntry() + kColumnGap <= width() ? 2 : 1;
}

qreal ShortcutList::capsWidth(int index) const {
    const QFontMetricsF metrics(capFont());
    const QStringList caps = keyCaps(_entries[index].first);
    qreal total = 0;
    for (const QString& cap : caps)
        total += capWidth(metrics, cap) + kCapGap;
    // Drops the gap after the last cap; an entry without keys measures 0.
    return total - (caps.isEmpty() ? 0 : kCapGap);
}

qreal ShortcutList::widestEntry() const {
    const QFontMetricsF metrics(labelFont());
    qreal widest = 0;
    for (int i = 0; i < _entries.size(); ++i)
        widest = std::max(widest, std::ceil(metrics.horizontalAdvance(_entries[i].second)) + kLabelGap +
                                      capsWidth(i));
    return widest;
}

qreal ShortcutList::columnWidth() const {
    // For example, a width of 484 gives two columns of (484 − 24) / 2 = 230 px.
    return _columns == 2 ? (width() - kColumnGap) / 2.0 : width();
}

QRectF ShortcutList::entryBox(int index) const {
    // The max guards against division by zero when there are no entries. Entries fill a column
    // first: with 5 entries and 3 rows, index 3 is column 1, row 0.
    const int rows = std::max(1, rowsPerColumn());
    const int column = index / rows;
    const int row = index % rows;
    return QRectF(column * (columnWidth() + kColumnGap), row * kRowHeight, columnWidth(), kRowHeight);
}

QString ShortcutList::shownLabel(int index) const {
    if (index < 0 || index >= _entries.size())
        return {};
    // The same room paintEvent leaves for the label, so the elided text is exactly what gets
    // drawn.
    const qreal room = entryBox(index).width() - capsWidth(index) - kLabelGap;
    return QFontMetricsF(labelFont()).elidedText(_entries[index].second, Qt::ElideRight, room);
}

QStringList ShortcutList::keyCaps(const QString& keys) {
    QStringList caps;
    QString rest = keys;
    // Split on "+" between keys; a "+" at the end (or alone) is the key itself.
    while (!rest.isEmpty()) {
        // The search starts at index 1 so that a leading "+" stays a key: "Ctrl++" splits at 4
        // into "Ctrl", then the rest "+" has no later "+" and is kept whole.
        const qsizetype plus = rest.indexOf(u'+', 1);
        if (plus < 0) {
            caps.append(rest);
            break;
        }
        caps.append(rest.left(plus));
        rest = rest.mid(plus + 1);
    }
    return caps;
}

QSize ShortcutList::sizeHint() const {
    return {480, rowsPerColumn() * kRowHeight};
}

void ShortcutList::paintEvent(QPaintEvent*) {
    const AppTheme& theme = currentTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFontMetricsF capMetrics(capFont());
    for (int i = 0; i < _entries.size(); ++i) {
        const QRectF box = entryBox(i);
        // The key caps, right-aligned.
        qreal x = box.right();
        const QStringList caps = keyCaps(_entries[i].first);
        // The caps are drawn from last to first, moving x left from the box's right edge, so that
        // x ends one kCapGap left of the first cap.
        for (auto it = caps.crbegin(); it != caps.crend(); ++it) {
            const qreal w = capWidth(capMetrics, *it);
            const QRectF cap(x - w, box.center().y() - 10, w, 20);
            QPainterPath shape;
            shape.addRoundedRect(cap, 5, 5);
            p.fillPath(shape, AppTheme::alpha(theme.scheme.onSurface, theme.dark ? 0.08 : 0.05));
            p.strokePath(shape, QPen(AppTheme::alpha(theme.scheme.outline, 0.35), 1));
            p.setFont(capFont());
            p.setPen(theme.scheme.onSurface);
            p.drawText(cap, Qt::AlignCenter, *it);
            x -= w + kCapGap;
        }
        p.setFont(labelFont());
        p.setPen(theme.scheme.onSurfaceVariant);
        // Undoing the final kCapGap brings x back to the first cap's left edge, and the label
        // stops kLabelGap before it.
        const QRectF label(box.left(), box.top(), x + kCapGap - kLabelGap - box.left(), box.height());
        p.drawText(label, Qt::AlignVCenter | Qt::AlignLeft, shownLabel(i));
    }
}

} // namespace quenda
