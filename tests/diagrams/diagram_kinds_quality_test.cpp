// Layout quality of every diagram kind over realistic example diagrams (tests/diagrams/examples):
// boxes apart from each other and inside the drawing, labels inside the drawing and off the
// boxes, and the same bytes on every render.
#include "diagram_test_support.h"

#include "diagrams/class_diagram/class_diagram_layout.h"
#include "diagrams/class_diagram/class_diagram_parser.h"
#include "diagrams/core/diagram_paint.h"
#include "diagrams/core/diagram_text.h"
#include "diagrams/er/er_diagram_layout.h"
#include "diagrams/er/er_diagram_parser.h"
#include "diagrams/er/er_diagram_renderer.h"
#include "diagrams/gantt/gantt_layout.h"
#include "diagrams/gantt/gantt_parser.h"
#include "diagrams/gantt/gantt_renderer.h"
#include "diagrams/pie/pie_layout.h"
#include "diagrams/pie/pie_parser.h"
#include "diagrams/sequence/sequence_layout.h"
#include "diagrams/sequence/sequence_parser.h"
#include "diagrams/state/state_diagram_layout.h"
#include "diagrams/state/state_diagram_parser.h"
#include "diagrams/timeline/timeline_layout.h"
#include "diagrams/timeline/timeline_parser.h"
#include "diagrams/view/diagram_build.h"
#include "diagrams/view/diagram_router.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QSet>
#include <QtMath>
#include <limits>

using namespace quenda::diagrams;
using namespace quenda::diagrams::test;

namespace {

// What the checks look at: the boxes that must not overlap, the labels that must not cover them,
// and everything that must lie inside the drawing.
struct Geometry {
    // Size of the drawing taken from the layout model; every other rectangle is checked against
    // it.
    QSizeF size;
    // Named boxes that must not overlap each other or be covered by labels; the names appear only
    // in failure messages.
    QList<std::pair<QString, QRectF>> boxes;
    // Label rectangles that must lie inside the drawing and off every box; labels may overlap each
    // other.
    QList<std::pair<QString, QRectF>> labels;
    QList<QRectF> inside; // further rectangles (frames, notes) that must lie inside the drawing
};

// Builds the box a label is drawn in from its anchor point and its text measured in the theme's
// label style.
QRectF labelRect(QPointF anchor, const QString& text, const MermaidDiagramTheme& theme) {
    return paint::labelBoxRect(anchor, measureTextLine(text, theme.labelTextStyle));
}

// Lays out the source with the same 800-wide, unbounded-height constraints used for rendering, and
// collects what the checks compare for each kind. detectKind is dereferenced unchecked, so the
// source must be of a detected kind.
Geometry geometryOf(const QString& source, const MermaidDiagramTheme& theme) {
    const DiagramConstraints c{800, std::numeric_limits<qreal>::infinity()};
    Geometry g;
    switch (*DiagramRouter::detectKind(source)) {
    case DiagramKind::sequence: {
        const SequenceLayoutModel l = SequenceLayout().layout(SequenceParser().parse(source), c, theme);
        g.size = {l.width, l.height};
        for (const LayoutParticipant& p : l.participants) {
            // Each participant counts twice: once at its top and once as a box of the same size at
            // lifelineBottom, so both ends must avoid labels and other boxes.
            g.boxes.append({p.label, p.rect()});
            g.boxes.append(
                {p.label + QStringLiteral(" (bottom)"), QRectF(p.left, l.lifelineBottom, p.width, p.height)});
        }
        for (const LayoutMessage& m : l.messages) {
            // A message without text has no label to check.
            if (m.text.isEmpty())
                continue;
            const QSizeF size = measureTextLine(m.text, SequenceLayout::messageStyle(theme));
            // The label box is the measured text centred horizontally on labelPosition, with its
            // top 6 above the anchor.
            g.labels.append(
                {m.text,
                 QRectF(QPointF(m.labelPosition.x() - size.width() / 2, m.labelPosition.y() - 6), size)});
        }
        for (const LayoutNote& n : l.notes)
            g.inside.append(n.rect);
        for (const LayoutBlock& b : l.blocks)
            g.inside.append(b.rect);
        break;
    }
    case DiagramKind::classDiagram: {
        const ClassDiagramLayoutModel l =
            ClassDiagramLayout().layout(ClassDiagramParser().parse(source), c, theme);
        g.size = {l.width, l.height};
        for (const LayoutClassNode& n : l.nodes)
            g.boxes.append({n.id, n.rect()});
        // Notes join the boxes, so they must not overlap classes or each other.
        for (const LayoutClassNote& n : l.notes)
            g.boxes.append({QStringLiteral("note ") + n.text, n.rect()});
        for (const LayoutClassEdge& e : l.edges) {
            if (e.labelPosition)
                g.labels.append({*e.label, labelRect(*e.labelPosition, *e.label, theme)});
            // Each edge point is added as a zero-size rectangle, so every bend must lie inside the
            // drawing.
            for (const QPointF& p : e.points)
                g.inside.append(QRectF(p, QSizeF(0, 0)));
        }
        break;
    }
    case DiagramKind::state: {
        const StateDiagramLayoutModel l =
            StateDiagramLayout().layout(StateDiagramParser().parse(source), c, theme);
        g.size = {l.width, l.height};
        for (const LayoutStateNode& n : l.nodes)
            g.boxes.append({n.id, n.rect()});
        for (const LayoutStateNote& n : l.notes)
            g.boxes.append({QStringLiteral("note ") + n.text, n.rect()});
        for (const LayoutStateEdge& e : l.edges) {
            if (e.labelPosition)
                g.labels.append({*e.label, labelRect(*e.labelPosition, *e.label, theme)});
            for (const QPointF& p : e.points)
                g.inside.append(QRectF(p, QSizeF(0, 0)));
        }
        break;
    }
    case DiagramKind::entityRelationship: {
        const ErDiagramLayoutModel l = ErDiagramLayout().layout(ErDiagramParser().parse(source), c, theme);
        g.size = {l.width, l.height};
        for (const LayoutErEntity& n : l.entities)
            g.boxes.append({n.name, n.rect()});
        for (const LayoutErEdge& e : l.edges) {
            if (e.labelPosition)
                g.labels.append({*e.label, labelRect(*e.labelPosition, *e.label, theme)});
        }
        break;
    }
    case DiagramKind::gantt: {
        const GanttLayoutModel l = GanttLayout().layout(GanttParser().parse(source), c, theme);
        g.size = {l.width, l.height};
        // A milestone is a 16-by-16 square around its start; a bar runs from start to end, is at
        // least 6 wide, and is 20 high centred on the task's y.
        for (const GanttLayoutTask& t : l.tasks)
            g.boxes.append({t.name, t.isMilestone
                                        ? QRectF(t.startX - 8, t.y - 8, 16, 16)
                                        : QRectF(t.startX, t.y - 10, qMax(6.0, t.endX - t.startX), 20)});
        break;
    }
    case DiagramKind::pie: {
        const PieLayoutModel l = PieLayout().layout(PieParser().parse(source), c, theme);
        g.size = {l.width, l.height};
        // A pie contributes only its circle's bounding square.
        g.boxes.append({QStringLiteral("circle"),
                        QRectF(l.centerX - l.radius, l.centerY - l.radius, 2 * l.radius, 2 * l.radius)});
        break;
    }
    case DiagramKind::timeline: {
        const TimelineLayoutModel l = TimelineLayout().layout(TimelineParser().parse(source), c, theme);
        g.size = {l.width, l.height};
        for (const LayoutTimelineEvent& e : l.events)
            g.boxes.append({e.period + u' ' + e.text, QRectF(e.x, e.y, e.width, e.height)});
        break;
    }
    // Flowcharts have their own quality test, so their geometry stays empty.
    case DiagramKind::flowchart:
        break;
    }
    return g;
}

// Renders through buildDiagram and returns a null image when the result is not a DiagramBox, such
// as an error result.
QImage renderToImage(const QString& source, const MermaidDiagramTheme& theme) {
    const DiagramBuildResult result =
        buildDiagram(source, DiagramConstraints{800, std::numeric_limits<qreal>::infinity()}, theme);
    const auto* box = std::get_if<DiagramBox>(&result);
    if (!box)
        return {};
    // Rounds up, so a fractional drawing size is not clipped.
    QImage image(qCeil(box->size.width()), qCeil(box->size.height()), QImage::Format_ARGB32_Premultiplied);
    image.fill(theme.background);
    QPainter painter(&image);
    box->paintOn(painter);
    return image;
}

class DiagramKindsQualityTest : public ::testing::TestWithParam<QString> {};

// For each example, the kind must be detected, building must succeed and two renders must give
// identical images. The geometry checks then run for every kind except flowchart.
TEST_P(DiagramKindsQualityTest, LaysOutCleanlyAndDeterministically) {
    const QString source = example(GetParam());
    ASSERT_FALSE(source.isEmpty());
    const MermaidDiagramTheme theme = MermaidDiagramTheme::light();
    const std::optional<DiagramKind> kind = DiagramRouter::detectKind(source);
    ASSERT_TRUE(kind.has_value());

    const DiagramBuildResult result =
        buildDiagram(source, DiagramConstraints{800, std::numeric_limits<qreal>::infinity()}, theme);
    // An error result fails the test with the error's message.
    if (const auto* error = std::get_if<MermaidDiagramError>(&result))
        FAIL() << error->message.toStdString();

    const QImage first = renderToImage(source, theme);
    const QImage second = renderToImage(source, theme);
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(first, second) << "the same source drew different pictures";
    if (*kind == DiagramKind::flowchart)
        return; // covered by the flowchart quality test

    const Geometry g = geometryOf(source, theme);
    // The drawing is widened by 0.01 on each side, so boxes flush with its edges are not rejected
    // because of rounding.
    const QRectF drawing = QRectF(QPointF(0, 0), g.size).adjusted(-0.01, -0.01, 0.01, 0.01);
    // An example with no boxes would pass every overlap check trivially, so it fails here.
    ASSERT_FALSE(g.boxes.isEmpty());
    for (qsizetype i = 0; i < g.boxes.size(); ++i) {
        const auto& [name, rect] = g.boxes[i];
        EXPECT_TRUE(drawing.contains(rect)) << name.toStdString() << " outside the drawing";
        // Each pair is checked once, because j starts after i.
        for (qsizetype j = i + 1; j < g.boxes.size(); ++j)
            EXPECT_FALSE(rect.intersects(g.boxes[j].second))
                << name.toStdString() << " overlaps " << g.boxes[j].first.toStdString();
    }
    for (const auto& [text, rect] : g.labels) {
        EXPECT_TRUE(drawing.contains(rect)) << "label " << text.toStdString() << " outside the drawing";
        for (const auto& [name, box] : g.boxes)
            EXPECT_FALSE(rect.intersects(box))
                << "label " << text.toStdString() << " covers " << name.toStdString();
    }
    for (const QRectF& rect : g.inside) {
        // Compares the edges directly with the same 0.01 tolerance as the drawing rectangle above.
        EXPECT_TRUE(rect.left() >= -0.01 && rect.top() >= -0.01 && rect.right() <= g.size.width() + 0.01 &&
                    rect.bottom() <= g.size.height() + 0.01)
            << "a frame, note or edge point outside the drawing";
    }
}

// Each test name is the example name with every character outside A–Z, a–z and 0–9 replaced by an
// underscore, because gtest parameter names allow only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Examples, DiagramKindsQualityTest, ::testing::ValuesIn(exampleNames()),
                         [](const ::testing::TestParamInfo<QString>& info) {
                             QString name = info.param;
                             name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]")),
                                          QStringLiteral("_"));
                             return name.toStdString();
                         });

// The lightest and darkest pixel of a region of a drawing.
std::pair<int, int> lightnessRange(const QImage& image, const QRectF& region) {
    // Starts from the opposite extremes, so the first pixel sets both values; an empty region
    // returns 0 and 255 unchanged.
    int lightest = 0;
    int darkest = 255;
    // Rounds the region outward to whole pixels and clips it to the image, so every pixel read
    // stays in bounds.
    const QRect r = region.toAlignedRect().intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            const int l = QColor(image.pixel(x, y)).lightness();
            lightest = qMax(lightest, l);
            darkest = qMin(darkest, l);
        }
    }
    return {lightest, darkest};
}

QImage drawn(const DiagramBox& box, const MermaidDiagramTheme& theme) {
    // Paints onto an opaque image filled with the theme background, so lightness readings see the
    // final colours; end() finishes painting before the image is returned.
    QImage image(qCeil(box.size.width()), qCeil(box.size.height()), QImage::Format_RGB32);
    image.fill(theme.background);
    QPainter painter(&image);
    box.paintOn(painter);
    painter.end();
    return image;
}

// Texts stand out from what lies under them in both themes: light text on the dark theme's
// background and fills, dark text on the light ones.
TEST(DiagramKindsThemesTest, TextsReadOnTheirBackgroundInBothThemes) {
    for (const MermaidDiagramTheme& theme : {MermaidDiagramTheme::light(), MermaidDiagramTheme::dark()}) {
        // A theme counts as dark when its background's lightness is below 128.
        const bool dark = theme.background.lightness() < 128;
        const char* name = dark ? "dark" : "light";
        const DiagramConstraints c{800, std::numeric_limits<qreal>::infinity()};
        // Gantt: a name beside its short bar, and one inside a critical bar.
        const GanttLayoutModel gantt = GanttLayout().layout(
            GanttParser().parse(QStringLiteral("gantt\nShort :2024-01-01, 1d\nLong :crit, 2024-01-02, 40d")),
            c, theme);
        const QImage chart = drawn(GanttRenderer().render(gantt, theme), theme);
        const GanttLayoutTask& shortTask = gantt.tasks[0];
        const auto [besideLight, besideDark] =
            lightnessRange(chart, QRectF(shortTask.endX + 6, shortTask.y - 5, 30, 10));
        if (dark)
            EXPECT_GT(besideLight, 170) << name;
        else
            EXPECT_LT(besideDark, 90) << name;
        const GanttLayoutTask& critical = gantt.tasks[1];
        const auto [insideLight, insideDark] =
            lightnessRange(chart, QRectF(critical.startX + 6, critical.y - 5, 30, 10));
        // Inside a critical bar the name must be dark in both themes.
        EXPECT_LT(insideDark, 90) << name << ": the name inside a critical bar";
        (void)insideLight;
        // ER: the type column of an attribute row.
        const ErDiagramLayoutModel er = ErDiagramLayout().layout(
            ErDiagramParser().parse(QStringLiteral("erDiagram\nA {\n  varchar something\n}")), c, theme);
        const QImage entities = drawn(ErDiagramRenderer().render(er, theme), theme);
        const LayoutErEntity& entity = er.entities[0];
        // Samples a 40-by-14 area near the left, just below the header, where the first row's type
        // is drawn.
        const QRectF row(entity.rect().left() + 6, entity.rect().top() + entity.headerHeight + 4, 40, 14);
        const auto [typeLight, typeDark] = lightnessRange(entities, row);
        // The text must differ from the entity fill by more than 80 in lightness: lighter on the
        // dark theme, darker on the light one.
        if (dark)
            EXPECT_GT(typeLight, theme.nodeFill.lightness() + 80) << name;
        else
            EXPECT_LT(typeDark, theme.nodeFill.lightness() - 80) << name;
    }
}

TEST(DiagramKindsExamplesTest, CoverEveryKind) {
    QSet<DiagramKind> kinds;
    for (const QString& name : exampleNames())
        kinds.insert(*DiagramRouter::detectKind(example(name)));
    // Together the examples must cover eight distinct kinds, as many as the cases geometryOf
    // handles.
    EXPECT_EQ(kinds.size(), 8);
}

} // namespace
