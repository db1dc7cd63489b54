#include "widgets/settings/shortcut_list.h"

#include "widgets/style/app_fonts.h"
#include "widgets/theme/app_theme.h"

#include <QPainter>
#include <QPainterPath>

namespace quenda {

ShortcutList::ShortcutList(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("shortcutList"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ShortcutList::setEntries(const QList<Entry>& entries) {
    _entries = entries;
    setFixedHeight(rowsPerColumn() * kRowHeight);
    updateGeometry();
    update();
}

QStringList ShortcutList::keyCaps(const QString& keys) {
    QStringList caps;
    QString rest = keys;
    // Split on "+" between keys; a "+" at the end (or alone) is the key itself.
    while (!rest.isEmpty()) {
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
    const int columnGap = 24;
    const qreal columnWidth = (width() - columnGap) / 2.0;
    const QFont textFont = AppFonts::text(13);
    const QFont capFont = AppFonts::text(11, QFont::Medium);
    const QFontMetricsF capMetrics(capFont);
    for (int i = 0; i < _entries.size(); ++i) {
        const int column = i / std::max(1, rowsPerColumn());
        const int row = i % std::max(1, rowsPerColumn());
        const QRectF box(column * (columnWidth + columnGap), row * kRowHeight, columnWidth, kRowHeight);
        // The key caps, right-aligned.
        qreal x = box.right();
        const QStringList caps = keyCaps(_entries[i].first);
        for (auto it = caps.crbegin(); it != caps.crend(); ++it) {
            const qreal w = std::max<qreal>(20, capMetrics.horizontalAdvance(*it) + 12);
            const QRectF cap(x - w, box.center().y() - 10, w, 20);
            QPainterPath shape;
            shape.addRoundedRect(cap, 5, 5);
            p.fillPath(shape, AppTheme::alpha(theme.scheme.onSurface, theme.dark ? 0.08 : 0.05));
            p.strokePath(shape, QPen(AppTheme::alpha(theme.scheme.outline, 0.35), 1));
            p.setFont(capFont);
            p.setPen(theme.scheme.onSurface);
            p.drawText(cap, Qt::AlignCenter, *it);
            x -= w + 4;
        }
        p.setFont(textFont);
        p.setPen(theme.scheme.onSurfaceVariant);
        const QRectF label(box.left(), box.top(), x - 8 - box.left(), box.height());
        p.drawText(label, Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetricsF(textFont).elidedText(_entries[i].second, Qt::ElideRight, label.width()));
    }
}

} // namespace quenda
