/*
 * Turns a SequenceLayoutModel into a DiagramBox whose paint callback draws it. render copies the
 * layout and theme into a shared Scene and builds every text block up front, in lists
 * index-aligned with the layout's participants, messages, notes, blocks and boxes. The callback
 * holds the Scene, so it can be painted any number of times after render returns. Scene::paint
 * draws in layers, backgrounds first and texts last, and restores the painter state afterwards.
 */
#include "diagrams/sequence/sequence_renderer.h"

#include "diagrams/core/diagram_paint.h"
#include "diagrams/core/diagram_text.h"
#include "diagrams/sequence/sequence_layout.h"

#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <memory>

namespace quenda::diagrams {

namespace {

// The four dotted types; every other type is drawn with a solid line.
bool isDotted(MessageType type) {
    return type == MessageType::dottedLine || type == MessageType::dottedArrow ||
           type == MessageType::dottedCross || type == MessageType::dottedOpenArrow;
}

// The colour is taken by value, so the theme's colour is left as it was.
QColor withAlpha(QColor color, double opacity) {
    color.setAlphaF(float(opacity));
    return color;
}

// A prebuilt text block and its top-left corner. width is passed to paint only for the title;
// other Text entries keep -1.
struct Text {
    DiagramTextBlock block;
    QPointF topLeft;
    double width = -1;
};

// Everything paint needs, built by render. headers, notes, tags, numbers and boxTitles are indexed
// like the layout lists they match, while labels and dividerLabels carry their own positions.
struct Scene {
    SequenceLayoutModel layout;
    MermaidDiagramTheme theme;
    QList<DiagramTextBlock> headers;
    QList<Text> labels;
    QList<DiagramTextBlock> notes;
    QList<DiagramTextBlock> tags;
    QList<Text> dividerLabels;
    QList<DiagramTextBlock> numbers;
    QList<DiagramTextBlock> boxTitles; // beside layout.boxes
    std::optional<Text> title;

    // Drawn twice per participant: at its top and at the lifeline bottom.
    void paintHeader(QPainter& painter, const LayoutParticipant& p, const DiagramTextBlock& text,
                     double top) const {
        const QRectF rect(p.left, top, p.width, p.height);
        if (p.actor) {
            // A person outline above the label.
            const double cx = p.centerX;
            // The figure spans iconTop to iconTop + 20. The head has radius 4 and is centred 4
            // down, the body runs to 14, the arms sit at 10 and the legs reach 20, so the label
            // starts at top + 22.
            const double iconTop = top + 2;
            painter.setPen(QPen(theme.nodeStroke, 1.5));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(QPointF(cx, iconTop + 4), 4, 4);
            QPainterPath body;
            body.moveTo(cx, iconTop + 8);
            body.lineTo(cx, iconTop + 14);
            body.moveTo(cx - 6, iconTop + 10);
            body.lineTo(cx + 6, iconTop + 10);
            body.moveTo(cx - 5, iconTop + 20);
            body.lineTo(cx, iconTop + 14);
            body.lineTo(cx + 5, iconTop + 20);
            painter.drawPath(body);
            text.paint(painter, QPointF(p.left, top + 22), p.width);
            return;
        }
        painter.setPen(QPen(theme.nodeStroke, 1.5));
        painter.setBrush(theme.nodeFill);
        painter.drawRoundedRect(rect, 6, 6);
        // The label is vertically centred in the box and painted across its full width.
        text.paint(painter, QPointF(p.left, rect.center().y() - text.size().height() / 2), p.width);
    }

    void paintMessage(QPainter& painter, const LayoutMessage& m) const {
        painter.setPen(QPen(theme.lineColor, 1.5, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        painter.setBrush(Qt::NoBrush);
        // Dotted types pass 5 to drawPolyline as on; solid types pass 0.
        const double on = isDotted(m.type) ? 5 : 0;
        // A message to oneself loops right by kSelfWidth and down 40, ending in a filled head that
        // points back at the lifeline.
        if (m.isSelf) {
            const double x = m.fromX;
            const double w = SequenceLayout::kSelfWidth;
            paint::drawPolyline(painter, {{x, m.y}, {x + w, m.y}, {x + w, m.y + 40}, {x + 2, m.y + 40}}, on,
                                3);
            painter.setPen(Qt::NoPen);
            painter.setBrush(theme.lineColor);
            painter.drawPolygon(QPolygonF{{x, m.y + 40}, {x + 8, m.y + 36}, {x + 8, m.y + 44}});
            return;
        }
        // Example: fromX 100 and toX 300 give dir 1, a line to 296 and a head at (300, y), (292,
        // y-4), (292, y+4). A leftward message mirrors this.
        const double dir = m.toX >= m.fromX ? 1 : -1;
        const bool filled = m.type == MessageType::solidArrow || m.type == MessageType::dottedArrow;
        // The line stops 4 short of a filled head, so its flat end sits under the triangle and not
        // past the tip.
        const double lineEnd = filled ? m.toX - dir * 4 : m.toX;
        paint::drawPolyline(painter, {{m.fromX, m.y}, {lineEnd, m.y}}, on, 3);
        const QPointF tip(m.toX, m.y);
        // Cross heads are a 12 by 12 X centred on the target.
        if (m.type == MessageType::solidCross || m.type == MessageType::dottedCross) {
            painter.setPen(QPen(theme.lineColor, 2.0));
            painter.drawLine(QPointF(m.toX - 6, m.y - 6), QPointF(m.toX + 6, m.y + 6));
            painter.drawLine(QPointF(m.toX - 6, m.y + 6), QPointF(m.toX + 6, m.y - 6));
        } else if (filled) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(theme.lineColor);
            painter.drawPolygon(QPolygonF{tip, {m.toX - dir * 8, m.y - 4}, {m.toX - dir * 8, m.y + 4}});
        } else {
            // Open heads are two strokes reaching the same corners as the filled triangle.
            painter.setPen(QPen(theme.lineColor, 1.5, Qt::SolidLine, Qt::RoundCap));
            painter.drawLine(tip, QPointF(m.toX - dir * 8, m.y - 4));
            painter.drawLine(tip, QPointF(m.toX - dir * 8, m.y + 4));
        }
    }

    // The background of a `rect` block: its colour as written (`rgb(200, 220, 255)`,
    // `rgba(0, 0, 255, .1)`, `#e0f0ff`, `LightBlue`), toned down on a dark theme so its text stays
    // readable; a faint grey when the colour cannot be read.
    QColor rectFill(const QString& written) const {
        static const QRegularExpression rgb(
            QStringLiteral(R"re(^rgba?\(\s*(\d+)\s*,\s*(\d+)\s*,\s*(\d+)\s*(?:,\s*([\d.]+)\s*)?\)$)re"),
            QRegularExpression::CaseInsensitiveOption);
        const QString text = written.trimmed();
        QColor color;
        // Example: `rgba(0, 0, 255, .1)` gives blue with alpha 0.1, or 0.03 on a dark theme.
        // Channels above 255 are clamped, and alpha is clamped to 0..1.
        if (const QRegularExpressionMatch m = rgb.match(text); m.hasMatch()) {
            color = QColor(qBound(0, m.captured(1).toInt(), 255), qBound(0, m.captured(2).toInt(), 255),
                           qBound(0, m.captured(3).toInt(), 255));
            if (m.hasCaptured(4))
                color.setAlphaF(float(qBound(0.0, m.captured(4).toDouble(), 1.0)));
        } else {
            // Names and `#hex` go through QColor::fromString.
            color = QColor::fromString(text);
        }
        // An unreadable colour falls back to a faint tint of the line colour.
        if (!color.isValid())
            return withAlpha(theme.lineColor, 0.08);
        // A background lightness under 128 counts as a dark theme.
        if (theme.background.lightness() < 128)
            color.setAlphaF(color.alphaF() * 0.3f);
        return color;
    }

    void paint(QPainter& painter) const {
        // save() and restore() leave the caller's painter state as it was.
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, true);
        // Participant boxes and `rect` backgrounds, under everything else.
        for (const LayoutSequenceBox& box : layout.boxes) {
            painter.setPen(QPen(withAlpha(theme.lineColor, 0.35), 1));
            // The written colour as a tint, so the headers, lines and texts on it stay readable.
            QColor fill = box.color.isEmpty() ? withAlpha(theme.lineColor, 0.05) : rectFill(box.color);
            // On a light theme a written box colour keeps a quarter of its alpha; on a dark theme
            // rectFill has already cut it to 0.3. So `#e0f0ff` ends at 0.25 on light and 0.3 on
            // dark, and a box with no colour gets lineColor at 0.05.
            if (!box.color.isEmpty() && theme.background.lightness() >= 128)
                fill.setAlphaF(fill.alphaF() * 0.25f);
            painter.setBrush(fill);
            painter.drawRoundedRect(box.rect, 6, 6);
        }
        // boxTitles[i] belongs to layout.boxes[i]. Each title sits 8 in from the box's left and 4
        // down, and is painted within the box width less 16.
        for (qsizetype i = 0; i < layout.boxes.size(); ++i) {
            const DiagramTextBlock& title = boxTitles[i];
            const QRectF& r = layout.boxes[i].rect;
            title.paint(painter, QPointF(r.left() + 8, r.top() + 4), r.width() - 16);
        }
        painter.setPen(Qt::NoPen);
        // `rect` blocks are only fills, painted before the lifelines so everything else lies on
        // top of them.
        for (const LayoutBlock& b : layout.blocks) {
            if (b.typeName == u"rect") {
                painter.setBrush(rectFill(b.label));
                painter.drawRoundedRect(b.rect, 4, 4);
            }
        }
        // Lifelines.
        painter.setPen(QPen(withAlpha(theme.lineColor, 0.4), 1.0));
        for (const LayoutParticipant& p : layout.participants)
            paint::drawPolyline(painter,
                                {{p.centerX, layout.lifelineTop}, {p.centerX, layout.lifelineBottom}}, 5, 3);
        // Activations.
        painter.setPen(QPen(theme.nodeStroke, 1.0));
        painter.setBrush(theme.nodeFill);
        // Activation bars are 10 wide from a.x; a negative span is drawn with zero height.
        for (const LayoutActivation& a : layout.activations)
            painter.drawRect(QRectF(a.x, a.startY, 10, qMax(0.0, a.endY - a.startY)));
        // Blocks; a `rect` is only a coloured background.
        for (const LayoutBlock& b : layout.blocks) {
            if (b.typeName == u"rect")
                continue;
            // Frames get a 30% background fill, so the lifelines under them show through dimmed.
            painter.setPen(QPen(withAlpha(theme.lineColor, 0.5), 1.0));
            painter.setBrush(withAlpha(theme.background, 0.3));
            painter.drawRoundedRect(b.rect, 4, 4);
            painter.setPen(QPen(withAlpha(theme.lineColor, 0.4), 1.0));
            // The dividers between sections are dashed lines across the frame's full width.
            for (const LayoutBlockDivider& d : b.dividers)
                paint::drawPolyline(painter, {{b.rect.left(), d.y}, {b.rect.right(), d.y}}, 6, 4);
        }
        // Messages, with their numbers.
        for (qsizetype i = 0; i < layout.messages.size(); ++i) {
            const LayoutMessage& m = layout.messages[i];
            paintMessage(painter, m);
            // number 0 means no badge; numbers[i] is then an empty block that is never painted.
            if (m.number > 0) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(theme.nodeStroke);
                // The badge has radius 9 and sits on the sender's end, with the number centred
                // across its 18 width.
                painter.drawEllipse(QPointF(m.fromX, m.y), 9, 9);
                const DiagramTextBlock& n = numbers[i];
                n.paint(painter, QPointF(m.fromX - 9, m.y - n.size().height() / 2), 18);
            }
        }
        if (title)
            title->block.paint(painter, title->topLeft, title->width);
        // Headers come after lines and messages, so they cover the lifeline ends.
        for (qsizetype i = 0; i < layout.participants.size(); ++i) {
            const LayoutParticipant& p = layout.participants[i];
            paintHeader(painter, p, headers[i], p.top);
            paintHeader(painter, p, headers[i], layout.lifelineBottom);
        }
        for (const Text& t : labels) {
            // A backdrop keeps labels readable where they cross lifelines.
            painter.setPen(Qt::NoPen);
            painter.setBrush(withAlpha(theme.background, 0.85));
            // The backdrop is 2 wider on each side than the text.
            painter.drawRoundedRect(QRectF(t.topLeft, t.block.size()).adjusted(-2, 0, 2, 0), 2, 2);
            t.block.paint(painter, t.topLeft);
        }
        // notes[i] matches layout.notes[i]. The padding uses the layout's own constants, so the
        // text is wrapped to the same width as the note rect allows.
        for (qsizetype i = 0; i < layout.notes.size(); ++i)
            paint::drawNote(painter, layout.notes[i].rect, 0, notes[i], SequenceLayout::kNotePadX,
                            SequenceLayout::kNotePadY);
        // tags holds one entry per block, `rect` included, so i stays aligned even though rect
        // blocks draw no tag.
        for (qsizetype i = 0; i < layout.blocks.size(); ++i) {
            const LayoutBlock& b = layout.blocks[i];
            if (b.typeName == u"rect")
                continue;
            const DiagramTextBlock& tag = tags[i];
            // The tag box hugs its text, 12 wider and 4 taller, at (4, 2) from the frame's corner.
            const QRectF box(b.rect.left() + 4, b.rect.top() + 2, tag.size().width() + 12,
                             tag.size().height() + 4);
            painter.setPen(QPen(theme.nodeStroke, 1.0));
            painter.setBrush(theme.nodeFill);
            painter.drawRoundedRect(box, 3, 3);
            tag.paint(painter, box.topLeft() + QPointF(6, 2));
        }
        // Divider labels are painted last, over the frame fill and the dashed divider.
        for (const Text& t : dividerLabels)
            t.block.paint(painter, t.topLeft);
        painter.restore();
    }
};

} // namespace

// Builds every text block here, so paint only draws. The Scene is shared with the returned paint
// function, which can outlive this call.
DiagramBox SequenceRenderer::render(const SequenceLayoutModel& layout,
                                    const MermaidDiagramTheme& theme) const {
    auto scene = std::make_shared<Scene>();
    scene->layout = layout;
    scene->theme = theme;
    // Wrap widths are floored at 1, so a very narrow box still gets a positive width.
    for (const LayoutSequenceBox& box : layout.boxes)
        scene->boxTitles.append(DiagramTextBlock::wrapped(box.label, theme.labelTextStyle.withWeight(600),
                                                          qMax(1.0, box.rect.width() - 16), 1));
    // An absent or empty title adds nothing, and paint skips it.
    if (layout.title && !layout.title->isEmpty()) {
        Text t;
        t.block =
            DiagramTextBlock::singleLine(*layout.title, theme.nodeTextStyle.withSize(16).withWeight(600));
        t.topLeft = QPointF(0, 8);
        t.width = layout.width;
        scene->title = t;
    }
    // Actor labels use a smaller label style and sit under the figure. Labels are wrapped to the
    // box width less 8, in up to 4 lines.
    for (const LayoutParticipant& p : layout.participants) {
        const DiagramTextStyle style =
            p.actor ? theme.labelTextStyle.withSize(11) : SequenceLayout::participantStyle(theme);
        scene->headers.append(DiagramTextBlock::wrapped(p.label, style, qMax(1.0, p.width - 8), 4));
    }
    const DiagramTextStyle messageStyle = SequenceLayout::messageStyle(theme);
    const DiagramTextStyle numberStyle =
        theme.labelTextStyle.withSize(10).withWeight(600).withColor(theme.background);
    for (const LayoutMessage& m : layout.messages) {
        // Only messages with text get a label, so labels is not aligned with messages.
        if (!m.text.isEmpty()) {
            Text t;
            t.block = DiagramTextBlock::singleLine(m.text, messageStyle);
            // The label is centred horizontally on labelPosition, with its top 6 above it.
            t.topLeft = QPointF(m.labelPosition.x() - t.block.size().width() / 2, m.labelPosition.y() - 6);
            scene->labels.append(t);
        }
        // One entry for every message, empty when unnumbered, keeps numbers aligned with
        // layout.messages.
        scene->numbers.append(m.number > 0
                                  ? DiagramTextBlock::singleLine(QString::number(m.number), numberStyle)
                                  : DiagramTextBlock());
    }
    for (const LayoutNote& n : layout.notes)
        scene->notes.append(DiagramTextBlock::wrapped(
            n.text, SequenceLayout::noteStyle(theme),
            qMax(1.0, n.rect.width() - 2 * SequenceLayout::kNotePadX), SequenceLayout::kNoteMaxLines));
    const DiagramTextStyle dividerStyle = theme.labelTextStyle.withSize(10).withItalic();
    for (const LayoutBlock& b : layout.blocks) {
        // Tag text such as `loop Every minute`, or just the type name when the block has no label.
        const QString tag = b.label.isEmpty() ? b.typeName : b.typeName + u' ' + b.label;
        scene->tags.append(DiagramTextBlock::wrapped(tag, SequenceLayout::blockStyle(theme),
                                                     qMax(1.0, b.rect.width() - 20), 1));
        // Each divider gets its own label, placed just under the divider line.
        for (const LayoutBlockDivider& d : b.dividers) {
            Text t;
            t.block =
                DiagramTextBlock::wrapped(d.label.isEmpty() ? QStringLiteral("else") : u'[' + d.label + u']',
                                          dividerStyle, qMax(1.0, b.rect.width() - 16), 1);
            t.topLeft = QPointF(b.rect.left() + 8, d.y + 2);
            scene->dividerLabels.append(t);
        }
    }
    DiagramBox box;
    box.size = QSizeF(layout.width, layout.height);
    // The lambda copies the shared_ptr, keeping the Scene alive as long as the DiagramBox's paint
    // function exists.
    box.paint = [scene](QPainter& painter) { scene->paint(painter); };
    return box;
}

} // namespace quenda::diagrams
