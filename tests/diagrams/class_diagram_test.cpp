#include "diagrams/class_diagram/class_diagram_layout.h"
#include "diagrams/class_diagram/class_diagram_parser.h"
#include "diagrams/error/mermaid_diagram_error.h"

#include <gtest/gtest.h>

using namespace quenda::diagrams;

namespace {

ClassDiagramModel parse(const QString& body) {
    return ClassDiagramParser().parse(QStringLiteral("classDiagram\n") + body);
}

ClassDiagramLayoutModel layoutOf(const QString& body) {
    return ClassDiagramLayout().layout(parse(body), DiagramConstraints(), MermaidDiagramTheme::light());
}

const LayoutClassNode* node(const ClassDiagramLayoutModel& layout, const QString& id) {
    for (const LayoutClassNode& n : layout.nodes) {
        if (n.id == id)
            return &n;
    }
    return nullptr;
}

TEST(ClassDiagramParserTest, ReadsEveryRelationWithTheMarkerOnItsWrittenSide) {
    struct Case {
        const char* line;
        RelationType type;
        bool markerAtFrom;
    };
    const QList<Case> cases = {
        {"A <|-- B", RelationType::inheritance, true}, {"A --|> B", RelationType::inheritance, false},
        {"A <|.. B", RelationType::realization, true}, {"A ..|> B", RelationType::realization, false},
        {"A *-- B", RelationType::composition, true},  {"A --* B", RelationType::composition, false},
        {"A o-- B", RelationType::aggregation, true},  {"A --o B", RelationType::aggregation, false},
        {"A --> B", RelationType::association, false}, {"A <-- B", RelationType::association, true},
        {"A ..> B", RelationType::dependency, false},  {"A <.. B", RelationType::dependency, true},
        {"A -- B", RelationType::link, false},         {"A .. B", RelationType::dashedLink, false},
    };
    for (const Case& c : cases) {
        const ClassDiagramModel model = parse(QString::fromUtf8(c.line));
        ASSERT_EQ(model.relations.size(), 1) << c.line;
        const ClassRelation& r = model.relations[0];
        EXPECT_EQ(r.from + u'>' + r.to, QStringLiteral("A>B")) << c.line;
        EXPECT_EQ(r.type, c.type) << c.line;
        EXPECT_EQ(r.markerAtFrom, c.markerAtFrom) << c.line;
    }
    const ClassRelation r = parse(QStringLiteral("Customer \"1\" --> \"*\" Order : places")).relations[0];
    EXPECT_EQ(r.fromCardinality, QStringLiteral("1"));
    EXPECT_EQ(r.toCardinality, QStringLiteral("*"));
    EXPECT_EQ(r.label, QStringLiteral("places"));
}

TEST(ClassDiagramParserTest, ReadsMembers) {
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
    EXPECT_EQ(ClassDiagramParser::parseMember(QStringLiteral("   ")), std::nullopt);
}

TEST(ClassDiagramParserTest, ReadsBlocksStereotypesGenericsAndNotes) {
    const ClassDiagramModel model = parse(QStringLiteral("class Shape{\n<<interface>>\n+area() double\n}\n"
                                                         "class Box~T~ {\n+T item\n}\n"
                                                         "<<abstract>> Animal\nAnimal : +int age\n"
                                                         "class Empty { }\n"
                                                         "note for Shape \"all shapes\"\nnote \"free\""));
    const ClassEntity* shape = model.classes.find(QStringLiteral("Shape"));
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->kind, ClassEntityKind::interfaceKind);
    EXPECT_TRUE(shape->fields().isEmpty());
    ASSERT_EQ(shape->methods().size(), 1);
    EXPECT_EQ(classMemberDisplay(shape->methods()[0]), QStringLiteral("+area() double"));
    EXPECT_EQ(model.classes.find(QStringLiteral("Box"))->generic, QStringLiteral("T"));
    EXPECT_EQ(model.classes.find(QStringLiteral("Animal"))->kind, ClassEntityKind::abstractClass);
    EXPECT_EQ(model.classes.find(QStringLiteral("Animal"))->members.size(), 1);
    EXPECT_TRUE(model.classes.contains(QStringLiteral("Empty")));
    EXPECT_EQ(model.notes, (QList<ClassNote>{{"Shape", "all shapes"}, {std::nullopt, "free"}}));
    EXPECT_EQ(classMemberDisplay(
                  ClassMember{"orders", "List~Order~", MemberVisibility::public_, false, false, false, true}),
              QStringLiteral("+List<Order> orders"));
}

TEST(ClassDiagramParserTest, NeedsAClassOrARelation) {
    for (const char* source : {"classDiagram", "classDiagram\n%% nothing\ndirection LR", "A <|-- B"}) {
        try {
            ClassDiagramParser().parse(QString::fromUtf8(source));
            ADD_FAILURE() << source;
        } catch (const DiagramFormatError& error) {
            EXPECT_EQ(error.message(), QStringLiteral("Empty or invalid class diagram"));
        }
    }
    EXPECT_NO_THROW(ClassDiagramParser().parse(QStringLiteral("classDiagram-v2\nclass A")));
}

TEST(ClassDiagramLayoutTest, ParentsSitAboveChildrenWhicheverWayTheArrowIsWritten) {
    for (const char* line : {"Animal <|-- Duck", "Duck --|> Animal", "Whole *-- Part", "Part --* Whole"}) {
        const ClassDiagramLayoutModel layout = layoutOf(QString::fromUtf8(line));
        ASSERT_EQ(layout.nodes.size(), 2) << line;
        // The marked class is above; the edge's marked end touches it.
        const LayoutClassEdge& edge = layout.edges[0];
        const QString marked = edge.markerAtFrom ? edge.from : edge.to;
        const QString other = edge.markerAtFrom ? edge.to : edge.from;
        EXPECT_LT(node(layout, marked)->y, node(layout, other)->y) << line;
        const QPointF end = edge.markerAtFrom ? edge.points.front() : edge.points.back();
        EXPECT_NEAR(end.y(), node(layout, marked)->rect().bottom(), 0.01) << line;
    }
}

TEST(ClassDiagramLayoutTest, MeasuresCompartmentsAndBypassesLayers) {
    const ClassDiagramLayoutModel layout =
        layoutOf(QStringLiteral("class Shape{\n<<interface>>\n+area() double\n}\nA --> B\nB --> C\nA --> C"));
    const LayoutClassNode* shape = node(layout, QStringLiteral("Shape"));
    EXPECT_EQ(shape->headerHeight, 48);
    EXPECT_EQ(shape->fieldsHeight, 12);
    EXPECT_EQ(shape->methodsHeight, 32);
    EXPECT_GE(shape->width, 120);
    // A -> C spans two layers: it runs round the right of B.
    const LayoutClassEdge& ac = layout.edges[2];
    ASSERT_EQ(ac.points.size(), 4);
    EXPECT_GT(ac.points[1].x(), node(layout, QStringLiteral("B"))->rect().right());
}

TEST(ClassDiagramLayoutTest, NotesAvoidOtherClasses) {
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

} // namespace
