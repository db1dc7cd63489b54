/*
 * Shared painting helpers for diagram edges and notes: a label box placed from an anchor point,
 * dashing a polyline into solid pieces, stroking those pieces with a route chosen by paint engine
 * and pen, arrow-head triangles and note boxes. dashes and strokePieces feed drawPolyline, which
 * callers use with whatever pen they have set. drawLabelBox and drawNote leave their pen and brush
 * set on the painter after returning.
 */
#include "diagrams/core/diagram_paint.h"

#include <QLineF>
#include <QPaintEngine>
#include <QPainter>
#include <QVarLengthArray>
#include <QtMath>

namespace quenda::diagrams::paint {

QRectF labelBoxRect(QPointF anchor, QSizeF textSize) {
    const double width = textSize.width() + 2 * kLabelPadX;
    const double height = textSize.height() + 2 * kLabelPadY;
    // For a 50×14 text at (100, 100) the box is 62×18 with its top-left at (69, 90), so the anchor
    // sits 10 below the top edge.
    return {anchor.x() - width / 2, anchor.y() - kLabelRise, width, height};
}

void drawLabelBox(QPainter& painter, QPointF anchor, const DiagramTextBlock& text, const QColor& background) {
    const QRectF rect = labelBoxRect(anchor, text.size());
    QColor backdrop = background;
    backdrop.setAlpha(kLabelBackdropAlpha);
    painter.setPen(Qt::NoPen);
    painter.setBrush(backdrop);
    painter.drawRoundedRect(rect, 3, 3);
    // The text is given the box's inner width, which equals its measured width.
    text.paint(painter, rect.topLeft() + QPointF(kLabelPadX, kLabelPadY), rect.width() - 2 * kLabelPadX);
}

QList<QPolygonF> dashes(const QList<QPointF>& points, double on, double off) {
    QList<QPolygonF> result;
    if (points.size() < 2 || on <= 0)
        return result;
    off = qMax(0.0, off);
    // phase is the distance covered within the current on+off period and is carried across
    // vertices, so a dash can turn a corner: the corner point is appended as the segment's end.
    // With on 4, off 2 and a 10-long segment, the dashes cover 0–4 and 6–10, the last one
    // continuing into the next segment.
    const double period = on + off;
    double phase = 0;
    QPolygonF current{points.front()};
    bool drawing = true;
    for (qsizetype i = 1; i < points.size(); ++i) {
        const QLineF segment(points[i - 1], points[i]);
        const double length = segment.length();
        double at = 0;
        while (at < length) {
            const double boundary = drawing ? on : period;
            const double step = qMin(boundary - phase, length - at);
            at += step;
            phase += step;
            const QPointF point = length > 0 ? segment.pointAt(at / length) : points[i];
            if (drawing)
                current.append(point);
            // The small tolerance lets a boundary reached through floating-point rounding still
            // close the dash or gap, instead of leaving a near-zero step for the next iteration.
            if (phase >= boundary - 1e-9) {
                if (drawing) {
                    result.append(current);
                    current.clear();
                    drawing = false;
                } else {
                    phase = 0;
                    drawing = true;
                    current = QPolygonF{point};
                }
            }
        }
    }
    // A trailing dash is kept only when it has a second point, so a path ending exactly at a gap's
    // end adds no one-point piece.
    if (drawing && current.size() >= 2)
        result.append(current);
    return result;
}

namespace {

// Qt's raster engine strokes a polyline through its general path filler, whose cost grows
// steeply with the length of a slanted line (milliseconds for one long diagonal); separate
// square-capped segments take its line rasterizer instead. The band is the same but for the outer
// corners of joins and a fraction of a pixel past the ends, which lie under nodes or arrow heads.
void strokePieces(QPainter& painter, const QList<QPolygonF>& pieces) {
    const bool raster = painter.paintEngine() && painter.paintEngine()->type() == QPaintEngine::Raster;
    const QPen pen = painter.pen();
    // Other engines and dashed or dotted pen styles keep ordinary polylines, since the per-segment
    // route is only applied to solid strokes on the raster engine.
    if (!raster || pen.style() != Qt::SolidLine) {
        for (const QPolygonF& piece : pieces)
            painter.drawPolyline(piece);
        return;
    }
    QVarLengthArray<QLineF, 32> segments;
    for (const QPolygonF& piece : pieces) {
        for (qsizetype i = 1; i < piece.size(); ++i)
            segments.append(QLineF(piece[i - 1], piece[i]));
    }
    QPen square = pen;
    square.setCapStyle(Qt::SquareCap);
    painter.setPen(square);
    painter.drawLines(segments.constData(), int(segments.size()));
    // The square-cap pen was only temporary; the caller's pen comes back unchanged.
    painter.setPen(pen);
}

} // namespace

void drawPolyline(QPainter& painter, const QList<QPointF>& points, double on, double off) {
    if (points.size() < 2)
        return;
    if (on > 0) {
        // Very long dashed paths are capped in dash count; beyond that the line is solid.
        double length = 0;
        for (qsizetype i = 1; i < points.size(); ++i)
            length += QLineF(points[i - 1], points[i]).length();
        // With on 4 and off 2, a 100000-long path gives about 16667 periods and is dashed, while a
        // 200000-long one gives 33333 and is drawn solid.
        if (length / (on + off) < 20000) {
            strokePieces(painter, dashes(points, on, off));
            return;
        }
    }
    strokePieces(painter, {QPolygonF(points)});
}

QPolygonF arrowHead(QPointF from, QPointF tip, double length, double spread) {
    // For from (0, 0) and tip (10, 0), theta is 0 and with the defaults the other corners are
    // about (1.0, 4.35) and (1.0, −4.35). Equal points give atan2(0, 0) = 0, a head pointing along
    // +x.
    const double theta = qAtan2(tip.y() - from.y(), tip.x() - from.x());
    const QPointF left = tip - length * QPointF(qCos(theta - spread), qSin(theta - spread));
    const QPointF right = tip - length * QPointF(qCos(theta + spread), qSin(theta + spread));
    return QPolygonF{tip, left, right};
}

void drawNote(QPainter& painter, const QRectF& rect, double radius, const DiagramTextBlock& text, double padX,
              double padY) {
    painter.setPen(QPen(kNoteBorder, 1));
    painter.setBrush(kNoteFill);
    if (radius > 0)
        painter.drawRoundedRect(rect, radius, radius);
    else
        painter.drawRect(rect);
    // The text is painted without a width limit, so it is not wrapped to the rectangle.
    text.paint(painter, rect.topLeft() + QPointF(padX, padY));
}

} // namespace quenda::diagrams::paint
