#pragma once

#include "diagrams/core/diagram_model.h"

#include <QHash>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QRegularExpression>
#include <QString>
#include <optional>

namespace quenda::diagrams {

enum class ClassEntityKind { classKind, abstractClass, interfaceKind, enumeration, annotation, service };

enum class MemberVisibility { public_, private_, protected_, package };

struct ClassMember {
    QString text;
    std::optional<QString> type;
    MemberVisibility visibility = MemberVisibility::public_;
    bool isStatic = false;
    bool isAbstract = false;
    bool isMethod = false;
    // Whether a visibility symbol was written (only then is one shown).
    bool hasVisibility = false;

    bool operator==(const ClassMember&) const = default;
};

struct ClassEntity {
    QString id;
    QString label;
    ClassEntityKind kind = ClassEntityKind::classKind;
    // An annotation other than the kinds (`<<entity>>`), shown as the stereotype of a plain class.
    QString stereotype;
    QList<ClassMember> members;
    std::optional<QString> generic;

    QList<ClassMember> fields() const;
    QList<ClassMember> methods() const;
    bool operator==(const ClassEntity&) const = default;
};

enum class RelationType {
    inheritance,
    composition,
    aggregation,
    association,
    dependency,
    realization,
    link,
    dashedLink
};

struct ClassRelation {
    QString from; // the class written on the left
    QString to;   // the class written on the right
    RelationType type = RelationType::association;
    std::optional<QString> label;
    std::optional<QString> fromCardinality;
    std::optional<QString> toCardinality;
    // The end that carries the marker (triangle, arrow or diamond): the side the arrow's head is
    // written on. `Animal <|-- Duck` marks Animal, `Duck --|> Animal` marks Animal too.
    bool markerAtFrom = false;
    // Two-way relations (`A <|--|> B`, `A *--* B`, `A <--> B`) carry the marker at both ends.
    bool markerAtBoth = false;

    bool operator==(const ClassRelation&) const = default;
};

struct ClassNote {
    std::optional<QString> forClass;
    QString text;

    bool operator==(const ClassNote&) const = default;
};

// Classes by id in first-seen order.
class ClassMap {
public:
    bool contains(const QString& id) const { return _index.contains(id); }
    ClassEntity* find(const QString& id);
    const ClassEntity* find(const QString& id) const;
    ClassEntity& ensure(const QString& id);
    void insertOrReplace(const ClassEntity& entity);
    qsizetype size() const { return _items.size(); }
    bool isEmpty() const { return _items.isEmpty(); }
    QList<ClassEntity>::const_iterator begin() const { return _items.cbegin(); }
    QList<ClassEntity>::const_iterator end() const { return _items.cend(); }
    const ClassEntity& at(qsizetype i) const { return _items.at(i); }
    int indexOf(const QString& id) const { return int(_index.value(id, -1)); }

private:
    QList<ClassEntity> _items;
    QHash<QString, qsizetype> _index;
};

class ClassDiagramModel : public DiagramModel {
public:
    ClassMap classes;
    QList<ClassRelation> relations;
    QList<ClassNote> notes;
};

struct LayoutClassNode {
    QString id;
    QString label;
    ClassEntityKind kind = ClassEntityKind::classKind;
    QString stereotype;
    std::optional<QString> generic;
    QList<ClassMember> fields;
    QList<ClassMember> methods;
    double x = 0; // centre
    double y = 0;
    double width = 0;
    double height = 0;
    double headerHeight = 0;
    double fieldsHeight = 0;
    double methodsHeight = 0;

    QRectF rect() const { return {x - width / 2, y - height / 2, width, height}; }
    bool operator==(const LayoutClassNode&) const = default;
};

struct LayoutClassEdge {
    QString from;
    QString to;
    RelationType type = RelationType::association;
    std::optional<QString> label;
    std::optional<QString> fromCardinality;
    std::optional<QString> toCardinality;
    bool markerAtFrom = false;
    QList<QPointF> points; // from the `from` class to the `to` class
    std::optional<QPointF> labelPosition;
    bool markerAtBoth = false;

    bool operator==(const LayoutClassEdge&) const = default;
};

struct LayoutClassNote {
    QString text;
    double x = 0; // top-left
    double y = 0;
    double width = 0;
    double height = 0;

    QRectF rect() const { return {x, y, width, height}; }
    bool operator==(const LayoutClassNote&) const = default;
};

class ClassDiagramLayoutModel : public LayoutModel {
public:
    QList<LayoutClassNode> nodes;
    QList<LayoutClassEdge> edges;
    QList<LayoutClassNote> notes;

    bool operator==(const ClassDiagramLayoutModel& o) const {
        return width == o.width && height == o.height && nodes == o.nodes && edges == o.edges &&
               notes == o.notes;
    }
};

// The text a member is shown with: visibility symbol, "$"/"*" markers folded into the styling,
// the type before an attribute's name or after a method's signature.
QString classMemberDisplay(const ClassMember& member);

} // namespace quenda::diagrams
