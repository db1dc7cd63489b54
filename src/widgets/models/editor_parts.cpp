/*
 * Builds the input pieces of the model editor. FieldBox paints its own rounded background and
 * border around a frameless, transparent QLineEdit and watches that edit's focus, so the border
 * turns primary while the user types. EditorField stacks a caption label, a FieldBox and, from the
 * first setHelp call on, a help label. ProviderOption is a focusable Pressable that paints a
 * rounded option with a glyph or logo and a label, selected or not, and emits clicked() on Space
 * and Enter as well.
 */
#include "widgets/models/editor_parts.h"

#include "widgets/shared/model_icon.h"
#include "widgets/style/app_fonts.h"
#include "widgets/theme/app_theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace quenda {

namespace {
// The fixed height every FieldBox has.
constexpr int kBoxHeight = 44;

// The edit is made transparent and borderless so only FieldBox's painted box shows; colours come
// from the theme current at this call. The placeholder colour goes through the palette because the
// style sheet does not set it.
void styleEdit(QLineEdit* edit) {
    const MaterialScheme& s = currentTheme().scheme;
    edit->setFrame(false);
    edit->setFont(AppFonts::text(14));
    edit->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; color: %1; "
                                       "selection-background-color: %2; }")
                            .arg(s.onSurface.name(), AppTheme::alpha(s.primary, 0.3).name(QColor::HexArgb)));
    QPalette palette = edit->palette();
    palette.setColor(QPalette::PlaceholderText, AppTheme::alpha(s.onSurfaceVariant, 0.6));
    edit->setPalette(palette);
}
} // namespace

FieldBox::FieldBox(QWidget* parent) : QWidget(parent) {
    setFixedHeight(kBoxHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 0, 6, 0);
    row->setSpacing(6);
    _edit = new QLineEdit(this);
    styleEdit(_edit);
    // The box needs to repaint when the edit gains or loses focus, because its border depends on
    // the edit's focus, not its own.
    _edit->installEventFilter(this);
    row->addWidget(_edit, 1);
}

void FieldBox::setLeadingIcon(char16_t icon) {
    _leading = icon;
    // The left margin grows from 14 to 40 px to make room for the 20 px icon painted at x = 12.
    layout()->setContentsMargins(40, 0, 6, 0);
    update();
}

void FieldBox::setTrailing(QWidget* widget) {
    widget->setParent(this);
    // Trailing widgets go after the edit, which has stretch 1, so they stay at the right edge;
    // each call adds another widget.
    static_cast<QHBoxLayout*>(layout())->addWidget(widget, 0, Qt::AlignVCenter);
}

bool FieldBox::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _edit && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        update();
    // The event is always passed on and never consumed here.
    return QWidget::eventFilter(watched, event);
}

void FieldBox::paintEvent(QPaintEvent*) {
    const AppTheme& theme = currentTheme();
    const MaterialScheme& s = theme.scheme;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool focused = _edit->hasFocus();
    // Inset by 0.75 px so the 1.5 px focused border is not clipped at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    QPainterPath path;
    path.addRoundedRect(box, 12, 12);
    // Dark themes fill with a translucent highest container, light themes with the low container.
    p.fillPath(path, theme.dark ? AppTheme::alpha(s.surfaceContainerHighest, 0.6) : s.surfaceContainerLow);
    p.setPen(QPen(focused ? s.primary : AppTheme::alpha(s.outlineVariant, 0.8), focused ? 1.5 : 1));
    p.drawPath(path);
    if (_leading)
        drawIcon(p, QRectF(12, (height() - 20) / 2.0, 20, 20), *_leading, s.onSurfaceVariant, 18);
}

EditorField::EditorField(const QString& caption, const QString& hint, QWidget* parent)
    : QWidget(parent), _caption(caption) {
    const MaterialScheme& s = currentTheme().scheme;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* label = new QLabel(caption, this);
    label->setFont(AppFonts::text(13, QFont::Medium));
    label->setStyleSheet(QStringLiteral("color: %1;").arg(s.onSurfaceVariant.name()));
    column->addWidget(label);
    _box = new FieldBox(this);
    _box->edit()->setPlaceholderText(hint);
    // The caption becomes the accessible name, so the field is announced by it rather than by the
    // placeholder.
    _box->edit()->setAccessibleName(caption);
    column->addWidget(_box);
}

void EditorField::setHelp(const QString& help) {
    // The help label is created and added below the box on the first call; later calls only change
    // its text.
    if (!_help) {
        _help = new QLabel(this);
        _help->setFont(AppFonts::text(12));
        _help->setStyleSheet(QStringLiteral("color: %1; padding-left: 4px;")
                                 .arg(currentTheme().scheme.onSurfaceVariant.name()));
        layout()->addWidget(_help);
    }
    _help->setText(help);
}

ProviderOption::ProviderOption(const QString& label, QWidget* parent) : Pressable(parent), _label(label) {
    setFixedHeight(40);
    setAccessibleName(label);
    setFocusPolicy(Qt::StrongFocus);
}

void ProviderOption::keyPressEvent(QKeyEvent* event) {
    // Space, Return and keypad Enter emit clicked() as a press would; any other key goes on to
    // Pressable.
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        emit clicked();
    else
        Pressable::keyPressEvent(event);
}

void ProviderOption::setGlyph(char16_t glyph) {
    // A glyph and a logo text exclude each other: setting one clears the other.
    _glyph = glyph;
    _logoText.clear();
    update();
}

void ProviderOption::setLogoText(const QString& text) {
    _logoText = text;
    _glyph.reset();
    update();
}

void ProviderOption::setSelected(bool selected) {
    // An unchanged selection skips the repaint.
    if (_selected == selected)
        return;
    _selected = selected;
    update();
}

QSize ProviderOption::sizeHint() const {
    // Wide enough for the label in its selected (heavier) weight.
    return {QFontMetrics(AppFonts::text(14, QFont::DemiBold)).horizontalAdvance(_label) + 18 + 8 + 34, 40};
}

void ProviderOption::paintEvent(QPaintEvent*) {
    const MaterialScheme& s = currentTheme().scheme;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    QPainterPath path;
    path.addRoundedRect(box, 12, 12);
    if (_selected) {
        p.fillPath(path, AppTheme::alpha(s.primaryContainer, 0.9));
        p.setPen(QPen(s.primary, 1.5));
    } else {
        // Unselected options get a hover tint, and focus shows as a primary border.
        p.fillPath(path, hovered() ? AppTheme::alpha(s.onSurface, 0.06) : QColor(Qt::transparent));
        p.setPen(QPen(hasFocus() ? s.primary : AppTheme::alpha(s.outlineVariant, 0.9), 1));
    }
    p.drawPath(path);
    const QRectF icon(16, (height() - 18) / 2.0, 18, 18);
    const QColor tint = _selected ? s.onPrimaryContainer : s.onSurfaceVariant;
    if (_glyph)
        drawIcon(p, icon, *_glyph, tint, 18);
    else
        paintModelIcon(p, icon, _logoText, 18, tint);
    p.setFont(AppFonts::text(14, _selected ? QFont::DemiBold : QFont::Medium));
    p.setPen(_selected ? s.onPrimaryContainer : s.onSurface);
    // The label starts 8 px after the icon, whose right edge is at 34 px, and takes the rest of
    // the width.
    p.drawText(QRectF(icon.right() + 8, 0, width() - icon.right() - 8, height()),
               Qt::AlignVCenter | Qt::AlignLeft, _label);
}

} // namespace quenda
