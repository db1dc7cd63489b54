/*
 * Tests the ER diagram parser and layout on small sources. A local parse helper adds the erDiagram
 * header, so each case lists only its body lines. The parser tests cover attributes, relationships
 * written with symbols or in words, quoted names and the format errors. The layout tests then
 * cover entity placement, edges that run from border to border, self loops and routing around the
 * entities in between.
 */
#include "diagrams/er/er_diagram_layout.h"
#include "diagrams/er/er_diagram_parser.h"
#include "diagrams/error/mermaid_diagram_error.h"

#include <gtest/gtest.h>

using namespace quenda::diagrams;

namespace {

// Adds the header so that each body parses as a full diagram; invalid bodies surface as
// DiagramFormatError.
ErDiagramModel parse(const QString& body) {
    return ErDiagramParser().parse(QStringLiteral("erDiagram\n") + body);
}

// Each line must parse into a type, a name, a key list and an optional comment. The rows show that
// a type may carry parentheses with commas or a [] suffix. Keys are separated by commas and read
// without regard to case, so pk reads as pk. Names may be non-Latin.
TEST(ErDiagramParserTest, ReadsAttributesAsPeopleWriteThem) {
    struct Case {
        const char* line;
        const char* type;
        const char* name;
        QList<AttributeConstraint> keys;
        std::optional<QString> comment;
    };
    const QList<Case> cases = {
        {"string name PK \"the name\"",
         "string",
         "name",
         {AttributeConstraint::pk},
         QStringLiteral("the name")},
        {"varchar(255) email UK", "varchar(255)", "email", {AttributeConstraint::uk}, std::nullopt},
        {"decimal(10,2) total", "decimal(10,2)", "total", {}, std::nullopt},
        {"string[] tags", "string[]", "tags", {}, std::nullopt},
        {"bigint order_id PK, FK",
         "bigint",
         "order_id",
         {AttributeConstraint::pk, AttributeConstraint::fk},
         std::nullopt},
        {"int id pk", "int", "id", {AttributeConstraint::pk}, std::nullopt},
        {"string 名称", "string", "名称", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<ErAttribute> a = ErDiagramParser::parseAttribute(QString::fromUtf8(c.line));
        ASSERT_TRUE(a.has_value()) << c.line;
        EXPECT_EQ(*a, (ErAttribute{QString::fromUtf8(c.type), QString::fromUtf8(c.name), c.keys, c.comment}))
            << c.line;
    }
    // A lone type has no name and so gives no attribute. erAttributeText writes an attribute back
    // in its written form, with keys joined by ", ".
    EXPECT_FALSE(ErDiagramParser::parseAttribute(QStringLiteral("string")).has_value());
    EXPECT_EQ(erAttributeText(*ErDiagramParser::parseAttribute(QStringLiteral("bigint id PK, FK \"x\""))),
              QStringLiteral("bigint id PK, FK \"x\""));
}

// Entities are listed in order of first mention: CUSTOMER and ORDER come from the first line, A
// and B from the second, and EMP appears once although it relates to itself. LONE comes from its
// empty block. ORDER keeps a single attribute, because the bare "string" line gives none. The
// }|..|{ form gives a dashed line with oneOrMore on the left.
TEST(ErDiagramParserTest, ReadsRelationshipsAndBlocks) {
    const ErDiagramModel model =
        parse(QStringLiteral("CUSTOMER ||--o{ ORDER : places\nA }|..|{ B : \"is linked to\"\n"
                             "EMP ||--o{ EMP : manages\nORDER {\n  int id PK\n  string\n}\n"
                             "%% comment\nLONE {\n}"));
    ASSERT_EQ(model.relationships.size(), 3);
    EXPECT_EQ(model.relationships[0],
              (ErRelationship{"CUSTOMER", "ORDER", Cardinality::exactlyOne, Cardinality::zeroOrMore,
                              ErLineStyle::solid, "places"}));
    EXPECT_EQ(model.relationships[1].lineStyle, ErLineStyle::dashed);
    EXPECT_EQ(model.relationships[1].fromCardinality, Cardinality::oneOrMore);
    EXPECT_EQ(model.relationships[1].label, QStringLiteral("is linked to"));
    QStringList names;
    for (const ErEntity& e : model.entities)
        names.append(e.name);
    EXPECT_EQ(names, (QStringList{"CUSTOMER", "ORDER", "A", "B", "EMP", "LONE"}));
    EXPECT_EQ(model.entities[1].attributes.size(), 1);
}

// Cardinality may also be written in words, in any case, or with digit forms such as 1, 1+, 0+ and
// many(0). "optionally to" makes the line dashed, while a plain "to" makes it solid. Each line
// creates both of its entities.
TEST(ErDiagramParserTest, ReadsRelationshipsWrittenInWords) {
    using C = Cardinality;
    const struct {
        const char* line;
        Cardinality from;
        Cardinality to;
        ErLineStyle style;
    } cases[] = {
        {"MANUFACTURER only one to zero or more CAR : makes", C::exactlyOne, C::zeroOrMore,
         ErLineStyle::solid},
        {"A one or zero optionally to one or more B : x", C::zeroOrOne, C::oneOrMore, ErLineStyle::dashed},
        {"A 1 to many(0) B : x", C::exactlyOne, C::zeroOrMore, ErLineStyle::solid},
        {"A 1+ to 0+ B : x", C::oneOrMore, C::zeroOrMore, ErLineStyle::solid},
        {"A zero or one to one or many B : x", C::zeroOrOne, C::oneOrMore, ErLineStyle::solid},
        {"A Only One to Zero Or Many B : x", C::exactlyOne, C::zeroOrMore, ErLineStyle::solid},
    };
    for (const auto& c : cases) {
        const ErDiagramModel model = parse(QString::fromUtf8(c.line));
        ASSERT_EQ(model.relationships.size(), 1) << c.line;
        const ErRelationship& r = model.relationships[0];
        EXPECT_EQ(r.fromCardinality, c.from) << c.line;
        EXPECT_EQ(r.toCardinality, c.to) << c.line;
        EXPECT_EQ(r.lineStyle, c.style) << c.line;
        EXPECT_EQ(model.entities.size(), 2) << c.line;
    }
    // Words that are no cardinality leave the line alone.
    EXPECT_THROW(parse(QStringLiteral("A some to many B")), DiagramFormatError);
}

// Each source must throw, so reaching ADD_FAILURE means it parsed; the catch compares the exact
// message. A body holding only a comment counts as empty.
TEST(ErDiagramParserTest, ReportsMissingHeaderAndEmptyDiagram) {
    for (const auto& [source, message] : QList<std::pair<QString, QString>>{
             {QStringLiteral("A ||--|| B"), QStringLiteral("Missing erDiagram header")},
             {QStringLiteral("erDiagram\n%% nothing"), QStringLiteral("Empty ER diagram")}}) {
        try {
            ErDiagramParser().parse(source);
            ADD_FAILURE() << source.toStdString();
        } catch (const DiagramFormatError& error) {
            EXPECT_EQ(error.message(), message);
        }
    }
}

// Lays out a related pair, a self relationship and an empty block X. An entity with no attributes
// gets a 140 by 44 box.
TEST(ErDiagramLayoutTest, PlacesEntitiesAndDrawsSelfRelationships) {
    const MermaidDiagramTheme theme = MermaidDiagramTheme::light();
    const ErDiagramLayoutModel layout = ErDiagramLayout().layout(
        parse(QStringLiteral("CUSTOMER ||--o{ ORDER : places\nEMP ||--o{ EMP : manages\nX {\n}")),
        DiagramConstraints(), theme);
    ASSERT_EQ(layout.entities.size(), 4);
    // Entities are looked up by name, so the checks do not depend on the order of the layout.
    QHash<QString, LayoutErEntity> byName;
    for (const LayoutErEntity& e : layout.entities)
        byName.insert(e.name, e);
    // CUSTOMER sits above ORDER, so the edge must leave CUSTOMER's bottom and enter ORDER's top.
    EXPECT_LT(byName["CUSTOMER"].y, byName["ORDER"].y);
    EXPECT_EQ(byName["X"].width, 140);
    EXPECT_EQ(byName["X"].height, 44);
    // The relationship runs from border to border with its label at the middle.
    const LayoutErEdge& places = layout.edges[0];
    ASSERT_EQ(places.points.size(), 2);
    EXPECT_NEAR(places.points[0].y(), byName["CUSTOMER"].rect().bottom(), 0.01);
    EXPECT_NEAR(places.points[1].y(), byName["ORDER"].rect().top(), 0.01);
    // labelPosition is dereferenced, so it must be set for this labelled straight edge; it is the
    // exact midpoint of the two points.
    EXPECT_EQ(*places.labelPosition, (places.points[0] + places.points[1]) / 2);
    // An entity related to itself gets a loop outside its box.
    const LayoutErEdge& manages = layout.edges[1];
    ASSERT_EQ(manages.points.size(), 4);
    const QRectF emp = byName["EMP"].rect();
    // The loop's second point lies to the right of EMP but still within the width of the drawing.
    EXPECT_GT(manages.points[1].x(), emp.right());
    EXPECT_LE(manages.points[1].x(), layout.width);
    // For a target at the centre, borderPoint returns the centre itself. Otherwise it returns the
    // point where the line from the centre toward the target leaves the rectangle: from (50,25)
    // toward (50,200), the line exits through the bottom at (50,50).
    EXPECT_EQ(ErDiagramLayout::borderPoint(QRectF(0, 0, 100, 50), QPointF(50, 25)), QPointF(50, 25));
    EXPECT_EQ(ErDiagramLayout::borderPoint(QRectF(0, 0, 100, 50), QPointF(50, 200)), QPointF(50, 50));
}

// Quoted names may contain dashes and spaces, and the quotes are dropped. "LINE-ITEM" and "LINE
// ITEM" stay distinct entities, and the block gives "LINE ITEM" its one attribute.
TEST(ErDiagramParserTest, ReadsQuotedEntityNames) {
    const ErDiagramModel model =
        parse(QStringLiteral("ORDER ||--|{ \"LINE-ITEM\" : contains\n\"LINE ITEM\" {\n  int quantity\n}\n"
                             "CUSTOMER }|..|{ \"DELIVERY ADDRESS\" : uses"));
    QStringList names;
    for (const ErEntity& e : model.entities)
        names.append(e.name);
    EXPECT_EQ(names, (QStringList{"ORDER", "LINE-ITEM", "LINE ITEM", "CUSTOMER", "DELIVERY ADDRESS"}));
    ASSERT_EQ(model.relationships.size(), 2);
    EXPECT_EQ(model.relationships[0].to, QStringLiteral("LINE-ITEM"));
    EXPECT_EQ(model.relationships[1].to, QStringLiteral("DELIVERY ADDRESS"));
    EXPECT_EQ(model.entities[2].attributes.size(), 1);
}

TEST(ErDiagramLayoutTest, KeepsARelationshipAcrossLayersOffTheEntitiesBetween) {
    // A above B above C, all centred: a straight A-C line would run through B.
    const ErDiagramLayoutModel layout = ErDiagramLayout().layout(
        parse(QStringLiteral("A ||--o{ B : has\nB ||--o{ C : has\nA ||--o{ C : skips")), DiagramConstraints(),
        MermaidDiagramTheme::light());
    ASSERT_EQ(layout.edges.size(), 3);
    // Every segment of every edge is tested against the four sides of each entity that is not one
    // of its ends.
    for (const LayoutErEdge& e : layout.edges) {
        for (qsizetype k = 0; k + 1 < e.points.size(); ++k) {
            const QLineF segment(e.points[k], e.points[k + 1]);
            for (const LayoutErEntity& n : layout.entities) {
                if (n.name == e.from || n.name == e.to)
                    continue;
                // Shrinking the box by 1 on each side keeps a segment that only grazes a border
                // from counting as a crossing.
                const QRectF r = n.rect().adjusted(1, 1, -1, -1);
                const QLineF sides[] = {{r.topLeft(), r.topRight()},
                                        {r.topRight(), r.bottomRight()},
                                        {r.bottomRight(), r.bottomLeft()},
                                        {r.bottomLeft(), r.topLeft()}};
                // Only an intersection that lies within both bounded segments counts, so a line
                // running alongside a box passes.
                for (const QLineF& side : sides)
                    EXPECT_NE(segment.intersects(side, nullptr), QLineF::BoundedIntersection)
                        << e.from.toStdString() << " - " << e.to.toStdString() << " crosses "
                        << n.name.toStdString();
            }
        }
    }
    EXPECT_GT(layout.edges[2].points.size(), 2); // the skipping line turns round B
}

} // namespace
