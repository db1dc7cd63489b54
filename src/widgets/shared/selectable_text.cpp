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
    _layoutWidth = -1;
    _naturalWidth = -1;
    if (_anchor > _text.size() || _cursor > _text.size())
        clearSelection();
    updateGeometry();
    update();
}

void SelectableText::setTextFont(const QFont& font) {
    _font = font;
    _layoutWidth = -1;
    _naturalWidth = -1;
    updateGeometry();
    update();
}

void SelectableText::setLineHeight(double factor) {
    _lineHeight = factor;
    _layoutWidth = -1;
    updateGeometry();
}

void SelectableText::setColor(std::optional<QColor> color) {
    _color = color;
    update();
}

void SelectableText::setMonospace(bool monospace) {
    setTextFont(monospace ? AppFonts::monospace(_font.pixelSize()) : AppFonts::text(_font.pixelSize()));
}

const QTextLayout& SelectableText::layoutAt(int width) const {
    width = std::max(1, width);
    if (_layout && _layoutWidth == width)
        return *_layout;
    QString shown = _text;
    shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
    _layout = std::make_unique<QTextLayout>(shown, _font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    _layout->setTextOption(option);
    const QFontMetricsF fm(_font);
    const double lineHeight = std::ceil(fm.height() * _lineHeight);
    const double leading = (lineHeight - fm.height()) / 2;
    double y = 0;
    _layout->beginLayout();
    for (;;) {
        QTextLine line = _layout->createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y + leading));
        y += lineHeight;
    }
    _layout->endLayout();
    _layoutWidth = width;
    _layoutHeight = std::max(y, lineHeight);
    return *_layout;
}

int SelectableText::heightForWidth(int width) const {
    layoutAt(width);
    return static_cast<int>(std::ceil(_layoutHeight));
}

int SelectableText::naturalWidth() const {
    if (_naturalWidth < 0) {
        const QFontMetricsF fm(_font);
        double widest = 0;
        for (const QStringView line : QStringView(_text).split(QLatin1Char('\n'))) {
            widest = std::max(widest, fm.horizontalAdvance(line.toString()));
            if (widest > 4000)
                break;
        }
        _naturalWidth = static_cast<int>(std::ceil(widest)) + 1;
    }
    return _naturalWidth;
}

QSize SelectableText::sizeHint() const {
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
    const QTextLayout& layout = layoutAt(width());
    QPainter p(this);
    p.setPen(_color.value_or(currentTheme().scheme.onSurface));
    QList<QTextLayout::FormatRange> selections;
    if (_anchor >= 0 && _cursor >= 0 && _anchor != _cursor) {
        QTextLayout::FormatRange range;
        range.start = std::min(_anchor, _cursor);
        range.length = std::abs(_cursor - _anchor);
        range.format.setBackground(AppTheme::alpha(currentTheme().scheme.primary, 0.30));
        selections.append(range);
    }
    // Only the lines that meet the exposed area are drawn.
    const QRect exposed = event->rect();
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        const QRectF r = line.rect();
        if (r.bottom() < exposed.top() - 2 || r.top() > exposed.bottom() + 2)
            continue;
        QList<QTextLayout::FormatRange> lineSelections;
        for (const auto& s : selections) {
            const int start = std::max(s.start, line.textStart());
            const int end = std::min(s.start + s.length, line.textStart() + line.textLength());
            if (start < end) {
                QTextLayout::FormatRange part = s;
                part.start = start;
                part.length = end - start;
                lineSelections.append(part);
            }
        }
        if (!lineSelections.isEmpty()) {
            for (const auto& s : lineSelections) {
                const double x1 = line.cursorToX(s.start);
                const double x2 = line.cursorToX(s.start + s.length);
                p.fillRect(QRectF(std::min(x1, x2), r.top(), std::abs(x2 - x1), r.height()),
                           s.format.background());
            }
        }
        line.draw(&p, QPointF(0, 0));
    }
}

int SelectableText::cursorAt(const QPointF& pos) const {
    const QTextLayout& layout = layoutAt(width());
    if (layout.lineCount() == 0)
        return 0;
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        if (pos.y() < line.rect().bottom() || i == layout.lineCount() - 1)
            return line.xToCursor(pos.x());
    }
    return _text.size();
}

QString SelectableText::selectedText() const {
    if (_anchor < 0 || _cursor < 0 || _anchor == _cursor)
        return {};
    return _text.mid(std::min(_anchor, _cursor), std::abs(_cursor - _anchor));
}

void SelectableText::selectAll() {
    _anchor = 0;
    _cursor = _text.size();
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
    if (!selectedText().isEmpty())
        if (QClipboard* selection = QApplication::clipboard(); selection->supportsSelection())
            selection->setText(selectedText(), QClipboard::Selection);
}

void SelectableText::mouseDoubleClickEvent(QMouseEvent* event) {
    const int at = cursorAt(event->position());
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
    _selecting = false;
}

} // namespace quenda
