/*
 * Shapes diagram labels with QTextLayout, caches each shaped line per thread, and builds
 * DiagramTextBlocks that are measured during layout and painted later. measureOneLine is the
 * single route to shaping: it looks in a thread-local hash keyed by text, font key and emphases,
 * and calls shapeOneLine only on a miss. measureTextLine and singleLine measure without wrapping,
 * and singleLine passes multi-line text to wrapped with an effectively unlimited width. wrapped
 * splits on explicit newlines, lets QTextLayout break each part, and measures each resulting line
 * again through the cache so its glyph runs can be reused by paint.
 */
#include "diagrams/core/diagram_text.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QHash>
#include <QPaintEngine>
#include <QPainter>
#include <QTextCharFormat>
#include <QTextLayout>
#include <QTextOption>

namespace quenda::diagrams {

namespace {

// The metrics of one shaped line, plus its glyph runs as QTextLayout placed them at the origin.
// paint offsets these runs by the line's top-left corner.
struct MeasuredLine {
    qreal width = 0;
    qreal ascent = 0;
    qreal height = 0;
    QList<QGlyphRun> glyphRuns;
};

// Emphasis offsets are narrowed to int because FormatRange uses int. A range that is neither bold
// nor italic still gets a format, but that format leaves the base font unchanged.
QList<QTextLayout::FormatRange> formatsOf(const TextEmphases& emphases) {
    QList<QTextLayout::FormatRange> formats;
    for (const TextEmphasis& e : emphases) {
        QTextLayout::FormatRange range;
        range.start = int(e.start);
        range.length = int(e.length);
        if (e.bold)
            range.format.setFontWeight(QFont::Bold);
        if (e.italic)
            range.format.setFontItalic(true);
        formats.append(range);
    }
    return formats;
}

// NoWrap with a line width of 0 makes the single line hold the whole text, so naturalTextWidth is
// its unbroken width. Glyph runs are read only after endLayout, and only for non-empty text.
MeasuredLine shapeOneLine(const QString& text, const QFont& font, const TextEmphases& emphases) {
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    if (!emphases.isEmpty())
        layout.setFormats(formatsOf(emphases));
    layout.beginLayout();
    QTextLine line = layout.createLine();
    MeasuredLine measured;
    if (line.isValid()) {
        line.setLineWidth(0);
        measured = {line.naturalTextWidth(), line.ascent(), line.height(), {}};
    }
    layout.endLayout();
    if (!text.isEmpty())
        measured.glyphRuns = layout.glyphRuns();
    // This also covers a layout that produced no valid line. The replacement drops any glyph runs,
    // so paint falls back to drawing real text for that line.
    if (measured.height <= 0) {
        // An empty text still occupies one line of the font.
        const QFontMetricsF metrics(font);
        measured = {0, metrics.ascent(), metrics.height(), {}};
    }
    return measured;
}

// Diagrams measure a label for the layout and shape it again to paint it, and the same texts
// (participant names, types, keys) recur: lines are shaped once per font and emphasis. The cache
// is per thread and starts over when it grows large. It is never destroyed: its glyphs must not
// outlive the application's font system at exit, and a new application starts a new cache.
struct LineKey {
    QString text;
    // QFont::key() is a string built from the font's attributes, so equal fonts built separately
    // share cache entries.
    QString font;
    TextEmphases emphases;

    bool operator==(const LineKey&) const = default;
};

// Only the number of emphases goes into the hash. Keys that differ only in their emphasis ranges
// land in the same bucket and are told apart by operator==.
size_t qHash(const LineKey& key, size_t seed = 0) {
    return qHashMulti(seed, key.text, key.font, key.emphases.size());
}

// The owner pointer notices when the thread sees a different QCoreApplication instance, for
// example after an application is recreated. In that case a fresh hash is allocated and the old
// one is abandoned rather than deleted.
MeasuredLine measureOneLine(const QString& text, const QFont& font, const TextEmphases& emphases = {}) {
    constexpr qsizetype kCacheLimit = 4096;
    thread_local QHash<LineKey, MeasuredLine>* cache = nullptr;
    thread_local const QCoreApplication* owner = nullptr;
    if (!cache || owner != QCoreApplication::instance()) {
        cache = new QHash<LineKey, MeasuredLine>;
        owner = QCoreApplication::instance();
    }
    LineKey key{text, font.key(), emphases};
    if (const auto it = cache->constFind(key); it != cache->cend())
        return *it;
    // At 4096 entries the whole cache is emptied instead of evicting single entries. The line
    // being measured becomes the first entry of the fresh cache.
    if (cache->size() >= kCacheLimit)
        cache->clear();
    MeasuredLine measured = shapeOneLine(text, font, emphases);
    cache->insert(std::move(key), measured);
    return measured;
}

} // namespace

// For text containing '\n', each part is measured with its own slice of the emphases. start skips
// the part plus its newline, so "ab\ncd" slices at 0 and 3. The result is the widest part's width
// and the sum of all heights, and a trailing newline adds one empty line's height.
QSizeF measureTextLine(const QString& text, const DiagramTextStyle& style, const TextEmphases& emphases) {
    const QFont font = style.font();
    if (text.contains(u'\n')) {
        QSizeF size;
        qsizetype start = 0;
        for (const QString& part : text.split(u'\n')) {
            const MeasuredLine line = measureOneLine(part, font, sliceEmphases(emphases, start, part.size()));
            size.setWidth(qMax(size.width(), line.width));
            size.setHeight(size.height() + line.height);
            start += part.size() + 1;
        }
        return size;
    }
    const MeasuredLine line = measureOneLine(text, font, emphases);
    return {line.width, line.height};
}

// With maxLines set to the number of parts, "a\nb\nc" gives 3. At a width of 1e9, each explicit
// line stays whole and none is cut with an ellipsis.
DiagramTextBlock DiagramTextBlock::singleLine(const QString& text, const DiagramTextStyle& style,
                                              const TextEmphases& emphases) {
    if (text.contains(u'\n'))
        return wrapped(text, style, 1e9, int(text.count(u'\n')) + 1, emphases);
    DiagramTextBlock block;
    block._font = style.font();
    block._color = style.color;
    const MeasuredLine line = measureOneLine(text, block._font, emphases);
    block._lines.append({text, line.width, line.ascent, line.height, line.glyphRuns, emphases});
    block._width = line.width;
    block._height = line.height;
    return block;
}

// maxWidth and maxLines are clamped to at least 1, so a zero or negative width or count still
// yields one line.
DiagramTextBlock DiagramTextBlock::wrapped(const QString& text, const DiagramTextStyle& style, qreal maxWidth,
                                           int maxLines, const TextEmphases& emphases) {
    DiagramTextBlock block;
    block._font = style.font();
    block._color = style.color;
    maxWidth = qMax<qreal>(maxWidth, 1);
    maxLines = qMax(maxLines, 1);
    if (text.contains(u'\n')) {
        // Explicit line breaks: each part wraps on its own, within the lines left.
        const QStringList parts = text.split(u'\n');
        qsizetype start = 0;
        // Each part is given only the lines still free, so the total never exceeds maxLines.
        // Emphases are sliced per part, with the offset advancing past each newline.
        for (qsizetype i = 0; i < parts.size() && block._lines.size() < maxLines; ++i) {
            DiagramTextBlock part = wrapped(parts[i], style, maxWidth, maxLines - int(block._lines.size()),
                                            sliceEmphases(emphases, start, parts[i].size()));
            start += parts[i].size() + 1;
            block._lines.append(part._lines);
            block._width = qMax(block._width, part._width);
            block._height += part._height;
            // The line already ends with an ellipsis when the recursive call cut its own part, and
            // then none is added again.
            if (block._lines.size() >= maxLines && i + 1 < parts.size() &&
                !block._lines.back().text.endsWith(QChar(0x2026))) {
                // Text remains: the last line ends with an ellipsis.
                Line& last = block._lines.back();
                const QFontMetricsF metrics(block._font);
                // The ellipsis is appended before eliding, so a line that fits still ends with it.
                // The check below guarantees an ellipsis even if elidedText returns text without
                // one.
                QString cut = metrics.elidedText(last.text + QChar(0x2026), Qt::ElideRight, maxWidth);
                if (!cut.endsWith(QChar(0x2026)))
                    cut += QChar(0x2026);
                // The ellipsis character is excluded from the slice, so it is never emphasised.
                const TextEmphases kept = sliceEmphases(last.emphases, 0, cut.size() - 1);
                const MeasuredLine measured = measureOneLine(cut, block._font, kept);
                last = {cut, measured.width, measured.ascent, measured.height, measured.glyphRuns, kept};
                block._width = qMax(block._width, measured.width);
            }
        }
        return block;
    }
    // Most labels fit on one line: no wrapping needed.
    const MeasuredLine whole = measureOneLine(text, block._font, emphases);
    if (whole.width <= maxWidth) {
        block._lines.append({text, whole.width, whole.ascent, whole.height, whole.glyphRuns, emphases});
        block._width = whole.width;
        block._height = whole.height;
        return block;
    }

    // Breaks at word boundaries, and breaks inside a word only when the word alone is wider than
    // maxWidth.
    QTextLayout layout(text, block._font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    if (!emphases.isEmpty())
        layout.setFormats(formatsOf(emphases));
    layout.beginLayout();
    struct Span {
        qsizetype start;
        qsizetype length;
    };
    QList<Span> spans;
    bool more = false;
    // Each line is given the width before the count check. The line created after maxLines spans
    // are recorded is not kept: its existence only shows that text remains (more).
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(maxWidth);
        if (spans.size() == maxLines) {
            more = true;
            break;
        }
        spans.append({line.textStart(), line.textLength()});
    }
    layout.endLayout();

    const QFontMetricsF metrics(block._font);
    // Each span is measured again through the cache instead of using the QTextLine directly, so
    // every line has its own glyph runs starting at the origin.
    for (qsizetype i = 0; i < spans.size(); ++i) {
        QString lineText;
        TextEmphases lineEmphases;
        // With maxLines 2 and text that would wrap into 3 lines, the second line takes everything
        // from its own start to the end and is elided to maxWidth. If elidedText returns that rest
        // unchanged, an ellipsis is appended anyway, because text was cut.
        if (more && i == spans.size() - 1) {
            // The last line takes the rest of the text and is cut with an ellipsis.
            const QString rest = text.mid(spans[i].start);
            lineText = metrics.elidedText(rest, Qt::ElideRight, maxWidth);
            if (lineText == rest)
                lineText = rest + QChar(0x2026);
            lineEmphases = sliceEmphases(emphases, spans[i].start, lineText.size() - 1);
        } else {
            lineText = text.mid(spans[i].start, spans[i].length);
            // The spaces a line broke at do not count towards its width.
            while (!lineText.isEmpty() && lineText.back().isSpace())
                lineText.chop(1);
            lineEmphases = sliceEmphases(emphases, spans[i].start, lineText.size());
        }
        const MeasuredLine measured = measureOneLine(lineText, block._font, lineEmphases);
        block._lines.append(
            {lineText, measured.width, measured.ascent, measured.height, measured.glyphRuns, lineEmphases});
        block._width = qMax(block._width, measured.width);
        block._height += measured.height;
    }
    // Guarantees at least one line, one font-line high, whenever the layout produced none.
    if (block._lines.isEmpty()) {
        const MeasuredLine measured = measureOneLine(QString(), block._font);
        block._lines.append({QString(), 0, measured.ascent, measured.height, {}, {}});
        block._height = measured.height;
    }
    return block;
}

// Each line is centred at left + (boxWidth - width) / 2, so a 60-wide line in a 100-wide box
// starts 20 in. y advances by every line's height, empty lines included, so blank lines keep their
// space. save/restore leaves the caller's font and pen untouched.
void DiagramTextBlock::paint(QPainter& painter, QPointF topLeft, qreal boxWidth) const {
    if (boxWidth < 0)
        boxWidth = _width;
    painter.save();
    painter.setFont(_font);
    painter.setPen(_color);
    // Raster painting reuses the glyphs shaped at layout; vector output (SVG) keeps real text.
    const bool raster = painter.paintEngine() && painter.paintEngine()->type() == QPaintEngine::Raster;
    qreal y = topLeft.y();
    for (const Line& line : _lines) {
        if (!line.text.isEmpty()) {
            const qreal x = topLeft.x() + (boxWidth - line.width) / 2;
            if (raster && !line.glyphRuns.isEmpty()) {
                for (const QGlyphRun& run : line.glyphRuns)
                    painter.drawGlyphRun(QPointF(x, y), run);
            } else if (!line.emphases.isEmpty()) {
                // Emphasised text without glyph runs is laid out again so the bold and italic
                // faces appear. QTextLayout draws from the line's top, while drawText below needs
                // the baseline at y + ascent.
                QTextLayout layout(line.text, _font);
                QTextOption option;
                option.setWrapMode(QTextOption::NoWrap);
                layout.setTextOption(option);
                layout.setFormats(formatsOf(line.emphases));
                layout.beginLayout();
                QTextLine textLine = layout.createLine();
                if (textLine.isValid())
                    textLine.setLineWidth(0);
                layout.endLayout();
                layout.draw(&painter, QPointF(x, y));
            } else {
                painter.drawText(QPointF(x, y + line.ascent), line.text);
            }
        }
        y += line.height;
    }
    painter.restore();
}

} // namespace quenda::diagrams
