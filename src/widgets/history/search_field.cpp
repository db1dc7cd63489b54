/*
 * Wraps a frameless line edit in a widget that paints its own rounded background, focus ring,
 * magnifier and shortcut key cap, so the edit itself only supplies the text. An event filter on
 * the inner edit repaints on focus changes and takes Up, Down, Enter and Esc before the edit sees
 * them, turning them into signals; other keys reach the edit as usual. Text changes toggle the
 * clear button and are passed on as this widget's own textChanged.
 */
#include "widgets/history/search_field.h"

#include "widgets/shared/icon_button.h"
#include "widgets/style/app_fonts.h"
#include "widgets/theme/app_theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>

namespace quenda {

namespace {

constexpr int kHeight = 36;
constexpr char16_t kSearchIcon = 0xe8b6; // the "search" glyph of the icon font

// The base is transparent so the rounded fill painted by paintEvent shows through the edit; this
// runs again on theme changes because the palette holds fixed colors.
void applyColors(QLineEdit* edit) {
    const AppTheme& theme = currentTheme();
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, theme.scheme.onSurface);
    palette.setColor(QPalette::PlaceholderText, AppTheme::alpha(theme.scheme.onSurfaceVariant, 0.8));
    palette.setColor(QPalette::Highlight, AppTheme::alpha(theme.scheme.primary, 0.3));
    palette.setColor(QPalette::HighlightedText, theme.scheme.onSurface);
    edit->setPalette(palette);
}

} // namespace

SearchField::SearchField(QWidget* parent) : QWidget(parent) {
    setFixedHeight(kHeight);
    auto* row = new QHBoxLayout(this);
    // The left margin of 34 keeps the text clear of the 18-pixel icon painted at x 10.
    row->setContentsMargins(34, 0, 6, 0);
    row->setSpacing(2);
    _edit = new QLineEdit(this);
    _edit->setObjectName(QStringLiteral("historySearchEdit"));
    _edit->setFrame(false);
    _edit->setFont(AppFonts::text(14));
    _edit->setPlaceholderText(QStringLiteral("搜索会话"));
    // Focus is shown by the ring that paintEvent strokes.
    _edit->setAttribute(Qt::WA_MacShowFocusRect, false);
    _edit->installEventFilter(this);
    applyColors(_edit);
    row->addWidget(_edit, 1);
    _clear = new IconButton(icons::close, 16, this);
    _clear->setFixedSize(24, 24);
    _clear->setToolTip(QStringLiteral("清除"));
    _clear->hide();
    row->addWidget(_clear);
    connect(_clear, &IconButton::clicked, this, [this] {
        _edit->clear();
        _edit->setFocus(Qt::OtherFocusReason);
    });
    connect(_edit, &QLineEdit::textChanged, this, [this](const QString& text) {
        _clear->setVisible(!text.isEmpty());
        update();
        emit textChanged(text);
    });
    connect(&ThemeController::instance(), &ThemeController::changed, this, [this] {
        applyColors(_edit);
        update();
    });
}

QString SearchField::text() const {
    return _edit->text();
}

void SearchField::setText(const QString& text) {
    _edit->setText(text);
}

void SearchField::focusAndSelect() {
    _edit->setFocus(Qt::ShortcutFocusReason);
    _edit->selectAll();
}

bool SearchField::eventFilter(QObject* watched, QEvent* event) {
    // The painted ring, the icon color and the key cap all depend on whether the edit has focus,
    // so focus changes on the edit need a repaint of this widget.
    if (watched == _edit && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        update();
    if (watched != _edit || event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    // Returning true swallows the key, so Up and Down do not move the edit's cursor and Enter does
    // not reach the edit.
    switch (key->key()) {
    case Qt::Key_Up:
        emit moveRequested(-1);
        return true;
    case Qt::Key_Down:
        emit moveRequested(1);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        emit activated();
        return true;
    case Qt::Key_Escape:
        // Esc on a field with text only clears it; a second Esc on the now empty field emits
        // escaped.
        if (!_edit->text().isEmpty())
            _edit->clear();
        else
            emit escaped();
        return true;
    default:
        return QWidget::eventFilter(watched, event);
    }
}

void SearchField::paintEvent(QPaintEvent*) {
    const AppTheme& theme = currentTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Inset by half the 1.5-pixel focus stroke so the ring is not cut at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    QPainterPath shape;
    shape.addRoundedRect(box, 10, 10);
    p.fillPath(shape, AppTheme::alpha(theme.scheme.onSurface, theme.dark ? 0.07 : 0.045));
    if (_edit->hasFocus())
        p.strokePath(shape, QPen(AppTheme::alpha(theme.scheme.primary, 0.8), 1.5));
    drawIcon(p, QRectF(10, (height() - 18) / 2.0, 18, 18), kSearchIcon,
             _edit->hasFocus() ? theme.scheme.primary : theme.scheme.onSurfaceVariant, 18);
    if (_edit->text().isEmpty() && !_edit->hasFocus()) {
        // The shortcut, as a small key cap on the right.
        const QString keys = QStringLiteral("Ctrl+K");
        const QFont font = AppFonts::text(11, QFont::Medium);
        // The cap is the text's advance plus 10 of padding, placed 10 from the right edge: an
        // advance of 40 gives a 50-wide cap starting at width() - 60.
        const int w = QFontMetrics(font).horizontalAdvance(keys) + 10;
        const QRectF cap(width() - 10 - w, (height() - 20) / 2.0, w, 20);
        QPainterPath capShape;
        capShape.addRoundedRect(cap, 5, 5);
        p.strokePath(capShape, QPen(AppTheme::alpha(theme.scheme.outline, 0.5), 1));
        p.setFont(font);
        p.setPen(theme.scheme.onSurfaceVariant);
        p.drawText(cap, Qt::AlignCenter, keys);
    }
}

} // namespace quenda
