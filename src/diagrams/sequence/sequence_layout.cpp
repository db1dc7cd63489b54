/*
 * Lays out a sequence diagram in one Builder pass. run measures the participant headers and spaces
 * their centres, then widenFor pushes columns apart for labels and notes. After that, events walks
 * the event tree from top to bottom, appending messages, notes, activations and block frames
 * through _out while advancing y. Afterwards, activations that are still open are closed and
 * participant boxes are framed. If anything reaches left of the margin, every item moves right,
 * and the width comes from the rightmost extent. The Builder keeps references to the model and
 * theme, so it must not outlive the layout call.
 */
#include "diagrams/sequence/sequence_layout.h"

#include "diagrams/core/diagram_text.h"

#include <QHash>
#include <algorithm>
#include <functional>

namespace quenda::diagrams {

DiagramTextStyle SequenceLayout::participantStyle(const MermaidDiagramTheme& theme) {
    return theme.nodeTextStyle.withSize(13);
}
DiagramTextStyle SequenceLayout::messageStyle(const MermaidDiagramTheme& theme) {
    return theme.labelTextStyle.withSize(12);
}
DiagramTextStyle SequenceLayout::noteStyle(const MermaidDiagramTheme& theme) {
    return theme.labelTextStyle.withSize(11).withColor(QColor(0x212121));
}
DiagramTextStyle SequenceLayout::blockStyle(const MermaidDiagramTheme& theme) {
    return theme.labelTextStyle.withSize(11).withWeight(600);
}

namespace {

// Maps each block type to the keyword shown in its frame. An out-of-range value falls back to
// "loop".
const char* blockKeyword(BlockType type) {
    switch (type) {
    case BlockType::loop:
        return "loop";
    case BlockType::alt:
        return "alt";
    case BlockType::optBlock:
        return "opt";
    case BlockType::par:
        return "par";
    case BlockType::critical:
        return "critical";
    case BlockType::breakBlock:
        return "break";
    case BlockType::rect:
        return "rect";
    }
    return "loop";
}

// Room above the headers for the titles of participant boxes, and their padding.
constexpr double kBoxTitleRoom = 24;
constexpr double kBoxPad = 8;

class Builder {
public:
    // Stores references, not copies; both arguments must stay alive while run executes.
    Builder(const SequenceModel& model, const MermaidDiagramTheme& theme) : _model(model), _theme(theme) {}

    SequenceLayoutModel run() {
        SequenceLayoutModel out;
        out.title = _model.title;
        const bool hasTitle = _model.title && !_model.title->isEmpty();
        // Participant boxes put their titles above the headers.
        const double top =
            16 + (hasTitle ? SequenceLayout::kTitleRoom : 0) + (_model.boxes.isEmpty() ? 0 : kBoxTitleRoom);

        // Participants: widths from the measured labels, then centres far enough apart for what
        // is drawn between them.
        const DiagramTextStyle headerStyle = SequenceLayout::participantStyle(_theme);
        double headerHeight = SequenceLayout::kHeaderHeight;
        QList<double> widths;
        for (const Participant& p : _model.participants) {
            const QSizeF text = measureTextLine(p.label, headerStyle);
            // Each column is its label plus 24 of padding, and at least 80 wide. Every header gets
            // the height of the tallest label, plus 26 for actors or 14 otherwise, and never less
            // than 36.
            widths.append(qMax(text.width() + 24, SequenceLayout::kMinParticipantWidth));
            headerHeight = qMax(headerHeight, text.height() + (p.actor ? 26 : 14));
            _index.insert(p.id, int(widths.size() - 1));
        }
        const int count = int(widths.size());
        QList<double> centres(count);
        // Example: widths 80 and 100 give centres 24+40=64 and 24+80+60+50=214.
        double x = SequenceLayout::kMargin;
        for (int i = 0; i < count; ++i) {
            centres[i] = x + widths[i] / 2;
            x += widths[i] + SequenceLayout::kParticipantGap;
        }
        // _centres is assigned only after widening, and centre() reads it during events, so this
        // order must be kept.
        widenFor(_model.events, &centres, widths);
        _centres = centres;
        _headerHeight = headerHeight;

        for (int i = 0; i < count; ++i) {
            const Participant& p = _model.participants[i];
            out.participants.append(LayoutParticipant{
                p.label, p.actor, centres[i], centres[i] - widths[i] / 2, top, widths[i], headerHeight});
        }
        out.lifelineTop = top + headerHeight;
        // The first event sits 20 below the headers.
        double y = top + headerHeight + 20;
        _out = &out;
        // events appends through _out, so _out must be set first.
        y = events(_model.events, y, 0);
        // Activations still open end with the diagram, participant by participant.
        for (const Participant& p : _model.participants) {
            const QList<double> starts = _open.value(p.id);
            // Open activations are closed innermost first at the final y. The depth keeps each
            // bar's x offset.
            for (qsizetype depth = starts.size() - 1; depth >= 0; --depth)
                out.activations.append(LayoutActivation{activationX(p.id, int(depth)), starts[depth], y});
        }
        // Lifelines end 20 below the last event. The height leaves room for the headers repeated
        // at the foot, plus 24.
        out.lifelineBottom = y + 20;
        out.height = out.lifelineBottom + headerHeight + 24;
        // Boxes: around their participants, from their title above the headers to below the
        // headers at the foot.
        for (const SequenceBox& box : _model.boxes) {
            double left = 0;
            double right = 0;
            bool any = false;
            for (const QString& id : box.participants) {
                // Ids that name no participant are skipped, and a box with no known participant
                // produces nothing.
                const int i = _index.value(id, -1);
                if (i < 0)
                    continue;
                const double l = centres[i] - widths[i] / 2 - kBoxPad;
                const double r = centres[i] + widths[i] / 2 + kBoxPad;
                left = any ? qMin(left, l) : l;
                right = any ? qMax(right, r) : r;
                any = true;
            }
            if (any)
                out.boxes.append(
                    LayoutSequenceBox{box.label, box.color,
                                      QRectF(QPointF(left, top - kBoxTitleRoom + 4),
                                             QPointF(right, out.lifelineBottom + headerHeight + kBoxPad))});
        }

        // Keep everything inside the drawing: notes and frames left of the first participant
        // move the whole diagram right.
        double left = count > 0 ? out.participants.front().left : SequenceLayout::kMargin;
        double right = count > 0 ? out.participants.back().rect().right() : 200;
        for (const LayoutNote& note : out.notes) {
            left = qMin(left, note.rect.left());
            right = qMax(right, note.rect.right());
        }
        for (const LayoutBlock& block : out.blocks) {
            left = qMin(left, block.rect.left());
            right = qMax(right, block.rect.right());
        }
        for (const LayoutSequenceBox& box : out.boxes) {
            left = qMin(left, box.rect.left());
            right = qMax(right, box.rect.right());
        }
        for (const LayoutMessage& message : out.messages) {
            // Message labels are centred on labelPosition.x, so each reaches half its width to
            // either side. Self messages also extend kSelfWidth right of their lifeline.
            const double w = measureTextLine(message.text, SequenceLayout::messageStyle(_theme)).width();
            left = qMin(left, message.labelPosition.x() - w / 2);
            right = qMax(right, message.labelPosition.x() + w / 2);
            if (message.isSelf)
                right = qMax(right, message.fromX + SequenceLayout::kSelfWidth);
        }
        // Example: a left note reaching x=-30 gives a shift of 54, which puts it at 24. Only x
        // values move; every y stays the same.
        const double shift = left < SequenceLayout::kMargin ? SequenceLayout::kMargin - left : 0;
        if (shift > 0) {
            for (LayoutParticipant& p : out.participants) {
                p.centerX += shift;
                p.left += shift;
            }
            for (LayoutMessage& m : out.messages) {
                m.fromX += shift;
                m.toX += shift;
                m.labelPosition.rx() += shift;
            }
            for (LayoutNote& n : out.notes)
                n.rect.translate(shift, 0);
            for (LayoutBlock& b : out.blocks)
                b.rect.translate(shift, 0);
            for (LayoutSequenceBox& b : out.boxes)
                b.rect.translate(shift, 0);
            for (LayoutActivation& a : out.activations)
                a.x += shift;
        }
        // The shift is added because right was measured before moving, and qMax keeps the width
        // from going negative.
        out.width = qMax(0.0, right + shift + SequenceLayout::kMargin);
        return out;
    }

private:
    const SequenceModel& _model;
    const MermaidDiagramTheme& _theme;
    // Participant id to column index, in model order.
    QHash<QString, int> _index;
    QList<double> _centres;
    double _headerHeight = 36;
    SequenceLayoutModel* _out = nullptr;
    QHash<QString, QList<double>> _open; // activation starts, innermost last
    // Autonumber counter, pre-incremented so the first message gets 1.
    int _number = 0;

    // An unknown id looks up index -1, and value() then gives x=0.
    double centre(const QString& id) const { return _centres.value(_index.value(id, -1), 0); }

    // Left edge of an activation bar: 5 left of the centre, stepping 5 right per nesting level. At
    // centre 100, depth 2 gives 105.
    double activationX(const QString& id, int depth) const { return centre(id) - 5 + 5 * depth; }

    // Text wraps at 220 wide and 6 lines, and the note is at least 120×32. A note over several
    // participants also spans their centre distance plus 60.
    QSizeF noteSize(const Note& note) const {
        const DiagramTextBlock text =
            DiagramTextBlock::wrapped(note.text, SequenceLayout::noteStyle(_theme),
                                      SequenceLayout::kNoteMaxTextWidth, SequenceLayout::kNoteMaxLines);
        double width =
            qMax(SequenceLayout::kNoteMinWidth, text.size().width() + 2 * SequenceLayout::kNotePadX);
        if (note.position == NotePosition::over && note.participants.size() > 1)
            width =
                qMax(width, qAbs(centre(note.participants.back()) - centre(note.participants.front())) + 60);
        return {width,
                qMax(SequenceLayout::kNoteMinHeight, text.size().height() + 2 * SequenceLayout::kNotePadY)};
    }

    // Pushes participants apart until every message label and note fits between its lifelines.
    void widenFor(const std::vector<SequenceEvent>& list, QList<double>* centres,
                  const QList<double>& widths) {
        // Minimum distance required between the centres of columns left and right (left < right).
        struct Need {
            int left;
            int right;
            double distance;
        };
        QList<Need> needs;
        std::function<void(const std::vector<SequenceEvent>&)> collect =
            [&](const std::vector<SequenceEvent>& events) {
                for (const SequenceEvent& event : events) {
                    if (const auto* m = std::get_if<Message>(&event.value)) {
                        const int a = _index.value(m->from, -1);
                        const int b = _index.value(m->to, -1);
                        if (a < 0 || b < 0)
                            continue;
                        const double w =
                            measureTextLine(m->text, SequenceLayout::messageStyle(_theme)).width();
                        // A self message needs room up to the next column for its loop and label,
                        // so the last column adds no need.
                        if (a == b) {
                            if (a + 1 < int(centres->size()))
                                needs.append({a, a + 1, SequenceLayout::kSelfWidth + 14 + w + 16});
                        } else {
                            // Example: a label 100 wide asks for 132 between the two centres.
                            needs.append({qMin(a, b), qMax(a, b), w + 32});
                        }
                    } else if (const auto* n = std::get_if<Note>(&event.value)) {
                        if (n->participants.isEmpty())
                            continue;
                        const int a = _index.value(n->participants.front(), -1);
                        if (a < 0)
                            continue;
                        const double w = noteSize(*n).width();
                        // Only side notes add a need: 20 from the lifeline, the note, then 16.
                        // Notes over participants add none.
                        if (n->position == NotePosition::rightOf && a + 1 < int(centres->size()))
                            needs.append({a, a + 1, 20 + w + 16});
                        else if (n->position == NotePosition::leftOf && a > 0)
                            needs.append({a - 1, a, 20 + w + 16});
                    } else if (const auto* b = std::get_if<Block>(&event.value)) {
                        // Recurses into block bodies and every else section, so nested messages
                        // widen columns too.
                        collect(b->events);
                        for (const ElseBlock& e : b->elseBlocks)
                            collect(e.events);
                    }
                }
            };
        collect(list);
        // Narrow spans are handled first and ties keep source order, so wider spans only add
        // whatever the adjacent gaps did not already give them.
        std::stable_sort(needs.begin(), needs.end(),
                         [](const Need& x, const Need& y) { return x.right - x.left < y.right - y.left; });
        for (const Need& need : needs) {
            const double have = (*centres)[need.right] - (*centres)[need.left];
            // Participants themselves must never overlap.
            const double deficit = need.distance - have;
            if (deficit <= 0)
                continue;
            // need.right and every column after it move by the same deficit. Distances can only
            // grow this way, so needs already met stay met.
            for (int i = need.right; i < int(centres->size()); ++i)
                (*centres)[i] += deficit;
        }
        Q_UNUSED(widths);
    }

    double minCentre() const {
        // Fallback centres of 40 and 160 give a frame some width when there are no participants.
        return _centres.isEmpty() ? 40 : *std::min_element(_centres.begin(), _centres.end());
    }
    double maxCentre() const {
        return _centres.isEmpty() ? 160 : *std::max_element(_centres.begin(), _centres.end());
    }

    double events(const std::vector<SequenceEvent>& list, double y, int depth) {
        // Height of one line, so any label taller than a single line pushes later content down by
        // the extra.
        const double lineHeight =
            measureTextLine(QStringLiteral("X"), SequenceLayout::messageStyle(_theme)).height();
        for (const SequenceEvent& event : list) {
            if (const auto* m = std::get_if<Message>(&event.value)) {
                const QSizeF text = measureTextLine(m->text, SequenceLayout::messageStyle(_theme));
                const double extra = qMax(0.0, text.height() - lineHeight);
                const double from = centre(m->from);
                const double to = centre(m->to);
                LayoutMessage laid;
                laid.text = m->text;
                laid.type = m->type;
                laid.number = _model.autonumber ? ++_number : 0;
                // A self message puts its label right of the loop, 14 below the arrow's y, and
                // takes kSelfStep of height.
                if (m->from == m->to) {
                    laid.fromX = laid.toX = from;
                    laid.y = y;
                    laid.isSelf = true;
                    laid.labelPosition =
                        QPointF(from + SequenceLayout::kSelfWidth + 8 + text.width() / 2, y + 14);
                    _out->messages.append(laid);
                    y += SequenceLayout::kSelfStep + extra;
                } else {
                    // The arrow moves down by the extra height first, so that a multi-line label
                    // drawn above it, at y-14-extra, does not overlap earlier content.
                    y += extra;
                    laid.fromX = from;
                    laid.toX = to;
                    laid.y = y;
                    laid.labelPosition = QPointF((from + to) / 2, y - 14 - extra);
                    _out->messages.append(laid);
                    y += SequenceLayout::kMessageStep;
                }
            } else if (const auto* n = std::get_if<Note>(&event.value)) {
                // A note without participants still uses 40 of height but draws nothing.
                if (n->participants.isEmpty()) {
                    y += 40;
                    continue;
                }
                const QSizeF size = noteSize(*n);
                const double first = centre(n->participants.front());
                double left = 0;
                // rightOf starts 20 right of the first centre, and leftOf ends 20 left of it. over
                // is centred midway between the first and last participant.
                switch (n->position) {
                case NotePosition::rightOf:
                    left = first + 20;
                    break;
                case NotePosition::leftOf:
                    left = first - 20 - size.width();
                    break;
                case NotePosition::over:
                    left = (first + centre(n->participants.back())) / 2 - size.width() / 2;
                    break;
                }
                // The note's top sits 16 above the current y. Its step is at least one message
                // step, or its height plus 8.
                _out->notes.append(LayoutNote{n->text, QRectF(left, y - 16, size.width(), size.height())});
                y += qMax(SequenceLayout::kMessageStep, size.height() + 8);
            } else if (const auto* a = std::get_if<Activation>(&event.value)) {
                // operator[] creates an empty stack on first use. A deactivation with no open
                // activation is ignored.
                QList<double>& stack = _open[a->participant];
                if (a->activate) {
                    stack.append(y - 10);
                } else if (!stack.isEmpty()) {
                    const double start = stack.takeLast();
                    // The bar's x uses the stack size after the pop, which equals the depth it was
                    // opened at.
                    _out->activations.append(
                        LayoutActivation{activationX(a->participant, int(stack.size())), start, y - 10});
                }
            } else if (const auto* b = std::get_if<Block>(&event.value)) {
                // The frame starts 12 above y, and its body starts 28 below y, leaving room for
                // the header.
                const double blockTop = y - 12;
                double e = events(b->events, y + 28, depth + 1);
                LayoutBlock laid;
                laid.typeName = QString::fromLatin1(blockKeyword(b->type));
                laid.label = b->label;
                for (const ElseBlock& section : b->elseBlocks) {
                    // Each divider sits 8 above the end of the previous section, and the else body
                    // starts 28 below that end.
                    laid.dividers.append(LayoutBlockDivider{e - 8, section.label});
                    e = events(section.events, e + 28, depth + 1);
                }
                // Frames span all columns ±50, whichever participants the block involves. Each
                // nesting level insets 6 on both sides, and the width is never under 120.
                const double inset = 6.0 * depth;
                const double left = minCentre() - 50 + inset;
                const double right = qMax(maxCentre() + 50 - inset, left + 120);
                laid.rect = QRectF(left, blockTop, right - left, e - 8 - blockTop);
                _out->blocks.append(laid);
                // The frame's bottom is at e-8, so the next event starts 16 below it.
                y = e + 8;
            }
        }
        return y;
    }
};

} // namespace

// The constraints are ignored: the layout depends only on the model and the theme.
SequenceLayoutModel SequenceLayout::layout(const SequenceModel& model, const DiagramConstraints&,
                                           const MermaidDiagramTheme& theme) const {
    return Builder(model, theme).run();
}

} // namespace quenda::diagrams
