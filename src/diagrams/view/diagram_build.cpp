/*
 * Turns diagram source into either a drawn box or the error the view shows, and keeps built
 * results in one cache shared across the process. buildDiagram strips accessibility lines and asks
 * DiagramRouter for a pipeline, then runs it. When front matter carries a title that the diagram
 * does not set itself, the box is wrapped with that title centred above it. Anything thrown
 * becomes a renderFailed error. cachedBuildDiagram keys results by constraints, three theme
 * colours and the source, checks the full theme on a hit, and otherwise builds and stores the
 * result at a cost that grows with the source length.
 */
#include "diagrams/view/diagram_build.h"

#include "diagrams/core/diagram_syntax.h"
#include "diagrams/core/diagram_text.h"
#include "diagrams/view/diagram_router.h"
#include "utils/lru_cache.h"

#include <QPainter>
#include <QRegularExpression>

#include <exception>
#include <new>

namespace quenda::diagrams {

namespace {

// The `title:` of a front-matter block (`---` ... `---`) before the diagram, when the diagram
// itself has no title (a `title` line, or `pie title ...`).
std::optional<QString> frontMatterTitle(const QString& source) {
    // Each line is matched on its own, so ^ and $ are that line's bounds; the lazy group and the
    // trailing \s* leave the captured value without surrounding spaces.
    static const QRegularExpression titleLine(QStringLiteral(R"re(^title\s*:\s*(.+?)\s*$)re"));
    // Multiline, so a `title` keyword at the start of any body line counts, as does a title after
    // `pie` on the same line, e.g. `pie showData title Pets`.
    static const QRegularExpression ownTitle(QStringLiteral(R"re(^\s*(?:pie\b.*\s)?title\b)re"),
                                             QRegularExpression::MultilineOption);
    // Only the text before the body is scanned, so a `title:` line inside the diagram itself is
    // never taken for front matter.
    const qsizetype body = DiagramRouter::bodyStart(source);
    const QStringList head = source.left(body).split(u'\n');
    bool inside = false;
    std::optional<QString> title;
    for (const QString& line : head) {
        // The first `---` line opens the block and the next one ends the scan; lines outside the
        // block are ignored.
        if (line.trimmed() == u"---") {
            if (inside)
                break;
            inside = true;
        } else if (inside) {
            if (const QRegularExpressionMatch m = titleLine.match(line); m.hasMatch()) {
                QString text = m.captured(1);
                // One pair of matching quotes is removed: `"Sales"` gives `Sales`, while `"Sales'`
                // is kept as written.
                if (text.size() >= 2 && (text.front() == u'"' || text.front() == u'\'') &&
                    text.back() == text.front())
                    text = text.mid(1, text.size() - 2);
                // A blank or quotes-only title leaves any earlier one in place; a later non-blank
                // `title:` line replaces it.
                if (!text.trimmed().isEmpty())
                    title = text.trimmed();
            }
        }
    }
    // The diagram's own title wins, so the front-matter title is dropped whenever the body has a
    // `title` line.
    if (!title || ownTitle.match(source.mid(body)).hasMatch())
        return std::nullopt;
    return title;
}

// The box with the title centred above it.
DiagramBox withTitle(DiagramBox box, const QString& title, const MermaidDiagramTheme& theme) {
    const DiagramTextBlock text =
        DiagramTextBlock::singleLine(title, theme.nodeTextStyle.withSize(16).withWeight(600));
    // The band is the text height plus 8 above and 8 below, matching the y of 8 at which the text
    // is painted.
    const double titleHeight = text.size().height() + 16;
    const QSizeF inner = box.size;
    // At least 16 pixels of margin on each side of the title: a box 100 wide under a title 120
    // wide becomes 152 wide.
    const double width = qMax(inner.width(), text.size().width() + 32);
    DiagramBox out;
    out.size = QSizeF(width, inner.height() + titleHeight);
    // The inner box is moved into the closure, so the returned box owns the whole drawing.
    out.paint = [text, inner, width, titleHeight, box = std::move(box)](QPainter& painter) {
        text.paint(painter, QPointF(0, 8), width);
        painter.save();
        // Centres the diagram under the band; with width 152 and an inner width of 100 it shifts
        // 26 to the right, and restore undoes the shift.
        painter.translate((width - inner.width()) / 2, titleHeight);
        box.paintOn(painter);
        painter.restore();
    };
    return out;
}

} // namespace

DiagramBuildResult buildDiagram(const QString& written, const DiagramConstraints& constraints,
                                const MermaidDiagramTheme& theme) {
    // Accessibility lines are removed before routing, so they are never taken for the diagram's
    // keyword line and the pipeline never sees them.
    const QString source = syntax::withoutAccessibilityLines(written);
    const std::unique_ptr<DiagramPipeline> pipeline = DiagramRouter::detect(source);
    if (!pipeline)
        return MermaidDiagramError{MermaidDiagramErrorType::unsupportedDiagram, kUnsupportedDiagramMessage};
    try {
        // The title is looked for only after the pipeline succeeds, so a failed build gives a
        // plain error.
        DiagramBox box = pipeline->process(source, constraints, theme);
        if (const std::optional<QString> title = frontMatterTitle(source))
            return withTitle(std::move(box), *title, theme);
        return box;
    } catch (const DiagramFormatError& error) {
        return MermaidDiagramError{MermaidDiagramErrorType::renderFailed,
                                   kRenderFailedPrefix + error.message()};
    } catch (const std::exception& error) {
        return MermaidDiagramError{MermaidDiagramErrorType::renderFailed,
                                   kRenderFailedPrefix + QString::fromUtf8(error.what())};
    } catch (...) {
        return MermaidDiagramError{MermaidDiagramErrorType::renderFailed,
                                   kRenderFailedPrefix + QStringLiteral("unknown error")};
    }
}

namespace {

// The full theme is stored because the cache key holds only three of its colours.
struct Slot {
    MermaidDiagramTheme theme;
    DiagramBuildResult result;
};

LruCache<QString, Slot>& diagramCache() {
    // A budget of 16 MiB of estimated cost, shared by every caller in the process.
    static LruCache<QString, Slot> cache(16LL * 1024 * 1024);
    return cache;
}

} // namespace

void releaseDiagramCache() {
    diagramCache().clear();
}

DiagramBuildResult cachedBuildDiagram(const QString& source, const DiagramConstraints& constraints,
                                      const MermaidDiagramTheme& theme) {
    LruCache<QString, Slot>& cache = diagramCache();
    // The key is maxWidth|maxHeight|nodeFill|background|lineColor| followed by the source, so a
    // change to the size, to these colours or to the text misses.
    QString key = QStringLiteral("%1|%2|%3|%4|%5|")
                      .arg(constraints.maxWidth)
                      .arg(constraints.maxHeight)
                      .arg(theme.nodeFill.name(QColor::HexArgb))
                      .arg(theme.background.name(QColor::HexArgb))
                      .arg(theme.lineColor.name(QColor::HexArgb));
    key += source;
    // An entry whose theme differs in some other field counts as a miss; the result is then
    // rebuilt and inserted again under the same key.
    if (const Slot* hit = cache.find(key); hit && hit->theme == theme)
        return hit->result;
    // Errors are cached as well, so a failing source is not built again until its entry is
    // evicted.
    DiagramBuildResult result = buildDiagram(source, constraints, theme);
    // What a laid-out diagram weighs grows with its source: a few hundred bytes per character of
    // it (positions, measured labels, paths).
    const qint64 cost = 16 * 1024 + qint64(source.size()) * 256;
    // A source of 1,000 characters costs 16,384 + 256,000 = 272,384 against the 16 MiB budget.
    cache.insert(key, Slot{theme, result}, cost);
    return result;
}

} // namespace quenda::diagrams
