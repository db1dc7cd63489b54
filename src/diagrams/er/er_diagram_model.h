#pragma once

#include "diagrams/core/diagram_model.h"

#include <QHash>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <optional>

namespace quenda::diagrams {

enum class Cardinality { exactlyOne, zeroOrOne, oneOrMore, zeroOrMore };

enum class ErLineStyle { solid, dashed };

enum class AttributeConstraint { pk, fk, uk };

struct ErAttribute {
    QString type; // as written: "varchar(255)", "decimal(10,2)", "string[]"
    QString name;
    // The keys in the order written ("PK, FK" gives both).
    QList<AttributeConstraint> constraints;
    std::optional<QString> comment;

    bool operator==(const ErAttribute&) const = default;
};

struct ErEntity {
    QString name;
    QString label;
    QList<ErAttribute> attributes;

    bool operator==(const ErEntity&) const = default;
};

struct ErRelationship {
    QString from;
    QString to;
    Cardinality fromCardinality = Cardinality::exactlyOne;
    Cardinality toCardinality = Cardinality::exactlyOne;
    ErLineStyle lineStyle = ErLineStyle::solid;
    std::optional<QString> label;

    bool operator==(const ErRelationship&) const = default;
};

class ErDiagramModel : public DiagramModel {
public:
    QList<ErEntity> entities; // first-insertion order
    QHash<QString, qsizetype> index;
    QList<ErRelationship> relationships;

    int indexOf(const QString& name) const { return int(index.value(name, -1)); }
    ErEntity& ensure(const QString& name) {
        const qsizetype i = index.value(name, -1);
        if (i >= 0)
            return entities[i];
        index.insert(name, entities.size());
        entities.append(ErEntity{name, name, {}});
        return entities.back();
    }
};

struct LayoutErEntity {
    QString name;
    QString label;
    QList<ErAttribute> attributes;
    double x = 0; // centre
    double y = 0;
    double width = 0;
    double height = 0;
    double headerHeight = 32;
    double bodyHeight = 12;

    QRectF rect() const { return {x - width / 2, y - height / 2, width, height}; }
    bool operator==(const LayoutErEntity&) const = default;
};

struct LayoutErEdge {
    QString from;
    QString to;
    Cardinality fromCardinality = Cardinality::exactlyOne;
    Cardinality toCardinality = Cardinality::exactlyOne;
    ErLineStyle lineStyle = ErLineStyle::solid;
    std::optional<QString> label;
    // Two points between the two borders; a relationship of an entity with itself is a loop of
    // four points on its right.
    QList<QPointF> points;
    std::optional<QPointF> labelPosition;

    bool operator==(const LayoutErEdge&) const = default;
};

class ErDiagramLayoutModel : public LayoutModel {
public:
    QList<LayoutErEntity> entities;
    QList<LayoutErEdge> edges;

    bool operator==(const ErDiagramLayoutModel& o) const {
        return width == o.width && height == o.height && entities == o.entities && edges == o.edges;
    }
};

// "PK", "FK", "UK" joined with ", ".
QString erConstraintText(const QList<AttributeConstraint>& constraints);
// type, name, keys and the quoted comment: the text an attribute's width is measured by.
QString erAttributeText(const ErAttribute& attribute);

} // namespace quenda::diagrams
