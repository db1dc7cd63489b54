/*
 * Turns a finished ClassDiagramLayoutModel into a DiagramBox. render measures and places every
 * text once into a Scene: header lines, member rows, cardinalities, relation labels and note
 * bodies. The box's paint function later draws that scene: edges and their markers first, then
 * class boxes over them, then texts, label boxes and notes on top. cardinalityRect is public and
 * static and computes a cardinality's rectangle from the edge alone, using the placement helpers
 * above it.
 */
#include "diagrams/class_diagram/class_diagram_renderer.h"

#include "diagrams/core/diagram_paint.h"
#include "diagrams/core/diagram_text.h"

#include <QPainter>
#include <QtMath>
#include <memory>

namespace quenda::diagrams {

namespace {

// Called only for kinds other than classKind; the UTF-8 literals hold the «» marks, hence
// QString::fromUtf8 at the caller.
const char* stereotype(ClassEntityKind kind) {
    switch (kind) {
    case ClassEntityKind::abstractClass:
        return "«abstract»";
    case ClassEntityKind::interfaceKind:
        return "«interface»";
    case ClassEntityKind::enumeration:
        return "«enumeration»";
    case ClassEntityKind::annotation:
        return "«annotation»";
    case ClassEntityKind::service:
        return "«service»";
    case ClassEntityKind::classKind:
        break;
    }
    return "";
}

struct PlacedText {
    DiagramTextBlock block;
    QPointF topLeft;
    double width = -1;
    bool underline = false;
};

// Where a cardinality goes: beside the line just past the end's marker, on the right of a
// vertical line and above a horizontal one, so it covers neither the marker nor the line.
// `otherSide` puts it on the left of a vertical line and below a horizontal one.
QPointF cardinalityTopLeft(QPointF end, QPointF next, bool marked, QSizeF size, bool otherSide = false) {
    // Vertical example: end (100,100), next (100,200), marked, gives c = (100,124) and a top-left
    // of (105,124), right of the line; otherSide gives (95 − width, 124). Horizontal example: end
    // (0,0), next (200,0), height 12, gives c = (24,0) and a top-left of (24,−14) above the line,
    // or (24,2) below it. The 24 or 6 offset is clamped to the segment length, and a zero-length
    // segment falls back to end + (4,2).
    const QLineF line(end, next);
    if (line.length() <= 0)
        return end + QPointF(4, 2);
    const QPointF u = (next - end) / line.length();
    const QPointF c = end + u * qMin(marked ? 24.0 : 6.0, line.length());
    if (qAbs(u.y()) >= qAbs(u.x()))
        return {otherSide ? c.x() - 5 - size.width() : c.x() + 5, u.y() > 0 ? c.y() : c.y() - size.height()};
    return {u.x() > 0 ? c.x() : c.x() - size.width(), otherSide ? c.y() + 2 : c.y() - size.height() - 2};
}

// A cardinality beside an end of the line, on the side away from the relation's label when the
// usual side would run into it.
QPointF placeCardinality(QPointF end, QPointF next, bool marked, QSizeF size,
                         const std::optional<QRectF>& label) {
    const QPointF usual = cardinalityTopLeft(end, next, marked, size);
    // Only one alternative is tried: the other side is used even if it also meets the label.
    if (!label || !QRectF(usual, size).intersects(*label))
        return usual;
    return cardinalityTopLeft(end, next, marked, size, true);
}

struct Scene {
    ClassDiagramLayoutModel layout;
    MermaidDiagramTheme theme;
    QList<PlacedText> texts;
    QList<std::pair<QPointF, DiagramTextBlock>> labels;
    QList<DiagramTextBlock> notes;

    void paintMarkerTriangle(QPainter& painter, QPointF from, QPointF tip, bool hollow) const {
        if (hollow) {
            painter.setPen(QPen(theme.lineColor, 1.5));
            // The hollow triangle is filled with the background so the line drawn before it does
            // not show through; the filled one has no outline.
            painter.setBrush(theme.background);
            painter.drawPolygon(paint::arrowHead(from, tip, 12, 0.4));
        } else {
            painter.setPen(Qt::NoPen);
            painter.setBrush(theme.lineColor);
            painter.drawPolygon(paint::arrowHead(from, tip, 10, 0.45));
        }
    }

    void paintDiamond(QPainter& painter, QPointF at, QPointF toward, bool filled) const {
        const QLineF line(at, toward);
        const double length = line.length();
        if (length <= 0)
            return;
        // u points along the line into the edge and n is its normal, so the diamond runs 20 px
        // from the class end and is 12 px wide; a zero-length segment draws nothing.
        const QPointF u = (toward - at) / length;
        const QPointF n(-u.y(), u.x());
        painter.setPen(QPen(theme.lineColor, 1.5));
        painter.setBrush(filled ? theme.lineColor : theme.background);
        painter.drawPolygon(QPolygonF{at, at + 10 * u + 6 * n, at + 20 * u, at + 10 * u - 6 * n});
    }

    void paintEdge(QPainter& painter, const LayoutClassEdge& e) const {
        if (e.points.size() < 2)
            return;
        // Dependency, realization and dashedLink are the dashed kinds. Markers are painted after
        // the polyline so they cover its end.
        const bool dashed = e.type == RelationType::dependency || e.type == RelationType::realization ||
                            e.type == RelationType::dashedLink;
        painter.setPen(QPen(theme.lineColor, 1.5, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        painter.setBrush(Qt::NoBrush);
        paint::drawPolyline(painter, e.points, dashed ? 6 : 0, 4);
        // The marked end (both ends of a two-way relation) and the direction towards it.
        paintMarker(painter, e, e.markerAtFrom);
        // A two-way relation gets the same marker at the opposite end too. link and dashedLink
        // reach paintMarker, but its default case draws nothing.
        if (e.markerAtBoth)
            paintMarker(painter, e, !e.markerAtFrom);
    }

    void paintMarker(QPainter& painter, const LayoutClassEdge& e, bool atFrom) const {
        const QPointF end = atFrom ? e.points.front() : e.points.back();
        // before is the point next to the end, so the marker follows the direction of the last
        // segment rather than of the whole edge.
        const QPointF before = atFrom ? e.points[1] : e.points[e.points.size() - 2];
        switch (e.type) {
        case RelationType::inheritance:
        case RelationType::realization:
            paintMarkerTriangle(painter, before, end, true);
            break;
        case RelationType::association:
        case RelationType::dependency:
            paintMarkerTriangle(painter, before, end, false);
            break;
        case RelationType::composition:
        case RelationType::aggregation:
            paintDiamond(painter, end, before, e.type == RelationType::composition);
            break;
        default:
            break;
        }
    }

    void paint(QPainter& painter) const {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, true);
        for (const LayoutClassEdge& e : layout.edges)
            paintEdge(painter, e);
        for (const LayoutClassNode& n : layout.nodes) {
            const QRectF r = n.rect();
            painter.setPen(QPen(theme.nodeStroke, 1.5));
            painter.setBrush(theme.nodeFill);
            painter.drawRoundedRect(r, 6, 6);
            painter.setPen(QPen(theme.nodeStroke, 0.8));
            // Compartment separators sit at headerHeight and at headerHeight + fieldsHeight, so
            // with no fields both lines fall on the same y.
            painter.drawLine(QPointF(r.left(), r.top() + n.headerHeight),
                             QPointF(r.right(), r.top() + n.headerHeight));
            const double second = r.top() + n.headerHeight + n.fieldsHeight;
            painter.drawLine(QPointF(r.left(), second), QPointF(r.right(), second));
        }
        for (const PlacedText& t : texts) {
            t.block.paint(painter, t.topLeft, t.width);
            // Static members are underlined 2 px above the bottom of their text block, across the
            // block's measured width.
            if (t.underline) {
                painter.setPen(QPen(theme.labelTextStyle.color, 1));
                const double y = t.topLeft.y() + t.block.size().height() - 2;
                painter.drawLine(QPointF(t.topLeft.x(), y),
                                 QPointF(t.topLeft.x() + t.block.size().width(), y));
            }
        }
        for (const auto& [anchor, block] : labels)
            paint::drawLabelBox(painter, anchor, block, theme.background);
        // render builds notes with one text block per layout note, in the same order, so the two
        // lists are indexed together.
        for (qsizetype i = 0; i < layout.notes.size(); ++i)
            paint::drawNote(painter, layout.notes[i].rect(), 4, notes[i], 8, 8);
        painter.restore();
    }
};

} // namespace

QRectF ClassDiagramRenderer::cardinalityRect(const LayoutClassEdge& e, bool atFrom, QSizeF size,
                                             const MermaidDiagramTheme& theme) {
    // An edge with fewer than two points gets an empty rectangle.
    if (e.points.size() < 2)
        return {};
    std::optional<QRectF> label;
    if (e.label && e.labelPosition)
        label = paint::labelBoxRect(*e.labelPosition, measureTextLine(*e.label, theme.labelTextStyle));
    // An end is marked when the relation type draws markers and either both ends carry one or this
    // is the marked end. For `A --> B` (markerAtFrom false), the to end is marked and gets the 24
    // px offset, while the from end gets 6 px.
    const bool marked = e.type != RelationType::link && e.type != RelationType::dashedLink &&
                        (e.markerAtBoth || e.markerAtFrom == atFrom);
    const qsizetype last = e.points.size() - 1;
    const QPointF end = atFrom ? e.points[0] : e.points[last];
    const QPointF next = atFrom ? e.points[1] : e.points[last - 1];
    return QRectF(placeCardinality(end, next, marked, size, label), size);
}

DiagramBox ClassDiagramRenderer::render(const ClassDiagramLayoutModel& layout,
                                        const MermaidDiagramTheme& theme) const {
    // The paint function captures the shared_ptr by value, so every copy of the box shares the
    // scene and keeps it alive.
    auto scene = std::make_shared<Scene>();
    scene->layout = layout;
    scene->theme = theme;
    for (const LayoutClassNode& n : layout.nodes) {
        const QRectF r = n.rect();
        // Header: stereotype line and the name, centred.
        QList<DiagramTextBlock> header;
        if (n.kind != ClassEntityKind::classKind)
            header.append(DiagramTextBlock::singleLine(QString::fromUtf8(stereotype(n.kind)),
                                                       theme.labelTextStyle.withItalic()));
        else if (!n.stereotype.isEmpty())
            header.append(
                DiagramTextBlock::singleLine(u'«' + n.stereotype + u'»', theme.labelTextStyle.withItalic()));
        const QString title = n.generic ? n.label + u'<' + *n.generic + u'>' : n.label;
        header.append(DiagramTextBlock::wrapped(
            title, theme.nodeTextStyle.withWeight(600).withItalic(n.kind == ClassEntityKind::abstractClass),
            qMax(1.0, n.width - 16), 1));
        double headerText = 0;
        for (const DiagramTextBlock& b : header)
            headerText += b.size().height();
        // The header lines are centred vertically: with headerHeight 48 and two 16 px lines, the
        // first starts 8 px below the top.
        double y = r.top() + (n.headerHeight - headerText) / 2;
        for (const DiagramTextBlock& b : header) {
            scene->texts.append(PlacedText{b, QPointF(r.left(), y), r.width(), false});
            y += b.size().height();
        }
        auto members = [&](const QList<ClassMember>& list, double top) {
            // Each member gets a 20 px row, the same as ClassDiagramLayout::kMemberLine, starting
            // 6 px below the compartment top. Its text is inset 8 px and centred vertically in the
            // row; abstract members are italic and static ones underlined.
            double line = top + 4 + 2;
            for (const ClassMember& m : list) {
                const DiagramTextBlock block = DiagramTextBlock::wrapped(
                    classMemberDisplay(m), theme.labelTextStyle.withItalic(m.isAbstract),
                    qMax(1.0, n.width - 16), 1);
                scene->texts.append(PlacedText{
                    block, QPointF(r.left() + 8, line + (20 - block.size().height()) / 2), -1, m.isStatic});
                line += 20;
            }
        };
        members(n.fields, r.top() + n.headerHeight);
        members(n.methods, r.top() + n.headerHeight + n.fieldsHeight);
    }
    const DiagramTextStyle cardinalityStyle = theme.labelTextStyle.withSize(10);
    for (const LayoutClassEdge& e : layout.edges) {
        if (e.label && e.labelPosition)
            scene->labels.append(
                {*e.labelPosition, DiagramTextBlock::singleLine(*e.label, theme.labelTextStyle)});
        // Labels are added even for edges with too few points, but cardinalities need an end
        // segment.
        if (e.points.size() < 2)
            continue;
        for (const bool atFrom : {true, false}) {
            const std::optional<QString>& cardinality = atFrom ? e.fromCardinality : e.toCardinality;
            if (!cardinality)
                continue;
            const DiagramTextBlock text = DiagramTextBlock::singleLine(*cardinality, cardinalityStyle);
            scene->texts.append(
                PlacedText{text, cardinalityRect(e, atFrom, text.size(), theme).topLeft(), -1, false});
        }
    }
    for (const LayoutClassNote& n : layout.notes)
        scene->notes.append(DiagramTextBlock::wrapped(
            n.text, theme.labelTextStyle.withColor(paint::kNoteText), qMax(1.0, n.width - 16), 4));
    DiagramBox box;
    box.size = QSizeF(layout.width, layout.height);
    box.paint = [scene](QPainter& painter) { scene->paint(painter); };
    return box;
}

} // namespace quenda::diagrams
