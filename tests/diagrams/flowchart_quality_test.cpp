// Layout quality over a set of varied flowcharts, each drawn in all four directions.
#include "diagram_test_support.h"

#include "diagrams/flowchart/flowchart_geometry.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

using namespace quenda::diagrams;
using namespace quenda::diagrams::test;

namespace {

// One parameter of the quality suite: the source to lay out and the name it reports under, which
// becomes the test's name after the sanitising in the instantiation below.
struct QualityCase {
    QString name;
    QString source;
};

// Each fixture gives five cases: its source as written and four copies with the direction
// rewritten. For example, fixture "x" yields x, x_TD, x_BT, x_LR and x_RL.
std::vector<QualityCase> qualityCases() {
    std::vector<QualityCase> cases;
    // Anchored with ^ and without the multiline option, so only a header at the very start of the
    // source is rewritten. Group 1 keeps any leading whitespace and the keyword, in any case, for
    // the replacement. A semicolon after the direction is matched but not written back.
    static const QRegularExpression header(QStringLiteral(R"(^(\s*(?:graph|flowchart))\s+\w+;?)"),
                                           QRegularExpression::CaseInsensitiveOption);
    for (const QString& name : flowchartFixtureNames()) {
        const QString source = flowchartFixture(name);
        cases.push_back({name, source});
        for (const char* direction : {"TD", "BT", "LR", "RL"}) {
            QString turned = source;
            // "\\1 " restores the captured keyword before the new direction, so "flowchart LR;"
            // becomes "flowchart TD". A source without a matching header is added again unchanged
            // under the direction's name.
            turned.replace(header, QStringLiteral("\\1 ") + QString::fromLatin1(direction));
            cases.push_back({name + u'_' + QString::fromLatin1(direction), turned});
        }
    }
    return cases;
}

// Found by gtest through argument-dependent lookup, so a failing case prints its name rather than
// the struct's raw bytes.
void PrintTo(const QualityCase& c, std::ostream* os) {
    *os << c.name.toStdString();
}

// No subgraph frame covers a node that is not one of its members.
void expectFramesHoldOnlyTheirMembers(const QString& source, const FlowchartLayoutModel& layout) {
    // The layout's subgraphs carry only a rectangle and a title, so membership comes from parsing
    // the source again. The check pairs the model's and the layout's subgraphs by index, and the
    // ASSERT on their counts guards that pairing. As a fatal assertion in a void helper, it leaves
    // only this helper, not the calling test.
    const FlowchartModel model = FlowchartParser().parse(source);
    ASSERT_EQ(model.subgraphs.size(), layout.subgraphs.size());
    for (qsizetype s = 0; s < model.subgraphs.size(); ++s) {
        const QRectF frame = layout.subgraphs[s].rect;
        // A null rectangle (zero width and height) marks a subgraph with no frame to check.
        if (frame.isNull())
            continue;
        for (const LayoutNode& node : layout.nodes) {
            if (!model.subgraphs[s].nodeIds.contains(node.id)) {
                EXPECT_FALSE(frame.intersects(node.rect()))
                    << "the frame of " << model.subgraphs[s].title.toStdString() << " covers "
                    << node.id.toStdString();
            }
        }
    }
}

class FlowchartQualityTest : public ::testing::TestWithParam<QualityCase> {};

// One fixture in one direction. All nodes must lie in the drawing and not overlap each other.
// Every edge must run from its source's outline to its target's outline and stay inside the
// drawing. Labels must lie inside and clear of nodes, and frames must lie inside and hold only
// their members.
TEST_P(FlowchartQualityTest, LaysOutCleanly) {
    const MermaidDiagramTheme theme = MermaidDiagramTheme::light();
    const FlowchartLayoutModel layout = layoutOf(GetParam().source, theme);
    ASSERT_FALSE(layout.nodes.isEmpty());
    const QRectF drawing(0, 0, layout.width, layout.height);
    // The 1e-6 slack lets a rectangle that touches the border exactly pass despite floating-point
    // rounding.
    auto inside = [&drawing](const QRectF& r) {
        return drawing.adjusted(-1e-6, -1e-6, 1e-6, 1e-6).contains(r);
    };

    for (qsizetype i = 0; i < layout.nodes.size(); ++i) {
        const LayoutNode& a = layout.nodes[i];
        EXPECT_TRUE(inside(a.rect())) << "node " << a.id.toStdString() << " outside the drawing";
        // Starting at i + 1 compares each unordered pair of nodes once.
        for (qsizetype j = i + 1; j < layout.nodes.size(); ++j)
            EXPECT_FALSE(a.rect().intersects(layout.nodes[j].rect()))
                << a.id.toStdString() << " overlaps " << layout.nodes[j].id.toStdString();
    }
    for (const LayoutEdge& edge : layout.edges) {
        const std::string name = (edge.from + QStringLiteral("->") + edge.to).toStdString();
        const LayoutNode* from = nodeById(layout, edge.from);
        const LayoutNode* to = nodeById(layout, edge.to);
        // The outline checks below dereference both pointers, so an edge naming a missing node
        // ends the case here.
        ASSERT_TRUE(from && to) << name;
        // Front and back must be different points for the start and end checks to mean anything.
        ASSERT_GE(edge.points.size(), 2) << name;
        EXPECT_TRUE(
            onOutline(flowchart_geometry::shapeOutline(from->shape, from->rect()), edge.points.front()))
            << name << " does not start on its source";
        EXPECT_TRUE(onOutline(flowchart_geometry::shapeOutline(to->shape, to->rect()), edge.points.back()))
            << name << " does not end on its target";
        // Unlike the rectangles, points get no tolerance: a coordinate a hair below zero fails.
        for (const QPointF& point : edge.points) {
            EXPECT_TRUE(point.x() >= 0 && point.y() >= 0 && point.x() <= layout.width &&
                        point.y() <= layout.height)
                << name << " leaves the drawing";
        }
        // A label and its position must come together: neither may appear without the other.
        EXPECT_EQ(edge.labelPosition.has_value(), edge.label.has_value()) << name;
        if (!edge.labelPosition)
            continue;
        // The box is rebuilt from the anchor and the size measured with the same theme the layout
        // used, including the label's emphasis spans.
        const QRectF box = flowchart_geometry::edgeLabelRect(
            *edge.labelPosition, flowchart_geometry::edgeLabelSize(*edge.label, theme, edge.labelEmphases));
        EXPECT_TRUE(inside(box)) << name << " label outside the drawing";
        for (const LayoutNode& node : layout.nodes)
            EXPECT_FALSE(box.intersects(node.rect())) << name << " label covers " << node.id.toStdString();
    }
    for (const LayoutSubgraph& subgraph : layout.subgraphs) {
        if (!subgraph.rect.isNull()) {
            EXPECT_TRUE(inside(subgraph.rect))
                << subgraph.title.toStdString() << " frame outside the drawing";
        }
    }
    expectFramesHoldOnlyTheirMembers(GetParam().source, layout);
}

// gtest accepts only letters, digits and underscores in parameter names. Every other character
// becomes an underscore, so "a-b_LR" becomes "a_b_LR".
INSTANTIATE_TEST_SUITE_P(Fixtures, FlowchartQualityTest, ::testing::ValuesIn(qualityCases()),
                         [](const ::testing::TestParamInfo<QualityCase>& info) {
                             QString name = info.param.name;
                             name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]")),
                                          QStringLiteral("_"));
                             return name.toStdString();
                         });

// The flowcharts among the examples of every kind, in all four directions, and a chart whose
// subgraph spans layers of different widths beside nodes outside it.
TEST(FlowchartQualityFixturesTest, FramesHoldOnlyTheirMembers) {
    QStringList sources;
    for (const QString& name : exampleNames()) {
        if (name.startsWith(QStringLiteral("flowchart")))
            sources.append(example(name));
    }
    sources.append(
        QStringLiteral("flowchart TD\nA[Wide start node here] --> B & C & D\nsubgraph S [Group]\n"
                       "B --> E\nend\nC --> F[Another rather wide node]\nD --> G\n"
                       "subgraph T [Inner nest]\nsubgraph U [Deep]\nG --> H\nend\nH --> I\nend\nF --> I"));
    // At least one example flowchart besides the hand-written chart.
    ASSERT_GE(sources.size(), 2);
    for (const QString& source : std::as_const(sources)) {
        for (const char* direction : {"TD", "BT", "LR", "RL"}) {
            QString turned = source;
            // Unlike the header pattern above, this one is neither anchored nor case-insensitive
            // and does not match "graph". Every "flowchart <word>" in the source is rewritten, and
            // a graph header stays as written.
            turned.replace(QRegularExpression(QStringLiteral(R"(flowchart\s+\w+)")),
                           QStringLiteral("flowchart ") + QString::fromLatin1(direction));
            // Attaches the rewritten source to any failure reported by the helper in this
            // iteration.
            SCOPED_TRACE(turned.toStdString());
            expectFramesHoldOnlyTheirMembers(turned, layoutOf(turned));
        }
    }
}

TEST(FlowchartQualityFixturesTest, AreAllThere) {
    // With five cases per fixture, this keeps the parameterised suite at 75 or more cases.
    EXPECT_GE(flowchartFixtureNames().size(), 15);
}

} // namespace
