/*
 * Draws a card for one skill: an icon tile, the name and a wrapped description, plus two child
 * controls, a scaled ToggleSwitch and a menu IconButton that relayout places on each resize.
 * setSkill shows a usable skill with its switch. setBroken turns the card into an error card that
 * shows the reason and hides the switch, and its toggles are no longer forwarded. Hover from
 * Pressable drives a 150 ms animation of _hoverT that grows the shadow and moves the border toward
 * the primary colour. bodyRect and descriptionLines give the text geometry that painting uses.
 */
#include "widgets/skills/skill_card.h"

#include "widgets/shared/icon_button.h"
#include "widgets/shared/toggle_switch.h"
#include "widgets/style/app_fonts.h"
#include "widgets/theme/app_theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

namespace quenda {

namespace {

constexpr double kInset = 4; // room for the shadow around the card
constexpr double kPadding = 16;
constexpr double kTile = 32;
constexpr double kRadius = 16;
constexpr int kMaxLines = 6;
constexpr int kDescriptionSize = 12;

} // namespace

SkillCard::SkillCard(QWidget* parent) : Pressable(parent) {
    setCursor(Qt::ArrowCursor); // the card itself is not a button
    _switch = new ToggleSwitch(0.7, this);
    _menu = new IconButton(icons::moreVert, 20, this);
    _menu->setToolTip(QStringLiteral("更多"));
    // The switch has already flipped itself; the card only forwards the skill name so its owner
    // can decide what to do.
    connect(_switch, &ToggleSwitch::toggled, this, [this] {
        if (!_broken)
            emit toggleRequested(_skill.name);
    });
    // Asks for the menu at the button's bottom-left corner, in global coordinates.
    connect(_menu, &IconButton::clicked, this,
            [this] { emit menuRequested(_menu->mapToGlobal(QPoint(0, _menu->height()))); });
    _hover.setDuration(150);
    connect(&_hover, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        _hoverT = value.toDouble();
        update();
    });
    // Restarts from the current _hoverT, so quickly entering and leaving reverses the animation
    // without a jump.
    connect(this, &Pressable::hoverChanged, this, [this](bool hovered) {
        _hover.stop();
        _hover.setStartValue(_hoverT);
        _hover.setEndValue(hovered ? 1.0 : 0.0);
        _hover.start();
    });
}

void SkillCard::setSkill(const SkillMeta& skill, bool enabled) {
    _skill = skill;
    // Clears any broken state so a reused card shows as a normal skill again; the switch animates
    // only when the card is on screen.
    _broken.reset();
    _enabled = enabled;
    _switch->show();
    _switch->setChecked(enabled, isVisible());
    _switch->setOpacity(cardOpacity());
    _menu->setOpacity(cardOpacity());
    setToolTip(skill.path);
    update();
}

void SkillCard::setBroken(const BrokenSkill& broken) {
    _broken = broken;
    _skill = SkillMeta{broken.folderName, {}, broken.path, broken.level};
    _enabled = false;
    // With the switch hidden, the name runs up to the menu button instead.
    _switch->hide();
    _menu->setOpacity(1.0);
    setToolTip(broken.path);
    update();
}

QString SkillCard::bodyText() const {
    if (_broken)
        return QStringLiteral("无法使用：") + _broken->reason;
    return _skill.description;
}

QRectF SkillCard::bodyRect() const {
    const QRectF card = QRectF(rect()).adjusted(kInset, kInset, -kInset, -kInset);
    // The body starts below the icon tile with a 10 px gap. Its size is clamped at 0 for very
    // small cards, and it reaches 2 px into the bottom padding.
    const double top = card.top() + kPadding + kTile + 10;
    return QRectF(card.left() + kPadding, top, std::max(0.0, card.width() - 2 * kPadding),
                  std::max(0.0, card.bottom() - kPadding + 2 - top));
}

QStringList SkillCard::descriptionLines() const {
    QStringList lines;
    const QString text = bodyText();
    const QRectF area = bodyRect();
    if (text.isEmpty() || area.width() <= 0)
        return lines;
    const QFont font = AppFonts::text(kDescriptionSize);
    const double lineHeight = kDescriptionSize * 1.4;
    // How many 16.8 px lines fit, kept between 1 and 6; for example, a 60 px tall area gives 3.
    const int fit = std::clamp(static_cast<int>(area.height() / lineHeight), 1, kMaxLines);
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(area.width());
        if (lines.size() == fit - 1) {
            // The last line that fits takes the rest of the text, cut with an ellipsis.
            const QString rest = text.mid(line.textStart()).simplified();
            lines << QFontMetricsF(font).elidedText(rest, Qt::ElideRight, area.width());
            break;
        }
        // trimmed() drops the space left at the wrap point.
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

void SkillCard::relayout() {
    const QRectF card = QRectF(rect()).adjusted(kInset, kInset, -kInset, -kInset);
    // The menu (8 px from the card's right edge) and the switch (4 px to its left) are both
    // centred on the icon tile's middle line.
    const int centre = static_cast<int>(card.top() + kPadding + kTile / 2);
    _menu->move(static_cast<int>(card.right() - 8 - _menu->width()), centre - _menu->height() / 2);
    _switch->move(_menu->x() - 4 - _switch->width(), centre - _switch->height() / 2);
}

void SkillCard::resizeEvent(QResizeEvent*) {
    relayout();
}

void SkillCard::paintEvent(QPaintEvent*) {
    const AppTheme& theme = currentTheme();
    const MaterialScheme& s = theme.scheme;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(cardOpacity());
    const QRectF card = QRectF(rect()).adjusted(kInset, kInset, -kInset, -kInset);

    // A soft shadow that grows while the pointer is over the card.
    const double spread = 1.5 + 2.5 * _hoverT;
    // Three rings that spread from 1.5 px at rest to 4 px on hover. Alpha is divided by the ring
    // index: in a light theme at rest the rings are 9, 4 and 3.
    for (int i = 3; i >= 1; --i) {
        QPainterPath shadow;
        const double grow = spread * i / 3.0;
        shadow.addRoundedRect(card.adjusted(-grow, -grow + 1, grow, grow + 1.5 * _hoverT), kRadius + grow,
                              kRadius + grow);
        p.fillPath(shadow, QColor(0, 0, 0, static_cast<int>((theme.dark ? 22 : 9) * (1 + _hoverT) / i)));
    }
    QPainterPath shape;
    shape.addRoundedRect(card, kRadius, kRadius);
    p.fillPath(shape, theme.dark ? s.surfaceContainer : s.surfaceContainerLowest);
    const QColor rest = AppTheme::alpha(s.outlineVariant, 0.6);
    // A broken card's border is the error colour, growing stronger on hover. Otherwise it blends
    // from the faint outline to a fully opaque primary colour.
    const QColor border =
        _broken ? AppTheme::alpha(s.error, 0.35 + 0.4 * _hoverT)
                : QColor::fromRgbF(rest.redF() + (s.primary.redF() - rest.redF()) * _hoverT,
                                   rest.greenF() + (s.primary.greenF() - rest.greenF()) * _hoverT,
                                   rest.blueF() + (s.primary.blueF() - rest.blueF()) * _hoverT,
                                   rest.alphaF() + (1.0 - rest.alphaF()) * _hoverT);
    p.setPen(QPen(border, 1));
    p.drawPath(shape);

    // First line: icon tile, name (the switch and the menu button are children).
    const QRectF tile(card.left() + kPadding, card.top() + kPadding, kTile, kTile);
    QPainterPath tilePath;
    tilePath.addRoundedRect(tile, 9, 9);
    p.fillPath(tilePath, _broken ? s.errorContainer : s.primaryContainer);
    drawIcon(p, tile, _broken ? icons::warning : icons::extension,
             _broken ? s.onErrorContainer : s.onPrimaryContainer, 18);
    const QFont nameFont = AppFonts::text(15, QFont::Bold);
    const QFontMetricsF nameMetrics(nameFont);
    const double nameLeft = tile.right() + 10;
    // The name stops 8 px before whichever control is the leftmost visible one.
    const double nameRight = (_switch->isVisible() ? _switch->x() : _menu->x()) - 8;
    p.setFont(nameFont);
    p.setPen(s.onSurface);
    p.drawText(QRectF(nameLeft, tile.top(), std::max(0.0, nameRight - nameLeft), kTile),
               Qt::AlignLeft | Qt::AlignVCenter,
               nameMetrics.elidedText(_skill.name, Qt::ElideRight, std::max(0.0, nameRight - nameLeft)));

    // The description (or why the skill cannot be used).
    const QRectF area = bodyRect();
    p.setFont(AppFonts::text(kDescriptionSize));
    p.setPen(_broken ? s.error : s.outline);
    const double lineHeight = kDescriptionSize * 1.4;
    double y = area.top();
    // The same lines descriptionLines measured, each drawn in a fixed 16.8 px slot.
    for (const QString& line : descriptionLines()) {
        p.drawText(QRectF(area.left(), y, area.width(), lineHeight), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += lineHeight;
    }
}

} // namespace quenda
