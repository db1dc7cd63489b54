/*
 * Shows plain text split into paragraphs at line feeds, each with its own cached QTextLayout, and
 * turns pointer and key input into a selection held as two whole-text offsets, _anchor and
 * _cursor. setText reuses paragraphs whose text and offset did not change. layoutAt lays the
 * others out at the widget width and stacks them. heightForWidth answers other widths from small
 * per-paragraph and total caches without keeping those layouts. paintEvent and cursorAt both call
 * layoutAt(width()) first, so they work on layouts for the current width; the font, line-height
 * and cap setters drop the caches they affect.
 */
#include "widgets/shared/selectable_text.h"

#include "widgets/shared/context_menu.h"
#include "widgets/style/app_fonts.h"
#include "widgets/theme/app_theme.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTextBoundaryFinder>

#include <cmath>

namespace quenda {

// Click focus lets the copy and select-all keys reach keyPressEvent after a click, and the
// height-for-width policy makes layouts ask heightForWidth instead of using only sizeHint.
SelectableText::SelectableText(QWidget* parent) : QWidget(parent), _font(AppFonts::text(15)) {
    setCursor(Qt::IBeamCursor);
    setFocusPolicy(Qt::ClickFocus);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void SelectableText::setText(const QString& text) {
    if (text == _text)
        return;
    _text = text;
    // Keep the paragraphs (and their layouts) that did not change.
    std::vector<Paragraph> previous = std::move(_paragraphs);
    _paragraphs.clear();
    int start = 0;
    size_t index = 0;
    for (const QStringView piece : QStringView(_text).split(QLatin1Char('\n'))) {
        if (index < previous.size() && previous[index].text == piece && previous[index].start == start) {
            _paragraphs.push_back(std::move(previous[index]));
        } else {
            Paragraph p;
            p.start = start;
            p.text = piece.toString();
            _paragraphs.push_back(std::move(p));
        }
        // The +1 steps over the line feed, so each start is the paragraph's offset in _text; with
        // "ab\ncd" the second paragraph starts at 3.
        start += static_cast<int>(piece.size()) + 1;
        ++index;
    }
    // The totals depend on every paragraph, so they are recomputed; reused paragraphs keep their
    // own layouts and height caches.
    _layoutWidth = -1;
    _naturalWidth = -1;
    _heights.clear();
    // The selection survives only while both ends still fall inside the new text; -1 (no
    // selection) always passes the check.
    if (_anchor > _text.size() || _cursor > _text.size())
        clearSelection();
    updateGeometry();
    update();
}

// Font and line height change every line's metrics, so all layouts, per-paragraph widths and
// heights, and the totals are dropped together.
void SelectableText::invalidateLayouts() {
    for (Paragraph& p : _paragraphs) {
        p.layout.reset();
        p.width = -1;
        p.naturalWidth = -1;
        p.heights.clear();
    }
    _layoutWidth = -1;
    _naturalWidth = -1;
    _heights.clear();
}

void SelectableText::setTextFont(const QFont& font) {
    _font = font;
    invalidateLayouts();
    updateGeometry();
    update();
}

void SelectableText::setLineHeight(double factor) {
    _lineHeight = factor;
    invalidateLayouts();
    updateGeometry();
}

void SelectableText::setColor(std::optional<QColor> color) {
    _color = color;
    update();
}

void SelectableText::setMonospace(bool monospace) {
    setTextFont(monospace ? AppFonts::monospace(_font.pixelSize()) : AppFonts::text(_font.pixelSize()));
}

// Only the natural width depends on the cap, so the height caches stay valid.
void SelectableText::setNaturalWidthCap(int cap) {
    if (cap == _naturalWidthCap)
        return;
    _naturalWidthCap = cap;
    _naturalWidth = -1;
    updateGeometry();
}

// Widths below 1 are treated as 1 so a collapsed widget still gets one layout. A repeated width
// returns the cached total height at once.
double SelectableText::layoutAt(int width) const {
    width = std::max(1, width);
    if (_layoutWidth == width)
        return _layoutHeight;
    const QFontMetricsF fm(_font);
    // The line pitch is rounded up to whole pixels, and half the extra space goes above each line
    // so the glyphs sit centred. For example, a font height of 20 with factor 1.5 gives a 30 px
    // pitch and 5 px leading.
    const double lineHeight = std::ceil(fm.height() * _lineHeight);
    const double leading = (lineHeight - fm.height()) / 2;
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    double y = 0;
    for (Paragraph& p : _paragraphs) {
        // Only paragraphs without a layout at this width are laid out again, but every y is
        // restacked because an earlier paragraph's height may have changed.
        if (!p.layout || p.width != width) {
            p.layout = std::make_unique<QTextLayout>(p.text, _font);
            p.layout->setTextOption(option);
            p.layout->setCacheEnabled(true);
            double lineY = 0;
            p.layout->beginLayout();
            for (;;) {
                QTextLine line = p.layout->createLine();
                if (!line.isValid())
                    break;
                line.setLineWidth(width);
                line.setPosition(QPointF(0, lineY + leading));
                lineY += lineHeight;
            }
            p.layout->endLayout();
            p.width = width;
            // An empty paragraph still takes one line of height.
            p.height = std::max(lineY, lineHeight);
        }
        p.y = y;
        y += p.height;
    }
    _layoutWidth = width;
    // The total is never less than one line, even before any text has been set.
    _layoutHeight = std::max(y, lineHeight);
    return _layoutHeight;
}

double SelectableText::lineHeightPx() const {
    return std::ceil(QFontMetricsF(_font).height() * _lineHeight);
}

// Answers from the live layout when it is at this width, then from a cache of up to four widths,
// and otherwise counts lines with a temporary layout that is then discarded.
double SelectableText::paragraphHeight(Paragraph& p, int width) const {
    if (p.layout && p.width == width)
        return p.height;
    for (const auto& [w, h] : p.heights)
        if (w == width)
            return h;
    // Count the lines at that width without keeping the layout.
    QTextLayout layout(p.text, _font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    int lines = 0;
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        ++lines;
    }
    layout.endLayout();
    // Lines times the same rounded pitch that layoutAt stacks by, so measured and painted heights
    // agree. When the cache already holds four widths, the oldest entry is evicted first.
    const double h = std::max(1, lines) * lineHeightPx();
    if (p.heights.size() >= 4)
        p.heights.erase(p.heights.begin());
    p.heights.emplace_back(width, h);
    return h;
}

// The method is const but fills mutable caches. It uses the live layout width first, then the
// four-entry totals cache, then the sum of the paragraph heights.
int SelectableText::heightForWidth(int width) const {
    width = std::max(1, width);
    if (width == _layoutWidth)
        return static_cast<int>(std::ceil(_layoutHeight));
    for (const auto& [w, h] : _heights)
        if (w == width)
            return static_cast<int>(std::ceil(h));
    double total = 0;
    for (Paragraph& p : _paragraphs)
        total += paragraphHeight(p, width);
    total = std::max(total, lineHeightPx());
    if (_heights.size() >= 4)
        _heights.erase(_heights.begin());
    _heights.emplace_back(width, total);
    return static_cast<int>(std::ceil(total));
}

int SelectableText::naturalWidth() const {
    if (_naturalWidth < 0) {
        const QFontMetricsF fm(_font);
        double widest = 0;
        // Stops once the widest line reaches the cap, since later paragraphs cannot change
        // min(widest, cap).
        for (Paragraph& p : _paragraphs) {
            if (widest >= _naturalWidthCap)
                break; // wider than anything the caller can use
            if (p.naturalWidth < 0) {
                // Long paragraphs are measured only as far as the cap can matter.
                const QString head = p.text.size() > 400 ? p.text.left(400) : p.text;
                p.naturalWidth = fm.horizontalAdvance(head);
                if (p.text.size() > 400 && p.naturalWidth < _naturalWidthCap)
                    p.naturalWidth = fm.horizontalAdvance(p.text);
            }
            widest = std::max(widest, p.naturalWidth);
        }
        // The result, capped and rounded up plus one pixel, stays cached until the text, font or
        // cap changes.
        _naturalWidth = static_cast<int>(std::ceil(std::min<double>(widest, _naturalWidthCap))) + 1;
    }
    return _naturalWidth;
}

QSize SelectableText::sizeHint() const {
    // Prefers the unwrapped width but at most 600 px, with the height that wrapping at that width
    // would need.
    const int w = std::min(naturalWidth(), 600);
    return {w, heightForWidth(w)};
}

QSize SelectableText::minimumSizeHint() const {
    return {20, QFontMetrics(_font).height()};
}

void SelectableText::resizeEvent(QResizeEvent*) {
    update();
}

void SelectableText::paintEvent(QPaintEvent* event) {
    // Makes sure every paragraph has a layout at the current width before para.layout is
    // dereferenced below.
    layoutAt(width());
    QPainter p(this);
    p.setPen(_color.value_or(currentTheme().scheme.onSurface));
    // With no selection both bounds are 0, so the from < to test below highlights nothing.
    const int selStart = _anchor >= 0 && _cursor >= 0 ? std::min(_anchor, _cursor) : 0;
    const int selEnd = _anchor >= 0 && _cursor >= 0 ? std::max(_anchor, _cursor) : 0;
    const QColor selection = AppTheme::alpha(currentTheme().scheme.primary, 0.30);
    // Only the lines that meet the exposed area are drawn.
    const QRect exposed = event->rect();
    // Paragraphs are stacked by y, so drawing can stop after the first one below the exposed area;
    // the 2 px margin keeps edge lines from being clipped.
    for (const Paragraph& para : _paragraphs) {
        if (para.y > exposed.bottom() + 2)
            break;
        if (para.y + para.height < exposed.top() - 2)
            continue;
        for (int i = 0; i < para.layout->lineCount(); ++i) {
            const QTextLine line = para.layout->lineAt(i);
            const QRectF r = line.rect().translated(0, para.y);
            if (r.bottom() < exposed.top() - 2 || r.top() > exposed.bottom() + 2)
                continue;
            // Line offsets are made whole-text offsets to intersect them with the selection, then
            // turned back to paragraph offsets for cursorToX.
            const int lineStart = para.start + line.textStart();
            const int lineEnd = lineStart + line.textLength();
            const int from = std::max(selStart, lineStart);
            const int to = std::min(selEnd, lineEnd);
            if (from < to) {
                const double x1 = line.cursorToX(from - para.start);
                const double x2 = line.cursorToX(to - para.start);
                p.fillRect(QRectF(std::min(x1, x2), r.top(), std::abs(x2 - x1), r.height()), selection);
            }
            line.draw(&p, QPointF(0, para.y));
        }
    }
}

// Skips paragraphs lying wholly above the point, but the last paragraph is never skipped. Inside a
// paragraph it takes the first line whose bottom is below the point, or the last line, and maps x
// with xToCursor. A point above the text therefore lands on the first line.
int SelectableText::cursorAt(const QPointF& pos) const {
    layoutAt(width());
    for (size_t k = 0; k < _paragraphs.size(); ++k) {
        const Paragraph& para = _paragraphs[k];
        if (pos.y() >= para.y + para.height && k + 1 < _paragraphs.size())
            continue;
        const QTextLayout& layout = *para.layout;
        for (int i = 0; i < layout.lineCount(); ++i) {
            const QTextLine line = layout.lineAt(i);
            if (pos.y() - para.y < line.rect().bottom() || i == layout.lineCount() - 1)
                return para.start + line.xToCursor(pos.x());
        }
        // Reached only when the layout has no lines at all.
        return para.start;
    }
    return static_cast<int>(_text.size());
}

QString SelectableText::selectedText() const {
    if (_anchor < 0 || _cursor < 0 || _anchor == _cursor)
        return {};
    // Works whichever way the drag went: it starts at the lower end and takes the distance between
    // the two ends.
    return _text.mid(std::min(_anchor, _cursor), std::abs(_cursor - _anchor));
}

void SelectableText::selectAll() {
    _anchor = 0;
    // Includes the line feeds, so copying everything returns _text unchanged.
    _cursor = _text.size();
    update();
}

void SelectableText::selectBetween(QPointF from, QPointF to) {
    _anchor = cursorAt(from);
    _cursor = cursorAt(to);
    update();
}

void SelectableText::clearSelection() {
    _anchor = _cursor = -1;
    update();
}

void SelectableText::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // A press collapses the selection to one point; _selecting lets later moves extend it until
    // release or focus loss.
    _anchor = _cursor = cursorAt(event->position());
    _selecting = true;
    update();
}

void SelectableText::mouseMoveEvent(QMouseEvent* event) {
    if (!_selecting)
        return;
    _cursor = cursorAt(event->position());
    update();
}

void SelectableText::mouseReleaseEvent(QMouseEvent*) {
    _selecting = false;
    // On platforms with a primary selection, the dragged text is also put there on release.
    if (!selectedText().isEmpty())
        if (QClipboard* selection = QApplication::clipboard(); selection->supportsSelection())
            selection->setText(selectedText(), QClipboard::Selection);
}

void SelectableText::mouseDoubleClickEvent(QMouseEvent* event) {
    const int at = cursorAt(event->position());
    // The word around the click: start is the click point when it begins a word, otherwise the
    // previous boundary; end is the next boundary. A -1 from the finder is clamped to the ends of
    // the text.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, _text);
    finder.setPosition(at);
    int start = finder.isAtBoundary() && finder.boundaryReasons() & QTextBoundaryFinder::StartOfItem
                    ? at
                    : finder.toPreviousBoundary();
    finder.setPosition(at);
    int end = finder.toNextBoundary();
    if (start < 0)
        start = 0;
    if (end < 0)
        end = _text.size();
    _anchor = start;
    _cursor = end;
    update();
}

void SelectableText::keyPressEvent(QKeyEvent* event) {
    // Copy and select-all are handled here; other keys go on to QWidget so parents can still see
    // them.
    if (event->matches(QKeySequence::Copy)) {
        if (!selectedText().isEmpty())
            QApplication::clipboard()->setText(selectedText());
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SelectableText::contextMenuEvent(QContextMenuEvent* event) {
    // The menu can outlive this widget, so the select-all action checks a QPointer first. The copy
    // action captures the string itself and needs no widget.
    QPointer<SelectableText> self(this);
    std::vector<ContextMenuEntry> entries;
    const QString selected = selectedText();
    if (!selected.isEmpty())
        entries.push_back(ContextMenuItem(
            QStringLiteral("复制"), [selected] { QApplication::clipboard()->setText(selected); },
            std::nullopt, icons::contentCopy));
    entries.push_back(ContextMenuItem(QStringLiteral("全选"), [self] {
        if (self)
            self->selectAll();
    }));
    showContextMenu(this, entries, event->globalPos());
}

void SelectableText::focusOutEvent(QFocusEvent*) {
    // Ends any drag so later moves cannot extend the selection; the selection itself stays.
    _selecting = false;
}

} // namespace quenda
