/*
 * Tests the class-diagram parser, layout and renderer on small Mermaid class-diagram bodies. Each
 * body is parsed into a model and laid out with default constraints and the light theme. The tests
 * then check the resulting nodes, edges, notes and cardinality rectangles. The helpers add the
 * "classDiagram" header, so each case writes only its body, and node() finds a laid-out class by
 * id. Parser tests cover relation direction and markers, member syntax, blocks, annotations,
 * generics, notes and backtick names, while layout tests cover layering, routing, marker spreading
 * and keeping labels, cardinalities and notes off classes.
 */
#include "diagrams/class_diagram/class_diagram_layout.h"
#include "diagrams/class_diagram/class_diagram_parser.h"
#include "diagrams/class_diagram/class_diagram_renderer.h"
#include "diagrams/core/diagram_paint.h"
#include "diagrams/core/diagram_text.h"
#include "diagrams/error/mermaid_diagram_error.h"

#include <gtest/gtest.h>

using namespace quenda::diagrams;

namespace {

// Prepends the header line, so a body of "A --> B" is parsed as the full source "classDiagram\nA
// --> B".
ClassDiagramModel parse(const QString& body) {
    return ClassDiagramParser().parse(QStringLiteral("classDiagram\n") + body);
}

// Parses, then lays out with default DiagramConstraints and the light theme; the exact sizes
// checked by the layout tests below depend on these settings.
ClassDiagramLayoutModel layoutOf(const QString& body) {
    return ClassDiagramLayout().layout(parse(body), DiagramConstraints(), MermaidDiagramTheme::light());
}

// Linear search by id that returns nullptr when no laid-out class matches; callers dereference the
// result, so they assume the id is present.
const LayoutClassNode* node(const ClassDiagramLayoutModel& layout, const QString& id) {
    for (const LayoutClassNode& n : layout.nodes) {
        if (n.id == id)
            return &n;
    }
    return nullptr;
}

TEST(ClassDiagramParserTest, ReadsEveryRelationWithTheMarkerOnItsWrittenSide) {
    // One relation line, the type expected, and whether the marker sits at the from end;
    // markerAtBoth defaults to false, so one-way cases give only three fields.
    struct Case {
        const char* line;
        RelationType type;
        bool markerAtFrom;
        bool markerAtBoth = false;
    };
    const QList<Case> cases = {
        {"A <|-- B", RelationType::inheritance, true},
        {"A --|> B", RelationType::inheritance, false},
        {"A <|.. B", RelationType::realization, true},
        {"A ..|> B", RelationType::realization, false},
        {"A *-- B", RelationType::composition, true},
        {"A --* B", RelationType::composition, false},
        {"A o-- B", RelationType::aggregation, true},
        {"A --o B", RelationType::aggregation, false},
        {"A --> B", RelationType::association, false},
        {"A <-- B", RelationType::association, true},
        {"A ..> B", RelationType::dependency, false},
        {"A <.. B", RelationType::dependency, true},
        {"A -- B", RelationType::link, false},
        {"A .. B", RelationType::dashedLink, false},
        // Two-way relations mark both ends.
        {"A <|--|> B", RelationType::inheritance, true, true},
        {"A <|..|> B", RelationType::realization, true, true},
        {"A *--* B", RelationType::composition, true, true},
        {"A o--o B", RelationType::aggregation, true, true},
        {"A <--> B", RelationType::association, true, true},
        {"A <..> B", RelationType::dependency, true, true},
        {"A \"1\" <--> \"*\" B : knows", RelationType::association, true, true},
    };
    // Every line must give exactly one relation with from A and to B, whichever side carries the
    // arrow. The written side is kept only in markerAtFrom: "A --|> B" keeps from=A and has
    // markerAtFrom false.
    for (const Case& c : cases) {
        const ClassDiagramModel model = parse(QString::fromUtf8(c.line));
        ASSERT_EQ(model.relations.size(), 1) << c.line;
        const ClassRelation& r = model.relations[0];
        // Joining both ends with '>' checks them in one comparison and shows both in a failure
        // message.
        EXPECT_EQ(r.from + u'>' + r.to, QStringLiteral("A>B")) << c.line;
        EXPECT_EQ(r.type, c.type) << c.line;
        EXPECT_EQ(r.markerAtFrom, c.markerAtFrom) << c.line;
        EXPECT_EQ(r.markerAtBoth, c.markerAtBoth) << c.line;
    }
    // A one-way case checks that each quoted cardinality goes to the end it is written beside, and
    // that the text after the colon becomes the label.
    const ClassRelation r = parse(QStringLiteral("Customer \"1\" --> \"*\" Order : places")).relations[0];
    EXPECT_EQ(r.fromCardinality, QStringLiteral("1"));
    EXPECT_EQ(r.toCardinality, QStringLiteral("*"));
    EXPECT_EQ(r.label, QStringLiteral("places"));
}

// For relations with and without labels, each cardinality rectangle computed by the renderer must
// lie inside the drawing and must not overlap the edge's label box or any class rectangle.
TEST(ClassDiagramLayoutTest, CardinalitiesKeepClearOfTheRelationsLabel) {
    const MermaidDiagramTheme theme = MermaidDiagramTheme::light();
    const ClassDiagramLayoutModel layout = ClassDiagramLayout().layout(
        parse(QStringLiteral("Student \"1\" --o \"many\" Course : enrolls\n"
                             "Teacher \"1..*\" --> \"1\" School : works at\n"
                             "Galaxy \"1\" *-- \"many\" Star\n"
                             "Customer \"1\" --> \"0..*\" Order : places a new order\n"
                             "A \"one\" <--> \"other\" B : knows")),
        DiagramConstraints(), theme);
    // Cardinalities are measured at size 10 of the label style, but the label box below uses the
    // full label style; both must match what the renderer draws.
    const DiagramTextStyle style = theme.labelTextStyle.withSize(10);
    ASSERT_EQ(layout.edges.size(), 5);
    for (const LayoutClassEdge& e : layout.edges) {
        // Galaxy–Star has no label, so label stays empty there and only the bounds and class
        // checks apply to its cardinalities.
        const std::optional<QRectF> label =
            e.label && e.labelPosition
                ? std::optional<QRectF>(
                      paint::labelBoxRect(*e.labelPosition, measureTextLine(*e.label, theme.labelTextStyle)))
                : std::nullopt;
        for (const bool atFrom : {true, false}) {
            // Every relation in this diagram has both cardinalities, so dereferencing both
            // optionals is valid only for this source.
            const QString text = *(atFrom ? e.fromCardinality : e.toCardinality);
            const QRectF r =
                ClassDiagramRenderer::cardinalityRect(e, atFrom, measureTextLine(text, style), theme);
            EXPECT_TRUE(QRectF(0, 0, layout.width, layout.height).contains(r)) << text.toStdString();
            if (label) {
                EXPECT_FALSE(r.intersects(*label))
                    << text.toStdString() << " covers " << e.label->toStdString();
            }
            for (const LayoutClassNode& n : layout.nodes)
                EXPECT_FALSE(r.intersects(n.rect()))
                    << text.toStdString() << " covers " << n.id.toStdString();
        }
    }
}

TEST(ClassDiagramParserTest, ReadsMembers) {
    // Expected values follow ClassMember's field order. "-$count int" expects name "int" and type
    // "count", as "+int age" gives type int and name age: for a field the first word is the type.
    struct Case {
        const char* text;
        ClassMember member;
    };
    const QList<Case> cases = {
        {"+int age", {"age", "int", MemberVisibility::public_, false, false, false, true}},
        {"+isMammal()", {"isMammal()", std::nullopt, MemberVisibility::public_, false, false, true, true}},
        {"-$count int", {"int", "count", MemberVisibility::private_, true, false, false, true}},
        {"#area() double", {"area()", "double", MemberVisibility::protected_, false, false, true, true}},
        {"+getName(): String", {"getName()", "String", MemberVisibility::public_, false, false, true, true}},
        {"+create(String type)$ Shape",
         {"create(String type)", "Shape", MemberVisibility::public_, true, false, true, true}},
        {"someMethod()*",
         {"someMethod()", std::nullopt, MemberVisibility::public_, false, true, true, false}},
        {"name: string", {"name", "string", MemberVisibility::public_, false, false, false, false}},
        {"PENDING", {"PENDING", std::nullopt, MemberVisibility::public_, false, false, false, false}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClassDiagramParser::parseMember(QString::fromUtf8(c.text)), c.member) << c.text;
    // Text that is only whitespace yields no member at all rather than an empty one.
    EXPECT_EQ(ClassDiagramParser::parseMember(QStringLiteral("   ")), std::nullopt);
}

TEST(ClassDiagramParserTest, ReadsBlocksStereotypesGenericsAndNotes) {
    // One source covers: a brace block with an annotation inside, a generic class written with
    // tildes, an annotation line before a class name, a member added with "Class : member", an
    // empty block, and an attached and a free note.
    const ClassDiagramModel model = parse(QStringLiteral("class Shape{\n<<interface>>\n+area() double\n}\n"
                                                         "class Box~T~ {\n+T item\n}\n"
                                                         "<<abstract>> Animal\nAnimal : +int age\n"
                                                         "class Empty { }\n"
                                                         "note for Shape \"all shapes\"\nnote \"free\""));
    const ClassEntity* shape = model.classes.find(QStringLiteral("Shape"));
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->kind, ClassEntityKind::interfaceKind);
    // The <<interface>> line inside the block sets the kind and is not a member, so only the
    // method remains.
    EXPECT_TRUE(shape->fields().isEmpty());
    ASSERT_EQ(shape->methods().size(), 1);
    EXPECT_EQ(classMemberDisplay(shape->methods()[0]), QStringLiteral("+area() double"));
    EXPECT_EQ(model.classes.find(QStringLiteral("Box"))->generic, QStringLiteral("T"));
    EXPECT_EQ(model.classes.find(QStringLiteral("Animal"))->kind, ClassEntityKind::abstractClass);
    EXPECT_EQ(model.classes.find(QStringLiteral("Animal"))->members.size(), 1);
    EXPECT_TRUE(model.classes.contains(QStringLiteral("Empty")));
    // A note written without "for" belongs to no class, shown by std::nullopt as its class.
    EXPECT_EQ(model.notes, (QList<ClassNote>{{"Shape", "all shapes"}, {std::nullopt, "free"}}));
    // The display form turns tilde generics into angle brackets and prints visibility, then type,
    // then name for a field.
    EXPECT_EQ(classMemberDisplay(
                  ClassMember{"orders", "List~Order~", MemberVisibility::public_, false, false, false, true}),
              QStringLiteral("+List<Order> orders"));
}

TEST(ClassDiagramParserTest, NeedsAClassOrARelation) {
    // A header alone, a header with only a comment and a direction line, and a relation with no
    // header must all throw DiagramFormatError with the same message; reaching ADD_FAILURE means
    // parse returned normally.
    for (const char* source : {"classDiagram", "classDiagram\n%% nothing\ndirection LR", "A <|-- B"}) {
        try {
            ClassDiagramParser().parse(QString::fromUtf8(source));
            ADD_FAILURE() << source;
        } catch (const DiagramFormatError& error) {
            EXPECT_EQ(error.message(), QStringLiteral("Empty or invalid class diagram"));
        }
    }
    // The classDiagram-v2 header is accepted too, and a single class with no relation is enough.
    EXPECT_NO_THROW(ClassDiagramParser().parse(QStringLiteral("classDiagram-v2\nclass A")));
}

TEST(ClassDiagramLayoutTest, ParentsSitAboveChildrenWhicheverWayTheArrowIsWritten) {
    for (const char* line : {"Animal <|-- Duck", "Duck --|> Animal", "Whole *-- Part", "Part --* Whole"}) {
        const ClassDiagramLayoutModel layout = layoutOf(QString::fromUtf8(line));
        ASSERT_EQ(layout.nodes.size(), 2) << line;
        // The marked class is above; the edge's marked end touches it.
        const LayoutClassEdge& edge = layout.edges[0];
        // The marked and unmarked ids are chosen by markerAtFrom, so one check holds for both
        // spellings of each relation.
        const QString marked = edge.markerAtFrom ? edge.from : edge.to;
        const QString other = edge.markerAtFrom ? edge.to : edge.from;
        EXPECT_LT(node(layout, marked)->y, node(layout, other)->y) << line;
        const QPointF end = edge.markerAtFrom ? edge.points.front() : edge.points.back();
        // The marked end point must lie on the marked class's bottom edge, within 0.01.
        EXPECT_NEAR(end.y(), node(layout, marked)->rect().bottom(), 0.01) << line;
    }
}

TEST(ClassDiagramLayoutTest, MeasuresCompartmentsAndBypassesLayers) {
    const ClassDiagramLayoutModel layout =
        layoutOf(QStringLiteral("class Shape{\n<<interface>>\n+area() double\n}\nA --> B\nB --> C\nA --> C"));
    const LayoutClassNode* shape = node(layout, QStringLiteral("Shape"));
    // These are exact values for the light theme's fonts and paddings; the empty fields
    // compartment still gets a height of 12.
    EXPECT_EQ(shape->headerHeight, 48);
    EXPECT_EQ(shape->fieldsHeight, 12);
    EXPECT_EQ(shape->methodsHeight, 32);
    EXPECT_GE(shape->width, 120);
    // A -> C spans two layers: out of A's bottom, round the right of B, into C's top.
    const LayoutClassEdge& ac = layout.edges[2];
    // The detour must have exactly six points, and the third must lie right of B, which shows the
    // line goes round B rather than through it.
    ASSERT_EQ(ac.points.size(), 6);
    EXPECT_GT(ac.points[2].x(), node(layout, QStringLiteral("B"))->rect().right());
    EXPECT_NEAR(ac.points.front().y(), node(layout, QStringLiteral("A"))->rect().bottom(), 0.01);
    EXPECT_NEAR(ac.points.back().y(), node(layout, QStringLiteral("C"))->rect().top(), 0.01);
}

TEST(ClassDiagramLayoutTest, NotesAvoidOtherClasses) {
    // Two notes on a small tree must each avoid every class rectangle and stay within the
    // drawing's width.
    const ClassDiagramLayoutModel layout =
        layoutOf(QStringLiteral("A -- B\nA -- C\nnote for A \"a note\"\nnote for B \"b note\""));
    ASSERT_EQ(layout.notes.size(), 2);
    for (const LayoutClassNote& note : layout.notes) {
        for (const LayoutClassNode& n : layout.nodes)
            EXPECT_FALSE(note.rect().intersects(n.rect()))
                << note.text.toStdString() << " covers " << n.id.toStdString();
        EXPECT_GE(note.x, 0);
        EXPECT_LE(note.x + note.width, layout.width);
    }
}

TEST(ClassDiagramParserTest, ReadsBacktickNamesAndAnyAnnotation) {
    // Backticks let a class name contain a space, and the name is stored without them. An
    // annotation other than interface keeps classKind and is stored as the stereotype.
    const ClassDiagramModel model = parse(QStringLiteral(
        "class Order {\n  <<entity>>\n  +UUID id\n}\nclass `Line Item`\n<<record>> Money\n"
        "class Shape <<interface>>\nOrder *-- \"1..*\" `Line Item` : contains\n`Line Item` o-- Product\n"
        "`Line Item` : +int quantity\nnote for `Line Item` \"one row\""));
    const ClassEntity* order = model.classes.find(QStringLiteral("Order"));
    ASSERT_NE(order, nullptr);
    EXPECT_EQ(order->kind, ClassEntityKind::classKind);
    EXPECT_EQ(order->stereotype, QStringLiteral("entity"));
    ASSERT_EQ(order->members.size(), 1); // the annotation is no member
    EXPECT_EQ(model.classes.find(QStringLiteral("Money"))->stereotype, QStringLiteral("record"));
    EXPECT_EQ(model.classes.find(QStringLiteral("Shape"))->kind, ClassEntityKind::interfaceKind);
    const ClassEntity* line = model.classes.find(QStringLiteral("Line Item"));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->label, QStringLiteral("Line Item"));
    ASSERT_EQ(line->members.size(), 1);
    ASSERT_EQ(model.relations.size(), 2);
    EXPECT_EQ(model.relations[0].to, QStringLiteral("Line Item"));
    EXPECT_EQ(model.relations[0].toCardinality, QStringLiteral("1..*"));
    EXPECT_EQ(model.relations[1].from, QStringLiteral("Line Item"));
    ASSERT_EQ(model.notes.size(), 1);
    EXPECT_EQ(model.notes[0].forClass, QStringLiteral("Line Item"));
    // The backticked spelling must not become a class id of its own.
    EXPECT_FALSE(model.classes.contains(QStringLiteral("`Line Item`")));
}

TEST(ClassDiagramLayoutTest, SpreadsDifferentMarkersAlongASideAndKeepsLongLinesOffClasses) {
    // Order's bottom carries a filled diamond, a hollow one and a line to OrderStatus two layers
    // down; Product sits in between.
    const ClassDiagramLayoutModel layout = layoutOf(QStringLiteral(
        "Order *-- Line\nOrder o-- Pay\nLine --> Product\nOrder --> Status\nProduct --> Status"));
    // Collects the x of the first point of each edge leaving Order; its three relations with
    // different ends must start more than 10 apart.
    QList<double> ends;
    for (const LayoutClassEdge& e : layout.edges) {
        if (e.from == u"Order")
            ends.append(e.points.front().x());
    }
    ASSERT_EQ(ends.size(), 3);
    for (qsizetype i = 0; i < ends.size(); ++i) {
        for (qsizetype j = i + 1; j < ends.size(); ++j)
            EXPECT_GT(qAbs(ends[i] - ends[j]), 10) << "two relations leave Order at one point";
    }
    // Alike arrows (inheritance) keep one shared triangle.
    const ClassDiagramLayoutModel tree = layoutOf(QStringLiteral("A <|-- B\nA <|-- C\nA <|-- D"));
    // Every inheritance edge is compared with the first edge's start, so all three must leave A
    // from one point.
    for (const LayoutClassEdge& e : tree.edges)
        EXPECT_EQ(e.points.front(), tree.edges[0].points.front());
    // No segment of any relation crosses a class other than its own two.
    for (const LayoutClassEdge& e : layout.edges) {
        for (qsizetype k = 0; k + 1 < e.points.size(); ++k) {
            const QRectF segment =
                QRectF(e.points[k], e.points[k + 1]).normalized().adjusted(-0.5, -0.5, 0.5, 0.5);
            for (const LayoutClassNode& n : layout.nodes) {
                if (n.id == e.from || n.id == e.to)
                    continue;
                // Class rectangles are shrunk by one pixel on each side, so a segment that only
                // touches a border does not count as crossing.
                EXPECT_FALSE(segment.intersects(n.rect().adjusted(1, 1, -1, -1)))
                    << e.from.toStdString() << " -> " << e.to.toStdString() << " crosses "
                    << n.id.toStdString();
            }
        }
    }
}

} // namespace
