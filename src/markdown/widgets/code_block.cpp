/*
 * Builds a code block widget: a toolbar with a language badge and a copy button, the code in a
 * horizontally scrolling FlowView, and, when folding applies, a bar that folds the code down to
 * its first lines or unfolds it. Changes go through rebuildText, which recreates the flow and
 * colours it from the shared highlight cache, either at once or through highlightLater on the
 * thread pool. Streamed text that only grows goes through setCode, which appends to the existing
 * flow instead. Highlight trees are flattened into colour spans, and applyColours recolours only
 * from the first span that changed. heightForWidth sums the toolbar, code, scroll bar and fold bar
 * so the hosting block view can size the widget.
 */
#include "markdown/widgets/code_block.h"

#include "markdown/highlight/highlight_cache.h"
#include "markdown/widgets/flow_builder.h"
#include "markdown/widgets/flow_selection.h"
#include "markdown/widgets/md_icons.h"
#include "markdown/widgets/scroll_style.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextCursor>
#include <QThreadPool>
#include <QTimer>

namespace quenda::markdown {

namespace {

// heightForWidth, resizeEvent and paintEvent all read these two heights, so changing one moves the
// code area, dividers and fold bar together.
constexpr int kToolbarHeight = 36;
constexpr int kFoldBarHeight = 32;
// Shown text up to this size is coloured at once; longer text is coloured on the thread pool.
constexpr int kSyncHighlightChars = 4000;

// A 12-pixel application font is shared by the copy button and the fold bar, so sizeHint measures
// with the same font paintEvent draws with.
QFont smallFont(int weight = 400) {
    QFont f = QGuiApplication::font();
    f.setPixelSize(12);
    f.setWeight(static_cast<QFont::Weight>(weight));
    return f;
}

// Lives on the UI thread; highlight results are handed back through it.
QObject* uiDispatcher() {
    // Created once on first call; a QObject belongs to the thread that creates it, so the first
    // call must happen on the UI thread for queued calls posted to it to run there.
    static QObject* dispatcher = new QObject;
    return dispatcher;
}

} // namespace

// ---------------------------------------------------------------- copy button

CopyButton::CopyButton(QString text, QWidget* parent) : Pressable(parent), _text(std::move(text)) {
    // Fixed at its hint so swapping between the two labels never resizes the button.
    connect(this, &Pressable::clicked, this, &CopyButton::copy);
    setFixedSize(sizeHint());
}

QSize CopyButton::sizeHint() const {
    const QFontMetrics fm(smallFont());
    // The width is an 8-pixel margin, the 14-pixel icon, a 4-pixel gap, the wider of the two
    // labels and an 8-pixel margin, so either label fits at the same size.
    return {8 + 14 + 4 +
                std::max(fm.horizontalAdvance(QStringLiteral("复制")),
                         fm.horizontalAdvance(QStringLiteral("已复制"))) +
                8,
            24};
}

void CopyButton::copy() {
    QApplication::clipboard()->setText(_text);
    _copied = true;
    // Each copy bumps the generation, so the timer from an earlier click finds a newer value and
    // does nothing; the copied state lasts 2 seconds from the last click.
    const int generation = ++_generation;
    update();
    // With this as the context object, the timer is dropped if the button is destroyed first.
    QTimer::singleShot(2000, this, [this, generation] {
        if (generation == _generation) {
            _copied = false;
            update();
        }
    });
}

void CopyButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (hovered()) {
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 4, 4);
        // A translucent rounded fill marks hover over the whole button.
        p.fillPath(path, QColor(128, 128, 128, 40));
    }
    const QColor color = _copied ? QColor(0x4CAF50) : QColor(0x9E9E9E);
    icons::draw(p, QRectF(8, 5, 14, 14), _copied ? icons::check : icons::copy, color, 14);
    p.setFont(smallFont());
    p.setPen(color);
    // Text starts at 26, just right of the icon at 8 with width 14 plus a 4-pixel gap.
    p.drawText(QRect(26, 0, width() - 26, height()), Qt::AlignVCenter | Qt::AlignLeft,
               _copied ? QStringLiteral("已复制") : QStringLiteral("复制"));
}

// ---------------------------------------------------------------- colours

QColor highlightColor(const QString& scope, bool dark) {
    struct Pair {
        QRgb light, dark;
    };
    // Each scope maps to one colour for light backgrounds and one for dark; the table is built
    // once, on first call.
    static const QHash<QString, Pair> palette = {
        {QStringLiteral("keyword"), {0xD73A49, 0xC678DD}},
        {QStringLiteral("built_in"), {0x005CC5, 0xE5C07B}},
        {QStringLiteral("string"), {0x032F62, 0x98C379}},
        {QStringLiteral("number"), {0x005CC5, 0xD19A66}},
        {QStringLiteral("comment"), {0x6A737D, 0x5C6370}},
        {QStringLiteral("function"), {0x6F42C1, 0x61AFEF}},
        {QStringLiteral("title"), {0x6F42C1, 0x61AFEF}},
        {QStringLiteral("class"), {0x6F42C1, 0xE5C07B}},
        {QStringLiteral("type"), {0x005CC5, 0xE06C75}},
        {QStringLiteral("variable"), {0x24292E, 0xE06C75}},
        {QStringLiteral("params"), {0x24292E, 0xE06C75}},
        {QStringLiteral("operator"), {0xD73A49, 0x56B6C2}},
        {QStringLiteral("literal"), {0x005CC5, 0x56B6C2}},
        {QStringLiteral("attr"), {0x005CC5, 0xD19A66}},
        {QStringLiteral("meta"), {0x6F42C1, 0x61AFEF}},
        {QStringLiteral("tag"), {0x22863A, 0xE06C75}},
        {QStringLiteral("name"), {0x22863A, 0xE06C75}},
        {QStringLiteral("selector-tag"), {0x22863A, 0xE06C75}},
        {QStringLiteral("selector-class"), {0x6F42C1, 0xD19A66}},
        {QStringLiteral("selector-id"), {0x005CC5, 0x61AFEF}},
        {QStringLiteral("property"), {0x005CC5, 0x56B6C2}},
        {QStringLiteral("regexp"), {0x032F62, 0x98C379}},
        {QStringLiteral("symbol"), {0x005CC5, 0x61AFEF}},
        // The highlighter's other class names, in the same two palettes.
        {QStringLiteral("attribute"), {0x005CC5, 0xD19A66}},
        {QStringLiteral("selector-pseudo"), {0x6F42C1, 0xD19A66}},
        {QStringLiteral("selector-attr"), {0x6F42C1, 0xD19A66}},
        {QStringLiteral("addition"), {0x22863A, 0x98C379}},
        {QStringLiteral("deletion"), {0xB31D28, 0xE06C75}},
        {QStringLiteral("section"), {0x005CC5, 0xE06C75}},
        {QStringLiteral("bullet"), {0xE36209, 0x61AFEF}},
        {QStringLiteral("quote"), {0x22863A, 0x5C6370}},
        {QStringLiteral("code"), {0x032F62, 0x98C379}},
        {QStringLiteral("link"), {0x032F62, 0x56B6C2}},
    };
    auto find = [&](const QString& key) -> const Pair* {
        const auto it = palette.constFind(key);
        return it == palette.constEnd() ? nullptr : &*it;
    };
    // Lookup falls back in steps: the full scope, then its first space-separated word, then that
    // word before its first dot. For example, "title.function x" misses, "title.function" misses,
    // and "title" hits.
    const Pair* hit = find(scope);
    if (!hit) {
        const QString word = scope.section(QLatin1Char(' '), 0, 0);
        hit = find(word);
        if (!hit)
            hit = find(word.section(QLatin1Char('.'), 0, 0));
    }
    if (!hit)
        return QColor(dark ? 0xABB2BF : 0x24292E);
    return QColor(dark ? hit->dark : hit->light);
}

std::vector<ColourSpan> flattenHighlight(const HighlightResult& result, bool dark, int codeLength) {
    std::vector<ColourSpan> spans;
    // Walk the tree, painting each node's own stretches (outside its children) in its colour.
    std::function<void(const HighlightNode&, std::optional<QColor>)> walk =
        [&](const HighlightNode& node, std::optional<QColor> inherited) {
            const std::optional<QColor> color =
                node.scope.isEmpty() ? inherited : highlightColor(node.scope, dark);
            // Node ranges are clipped to [0, codeLength] so no span reaches past the text being
            // coloured.
            const int end = std::min(codeLength, node.start + node.length);
            int at = std::max(0, node.start);
            for (const HighlightNode& child : node.children) {
                // Clamped into [at, end] so overlapping or out-of-order children never give a
                // negative or out-of-range gap; a node covering 0-20 with a child at 5-10 yields
                // 0-5, the child's spans, then 10-20.
                const int childStart = std::clamp(child.start, at, end);
                if (color && childStart > at)
                    spans.push_back({at, childStart - at, *color});
                walk(child, color);
                // at only moves forward, so a child ending before an earlier one cannot make text
                // be coloured twice.
                at = std::max(at, std::min(end, child.start + child.length));
            }
            if (color && end > at)
                spans.push_back({at, end - at, *color});
        };
    for (const HighlightNode& node : result.nodes)
        walk(node, std::nullopt);
    return spans;
}

// ---------------------------------------------------------------- code block

CodeBlockWidget::CodeBlockWidget(QString code, std::optional<QString> language, const MarkdownTheme& theme,
                                 const MarkdownConfig& config, std::optional<bool> initialExpanded,
                                 std::function<void(bool)> onToggle, QWidget* parent)
    : MdBlockWidget(parent), _code(std::move(code)), _language(std::move(language)), _theme(theme),
      _fold(config.foldCodeBlocks), _threshold(std::max(1, config.foldThresholdLines)),
      _isExpanded(initialExpanded.value_or(false)), _onToggle(std::move(onToggle)) {
    // Tracking lets mouseMoveEvent see hover over the fold bar without a button pressed.
    setMouseTracking(true);
    _scroll = new QScrollArea(this);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // There is no vertical bar because heightForWidth makes the widget as tall as its code; only
    // horizontal scrolling happens inside.
    _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The holder is sized by placeCode rather than by the scroll area, so long lines stay full
    // width and scroll sideways.
    _scroll->setWidgetResizable(false);
    auto* holder = new QWidget;
    _view = new FlowView(holder);
    _scroll->setWidget(holder);
    styleReplyScrollArea(_scroll, _theme);
    _copy = new CopyButton(_code, this);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Height-for-width makes hosting code ask heightForWidth, which WidgetBlock::layout does.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    rebuildText();
}

int CodeBlockWidget::lineCount() const {
    return _lines;
}

bool CodeBlockWidget::foldApplies() const {
    // Folding applies only when enabled and the code has more lines than the threshold, which the
    // constructor clamps to at least 1.
    return _fold && lineCount() > _threshold;
}

QString CodeBlockWidget::shownText() const {
    if (!foldApplies() || _isExpanded)
        return _code;
    int at = -1;
    // Finds the threshold-th newline and keeps the text before it; threshold 3 on "a\nb\nc\nd"
    // stops at the third newline and shows "a\nb\nc".
    for (int i = 0; i < _threshold; ++i) {
        at = _code.indexOf(QLatin1Char('\n'), at + 1);
        if (at < 0)
            return _code;
    }
    return _code.left(at);
}

QString CodeBlockWidget::foldText() const {
    if (!foldApplies())
        return {};
    return _isExpanded ? QStringLiteral("收起代码")
                       : QStringLiteral("展开代码 (还有 %1 行)").arg(lineCount() - _threshold);
}

void CodeBlockWidget::setCode(const QString& code) {
    if (code == _code)
        return;
    // A streamed block growing: the shorter text will not be shown again, so its colours need not
    // be kept.
    if (_language && code.startsWith(_code))
        HighlightCache::instance().forget(shownText(), *_language);
    _code = code;
    _copy->setText(_code);
    // The line count is newlines plus one, so a trailing newline counts as an empty last line.
    _lines = int(_code.count(QLatin1Char('\n'))) + 1;
    const QString shown = shownText();
    if (shown != _shown) {
        // With no flow yet, or when the new shown text does not extend the old one, the whole flow
        // is rebuilt and recoloured.
        if (!_view->flow() || !shown.startsWith(_shown)) {
            rebuildText();
            return;
        }
        // A streamed block grows at its end: add the new text, coloured once its colours arrive.
        FlowBuilder::appendPlain(*_view->flow(), shown.mid(_shown.size()), _theme.codeBlockStyle,
                                 _theme.codeBlockStyle.color.value_or(_theme.textColor()));
        _shown = shown;
        _view->flowChanged();
        highlightLater();
    }
    // Folded code keeps its first lines; only the fold bar's count changes.
    placeCode();
}

void CodeBlockWidget::toggle() {
    // The shown text changes with the fold state, so the flow is rebuilt before onToggle reports
    // the new state.
    _isExpanded = !_isExpanded;
    rebuildText();
    if (_onToggle)
        _onToggle(_isExpanded);
}

bool CodeBlockWidget::wantsColours() const {
    // Colouring needs a non-empty language and non-empty shown text of at most kHighlightMaxChars.
    return _language && !_language->isEmpty() && !_shown.isEmpty() && _shown.size() <= kHighlightMaxChars;
}

void CodeBlockWidget::rebuildText() {
    _lines = int(_code.count(QLatin1Char('\n'))) + 1;
    _shown = shownText();
    const QColor textColor = _theme.codeBlockStyle.color.value_or(_theme.textColor());
    // A fresh plain flow replaces the old one, so the old spans are cleared and the generation
    // bumped; background results for the previous text are then not applied.
    _view->setFlow(FlowBuilder::plain(_shown, _theme.codeBlockStyle, textColor, true), false);
    _colours.clear();
    ++_highlightGeneration;
    if (wantsColours()) {
        HighlightCache& cache = HighlightCache::instance();
        // There are three paths: a cached result is applied at once, text up to
        // kSyncHighlightChars is highlighted synchronously here, and longer text goes to the
        // thread pool and stays plain until its result arrives.
        if (const SharedHighlight kept = cache.find(_shown, *_language))
            applyColours(*kept, _shown);
        else if (_shown.size() <= kSyncHighlightChars)
            applyColours(*cache.highlight(_shown, *_language), _shown);
        else
            highlightLater();
    }
    placeCode();
}

void CodeBlockWidget::placeCode() {
    QWidget* holder = _scroll->widget();
    const QSize s = _view->sizeHint();
    const QMarginsF pad = _theme.codeBlockPadding;
    // The view sits inside the padding, and the holder takes the view's size plus padding, so the
    // scroll area knows the full content width.
    _view->setGeometry(int(pad.left()), int(pad.top()), s.width(), s.height());
    holder->resize(int(s.width() + pad.left() + pad.right()), int(s.height() + pad.top() + pad.bottom()));
    // updateGeometry tells the host the height may have changed; resizeEvent is called directly
    // because the fold bar may appear or vanish without the widget's size changing.
    updateGeometry();
    resizeEvent(nullptr);
    update();
}

void CodeBlockWidget::highlightLater() {
    if (!wantsColours())
        return;
    // At most one job runs per widget; a request during a run sets _highlightAgain, and the
    // finishing job starts another.
    if (_highlightRunning) {
        _highlightAgain = true;
        return;
    }
    _highlightRunning = true;
    _highlightAgain = false;
    const int generation = _highlightGeneration;
    QPointer<CodeBlockWidget> self(this);
    // Copied by value so the worker never touches widget members.
    const QString shown = _shown;
    const QString language = *_language;
    QObject* dispatcher = uiDispatcher(); // made here, on the UI thread, the first time
    QThreadPool::globalInstance()->start([self, generation, shown, language, dispatcher] {
        SharedHighlight result = HighlightCache::instance().highlight(shown, language);
        // The result is posted back through the dispatcher as a queued call so it runs on the UI
        // thread, where the QPointer shows whether the widget still exists.
        QMetaObject::invokeMethod(
            dispatcher,
            [self, generation, shown, language, result = std::move(result)] {
                if (!self)
                    return;
                self->_highlightRunning = false;
                // Colours of an earlier text still fit while the shown text only grew from it.
                if (self->_highlightGeneration == generation && self->_shown.startsWith(shown))
                    self->applyColours(*result, shown);
                // The cached result for a text already streamed past is dropped.
                if (self->_shown != shown)
                    HighlightCache::instance().forget(shown, language); // streamed past it
                // Runs again if asked during this run or if the text was rebuilt, so the latest
                // shown text is eventually coloured.
                if (self->_highlightAgain || self->_highlightGeneration != generation)
                    self->highlightLater();
            },
            Qt::QueuedConnection);
    });
}

void CodeBlockWidget::applyColours(const std::optional<HighlightResult>& result, const QString& forText) {
    // An empty or missing result leaves the text plain.
    if (!result || result->nodes.empty())
        return;
    // The dark palette is chosen when the code background's relative luminance is below 0.5.
    const bool dark = relativeLuminance(_theme.codeBlockBackground) < 0.5;
    std::vector<ColourSpan> colours = flattenHighlight(*result, dark, int(forText.size()));
    TextFlow* flow = _view->flow();
    // Without a flow, the spans are only stored.
    if (!flow) {
        _colours = std::move(colours);
        return;
    }
    // Only what differs from the colours on show is coloured again: from the first run that
    // changed, the text goes back to plain and takes the new runs.
    size_t same = 0;
    // Counts the common prefix of the old and new span lists; with 10 old and 12 new spans whose
    // first 9 match, same is 9 and from is the smaller of the two tenth starts.
    while (same < _colours.size() && same < colours.size() && _colours[same] == colours[same])
        ++same;
    // Identical span lists mean nothing to repaint.
    if (same == _colours.size() && same == colours.size())
        return;
    int from = int(forText.size());
    if (same < _colours.size())
        from = std::min(from, _colours[same].start);
    if (same < colours.size())
        from = std::min(from, colours[same].start);
    QTextCursor cursor(flow->document());
    // Old colouring from `from` to the end of the last old span is reset to plain, so text no new
    // span covers does not keep a stale colour.
    if (!_colours.empty()) {
        const ColourSpan& last = _colours.back();
        const int oldEnd = last.start + last.length;
        if (oldEnd > from) {
            cursor.setPosition(from);
            cursor.setPosition(oldEnd, QTextCursor::KeepAnchor);
            QTextCharFormat plain;
            plain.setForeground(_theme.codeBlockStyle.color.value_or(_theme.textColor()));
            cursor.mergeCharFormat(plain);
        }
    }
    // Only spans from the first difference on are applied, since earlier ones are already on show.
    for (size_t i = same; i < colours.size(); ++i) {
        const ColourSpan& span = colours[i];
        cursor.setPosition(span.start);
        cursor.setPosition(span.start + span.length, QTextCursor::KeepAnchor);
        QTextCharFormat f;
        f.setForeground(span.color);
        cursor.mergeCharFormat(f);
    }
    _colours = std::move(colours);
    // Invalidated so the flow lays out and paints again with the new character formats.
    flow->invalidate();
    _view->update();
}

int CodeBlockWidget::codeHeight() const {
    const QMarginsF pad = _theme.codeBlockPadding;
    return int(std::ceil(_view->sizeHint().height() + pad.top() + pad.bottom()));
}

int CodeBlockWidget::heightForWidth(int width) const {
    // The toolbar, its 1-pixel divider, and the padded code height.
    int h = kToolbarHeight + 1 + codeHeight();
    // Room for the sideways scroll bar when the code is wider than the block.
    if (_scroll->widget()->width() > width - 2)
        h += _scroll->horizontalScrollBar()->sizeHint().height();
    if (foldApplies())
        h += kFoldBarHeight;
    return h;
}

QSize CodeBlockWidget::sizeHint() const {
    // Without a parent, 600 is used as the width.
    const int w = parentWidget() ? parentWidget()->width() : 600;
    return {w, heightForWidth(w)};
}

int CodeBlockWidget::naturalWidth(int cap) const {
    return cap;
}

QRect CodeBlockWidget::foldBarRect() const {
    if (!foldApplies())
        return {};
    return QRect(0, height() - kFoldBarHeight, width(), kFoldBarHeight);
}

void CodeBlockWidget::resizeEvent(QResizeEvent*) {
    const int border = _theme.codeBlockBorderColor ? 1 : 0;
    // The copy button sits 8 pixels in from the right border and is centred in the toolbar.
    _copy->move(width() - _copy->width() - 8 - border, (kToolbarHeight - _copy->height()) / 2);
    const int top = kToolbarHeight + 1;
    const int bottom = foldApplies() ? kFoldBarHeight : 0;
    // The scroll area fills the space between the toolbar divider and the fold bar, inset by the
    // border, and is clamped at 0 while the widget has no size yet; the event argument is never
    // read, which is why placeCode can pass null.
    _scroll->setGeometry(border, top, std::max(0, width() - 2 * border),
                         std::max(0, height() - top - bottom - border));
}

void CodeBlockWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A half-pixel inset keeps the 1-pixel outline fully inside the widget.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(r, _theme.codeBlockRadius, _theme.codeBlockRadius);
    p.fillPath(path, _theme.codeBlockBackground);
    // Dividers use the theme's border colour, or a fixed colour when the theme gives none.
    const QColor line = _theme.codeBlockBorderColor.value_or(QColor(0xE0E0E0));
    if (_theme.codeBlockBorderColor) {
        p.setPen(QPen(*_theme.codeBlockBorderColor, 1));
        p.drawPath(path);
    }
    p.fillRect(QRectF(0, kToolbarHeight, width(), 1), line);
    if (_language && !_language->isEmpty()) {
        QFont f = _theme.codeBlockStyle.withSize(12).withWeight(500).font();
        const QFontMetrics fm(f);
        // The badge sits 12 pixels from the left, 20 high and centred in the toolbar, 16 wider
        // than the language name.
        const QRectF badge(12, (kToolbarHeight - 20) / 2.0, fm.horizontalAdvance(*_language) + 16, 20);
        QPainterPath b;
        b.addRoundedRect(badge, 4, 4);
        p.fillPath(b, QColor(0, 0, 0, 31));
        p.setFont(f);
        p.setPen(_theme.codeBlockStyle.color.value_or(_theme.textColor()));
        p.drawText(badge, Qt::AlignCenter, *_language);
    }
    if (foldApplies()) {
        const QRect bar = foldBarRect();
        p.fillRect(QRectF(0, bar.top(), width(), 1), line);
        const QString text = foldText();
        QFont f = smallFont();
        const QFontMetrics fm(f);
        // The icon, a 4-pixel gap and the text are centred as one group.
        const int tw = 16 + 4 + fm.horizontalAdvance(text);
        const int x = (width() - tw) / 2;
        const QColor grey(0x9E9E9E);
        icons::draw(p, QRectF(x, bar.top() + (bar.height() - 16) / 2.0, 16, 16),
                    _isExpanded ? icons::expandLess : icons::expandMore, grey, 16);
        p.setFont(f);
        p.setPen(grey);
        p.drawText(QRect(x + 20, bar.top(), tw, bar.height()), Qt::AlignVCenter | Qt::AlignLeft, text);
    }
}

void CodeBlockWidget::mouseMoveEvent(QMouseEvent* event) {
    // The pointing cursor appears only over the fold bar, which is empty when folding does not
    // apply.
    setCursor(foldBarRect().contains(event->position().toPoint()) ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void CodeBlockWidget::mouseReleaseEvent(QMouseEvent* event) {
    // Only a left-button release inside the fold bar toggles folding.
    if (event->button() == Qt::LeftButton && foldBarRect().contains(event->position().toPoint()))
        toggle();
}

} // namespace quenda::markdown
