/*
 * Describes a sequence diagram in two forms. The parsed form holds participants, boxes and a tree
 * of events, where blocks nest their own event lists. The laid-out form holds flat lists of
 * positioned items. Each event is a variant of message, note, activation or block. Layout structs
 * compare field by field, and SequenceLayoutModel also compares the width and height from
 * LayoutModel.
 */
#pragma once

#include "diagrams/core/diagram_model.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <optional>
#include <variant>
#include <vector>

namespace quenda::diagrams {

struct Participant {
    QString id;
    QString label; // the alias, or the id
    bool actor = false;

    bool operator==(const Participant&) const = default;
};

enum class MessageType {
    solidLine,       // ->
    dottedLine,      // -->
    solidArrow,      // ->>
    dottedArrow,     // -->>
    solidCross,      // -x
    dottedCross,     // --x
    solidOpenArrow,  // -)
    dottedOpenArrow, // --)
};

enum class NotePosition { rightOf, leftOf, over };

enum class BlockType { loop, alt, optBlock, par, critical, breakBlock, rect };

struct Message {
    QString from;
    QString to;
    QString text;
    MessageType type = MessageType::solidArrow;

    bool operator==(const Message&) const = default;
};

struct Note {
    NotePosition position = NotePosition::rightOf;
    // leftOf and rightOf place the note by the first participant only; over spans from the first
    // participant to the last.
    QStringList participants;
    QString text;

    bool operator==(const Note&) const = default;
};

struct Activation {
    QString participant;
    // false ends that participant's innermost open activation.
    bool activate = true;

    bool operator==(const Activation&) const = default;
};

// Forward declared so ElseBlock and Block can hold std::vector<SequenceEvent> before the type is
// complete, which std::vector allows since C++17.
struct SequenceEvent;

struct ElseBlock {
    QString label;
    std::vector<SequenceEvent> events;
};

struct Block {
    BlockType type = BlockType::loop;
    QString label;
    std::vector<SequenceEvent> events;
    std::vector<ElseBlock> elseBlocks;
};

// One event of the diagram, in source order.
struct SequenceEvent {
    std::variant<Message, Note, Activation, Block> value;
};

// `box Purple Team` ... `end`: participants declared inside, drawn on a shared background.
struct SequenceBox {
    QString label;
    QString color; // as written, empty when none
    QStringList participants;

    bool operator==(const SequenceBox&) const = default;
};

class SequenceModel : public DiagramModel {
public:
    std::optional<QString> title;
    QList<Participant> participants; // first-seen order, unique by id
    QList<SequenceBox> boxes;
    std::vector<SequenceEvent> events;
    // `autonumber`: the messages are numbered from 1 in the order they are drawn.
    bool autonumber = false;

    // Linear search by id; gives null for an unknown id. The pointer refers into the list, so any
    // change to participants can invalidate it.
    const Participant* participant(const QString& id) const {
        for (const Participant& p : participants) {
            if (p.id == id)
                return &p;
        }
        return nullptr;
    }
};

struct LayoutParticipant {
    QString label;
    bool actor = false;
    double centerX = 0;
    double left = 0;
    double top = 0;
    double width = 0;
    // The default matches kHeaderHeight; the layout overwrites it with the measured header height.
    double height = 36;

    QRectF rect() const { return {left, top, width, height}; }
    bool operator==(const LayoutParticipant&) const = default;
};

struct LayoutMessage {
    QString text;
    MessageType type = MessageType::solidArrow;
    // fromX equals toX for self messages; y is the arrow's line.
    double fromX = 0;
    double toX = 0;
    double y = 0;
    bool isSelf = false;
    QPointF labelPosition; // horizontal centre of the label, its vertical anchor
    int number = 0;        // the autonumber shown at the start, 0 for none

    bool operator==(const LayoutMessage&) const = default;
};

struct LayoutNote {
    QString text;
    QRectF rect;

    bool operator==(const LayoutNote&) const = default;
};

struct LayoutBlockDivider {
    double y = 0;
    QString label;

    bool operator==(const LayoutBlockDivider&) const = default;
};

struct LayoutBlock {
    QString typeName;
    QString label;
    QRectF rect;
    QList<LayoutBlockDivider> dividers;

    bool operator==(const LayoutBlock&) const = default;
};

struct LayoutActivation {
    double x = 0; // left edge
    double startY = 0;
    double endY = 0;

    bool operator==(const LayoutActivation&) const = default;
};

struct LayoutSequenceBox {
    QString label;
    QString color;
    QRectF rect;

    bool operator==(const LayoutSequenceBox&) const = default;
};

class SequenceLayoutModel : public LayoutModel {
public:
    std::optional<QString> title;
    QList<LayoutSequenceBox> boxes;
    QList<LayoutParticipant> participants;
    QList<LayoutMessage> messages;
    QList<LayoutNote> notes;
    QList<LayoutBlock> blocks;
    QList<LayoutActivation> activations;
    // lifelineTop is the bottom of the headers; lifelineBottom is 20 below the last event.
    double lifelineTop = 0;
    double lifelineBottom = 0;

    bool operator==(const SequenceLayoutModel& o) const {
        return width == o.width && height == o.height && title == o.title && participants == o.participants &&
               messages == o.messages && notes == o.notes && blocks == o.blocks &&
               activations == o.activations && lifelineTop == o.lifelineTop &&
               lifelineBottom == o.lifelineBottom && boxes == o.boxes;
    }
};

} // namespace quenda::diagrams
