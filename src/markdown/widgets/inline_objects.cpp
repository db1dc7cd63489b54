/*
 * Sizes and paints the objects a text flow embeds in a line: inline code boxes, formulas and
 * images. Each object reports a size for an available width, where zero or less means no limit,
 * then paints into the rect it was placed at, so size and paint must use the same padding. Long
 * code is split by inlineCodePieces into several InlineCodeObjects, and their first/last flags
 * decide rounding and padding at the joins. Image size and paint look the URL up in ImageStore on
 * every call, so the view follows the entry from loading to ready or failed.
 */
#include "markdown/widgets/inline_objects.h"

#include "markdown/widgets/md_icons.h"
#include "markdown/widgets/render_cache.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace quenda::markdown {

namespace {

// Formula style at the given pixel size, with colour and weight taken from the text style where it
// sets them.
formula::MathTextStyle mathStyle(const MdTextStyle& s, qreal size) {
    formula::MathTextStyle m;
    m.fontSize = size;
    m.color = s.color.value_or(QColor(0, 0, 0, 222));
    m.fontWeight = s.fontWeight.value_or(400);
    return m;
}

} // namespace

InlineCodeObject::InlineCodeObject(QString code, const MdTextStyle& style, QColor background, bool first,
                                   bool last)
    : _code(std::move(code)), _font(style.font()), _color(style.color.value_or(QColor(0, 0, 0, 222))),
      _background(background), _first(first), _last(last) {
    _shown = _code;
    _shown.replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QFontMetricsF fm(_font);
    // Width is the text advance plus 6 px on each rounded end, rounded up: advance 40.3 on a piece
    // that both starts and ends the code gives 53. Height adds 2 px above and below.
    _natural = QSizeF(std::ceil(fm.horizontalAdvance(_shown) + (_first ? 6 : 0) + (_last ? 6 : 0)),
                      std::ceil(fm.height() + 4));
}

// A piece ends after a break character once it holds 4 characters, between a lower and an upper
// case letter once it holds 10, or at 24 characters. Code of 24 characters or fewer stays whole.
// Example: "src/markdown/widgets/inline_objects.cpp" gives "src/", "markdown/", "widgets/",
// "inline_", "objects.", "cpp". The dot in "a.b" ends nothing, because the piece is still too
// short.
QStringList inlineCodePieces(const QString& code) {
    constexpr qsizetype kShort = 24;
    if (code.size() <= kShort)
        return {code};
    auto breaksAfter = [](QChar c) {
        switch (c.unicode()) {
        case u' ':
        case u'\n':
        case u'.':
        case u'/':
        case u'\\':
        case u'_':
        case u'-':
        case u',':
        case u':':
        case u';':
        case u'(':
        case u'[':
        case u'{':
        case u'=':
        case u'&':
        case u'?':
        case u'|':
            return true;
        default:
            return false;
        }
    };
    QStringList pieces;
    qsizetype start = 0;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const qsizetype length = i + 1 - start;
        // Never inside a surrogate pair.
        if (code[i].isHighSurrogate())
            continue;
        // In a long identifier, a word boundary of camelCase is a better place than any.
        const bool camel = length >= 10 && i + 1 < code.size() && code[i].isLower() && code[i + 1].isUpper();
        // A piece that reaches 24 characters at a skipped high surrogate ends one character later,
        // after its low surrogate.
        if ((breaksAfter(code[i]) && length >= 4) || camel || length >= kShort) {
            pieces << code.mid(start, length);
            start = i + 1;
        }
    }
    if (start < code.size())
        pieces << code.mid(start);
    return pieces;
}

QSizeF InlineCodeObject::size(qreal availableWidth) const {
    // The box is never narrower than 24 px. Natural width 300 with 10 px available reports 24, and
    // paint then elides the text.
    const qreal cap = availableWidth > 0 ? std::max<qreal>(24, availableWidth) : 1e9;
    return {std::min(_natural.width(), cap), _natural.height()};
}

void InlineCodeObject::paint(QPainter& painter, const QRectF& rect) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // A piece inside long code continues its neighbours' box: square on that side.
    QPainterPath path;
    // Sides that are not an end extend 8 px past rect, and the clip to rect cuts those rounded
    // corners off.
    path.addRoundedRect(rect.adjusted(_first ? 0 : -8, 0, _last ? 0 : 8, 0), 4, 4);
    painter.setClipRect(rect);
    painter.fillPath(path, _background);
    painter.setClipping(false);
    painter.setFont(_font);
    painter.setPen(_color);
    const QFontMetricsF fm(_font);
    const QRectF inner = rect.adjusted(_first ? 6 : 0, 2, _last ? -6 : 0, -2);
    // The text may run one pixel past the inner width before it is elided.
    painter.drawText(inner, Qt::AlignLeft | Qt::AlignVCenter,
                     fm.elidedText(_shown, Qt::ElideRight, inner.width() + 1));
    painter.restore();
}

FormulaObject::FormulaObject(const QString& latex, bool display, const MdTextStyle& textStyle,
                             const MarkdownTheme& theme)
    : _latex(latex), _display(display) {
    // Display formulas are set at 18 px. Inline ones follow the text size, or 16 px when it is
    // unset.
    const qreal size = display ? 18 : textStyle.sizeOr(16);
    _formula = cachedFormula(latex, mathStyle(textStyle, size), formula::MathFormula::kDefaultScale);
    _fallbackFont = theme.inlineCodeStyle.withItalic(true).font();
    _fallbackColor = theme.inlineCodeStyle.color.value_or(theme.textColor());
    _fallbackBackground = theme.inlineCodeBackground;
}

QString FormulaObject::copyText() const {
    return _display ? QStringLiteral("$$%1$$").arg(_latex) : QStringLiteral("$%1$").arg(_latex);
}

QSizeF FormulaObject::size(qreal availableWidth) const {
    // The fallback box is the source's advance plus 4 px on each side. A display fallback spans
    // the available width (at least 1) and adds the same 32 px display margin.
    if (!_formula.isValid()) {
        const QFontMetricsF fm(_fallbackFont);
        QString shown = _latex;
        shown.replace(QLatin1Char('\n'), QLatin1Char(' '));
        const qreal w = std::ceil(fm.horizontalAdvance(shown) + 8);
        const qreal cap = availableWidth > 0 ? std::max<qreal>(24, availableWidth) : 1e9;
        return {_display ? std::max<qreal>(1, availableWidth) : std::min(w, cap),
                std::ceil(fm.height() + 4) + (_display ? 32 : 0)};
    }
    const QRectF b = _formula.bounds();
    qreal w = std::ceil(b.width());
    qreal h = std::ceil(b.height());
    // A wider formula shrinks and keeps its aspect: bounds of 400 x 40 with 200 available give 200
    // x 20, the same ratio paint applies.
    if (availableWidth > 0 && w > availableWidth) {
        h = std::ceil(h * availableWidth / w);
        w = availableWidth;
    }
    if (_display)
        return {std::max<qreal>(1, availableWidth), h + 32};
    return {w, h};
}

void FormulaObject::paint(QPainter& painter, const QRectF& rect) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QRectF area = _display ? rect.adjusted(0, 16, 0, -16) : rect;
    if (!_formula.isValid()) {
        const QFontMetricsF fm(_fallbackFont);
        QString shown = _latex;
        shown.replace(QLatin1Char('\n'), QLatin1Char(' '));
        const qreal w = std::min(area.width(), std::ceil(fm.horizontalAdvance(shown) + 8));
        QRectF box(area.left() + (_display ? (area.width() - w) / 2 : 0), area.top(), w, area.height());
        QPainterPath path;
        path.addRoundedRect(box, 4, 4);
        painter.fillPath(path, _fallbackBackground);
        painter.setFont(_fallbackFont);
        painter.setPen(_fallbackColor);
        painter.drawText(box.adjusted(4, 2, -4, -2), Qt::AlignLeft | Qt::AlignVCenter,
                         fm.elidedText(shown, Qt::ElideRight, box.width() - 7));
        painter.restore();
        return;
    }
    const QRectF b = _formula.bounds();
    // The scale drops below 1 only for a formula wider than a non-empty area, so narrow formulas
    // keep their size.
    const qreal scale = b.width() > area.width() && area.width() > 0 ? area.width() / b.width() : 1.0;
    const qreal w = b.width() * scale;
    const qreal x = _display ? area.left() + (area.width() - w) / 2 : area.left();
    painter.translate(x, area.top());
    painter.scale(scale, scale);
    // Offsetting by the negated bounds origin puts the bounds' top-left at the translated origin.
    _formula.paint(painter, QPointF(-b.left(), -b.top()));
    painter.restore();
}

ImageObject::ImageObject(QString url, QString alt, bool dark)
    : _url(std::move(url)), _alt(std::move(alt)), _dark(dark) {}

QSizeF ImageObject::size(qreal availableWidth) const {
    return imageStateSize(_url, availableWidth);
}

void ImageObject::paint(QPainter& painter, const QRectF& rect) const {
    paintImageState(painter, rect, _url, _alt, _dark);
}

QSizeF imageStateSize(const QString& url, qreal availableWidth) {
    const ImageStore::Entry e = ImageStore::instance().lookup(url);
    if (e.state != ImageStore::State::ready)
        return {availableWidth > 0 ? std::min<qreal>(200, std::max<qreal>(availableWidth, 40)) : 200, 150};
    QSizeF s = e.image.deviceIndependentSize();
    if (availableWidth > 0 && s.width() > availableWidth)
        s = QSizeF(availableWidth, s.height() * availableWidth / s.width());
    return {std::max<qreal>(1, std::floor(s.width())), std::max<qreal>(1, std::floor(s.height()))};
}

void paintImageState(QPainter& painter, const QRectF& rect, const QString& url, const QString& alt,
                     bool dark) {
    const ImageStore::Entry e = ImageStore::instance().lookup(url);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(rect, 4, 4);
    if (e.state == ImageStore::State::ready) {
        painter.setClipPath(clip, Qt::IntersectClip);
        // Cover fit: fill the box, cropping the overflow evenly.
        const QSizeF src = e.image.size();
        // Cover fit example: a 400 x 200 image in a 100 x 100 rect gives scale max(0.25, 0.5) =
        // 0.5, a 200 x 200 cut, and a source starting at x 100, y 0. The cut is measured in image
        // pixels.
        const qreal scale = std::max(rect.width() / src.width(), rect.height() / src.height());
        const QSizeF cut(rect.width() / scale, rect.height() / scale);
        const QRectF source((src.width() - cut.width()) / 2, (src.height() - cut.height()) / 2, cut.width(),
                            cut.height());
        painter.drawImage(rect, e.image, source);
    } else {
        painter.fillPath(clip, dark ? QColor(0x3A3C41) : QColor(0xEEEEEE));
        if (e.state == ImageStore::State::loading) {
            QPen pen(QColor(0x9E9E9E), 3);
            pen.setCapStyle(Qt::RoundCap);
            painter.setPen(pen);
            // QPainter angles are in sixteenths of a degree, so this draws a 24 px arc starting at
            // 90 degrees and spanning 270.
            painter.drawArc(QRectF(rect.center() - QPointF(12, 12), QSizeF(24, 24)), 90 * 16, 270 * 16);
        } else {
            const QString text = alt.isEmpty() ? QStringLiteral("图片加载失败") : alt;
            QFont font;
            font.setPixelSize(12);
            const QFontMetricsF fm(font);
            // The 48 px icon, an 8 px gap and one text line are centred as a group, with the text
            // 56 px below the group's top.
            const qreal total = 48 + 8 + fm.height();
            const qreal top = rect.top() + (rect.height() - total) / 2;
            icons::draw(painter, QRectF(rect.left(), top, rect.width(), 48), icons::brokenImage,
                        QColor(0x9E9E9E), 48);
            painter.setFont(font);
            painter.setPen(dark ? QColor(0xA0A4AB) : QColor(0x757575));
            painter.drawText(QRectF(rect.left() + 4, top + 56, rect.width() - 8, fm.height()),
                             Qt::AlignCenter, fm.elidedText(text, Qt::ElideRight, rect.width() - 8));
        }
    }
    painter.restore();
}

} // namespace quenda::markdown
