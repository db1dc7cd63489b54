/*
 * Checks MermaidDiagramView from the outside: each test builds a view from Mermaid source, a
 * theme, an error callback, an error-widget builder and sometimes a capture key, then shows it and
 * pumps the event loop so layout and rendering happen. Recorder keeps every error passed to the
 * callback and to the builder, so tests can tell a report from a built error view. The drawn
 * diagram is inspected through the view's diagramWidget(), errorWidget() and error() accessors, or
 * as pixels taken through the shared DiagramCaptureKey. The last test puts the view in a layout so
 * its width comes from the host, which exercises scrolling and heightForWidth.
 */
#include "diagram_test_support.h"

#include "diagrams/view/widgets/mermaid_diagram_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

using namespace quenda::diagrams;
using namespace quenda::diagrams::test;

namespace {

// Collects errors in two lists, one for each hook the view accepts; both lambdas capture this, so
// each test declares its Recorder before the view it feeds, which keeps the recorder alive for as
// long as the view can call back.
struct Recorder {
    QList<MermaidDiagramError> notified;
    QList<MermaidDiagramError> built;

    // Every call appends, so the list size counts how many times the view reported an error,
    // including reports repeated on resize.
    MermaidDiagramView::ErrorCallback onError() {
        return [this](const MermaidDiagramError& error) { notified.append(error); };
    }
    // Records the error and returns a label whose object name and text let a test recognise it as
    // the built error view.
    MermaidDiagramView::ErrorBuilder builder() {
        return [this](const MermaidDiagramError& error) {
            built.append(error);
            auto* label = new QLabel(QStringLiteral("error view: ") + error.message);
            label->setObjectName(QStringLiteral("errorView"));
            return label;
        };
    }
};

TEST(MermaidDiagramViewTest, ShowsTheUnsupportedKindError) {
    // Three inputs with no drawable kind: a gitGraph, a mindmap after a %% comment line, and front
    // matter holding only a title. All three must give the same error type and message.
    for (const char* source : {"gitGraph\ncommit", "%% note\nmindmap\n  root", "---\ntitle: x\n"}) {
        Recorder recorder;
        MermaidDiagramView view(QString::fromUtf8(source), MermaidDiagramTheme::light(), recorder.onError(),
                                recorder.builder());
        // The kind is known to be unsupported before any size is.
        ASSERT_EQ(recorder.notified.size(), 1) << source;
        const MermaidDiagramError expected{MermaidDiagramErrorType::unsupportedDiagram,
                                           QStringLiteral("Unable to detect diagram type from input.")};
        EXPECT_EQ(recorder.notified[0], expected);
        // The builder gets exactly the error the callback got, once.
        EXPECT_EQ(recorder.built, QList<MermaidDiagramError>{expected});
        view.resize(500, 300);
        view.show();
        QApplication::processEvents();
        // Showing and resizing run layout again; the notification count staying at one means the
        // kind check is not repeated and reported again.
        EXPECT_EQ(recorder.notified.size(), 1) << "rebuilt on resize";
        ASSERT_NE(view.errorWidget(), nullptr);
        EXPECT_TRUE(view.errorWidget()->isVisible());
        // An error view and a diagram widget never coexist here; only the error side is set.
        EXPECT_EQ(view.diagramWidget(), nullptr);
        EXPECT_EQ(view.error(), expected);
    }
}

// "graph TD" with no nodes passes kind detection but fails in rendering, so the failure arrives
// only once the view has a size to lay out for.
TEST(MermaidDiagramViewTest, ShowsRenderFailuresWithTheThrownText) {
    Recorder recorder;
    MermaidDiagramView view(QStringLiteral("graph TD\n"), MermaidDiagramTheme::light(), recorder.onError(),
                            recorder.builder());
    view.setConstraints({400, 120});
    view.show();
    QApplication::processEvents();
    // Checked with back() after a non-empty check, so more than one report is tolerated; only the
    // last must be a render failure.
    ASSERT_FALSE(recorder.notified.isEmpty());
    EXPECT_EQ(recorder.notified.back().type, MermaidDiagramErrorType::renderFailed);
    // Only the prefix is compared because the message goes on with the source text after the colon
    // and newline.
    EXPECT_TRUE(recorder.notified.back().message.startsWith(
        QStringLiteral("Failed to render diagram: No flowchart nodes found in input:\n")));
    // The error view gets the bounded space as its fixed size.
    ASSERT_NE(view.errorWidget(), nullptr);
    EXPECT_EQ(view.errorWidget()->minimumSize(), QSize(400, 120));
    EXPECT_EQ(view.errorWidget()->maximumSize(), QSize(400, 120));
}

// Uses the dark theme so every example kind is drawn with colours other than the light defaults.
TEST(MermaidDiagramViewTest, DrawsEveryKind) {
    for (const QString& name : exampleNames()) {
        Recorder recorder;
        auto key = std::make_shared<DiagramCaptureKey>();
        MermaidDiagramView view(example(name), MermaidDiagramTheme::dark(), recorder.onError(),
                                recorder.builder(), key);
        view.resize(700, 500);
        view.setConstraints({700, 500});
        view.show();
        QApplication::processEvents();
        // Any notification means an example failed to parse or render.
        EXPECT_TRUE(recorder.notified.isEmpty()) << name.toStdString();
        ASSERT_NE(view.diagramWidget(), nullptr) << name.toStdString();
        const std::optional<QImage> image = key->capture();
        ASSERT_TRUE(image.has_value()) << name.toStdString();
        // Something is painted.
        int painted = 0;
        for (int y = 0; y < image->height(); y += 4) {
            for (int x = 0; x < image->width(); x += 4)
                painted += qAlpha(image->pixel(x, y)) > 0;
        }
        EXPECT_GT(painted, 50) << name.toStdString();
    }
}

TEST(MermaidDiagramViewTest, CentresTheDiagramAndCapturesIt) {
    const QString source = QStringLiteral("graph TD\nA[Start] --> B{Check}");
    // The same source laid out separately gives the expected size, so the widget can be compared
    // with the layout model directly.
    const FlowchartLayoutModel layout = layoutOf(source);
    Recorder recorder;
    auto key = std::make_shared<DiagramCaptureKey>();
    MermaidDiagramView view(source, MermaidDiagramTheme::light(), recorder.onError(), recorder.builder(),
                            key);
    // Before show() the key has nothing to capture and returns no image.
    EXPECT_FALSE(key->capture().has_value()) << "nothing is on screen yet";
    view.resize(800, 600);
    view.setConstraints({800, 600});
    view.show();
    QApplication::processEvents();
    EXPECT_TRUE(recorder.notified.isEmpty());
    QWidget* diagram = view.diagramWidget();
    ASSERT_NE(diagram, nullptr);
    // The widget size is the layout size rounded up, so a layout 301.2 wide gives a widget 302
    // wide.
    EXPECT_EQ(diagram->size(), QSize(qCeil(layout.width), qCeil(layout.height)));
    EXPECT_EQ(key->target(), diagram);
    // Centred in the offered area.
    const QPoint centre = diagram->mapTo(&view, diagram->rect().center());
    EXPECT_NEAR(centre.x(), 400, 2);
    EXPECT_NEAR(centre.y(), 300, 2);

    const std::optional<QImage> image = key->capture();
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->size(), diagram->size());
    // The background stays transparent for the owner to fill; the nodes are painted.
    EXPECT_EQ(qAlpha(image->pixel(1, 1)), 0);
    const LayoutNode& start = *nodeById(layout, QStringLiteral("A"));
    // Sampled 4 pixels right of node A's left edge at its y, a point inside the node, which must
    // show the theme's node fill.
    EXPECT_EQ(QColor(image->pixel(int(start.rect().left() + 4), int(start.y))),
              MermaidDiagramTheme::light().nodeFill);

    view.hide();
    EXPECT_FALSE(key->capture().has_value()) << "a hidden diagram cannot be captured";
}

TEST(MermaidDiagramViewTest, ScrollsADiagramLargerThanItsSpace) {
    // A left-to-right chain of 12 edges over 13 nodes, each with a long label, so the diagram is
    // wider than the 500-pixel host.
    QString source = QStringLiteral("graph LR\n");
    for (int i = 0; i < 12; ++i)
        source += QStringLiteral("n%1[Step number %1] --> n%2[Step number %2]\n").arg(i).arg(i + 1);
    Recorder recorder;
    // The view is parented through the layout, so the stack-allocated host deletes it at the end
    // of the test.
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    auto* view =
        new MermaidDiagramView(source, MermaidDiagramTheme::dark(), recorder.onError(), recorder.builder());
    layout->addWidget(view);
    host.resize(500, 400);
    host.show();
    QApplication::processEvents();
    ASSERT_NE(view->diagramWidget(), nullptr);
    // The diagram keeps its natural width instead of shrinking to fit, so the scroll area has to
    // scroll.
    EXPECT_GT(view->diagramWidget()->width(), view->width());
    const auto* area = view->findChild<QScrollArea*>();
    ASSERT_NE(area, nullptr);
    EXPECT_GT(area->horizontalScrollBar()->maximum(), 0);
    // The view's own width became the available width; the height follows the diagram.
    EXPECT_EQ(view->constraints().maxWidth, view->width());
    EXPECT_FALSE(view->constraints().hasBoundedHeight());
    // heightForWidth must give at least the diagram's height, so a layout that asks does not clip
    // it vertically.
    EXPECT_GE(view->heightForWidth(view->width()), view->diagramWidget()->height());
}

} // namespace
