/*
 * Draws one model as a clickable card and turns its controls into signals that carry the model's
 * id. setModel stores the config that paintEvent draws and that every signal reads its id from, so
 * it should run before the card is shown or clicked. resizeEvent puts the "more" button at the
 * right edge and the switch just left of it. paintEvent then fits the name and id text between the
 * icon tile and the switch's x position, so layout must happen before painting gives sensible text
 * widths.
 */
#include "widgets/models/model_card.h"

#include "widgets/shared/context_menu.h"
#include "widgets/shared/icon_button.h"
#include "widgets/shared/model_icon.h"
#include "widgets/shared/toggle_switch.h"
#include "widgets/style/app_fonts.h"
#include "widgets/theme/app_theme.h"

#include <QPainter>
#include <QPainterPath>

namespace quenda {

namespace {
// Left inset of the icon tile from the card's edge; the tile is centred vertically.
constexpr int kPadding = 16;
// Side of the square icon tile, so the tile spans x 16 to 60.
constexpr int kTile = 44;
} // namespace

ModelCard::ModelCard(QWidget* parent) : Pressable(parent) {
    _switch = new ToggleSwitch(0.7, this);
    _switch->setToolTip(QStringLiteral("启用"));
    _more = new IconButton(icons::moreVert, 20, this);
    _more->setToolTip(QStringLiteral("更多"));
    // The id is read when the signal fires, so it always names the model from the latest setModel
    // call.
    connect(_switch, &ToggleSwitch::toggled, this, [this](bool on) { emit enabledToggled(_model.id, on); });
    connect(_more, &IconButton::clicked, this, &ModelCard::showMenu);
    // A press on the card body opens the editor, just as the menu's edit entry does.
    connect(this, &Pressable::clicked, this, [this] { emit editRequested(_model.id); });
}

void ModelCard::setModel(const ModelConfig& model) {
    // Compared before overwriting, so a repaint is only asked for when the config really changed;
    // the switch state and opacities are reapplied every time.
    const bool same = model == _model;
    _model = model;
    _switch->setChecked(model.enabled, false);
    // Disabled models dim both child controls to half opacity, to match the card body that
    // paintEvent draws at 0.5.
    const double opacity = model.enabled ? 1.0 : 0.5;
    _switch->setOpacity(opacity);
    _more->setOpacity(opacity);
    setAccessibleName(model.name);
    if (!same)
        update();
}

QPoint ModelCard::menuPosition() const {
    return mapToGlobal(QPoint(width() - 8, 40));
}

void ModelCard::showMenu() {
    // The id is copied now, so each menu action reports the model the menu was opened for even if
    // setModel runs while the menu is open.
    const QString id = _model.id;
    std::vector<ContextMenuEntry> entries;
    entries.push_back(ContextMenuItem(
        QStringLiteral("编辑"), [this, id] { emit editRequested(id); }, std::nullopt, icons::edit));
    entries.push_back(ContextMenuItem(
        QStringLiteral("复制"), [this, id] { emit duplicateRequested(id); }, std::nullopt,
        icons::contentCopy));
    entries.push_back(ContextMenuSeparator());
    entries.push_back(ContextMenuItem(
        QStringLiteral("删除"), [this, id] { emit deleteRequested(id); }, std::nullopt,
        icons::deleteOutline));
    showContextMenu(this, entries, menuPosition());
}

// Order matters: the switch is placed from _more's new x, so _more must move first. Example: width
// 300 and a 32-wide button give x 260; a 40-wide switch then lands at 260 - 4 - 40 = 216.
void ModelCard::resizeEvent(QResizeEvent*) {
    const int y = (height() - _more->height()) / 2;
    _more->move(width() - 8 - _more->width(), y);
    _switch->move(_more->x() - 4 - _switch->width(), (height() - _switch->height()) / 2);
}

void ModelCard::paintEvent(QPaintEvent*) {
    const AppTheme& theme = currentTheme();
    const MaterialScheme& s = theme.scheme;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the 1-pixel outline on whole pixels inside the widget, so it is
    // not clipped at the edges.
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(card, 16, 16);
    // The painter opacity holds for everything painted after it, so the tile, icon and text are
    // dimmed too.
    p.setOpacity(_model.enabled ? 1.0 : 0.5);
    p.fillPath(shape, theme.dark ? s.surfaceContainer : s.surfaceContainerLowest);
    // A faint onSurface wash goes over the base fill on hover, and the outline below rises from
    // 0.5 to 0.9 alpha.
    if (hovered())
        p.fillPath(shape, AppTheme::alpha(s.onSurface, 0.04));
    p.setPen(QPen(AppTheme::alpha(s.outlineVariant, hovered() ? 0.9 : 0.5), 1));
    p.drawPath(shape);

    const QRectF tile(kPadding, (height() - kTile) / 2.0, kTile, kTile);
    QPainterPath tilePath;
    tilePath.addRoundedRect(tile, 12, 12);
    p.fillPath(tilePath, theme.dark ? s.surfaceContainerHighest : s.surfaceContainerHigh);
    paintModelIcon(p, tile, _model.model, 22, s.primary);

    // Text runs from 14 past the tile (x 74) to 10 before the switch. The width is clamped to 0,
    // so a very narrow card elides the text away instead of getting a negative width.
    const double textLeft = tile.right() + 14;
    const double textRight = _switch->x() - 10;
    const double textWidth = std::max(0.0, textRight - textLeft);
    const QFont nameFont = AppFonts::text(15, QFont::Bold);
    const QFont idFont = AppFonts::text(12);
    const QFontMetrics nameMetrics(nameFont);
    const QFontMetrics idMetrics(idFont);
    // The name line, a 4-pixel gap and the id line are centred as one block.
    const double blockHeight = nameMetrics.height() + 4 + idMetrics.height();
    const double top = (height() - blockHeight) / 2.0;
    p.setFont(nameFont);
    p.setPen(s.onSurface);
    p.drawText(QRectF(textLeft, top, textWidth, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
               nameMetrics.elidedText(_model.name, Qt::ElideRight, static_cast<int>(textWidth)));
    const double idTop = top + nameMetrics.height() + 4;
    // A 14-pixel icon is centred on the id line; the id text starts 18 to the right of it (14 for
    // the icon plus a 4 gap).
    drawIcon(p, QRectF(textLeft, idTop + (idMetrics.height() - 14) / 2.0, 14, 14), icons::smartToy,
             s.onSurfaceVariant, 13);
    p.setFont(idFont);
    p.setPen(s.onSurfaceVariant);
    const double idLeft = textLeft + 18;
    const double idWidth = std::max(0.0, textRight - idLeft);
    p.drawText(QRectF(idLeft, idTop, idWidth, idMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
               idMetrics.elidedText(_model.model, Qt::ElideRight, static_cast<int>(idWidth)));
}

} // namespace quenda
