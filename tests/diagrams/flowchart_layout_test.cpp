/*
 * Tests the flowchart layout: node sizes from measured text, layering along edges, placement in
 * each direction, the route shape chosen for each edge, room for labels, subgraph frames,
 * degenerate input, byte-identical output and a large cyclic chain. Sources go through layoutOf,
 * which parses and lays out with the light theme by default. The node and edge helpers find
 * elements by id and throw when they are absent, and expectPoints compares routes point by point.
 * Many expected values are the layout's spacings: a 40 margin, an 80 gap between layers, 25 to a T
 * junction, 15-long stubs off a node, and channels 30 to the right or 40 to the left of the widest
 * node in the way.
 */
#include "diagram_test_support.h"

#include "diagrams/core/diagram_text.h"
#include "diagrams/flowchart/flowchart_geometry.h"
#include "diagrams/flowchart/flowchart_renderer.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QLineF>
#include <QPainter>

using namespace quenda::diagrams;
using namespace quenda::diagrams::test;

namespace {

// Throws instead of returning null, so a missing node ends the test with a message rather than a
// null dereference.
const LayoutNode& node(const FlowchartLayoutModel& layout, const char* id) {
    const LayoutNode* found = nodeById(layout, QString::fromUtf8(id));
    if (!found)
        throw std::runtime_error(std::string("no node ") + id);
    return *found;
}

// Returns the first edge with the given ends; later duplicates can be reached only through
// layout.edges.
const LayoutEdge& edge(const FlowchartLayoutModel& layout, const char* from, const char* to) {
    for (const LayoutEdge& e : layout.edges) {
        if (e.from == QString::fromUtf8(from) && e.to == QString::fromUtf8(to))
            return e;
    }
    throw std::runtime_error("no edge");
}

// The sizes must match before coordinates are compared, with a 1e-6 tolerance for floating-point
// sums.
void expectPoints(const QList<QPointF>& actual, const QList<QPointF>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (qsizetype i = 0; i < actual.size(); ++i) {
        EXPECT_NEAR(actual[i].x(), expected[i].x(), 1e-6) << "point " << i;
        EXPECT_NEAR(actual[i].y(), expected[i].y(), 1e-6) << "point " << i;
    }
}

// Node sizes follow the measured text. A rectangle adds 48 to the width and 24 to the height, with
// a minimum height of 36. A diamond is 1.4 times as wide, a hexagon is 1.4 times as high with a
// minimum of 50.4, and a circle is square. For the short label A, the width minimum gives 60, so
// the diamond is 1.4 times 60, which is 84.
TEST(FlowchartLayoutTest, MeasuresNodesWithTheRealFonts) {
    const MermaidDiagramTheme theme = MermaidDiagramTheme::light();
    const QString label = QStringLiteral("A fairly long label");
    const QSizeF text = measureTextLine(label, theme.nodeTextStyle);
    EXPECT_GT(text.width(), 100);
    EXPECT_NEAR(FlowchartLayout::measureNode(label, NodeShape::rectangle, theme).width(), text.width() + 48,
                1e-9);
    EXPECT_NEAR(FlowchartLayout::measureNode(label, NodeShape::rectangle, theme).height(),
                qMax(36.0, text.height() + 24), 1e-9);
    EXPECT_NEAR(FlowchartLayout::measureNode(label, NodeShape::diamond, theme).width(),
                1.4 * (text.width() + 48), 1e-9);
    EXPECT_NEAR(FlowchartLayout::measureNode(label, NodeShape::hexagon, theme).height(),
                qMax(50.4, 1.4 * (text.height() + 24)), 1e-9);
    const QSizeF circle = FlowchartLayout::measureNode(label, NodeShape::circle, theme);
    EXPECT_EQ(circle.width(), circle.height());
    EXPECT_EQ(FlowchartLayout::measureNode(QStringLiteral("A"), NodeShape::rectangle, theme).width(), 60);
    EXPECT_EQ(FlowchartLayout::measureNode(QStringLiteral("A"), NodeShape::diamond, theme).width(), 84);
    // Chinese text comes from a fallback font and is measured as drawn: wider than the same count of
    // Latin letters.
    const QSizeF chinese = measureTextLine(QStringLiteral("用户登录流程"), theme.nodeTextStyle);
    EXPECT_GT(chinese.width(), measureTextLine(QStringLiteral("abcdef"), theme.nodeTextStyle).width());
    EXPECT_GE(chinese.height(), text.height());
}

// A chain puts one node in each layer, all on the same centre line. A's box starts at the 40
// margin, and each next layer starts 80 below the previous bottom. The drawing is A's width plus
// 40 on each side wide, and C's bottom plus 40 high. The straight edge runs from A's bottom centre
// to B's top centre, and the nodes keep source order.
TEST(FlowchartLayoutTest, StacksAChainOnOneVerticalLine) {
    const FlowchartLayoutModel layout = layoutOf(QStringLiteral("graph TD\nA-->B\nB-->C"));
    const LayoutNode& a = node(layout, "A");
    const LayoutNode& b = node(layout, "B");
    const LayoutNode& c = node(layout, "C");
    EXPECT_EQ(a.x, b.x);
    EXPECT_EQ(b.x, c.x);
    EXPECT_NEAR(b.rect().top() - a.rect().bottom(), 80, 1e-9);
    EXPECT_NEAR(c.rect().top() - b.rect().bottom(), 80, 1e-9);
    EXPECT_GE(a.width, 60);
    EXPECT_NEAR(a.rect().left(), 40, 1e-9);
    EXPECT_NEAR(a.rect().top(), 40, 1e-9);
    EXPECT_NEAR(layout.width, a.width + 80, 1e-9);
    EXPECT_NEAR(layout.height, c.rect().bottom() + 40, 1e-9);
    expectPoints(edge(layout, "A", "B").points, {{a.x, a.rect().bottom()}, {b.x, b.rect().top()}});
    EXPECT_EQ((QStringList{layout.nodes[0].id, layout.nodes[1].id, layout.nodes[2].id}),
              (QStringList{"A", "B", "C"}));
}

// Each extra dash adds one layer: an 80 gap plus a default row 36 high, which gives gaps of 80,
// 196 and 312. A labelled ---> link must span at least two layers. ==== and -..-> count like --->,
// while the invisible ~~~ spans one layer.
TEST(FlowchartLayoutTest, LongerLinksSpanMoreLayers) {
    // Each further dash leaves one more layer's room: a node row and a gap.
    const double layer = 80 + 36;
    const struct {
        const char* source;
        double gap; // between A's bottom and B's top
    } cases[] = {
        {"graph TD\nA --> B", 80},
        {"graph TD\nA ---> B", 80 + layer},
        {"graph TD\nA ----> B", 80 + 2 * layer},
        {"graph TD\nA -- label ---> B", -1},
        {"graph TD\nA ==== B", 80 + layer},
        {"graph TD\nA -..-> B", 80 + layer},
        {"graph TD\nA ~~~ B", 80},
    };
    for (const auto& c : cases) {
        const FlowchartLayoutModel layout = layoutOf(QString::fromUtf8(c.source));
        const double gap = node(layout, "B").rect().top() - node(layout, "A").rect().bottom();
        if (c.gap < 0)
            EXPECT_GE(gap, 80 + layer - 1e-6) << c.source;
        else
            EXPECT_NEAR(gap, c.gap, 1e-6) << c.source;
    }
    // A node on a long link shares the layer of nodes as far from the start by a chain.
    const FlowchartLayoutModel chain = layoutOf(QStringLiteral("graph TD\nA --> B --> C\nA ---> D"));
    // D, reached from A by a three-dash link, lines up with C, which is two edges below A.
    EXPECT_EQ(node(chain, "D").y, node(chain, "C").y);
    EXPECT_GT(node(chain, "C").y, node(chain, "B").y);
}

// B-->A points against the layer order, so it is routed as a back edge. It takes a 15 stub below
// B, goes across to a channel 30 to the right of the wider node, rises to 15 above A, and drops
// into A's top.
TEST(FlowchartLayoutTest, LoopsBackEdgesAroundTheRight) {
    const FlowchartLayoutModel layout = layoutOf(QStringLiteral("graph TD\nA-->B\nB-->A"));
    const LayoutNode& a = node(layout, "A");
    const LayoutNode& b = node(layout, "B");
    EXPECT_GT(b.y, a.y);
    const double rx = qMax(a.rect().right(), b.rect().right()) + 30;
    expectPoints(edge(layout, "B", "A").points, {{b.x, b.rect().bottom()},
                                                 {b.x, b.rect().bottom() + 15},
                                                 {rx, b.rect().bottom() + 15},
                                                 {rx, a.rect().top() - 15},
                                                 {a.x, a.rect().top() - 15},
                                                 {a.x, a.rect().top()}});
    // The loop lies inside the drawing.
    EXPECT_LE(rx, layout.width - 40 + 1e-9);
}

// In each of the four directions, a self edge on a diamond has four points. onOutline checks that
// its ends lie on the diamond's outline, and they must be more than 10 apart so that the loop does
// not collapse.
TEST(FlowchartLayoutTest, DrawsSelfLoopsBesideTheNode) {
    for (const char* header : {"graph TD", "graph LR", "graph BT", "graph RL"}) {
        const FlowchartLayoutModel layout =
            layoutOf(QString::fromUtf8(header) + QStringLiteral("\nA{Decide}-->A"));
        const LayoutNode& a = node(layout, "A");
        const QList<QPointF>& points = edge(layout, "A", "A").points;
        ASSERT_EQ(points.size(), 4) << header;
        const QPainterPath outline = flowchart_geometry::shapeOutline(a.shape, a.rect());
        EXPECT_TRUE(onOutline(outline, points.front())) << header;
        EXPECT_TRUE(onOutline(outline, points.back())) << header;
        // Vertical drawings loop on the right, horizontal ones below; the loop's ends differ.
        if (QByteArray(header).endsWith("TD") || QByteArray(header).endsWith("BT"))
            EXPECT_NEAR(points[1].x(), a.rect().right() + 30, 1e-9) << header;
        else
            EXPECT_NEAR(points[1].y(), a.rect().bottom() + 30, 1e-9) << header;
        EXPECT_GT(QLineF(points.front(), points.back()).length(), 10) << header;
    }
}

// Two children in one layer are reached by a T route. Both edges leave A's bottom, turn at a
// shared junction 25 below it, and drop into each child's top. B is placed to the left of C.
TEST(FlowchartLayoutTest, SplitsToOneLayerWithATRoute) {
    const FlowchartLayoutModel layout = layoutOf(QStringLiteral("graph TD\nA-->B\nA-->C"));
    const LayoutNode& a = node(layout, "A");
    const LayoutNode& b = node(layout, "B");
    const LayoutNode& c = node(layout, "C");
    EXPECT_EQ(b.y, c.y);
    EXPECT_LT(b.x, c.x);
    const double junction = a.rect().bottom() + 25;
    expectPoints(edge(layout, "A", "B").points,
                 {{a.x, a.rect().bottom()}, {a.x, junction}, {b.x, junction}, {b.x, b.rect().top()}});
    expectPoints(edge(layout, "A", "C").points,
                 {{a.x, a.rect().bottom()}, {a.x, junction}, {c.x, junction}, {c.x, c.rect().top()}});
}

// A-->C skips a layer, so it takes an S route. It goes down 15 from A, left to 40 beyond the
// leftmost of A and C, down to 15 above C, and across into C's top.
TEST(FlowchartLayoutTest, TakesLongerEdgesAroundTheLeftWithAnSRoute) {
    const FlowchartLayoutModel layout = layoutOf(QStringLiteral("graph TD\nA-->B\nB-->C\nA-->C"));
    const LayoutNode& a = node(layout, "A");
    const LayoutNode& c = node(layout, "C");
    const double side = qMin(a.rect().left(), c.rect().left()) - 40;
    expectPoints(edge(layout, "A", "C").points, {{a.x, a.rect().bottom()},
                                                 {a.x, a.rect().bottom() + 15},
                                                 {side, a.rect().bottom() + 15},
                                                 {side, c.rect().top() - 15},
                                                 {c.x, c.rect().top() - 15},
                                                 {c.x, c.rect().top()}});
    // A->B keeps the straight route to the nearest layer.
    EXPECT_EQ(edge(layout, "A", "B").points.size(), 2);
}

// The S route's channel runs 40 to the left of B, and the back edge's channel 30 to its right,
// because B is the widest node between the ends.
TEST(FlowchartLayoutTest, RoutesBesideWiderNodesOfTheLayersInBetween) {
    // B is much wider than A and D: the S route and the back edge pass beside it, not through it.
    const FlowchartLayoutModel layout =
        layoutOf(QStringLiteral("graph TD\nA-->B[A much wider node in the middle]\nB-->D\nA-->D\nD-->A"));
    const LayoutNode& b = node(layout, "B");
    const QList<QPointF>& s = edge(layout, "A", "D").points;
    ASSERT_EQ(s.size(), 6);
    EXPECT_NEAR(s[2].x(), b.rect().left() - 40, 1e-9);
    const QList<QPointF>& back = edge(layout, "D", "A").points;
    ASSERT_EQ(back.size(), 6);
    EXPECT_NEAR(back[2].x(), b.rect().right() + 30, 1e-9);
}

TEST(FlowchartLayoutTest, KeepsChannelsOfBackEdgesApart) {
    const FlowchartLayoutModel layout =
        layoutOf(QStringLiteral("graph TD\nA-->B\nB-->C\nC-->A\nC-->|again| A"));
    // Both back edges share the identity C->A; the second runs 12 further out.
    ASSERT_EQ(layout.edges.size(), 4);
    // edges[2] and edges[3] are the two C->A edges in source order. Index 2 of each route is its
    // first point on the vertical channel.
    const double first = layout.edges[2].points[2].x();
    const double second = layout.edges[3].points[2].x();
    EXPECT_NEAR(second - first, 12, 1e-9);
}

TEST(FlowchartLayoutTest, OrdersLayersByBarycentre) {
    // Layer 0 starts as D, A, B (model order); the upward sweep moves B beside D, whose child it
    // shares.
    const FlowchartLayoutModel layout = layoutOf(QStringLiteral("graph TD\nD-->X\nA-->Y\nB-->X"));
    // The final node list follows the layer order after the sweeps, and so do the x positions.
    QStringList order;
    for (const LayoutNode& n : layout.nodes)
        order.append(n.id);
    EXPECT_EQ(order, (QStringList{"D", "B", "A", "X", "Y"}));
    EXPECT_LT(node(layout, "D").x, node(layout, "B").x);
    EXPECT_LT(node(layout, "B").x, node(layout, "A").x);
}

// With LR, layers become columns. A starts at the 40 margin and B shares A's centre y. The column
// gap is 80, and the edge runs from A's right side to B's left side.
TEST(FlowchartLayoutTest, TurnsLayersIntoColumnsLeftToRight) {
    const FlowchartLayoutModel layout = layoutOf(QStringLiteral("graph LR\nA-->B\nB-->C"));
    const LayoutNode& a = node(layout, "A");
    const LayoutNode& b = node(layout, "B");
    EXPECT_NEAR(a.rect().left(), 40, 1e-9);
    EXPECT_EQ(a.y, b.y);
    EXPECT_NEAR(b.rect().left() - a.rect().right(), 80, 1e-9);
    expectPoints(edge(layout, "A", "B").points, {{a.rect().right(), a.y}, {b.rect().left(), b.y}});
}

// In BT and RL the layer order is reversed. Each edge must leave the side of A that faces its
// target and enter the target's opposite side, and its first step must head that way.
TEST(FlowchartLayoutTest, MirroredDirectionsConnectFacingSides) {
    // A splits to B and C (T route); in the second chart it reaches D both directly (S route) and
    // through B.
    for (const char* header :
         {"graph BT\nA-->B\nA-->C", "graph RL\nA-->B\nA-->C", "graph BT\nA-->B\nA-->C\nB-->D\nA-->D",
          "graph RL\nA-->B\nA-->C\nB-->D\nA-->D"}) {
        const bool vertical = QByteArray(header).startsWith("graph BT");
        const FlowchartLayoutModel layout = layoutOf(QString::fromUtf8(header));
        const LayoutNode& a = node(layout, "A");
        for (const char* target : {"B", "C", "D"}) {
            // D exists only in the last two charts, so a missing target is skipped.
            if (!nodeById(layout, QString::fromUtf8(target)))
                continue;
            const LayoutNode& t = node(layout, target);
            const QList<QPointF>& points = edge(layout, "A", target).points;
            ASSERT_GE(points.size(), 2);
            if (vertical) {
                // Targets lie above: leave A's top, enter the target's bottom.
                EXPECT_LT(t.y, a.y);
                EXPECT_NEAR(points.front().y(), a.rect().top(), 1e-9) << target;
                EXPECT_NEAR(points.back().y(), t.rect().bottom(), 1e-9) << target;
                EXPECT_LT(points[1].y(), points[0].y()) << target;
                // Only the first two charts have exactly two edges. In them, both edges are T
                // routes whose first leg ends 25 beyond A.
                if (layout.edges.size() == 2) { // the T route's first leg
                    EXPECT_NEAR(points[1].y(), a.rect().top() - 25, 1e-9) << target;
                }
            } else {
                // Targets lie to the left: leave A's left side, enter the target's right side.
                EXPECT_LT(t.x, a.x);
                EXPECT_NEAR(points.front().x(), a.rect().left(), 1e-9) << target;
                EXPECT_NEAR(points.back().x(), t.rect().right(), 1e-9) << target;
                EXPECT_LT(points[1].x(), points[0].x()) << target;
                if (layout.edges.size() == 2) {
                    EXPECT_NEAR(points[1].x(), a.rect().left() - 25, 1e-9) << target;
                }
            }
        }
    }
}

// A long label widens its column gap to the label width plus 32, while a short label keeps the
// usual 80. The label box placed at labelPosition must then overlap neither end node.
TEST(FlowchartLayoutTest, WidensColumnGapsToHoldEdgeLabels) {
    const FlowchartLayoutModel layout =
        layoutOf(QStringLiteral("graph LR\nA -->|a rather long label on this edge| B\nB -->|ok| C"));
    const LayoutNode& a = node(layout, "A");
    const LayoutNode& b = node(layout, "B");
    const LayoutNode& c = node(layout, "C");
    const QSizeF label = flowchart_geometry::edgeLabelSize(QStringLiteral("a rather long label on this edge"),
                                                           MermaidDiagramTheme::light());
    EXPECT_NEAR(b.rect().left() - a.rect().right(), label.width() + 32, 1e-9);
    // A short label leaves the usual gap.
    EXPECT_NEAR(c.rect().left() - b.rect().right(), 80, 1e-9);
    const LayoutEdge& ab = edge(layout, "A", "B");
    ASSERT_TRUE(ab.labelPosition.has_value());
    const QRectF box = flowchart_geometry::edgeLabelRect(*ab.labelPosition, label);
    EXPECT_FALSE(box.intersects(a.rect()));
    EXPECT_FALSE(box.intersects(b.rect()));
}

// A subgraph frame is the bounding box of its members, grown by 16 on three sides and by 36 on
// top, where the title Group goes. A subgraph with no nodes gets a null rect.
TEST(FlowchartLayoutTest, FramesSubgraphsAroundTheirNodes) {
    const FlowchartLayoutModel layout = layoutOf(
        QStringLiteral("graph TD\nX-->A\nsubgraph s [Group]\nA-->B\nend\nsubgraph empty\n[only words]\nend"));
    ASSERT_EQ(layout.subgraphs.size(), 2);
    const QRectF members = node(layout, "A").rect().united(node(layout, "B").rect());
    EXPECT_EQ(layout.subgraphs[0].title, QStringLiteral("Group"));
    EXPECT_EQ(layout.subgraphs[0].rect, members.adjusted(-16, -36, 16, 16));
    EXPECT_TRUE(layout.subgraphs[1].rect.isNull());
    EXPECT_EQ(layout.subgraphs[1].rect, QRectF());
}

// When a subgraph id G is used as an edge end, G does not become a node. The four nodes are A, x,
// y and Z, and edges to or from G end on the frame. onBorder accepts a point that lies within 1 of
// any side and inside the rectangle grown by 1.
TEST(FlowchartLayoutTest, LinksToASubgraphRunToItsFrame) {
    for (const char* header : {"flowchart TD", "flowchart LR", "flowchart BT"}) {
        const FlowchartLayoutModel layout =
            layoutOf(QString::fromUtf8(header) +
                     QStringLiteral("\nA[Start] --> G\nsubgraph G[Group]\nx --> y\nend\nG --> Z[After]"));
        ASSERT_EQ(layout.nodes.size(), 4) << header;
        EXPECT_EQ(nodeById(layout, QStringLiteral("G")), nullptr) << header;
        ASSERT_EQ(layout.subgraphs.size(), 1);
        const QRectF frame = layout.subgraphs[0].rect;
        const QRectF a = node(layout, "A").rect();
        const QRectF z = node(layout, "Z").rect();
        // The ends sit before and after the whole group, outside its frame.
        EXPECT_FALSE(frame.intersects(a)) << header;
        EXPECT_FALSE(frame.intersects(z)) << header;
        auto onBorder = [](const QRectF& r, QPointF p) {
            const bool inside = r.adjusted(-1, -1, 1, 1).contains(p);
            const bool onSide = qAbs(p.x() - r.left()) < 1 || qAbs(p.x() - r.right()) < 1 ||
                                qAbs(p.y() - r.top()) < 1 || qAbs(p.y() - r.bottom()) < 1;
            return inside && onSide;
        };
        const LayoutEdge& in = edge(layout, "A", "G");
        const LayoutEdge& out = edge(layout, "G", "Z");
        ASSERT_GE(in.points.size(), 2) << header;
        ASSERT_GE(out.points.size(), 2) << header;
        EXPECT_TRUE(onBorder(a, in.points.front())) << header;
        EXPECT_TRUE(onBorder(frame, in.points.back())) << header;
        EXPECT_TRUE(onBorder(frame, out.points.front())) << header;
        EXPECT_TRUE(onBorder(z, out.points.back())) << header;
        // Inside the drawing.
        for (const QPointF& p : in.points + out.points)
            EXPECT_TRUE(QRectF(0, 0, layout.width, layout.height).contains(p)) << header;
    }
}

// An empty model lays out to a zero-size drawing with no nodes and no edges.
TEST(FlowchartLayoutTest, HandlesEmptyAndUnplacedInput) {
    FlowchartModel empty;
    const FlowchartLayoutModel none =
        FlowchartLayout().layout(empty, DiagramConstraints(), MermaidDiagramTheme::light());
    EXPECT_EQ(none.width, 0);
    EXPECT_EQ(none.height, 0);
    EXPECT_TRUE(none.nodes.isEmpty());
    EXPECT_TRUE(none.edges.isEmpty());

    // An edge to an id that is no node gets no points and no label position.
    FlowchartModel model;
    // insertOrReplace adds A. The edge then names the unknown id ghost, and it is still listed,
    // but with no route and no label position.
    model.nodes.insertOrReplace(FlowNode{"A", "A", NodeShape::rectangle, {}});
    FlowEdge ghost;
    ghost.from = QStringLiteral("A");
    ghost.to = QStringLiteral("ghost");
    ghost.label = QStringLiteral("label");
    model.edges.append(ghost);
    const FlowchartLayoutModel layout =
        FlowchartLayout().layout(model, DiagramConstraints(), MermaidDiagramTheme::light());
    ASSERT_EQ(layout.edges.size(), 1);
    EXPECT_TRUE(layout.edges[0].points.isEmpty());
    EXPECT_FALSE(layout.edges[0].labelPosition.has_value());
}

// The fixture is laid out twice, and the two models must compare equal. It is then rendered twice
// with the dark theme over a black fill and encoded as PNG. Identical bytes require every
// coordinate and every painted pixel to match across runs.
TEST(FlowchartLayoutTest, IsDeterministicToTheByte) {
    const QString source = flowchartFixture(QStringLiteral("15_cicd.mmd"));
    // An empty string means the fixture file could not be read.
    ASSERT_FALSE(source.isEmpty());
    auto png = [&source]() {
        const FlowchartLayoutModel layout = layoutOf(source);
        const DiagramBox box = FlowchartRenderer().render(layout, MermaidDiagramTheme::dark());
        QImage image(box.size.toSize(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        QPainter painter(&image);
        box.paintOn(painter);
        painter.end();
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    };
    EXPECT_TRUE(layoutOf(source) == layoutOf(source));
    const QByteArray first = png();
    EXPECT_FALSE(first.isEmpty());
    EXPECT_EQ(first, png());
}

TEST(FlowchartLayoutTest, LargeChainsNeitherOverflowNorStall) {
    // A 20000-node chain closed into a cycle: the depth-first search and the layering must cope.
    QString source = QStringLiteral("graph TD\n");
    for (int i = 0; i < 20000; ++i)
        source += QStringLiteral("n%1-->n%2\n").arg(i).arg(i + 1);
    // n20000-->n0 closes the cycle, so the last edge is a back edge with a six-point route. The
    // 20000 ms bound catches only a stall.
    source += QStringLiteral("n20000-->n0\n");
    QElapsedTimer timer;
    timer.start();
    const FlowchartLayoutModel layout = layoutOf(source);
    EXPECT_EQ(layout.nodes.size(), 20001);
    EXPECT_EQ(layout.edges.last().points.size(), 6);
    EXPECT_LT(timer.elapsed(), 20000);
}

} // namespace
