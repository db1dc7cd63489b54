/*
 * Tests how laid-out flowcharts become pixels. The painter's path geometry, dashes and arrow
 * heads, is compared point by point. Whole renders are drawn into an image by paint() and judged
 * by their opacity, summed down a pixel column to read a stroke's width. edgeOnly builds a layout
 * holding a single edge and no nodes, so every painted pixel belongs to that edge and its markers.
 * Further tests cover wrapping and Markdown emphasis of labels, the placement of edge-label
 * backdrops and the theme's colours across a full pipeline run.
 */
#include "diagram_test_support.h"

#include "diagrams/core/diagram_text.h"
#include "diagrams/flowchart/flowchart_painter.h"
#include "diagrams/flowchart/flowchart_pipeline.h"
#include "diagrams/flowchart/flowchart_renderer.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QtMath>

using namespace quenda::diagrams;
using namespace quenda::diagrams::test;

namespace {

// qCeil rounds the box up so a fractional size is not clipped at the right or bottom. The
// transparent default makes alpha show only what was painted. end() finishes the painter before
// the image is returned.
QImage paint(const DiagramBox& box, QColor background = Qt::transparent) {
    QImage image(qCeil(box.size.width()), qCeil(box.size.height()), QImage::Format_ARGB32);
    image.fill(background);
    QPainter painter(&image);
    box.paintOn(painter);
    painter.end();
    return image;
}

// A 100 by 40 canvas with one edge from A to B and no nodes, so the renderer draws the edge
// without any shapes beside it. No label and no label position are given. The two markers follow
// the aggregate's field order; tests that care set startMarker and endMarker themselves.
FlowchartLayoutModel edgeOnly(QList<QPointF> points, EdgeLineStyle style, bool arrow) {
    FlowchartLayoutModel layout;
    layout.width = 100;
    layout.height = 40;
    layout.edges.append(LayoutEdge{"A",
                                   "B",
                                   std::nullopt,
                                   style,
                                   arrow,
                                   std::move(points),
                                   std::nullopt,
                                   {},
                                   EdgeMarker::arrow,
                                   EdgeMarker::none});
    return layout;
}

// Sum of the opacity down one pixel column: the stroke's width, antialiasing included.
double columnCoverage(const QImage& image, int x) {
    double sum = 0;
    for (int y = 0; y < image.height(); ++y)
        sum += qAlpha(image.pixel(x, y)) / 255.0;
    return sum;
}

// The size ASSERT leaves the helper before the loop could index past the shorter list.
void expectPolygon(const QPolygonF& actual, const QList<QPointF>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (qsizetype i = 0; i < actual.size(); ++i) {
        EXPECT_NEAR(actual[i].x(), expected[i].x(), 1e-9) << i;
        EXPECT_NEAR(actual[i].y(), expected[i].y(), 1e-9) << i;
    }
}

TEST(FlowchartPainterTest, DashesFollowThePathAndItsCorners) {
    // Dash 6 and gap 4 repeat every 10 along a path 30 long (20 across, 10 down). Dashes start at
    // 0, 10 and 20, and the third starts at the corner and runs 6 down to (20, 6).
    const QList<QPolygonF> straight = FlowchartPainter::dashes({{0, 0}, {20, 0}, {20, 10}}, 6, 4);
    ASSERT_EQ(straight.size(), 3);
    expectPolygon(straight[0], {{0, 0}, {6, 0}});
    expectPolygon(straight[1], {{10, 0}, {16, 0}});
    expectPolygon(straight[2], {{20, 0}, {20, 6}});
    // A dash that meets a corner bends with it.
    const QList<QPolygonF> corner = FlowchartPainter::dashes({{0, 0}, {4, 0}, {4, 10}}, 6, 4);
    ASSERT_EQ(corner.size(), 2);
    expectPolygon(corner[0], {{0, 0}, {4, 0}, {4, 2}});
    expectPolygon(corner[1], {{4, 6}, {4, 10}}); // the last dash is cut at the end
    // A single point or a zero-length path yields no dashes at all.
    EXPECT_TRUE(FlowchartPainter::dashes({{0, 0}}, 6, 4).isEmpty());
    EXPECT_TRUE(FlowchartPainter::dashes({{3, 3}, {3, 3}}, 6, 4).isEmpty());
}

TEST(FlowchartPainterTest, ArrowHeadsPointAlongTheLastSegment) {
    // The head is 10 long with a half-angle of 0.45 radians and lists the tip first. Here back =
    // 10·cos 0.45 ≈ 9.00 and side = 10·sin 0.45 ≈ 4.35, so the base corners sit near (91.0,
    // ±4.35).
    const QPolygonF head = FlowchartPainter::arrowHead({0, 0}, {100, 0});
    const double back = 10 * std::cos(0.45);
    const double side = 10 * std::sin(0.45);
    expectPolygon(head, {{100, 0}, {100 - back, side}, {100 - back, -side}});
    // Pointing down, both base corners share the y of 50 − back ≈ 41.0.
    const QPolygonF down = FlowchartPainter::arrowHead({5, 0}, {5, 50});
    EXPECT_NEAR(down[1].y(), 50 - back, 1e-9);
    EXPECT_NEAR(down[2].y(), 50 - back, 1e-9);
}

TEST(FlowchartPainterTest, ThickEdgesAreTwiceAsWideAndDottedOnesBroken) {
    const MermaidDiagramTheme theme = MermaidDiagramTheme::light();
    const FlowchartRenderer renderer;
    const QList<QPointF> line = {{10, 20}, {90, 20}};
    // Column 50 is mid-line, far from either end, so only the stroke counts: about 3 for thick and
    // 1.5 for solid.
    const double thick =
        columnCoverage(paint(renderer.render(edgeOnly(line, EdgeLineStyle::thick, false), theme)), 50);
    const double solid =
        columnCoverage(paint(renderer.render(edgeOnly(line, EdgeLineStyle::solid, false), theme)), 50);
    EXPECT_NEAR(thick, 3.0, 0.25);
    EXPECT_NEAR(solid, 1.5, 0.25);

    // Dots are counted along row 20 as changes from off to on. The alpha > 128 threshold keeps the
    // faint antialiased ends of neighbouring dashes from joining them.
    const QImage dotted = paint(renderer.render(edgeOnly(line, EdgeLineStyle::dotted, false), theme));
    int dashes = 0;
    bool inDash = false;
    for (int x = 0; x < dotted.width(); ++x) {
        const bool on = qAlpha(dotted.pixel(x, 20)) > 128;
        dashes += on && !inDash;
        inDash = on;
    }
    // The line runs from x 10 to x 90, so the 8 dash starts along the path lie at x 10, 20, …, 80.
    EXPECT_EQ(dashes, 8); // 80 long: dashes start at 0, 10, ..., 70
}

// The first case has no points, and the second is an invisible style even with an arrow requested.
// Every pixel must stay fully transparent.
TEST(FlowchartPainterTest, EdgesWithoutPointsAndInvisibleLinksDrawNothing) {
    for (const FlowchartLayoutModel& layout :
         {edgeOnly({}, EdgeLineStyle::thick, true),
          edgeOnly({{10, 20}, {90, 20}}, EdgeLineStyle::invisible, true)}) {
        const QImage image = paint(FlowchartRenderer().render(layout, MermaidDiagramTheme::light()));
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x)
                ASSERT_EQ(qAlpha(image.pixel(x, y)), 0);
        }
    }
}

TEST(FlowchartPainterTest, DrawsEachEndMarkerAtEitherEnd) {
    const MermaidDiagramTheme theme = MermaidDiagramTheme::light();
    // The arrow flag follows the end marker, and both markers are then set explicitly on the only
    // edge.
    auto drawn = [&](EdgeMarker start, EdgeMarker end, QList<QPointF> points) {
        FlowchartLayoutModel layout =
            edgeOnly(std::move(points), EdgeLineStyle::solid, end != EdgeMarker::none);
        layout.edges[0].startMarker = start;
        layout.edges[0].endMarker = end;
        return paint(FlowchartRenderer().render(layout, theme));
    };
    const QList<QPointF> rightwards = {{10, 20}, {90, 20}};
    const QImage plain = drawn(EdgeMarker::none, EdgeMarker::none, rightwards);
    const QImage arrow = drawn(EdgeMarker::none, EdgeMarker::arrow, rightwards);
    const QImage circle = drawn(EdgeMarker::none, EdgeMarker::circle, rightwards);
    const QImage cross = drawn(EdgeMarker::none, EdgeMarker::cross, rightwards);
    // Near the start every one is the bare line.
    for (const QImage* image : {&arrow, &circle, &cross})
        EXPECT_NEAR(columnCoverage(*image, 30), 1.5, 0.25);
    EXPECT_NEAR(columnCoverage(plain, 85), 1.5, 0.25);
    // An arrow head narrows towards its tip; a disc is widest at its centre, 4.5 back from the tip;
    // a cross is as wide on both sides of its centre and thin in it.
    EXPECT_GT(columnCoverage(arrow, 82), 2 * columnCoverage(arrow, 89));
    // A summed column through the disc's centre near x 85.5 reads about 9, the disc's diameter
    // including its stroke.
    EXPECT_NEAR(columnCoverage(circle, 85), 9, 1);
    EXPECT_LT(columnCoverage(circle, 89), columnCoverage(circle, 85) - 3);
    // A cross centred near x 84.5 gives equal coverage at 82 and 87. At 84 only the crossing
    // strokes and the line pass, so coverage there is at least 1 lower than at 82.
    EXPECT_NEAR(columnCoverage(cross, 82), columnCoverage(cross, 87), 0.75);
    EXPECT_GT(columnCoverage(cross, 82), 3);
    EXPECT_LT(columnCoverage(cross, 84), columnCoverage(cross, 82) - 1);
    // A marker at the start is the same marker at the end of the reversed line.
    for (const EdgeMarker marker : {EdgeMarker::arrow, EdgeMarker::circle, EdgeMarker::cross}) {
        const QImage atStart = drawn(marker, EdgeMarker::none, rightwards);
        // Reversed, the line runs from 90 to 10, so the end marker lands at x 10, where the start
        // marker of the rightward line sits. Columns 11 to 19 must then match within 0.3.
        const QImage atEnd = drawn(EdgeMarker::none, marker, {{90, 20}, {10, 20}});
        EXPECT_NEAR(columnCoverage(atStart, 85), 1.5, 0.25) << int(marker);
        for (const int x : {11, 13, 15, 17, 19})
            EXPECT_NEAR(columnCoverage(atStart, x), columnCoverage(atEnd, x), 0.3) << int(marker) << " " << x;
        EXPECT_GT(columnCoverage(atStart, 15), 2.5) << int(marker);
    }
}

TEST(FlowchartRendererTest, WrapsLongNodeLabelsToTwoLinesWithAnEllipsis) {
    // wrapped(text, style, width 100, at most 2 lines): the twelve words cannot fit, so the second
    // line ends in the ellipsis U+2026 and no line exceeds 100.
    const DiagramTextStyle style = MermaidDiagramTheme::light().nodeTextStyle;
    const DiagramTextBlock block = DiagramTextBlock::wrapped(
        QStringLiteral("one two three four five six seven eight nine ten eleven twelve"), style, 100, 2);
    ASSERT_EQ(block.lineCount(), 2);
    EXPECT_TRUE(block.lineText(1).endsWith(QChar(0x2026)));
    EXPECT_LE(block.size().width(), 100);
    const DiagramTextBlock fits = DiagramTextBlock::wrapped(QStringLiteral("short"), style, 100, 2);
    EXPECT_EQ(fits.lineCount(), 1);
    EXPECT_EQ(fits.lineText(0), QStringLiteral("short"));
    // Chinese text breaks between characters.
    const DiagramTextBlock chinese = DiagramTextBlock::wrapped(
        QStringLiteral("整理搜索结果并生成回答然后再次检查所有的内容"), style, 90, 2);
    EXPECT_EQ(chinese.lineCount(), 2);
    EXPECT_LE(chinese.size().width(), 90);
}

TEST(FlowchartRendererTest, DrawsMarkdownStringsWithTheirEmphasis) {
    const MermaidDiagramTheme theme = MermaidDiagramTheme::light();
    const DiagramTextStyle style = theme.nodeTextStyle;
    const QString word = QStringLiteral("Heavy wording");
    // Emphasised stretches are measured in their own faces.
    EXPECT_NEAR(measureTextLine(word, style, {{0, word.size(), true, false}}).width(),
                measureTextLine(word, style.withWeight(700)).width(), 0.5);
    EXPECT_GT(measureTextLine(word, style, {{0, 5, true, false}}).width(),
              measureTextLine(word, style).width());

    auto nodeOf = [&](const QString& label) {
        // Lays out a one-node chart: "graph TD", then node A followed by the label syntax under
        // test.
        const FlowchartLayoutModel layout = layoutOf(QStringLiteral("graph TD\nA") + label, theme);
        return layout.nodes.front();
    };
    // Sums darkness (255 − grey) inside node A, inset 8 across and 6 down to skip its outline.
    // Painting on the theme background matters: a transparent pixel reads as black through qGray
    // and would count as ink.
    auto ink = [&](const QString& label) {
        const FlowchartLayoutModel layout = layoutOf(QStringLiteral("graph TD\nA") + label, theme);
        const QImage image = paint(FlowchartRenderer().render(layout, theme), theme.background);
        const QRect inside = layout.nodes.front().rect().adjusted(8, 6, -8, -6).toAlignedRect();
        double sum = 0;
        for (int y = inside.top(); y <= inside.bottom(); ++y) {
            for (int x = inside.left(); x <= inside.right(); ++x)
                sum += 255 - qGray(image.pixel(x, y));
        }
        return sum;
    };
    // Three labels: a plain quoted string, a backtick Markdown string in bold, and a quoted string
    // whose asterisks stay literal text.
    const LayoutNode plain = nodeOf(QStringLiteral("[\"Heavy wording\"]"));
    const LayoutNode bold = nodeOf(QStringLiteral("[\"`**Heavy wording**`\"]"));
    const LayoutNode literal = nodeOf(QStringLiteral("[\"**Heavy wording**\"]"));
    EXPECT_EQ(bold.label, word);
    // The markers are not drawn (the box is narrower than one showing them) and the bold face
    // is wider and darker than the plain one.
    EXPECT_LT(bold.width, literal.width);
    EXPECT_GT(bold.width, plain.width);
    // Bold glyphs must add at least 15% more ink than the same words in the plain face.
    EXPECT_GT(ink(QStringLiteral("[\"`**Heavy wording**`\"]")),
              1.15 * ink(QStringLiteral("[\"Heavy wording\"]")));

    // A <br> breaks a Markdown string; each line keeps its own emphasis.
    const LayoutNode broken = nodeOf(QStringLiteral("[\"`**Top line**<br/>_second_`\"]"));
    EXPECT_EQ(broken.label, QStringLiteral("Top line\nsecond"));
    const DiagramTextBlock block =
        DiagramTextBlock::wrapped(broken.label, style, 500, 2, broken.labelEmphases);
    ASSERT_EQ(block.lineCount(), 2);
    EXPECT_NEAR(block.size().width(),
                measureTextLine(QStringLiteral("Top line"), style.withWeight(700)).width(), 0.5);
}

TEST(FlowchartRendererTest, LabelBoxesStraddleTheirAnchorAndStartTenAbove) {
    // The edge has no points, so only its label is drawn, anchored at (100, 40) in the dark theme.
    const MermaidDiagramTheme theme = MermaidDiagramTheme::dark();
    FlowchartLayoutModel layout;
    layout.width = 200;
    layout.height = 80;
    layout.edges.append(LayoutEdge{"A",
                                   "B",
                                   QStringLiteral("label"),
                                   EdgeLineStyle::solid,
                                   true,
                                   {},
                                   QPointF(100, 40),
                                   {},
                                   EdgeMarker::arrow,
                                   EdgeMarker::none});
    const QImage image = paint(FlowchartRenderer().render(layout, theme));
    // The backdrop is the theme's background at alpha 217.
    EXPECT_EQ(qAlpha(image.pixel(100, 31)), 217);
    EXPECT_EQ(qAlpha(image.pixel(100, 28)), 0);
    int left = image.width(), right = -1;
    for (int x = 0; x < image.width(); ++x) {
        if (qAlpha(image.pixel(x, 34)) > 0) {
            left = qMin(left, x);
            right = qMax(right, x);
        }
    }
    // right is inclusive, so the painted span runs from left to right + 1, and its midpoint must
    // be the anchor's x within a pixel.
    EXPECT_NEAR((left + right + 1) / 2.0, 100, 1.0);
    const QSizeF size = measureTextLine(QStringLiteral("label"), theme.labelTextStyle);
    // The backdrop is the measured text width plus 12 in all, within 1.5 pixels.
    EXPECT_NEAR(right + 1 - left, size.width() + 12, 1.5);
}

TEST(FlowchartRendererTest, DrawsTheWholeChartInTheThemesColours) {
    const QString source = QStringLiteral("graph TD\nA[Start] --> B{Check}\nsubgraph s [Group]\nB\nend");
    for (const MermaidDiagramTheme& theme : {MermaidDiagramTheme::light(), MermaidDiagramTheme::dark()}) {
        const FlowchartLayoutModel layout = layoutOf(source, theme);
        // The full pipeline's box must match the standalone layout's size exactly for the pixel
        // positions taken from that layout to apply.
        const DiagramBox box = FlowchartPipeline().process(source, DiagramConstraints(), theme);
        EXPECT_EQ(box.size, QSizeF(layout.width, layout.height));
        const QImage image = paint(box, theme.background);
        const LayoutNode& a = *nodeById(layout, QStringLiteral("A"));
        const LayoutNode& b = *nodeById(layout, QStringLiteral("B"));
        // A's fill left of its text, and its outline.
        EXPECT_EQ(QColor(image.pixel(int(a.rect().left() + 4), int(a.y))), theme.nodeFill);
        const QColor outline(image.pixel(int(a.x), qFloor(a.rect().top())));
        // Antialiasing blends the outline with the fill, so only the green channel is compared,
        // within 60.
        EXPECT_LT(std::abs(outline.green() - theme.nodeStroke.green()), 60);
        // B lies in a frame, which tints it slightly.
        const QColor tinted(image.pixel(int(b.rect().left() + 30), int(b.y)));
        EXPECT_NE(tinted, theme.nodeFill);
        // B's fill seen through its frame differs from the plain fill but stays within 12 in
        // green.
        EXPECT_LT(std::abs(tinted.green() - theme.nodeFill.green()), 12);
        // The edge between them is in the line colour.
        EXPECT_EQ(QColor(image.pixel(int(a.x), int((a.rect().bottom() + b.rect().top()) / 2))),
                  theme.lineColor);
    }
}

} // namespace
