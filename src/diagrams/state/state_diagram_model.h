/*
 * Holds the parsed state-diagram model and the laid-out model built from it. The parser fills
 * StateDiagramModel with top-level states in a StateMap plus top-level transitions and notes, and
 * composite states carry their own children and inner transitions recursively.
 * StateDiagramLayoutModel mirrors this shape, with nodes given a centre and size, edges given
 * route points and notes given a top-left rectangle.
 */
#pragma once

#include "diagrams/core/diagram_model.h"

#include <QHash>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <optional>

namespace quenda::diagrams {

// The parser sets start and end only when resolving the "[*]" pseudo-state, choice, fork and join
// from `<<...>>` declarations, and composite from a `state Id {` block.
enum class StateType { simple, start, end, composite, choice, fork, join };

enum class StateNotePosition { rightOf, leftOf };

// Endpoints are state ids; label is empty when the source line had no `: text` part.
struct StateTransition {
    QString from;
    QString to;
    std::optional<QString> label;

    bool operator==(const StateTransition&) const = default;
};

struct StateNode {
    QString id;
    QString label;
    StateType type = StateType::simple;
    // Set from `Id : text` lines, where the latest one wins; cleared when a pseudo-state becomes a
    // start or end.
    std::optional<QString> description;
    QList<StateNode> children;          // composite only
    QList<StateTransition> transitions; // between the children, composite only

    // Written out: the children are of this same type, which Qt's list comparison cannot see
    // through.
    bool operator==(const StateNode& other) const;
};

struct StateNote {
    StateNotePosition position = StateNotePosition::rightOf;
    // The parser creates a placeholder state for this id if none exists yet.
    QString stateId;
    QString text;

    bool operator==(const StateNote&) const = default;
};

// States by id in the order their ids were first inserted.
class StateMap {
public:
    bool contains(const QString& id) const { return _index.contains(id); }
    const StateNode* find(const QString& id) const;
    StateNode* find(const QString& id);
    void insertOrReplace(const StateNode& node);
    void remove(const QString& id);
    qsizetype size() const { return _items.size(); }
    bool isEmpty() const { return _items.isEmpty(); }
    const StateNode& at(qsizetype i) const { return _items.at(i); }
    // Position in insertion order, or -1 for an unknown id.
    int indexOf(const QString& id) const { return int(_index.value(id, -1)); }
    QList<StateNode>::const_iterator begin() const { return _items.cbegin(); }
    QList<StateNode>::const_iterator end() const { return _items.cend(); }
    const QList<StateNode>& items() const { return _items; }

private:
    void reindex();
    QList<StateNode> _items;
    // Maps each id to its position in _items; every mutator keeps the two in step.
    QHash<QString, qsizetype> _index;
};

class StateDiagramModel : public DiagramModel {
public:
    StateMap states;
    QList<StateTransition> transitions;
    QList<StateNote> notes;
};

struct LayoutStateEdge {
    QString from;
    QString to;
    std::optional<QString> label;
    QList<QPointF> points;
    // Empty when the edge has no label to place.
    std::optional<QPointF> labelPosition;

    bool operator==(const LayoutStateEdge&) const = default;
};

struct LayoutStateNode {
    QString id;
    QString label;
    StateType type = StateType::simple;
    std::optional<QString> description;
    // x and y are the centre, so rect() subtracts half the size; e.g. x = 100 and width = 60 give
    // a left edge of 70.
    double x = 0; // centre
    double y = 0;
    double width = 0;
    double height = 0;
    QList<LayoutStateNode> children;
    QList<LayoutStateEdge> edges;

    QRectF rect() const { return {x - width / 2, y - height / 2, width, height}; }
    bool operator==(const LayoutStateNode& other) const;
};

struct LayoutStateNote {
    QString text;
    // Unlike LayoutStateNode, these are the top-left corner, so rect() uses them directly.
    double x = 0; // top-left
    double y = 0;
    double width = 0;
    double height = 0;

    QRectF rect() const { return {x, y, width, height}; }
    bool operator==(const LayoutStateNote&) const = default;
};

class StateDiagramLayoutModel : public LayoutModel {
public:
    QList<LayoutStateNode> nodes;
    QList<LayoutStateEdge> edges;
    QList<LayoutStateNote> notes;

    // Nodes are compared with LayoutStateNode's written-out operator for the same reason as
    // StateNode; width and height are inherited members.
    bool operator==(const StateDiagramLayoutModel& o) const {
        if (width != o.width || height != o.height || edges != o.edges || notes != o.notes ||
            nodes.size() != o.nodes.size())
            return false;
        for (qsizetype i = 0; i < nodes.size(); ++i) {
            if (!(nodes[i] == o.nodes[i]))
                return false;
        }
        return true;
    }
};

} // namespace quenda::diagrams
