#pragma once

#include "diagrams/core/diagram_text.h"
#include "diagrams/theme/mermaid_diagram_theme.h"

#include <QColor>
#include <QList>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>

class QPainter;

// Drawing pieces the diagram kinds share: polylines (solid or dashed), arrow heads, the label box
// over an edge and the yellow note box.
namespace quenda::diagrams::paint {

inline const QColor kNoteFill = QColor(0xFFF9C4);
inline const QColor kNoteBorder = QColor(0xFBC02D);
inline const QColor kNoteText = QColor(0x212121);

// Label boxes over edges: 6 of padding left and right, 2 above and below, radius 3, the
// background at alpha 217; centred on the anchor horizontally, the top 10 above it.
inline constexpr double kLabelPadX = 6;
inline constexpr double kLabelPadY = 2;
inline constexpr double kLabelRise = 10;
inline constexpr int kLabelBackdropAlpha = 217;

QRectF labelBoxRect(QPointF anchor, QSizeF textSize);
void drawLabelBox(QPainter& painter, QPointF anchor, const DiagramTextBlock& text, const QColor& background);

// The pieces of a dashed polyline: `on` drawn, `off` skipped, starting with a dash.
QList<QPolygonF> dashes(const QList<QPointF>& points, double on, double off);
// A polyline in the painter's current pen, dashed when `on` > 0.
void drawPolyline(QPainter& painter, const QList<QPointF>& points, double on = 0, double off = 0);
// A triangle with its tip at `tip`, its other corners `length` back from it along the direction
// from `from`, `spread` radians either side.
QPolygonF arrowHead(QPointF from, QPointF tip, double length = 10, double spread = 0.45);

// A note: the rectangle filled yellow with a 1-wide darker border, the text (dark) inside
// `padding`, top-left aligned.
void drawNote(QPainter& painter, const QRectF& rect, double radius, const DiagramTextBlock& text, double padX,
              double padY);

} // namespace quenda::diagrams::paint
