/*
 * Checks how a diagram source is routed to a kind and a pipeline, how build failures become the
 * view's error values, and the shared syntax helpers. DetectKindTest runs detectKind over a table
 * of sources, each paired with the expected kind or nullopt. The detect check requires a new
 * pipeline object on every call. buildDiagram results are read as a variant that holds either a
 * MermaidDiagramError or a DiagramBox. The accessibility and front matter tests paint, or measure,
 * sources that differ only in those lines, so they rely on layout and painting giving the same
 * result each time.
 */
#include "diagrams/core/diagram_syntax.h"
#include "diagrams/view/diagram_build.h"
#include "diagrams/view/diagram_router.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

using namespace quenda::diagrams;

namespace {

// One row of the detection table: a UTF-8 source and the kind expected from it, or nullopt where
// no kind should be found.
struct DetectCase {
    const char* source;
    std::optional<DiagramKind> kind;
};

class DetectKindTest : public ::testing::TestWithParam<DetectCase> {};

// The source is streamed into the failure message, so a failing row names its input rather than
// only its parameter index.
TEST_P(DetectKindTest, PicksTheKindFromTheFirstKeyword) {
    const DetectCase& c = GetParam();
    EXPECT_EQ(DiagramRouter::detectKind(QString::fromUtf8(c.source)), c.kind) << c.source;
}

// The rows show that the keyword ignores case and may be followed by a semicolon. It must end at a
// word boundary: "graphs" and "stateDiagramX" fail, while "stateDiagram-v3" passes. Only the first
// keyword counts, so "pie graph TD" is a pie. Front matter must have its closing --- line. Kinds
// with no pipeline, such as gitGraph and mindmap, give nullopt, and so does empty input.
INSTANTIATE_TEST_SUITE_P(
    Keywords, DetectKindTest,
    ::testing::Values(
        DetectCase{"graph TD\nA-->B", DiagramKind::flowchart},
        DetectCase{"flowchart LR\nA-->B", DiagramKind::flowchart},
        DetectCase{"Graph TD\nA-->B", DiagramKind::flowchart},
        DetectCase{"FLOWCHART", DiagramKind::flowchart}, DetectCase{"graph;A-->B", DiagramKind::flowchart},
        DetectCase{"graphs TD", std::nullopt},
        DetectCase{"  \n\n\t pie title Pets\n\"Dogs\": 3", DiagramKind::pie},
        // U+3000 and U+FEFF count as white space before the keyword.
        DetectCase{"\u3000\uFEFFpie", DiagramKind::pie}, DetectCase{"pie graph TD", DiagramKind::pie},
        DetectCase{"sequenceDiagram\nA->>B: hi", DiagramKind::sequence},
        DetectCase{"stateDiagram-v2\n[*] --> A", DiagramKind::state},
        DetectCase{"stateDiagram\n[*] --> A", DiagramKind::state}, DetectCase{"stateDiagramX", std::nullopt},
        DetectCase{"stateDiagram-v3", DiagramKind::state},
        DetectCase{"classDiagram\nA <|-- B", DiagramKind::classDiagram},
        DetectCase{"erDiagram\nA ||--o{ B : has", DiagramKind::entityRelationship},
        DetectCase{"timeline\ntitle T", DiagramKind::timeline},
        DetectCase{"gantt\ntitle G", DiagramKind::gantt},
        // Comments, the init directive and front matter may come before the keyword.
        DetectCase{"%% comment\ngraph TD\nA-->B", DiagramKind::flowchart},
        DetectCase{"%%{init: {\"theme\": \"forest\"}}%%\n\nsequenceDiagram\nA->>B: hi",
                   DiagramKind::sequence},
        DetectCase{"---\ntitle: x\n---\ngraph TD\nA-->B", DiagramKind::flowchart},
        DetectCase{"---\ntitle: x\ngraph TD\nA-->B", std::nullopt},
        DetectCase{"%% only a comment", std::nullopt}, DetectCase{"gitGraph\ncommit", std::nullopt},
        DetectCase{"mindmap\nroot", std::nullopt}, DetectCase{"", std::nullopt}));

// Two detect calls on the same source must return distinct objects, so no pipeline is shared
// between diagrams. The loop then requires a non-null pipeline for each supported kind, and an
// unsupported keyword must give nullptr.
TEST(DiagramRouterTest, EveryKindGetsAFreshPipeline) {
    const auto first = DiagramRouter::detect(QStringLiteral("graph TD\nA-->B"));
    const auto second = DiagramRouter::detect(QStringLiteral("graph TD\nA-->B"));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first.get(), second.get());
    for (const char* source : {"pie\n\"a\": 1", "sequenceDiagram", "classDiagram", "stateDiagram",
                               "erDiagram", "gantt", "timeline"})
        EXPECT_NE(DiagramRouter::detect(QString::fromUtf8(source)), nullptr) << source;
    EXPECT_EQ(DiagramRouter::detect(QStringLiteral("gitGraph")), nullptr);
}

// Each failing source must give the error alternative with the exact type and message. Only
// undetectable input maps to unsupportedDiagram. Parse failures become renderFailed, with the
// parser's own message after the "Failed to render diagram: " prefix. Where the parser quotes the
// input, the message holds the source exactly, including a trailing line feed or semicolon.
TEST(DiagramBuildTest, TurnsEveryFailureIntoTheViewsError) {
    const MermaidDiagramTheme theme = MermaidDiagramTheme::light();
    struct Case {
        const char* source;
        MermaidDiagramErrorType type;
        QString message;
    };
    const QList<Case> cases = {
        {"gitGraph\ncommit", MermaidDiagramErrorType::unsupportedDiagram,
         QStringLiteral("Unable to detect diagram type from input.")},
        {"pie\n\"a\": 1..2", MermaidDiagramErrorType::renderFailed,
         QStringLiteral("Failed to render diagram: Invalid number in pie chart: 1..2")},
        {"stateDiagram\n", MermaidDiagramErrorType::renderFailed,
         QStringLiteral("Failed to render diagram: No state diagram states found in input:\nstateDiagram\n")},
        {"erDiagram", MermaidDiagramErrorType::renderFailed,
         QStringLiteral("Failed to render diagram: Empty ER diagram")},
        {"graph TD\n", MermaidDiagramErrorType::renderFailed,
         QStringLiteral("Failed to render diagram: No flowchart nodes found in input:\ngraph TD\n")},
        {"graph TD;", MermaidDiagramErrorType::renderFailed,
         QStringLiteral("Failed to render diagram: No flowchart nodes found in input:\ngraph TD;")},
    };
    for (const Case& c : cases) {
        const DiagramBuildResult result =
            buildDiagram(QString::fromUtf8(c.source), DiagramConstraints(), theme);
        // get_if gives null when the result holds a DiagramBox instead; the ASSERT then fails and
        // names the source.
        const auto* error = std::get_if<MermaidDiagramError>(&result);
        ASSERT_NE(error, nullptr) << c.source;
        EXPECT_EQ(error->type, c.type) << c.source;
        EXPECT_EQ(error->message, c.message) << c.source;
    }
    // A well-formed chart must take the other alternative and have a positive width.
    const DiagramBuildResult ok =
        buildDiagram(QStringLiteral("graph TD\nA-->B"), DiagramConstraints(), theme);
    ASSERT_TRUE(std::holds_alternative<DiagramBox>(ok));
    EXPECT_GT(std::get<DiagramBox>(ok).size.width(), 0);
}

// Each expectation pins one JavaScript behaviour of ecmaRegex that PCRE's defaults would not give,
// for example, PCRE's $ also matches before a final line feed.
TEST(DiagramSyntaxTest, EcmaScriptPatternsKeepTheirMeaning) {
    using syntax::ecmaRegex;
    // \s covers every Unicode space and U+FEFF; \S the rest.
    EXPECT_TRUE(ecmaRegex(R"(^a\s+b$)").match(QStringLiteral("a\u3000\u00A0\uFEFF\tb")).hasMatch());
    // U+3000 counts as space, so \S+ finds no character between a and b.
    EXPECT_FALSE(ecmaRegex(R"(^a\S+b$)").match(QStringLiteral("a\u3000b")).hasMatch());
    // . stops at every line terminator, \r and U+2028 included.
    EXPECT_FALSE(ecmaRegex(R"(^a.b$)").match(QStringLiteral("a\rb")).hasMatch());
    EXPECT_FALSE(ecmaRegex(R"(^a.b$)").match(QStringLiteral("a\u2028b")).hasMatch());
    // A non-ASCII letter that is not a line terminator still matches the dot.
    EXPECT_TRUE(ecmaRegex(R"(^a.b$)").match(QStringLiteral("a\u00E9b")).hasMatch());
    // $ matches only at the very end, not before a final line feed.
    EXPECT_FALSE(ecmaRegex(R"(^ab$)").match(QStringLiteral("ab\n")).hasMatch());
    // Escapes and character classes pass through.
    EXPECT_TRUE(ecmaRegex(R"(^\[\.\]$)").match(QStringLiteral("[.]")).hasMatch());
    // Inside a class, . and $ are literal characters, so the pattern accepts any run of them.
    EXPECT_TRUE(ecmaRegex(R"(^[.$]+$)").match(QStringLiteral(".$.")).hasMatch());
    // trimmed strips the BOM, the ideographic space, tabs and carriage returns from both ends and
    // keeps the inner space.
    EXPECT_EQ(syntax::trimmed(QStringLiteral("\uFEFF\u3000 x y \t\r")), QStringLiteral("x y"));
}

// Each pair is built and painted over the theme background. Identical images show that accTitle
// and accDescr lines, in single-line or brace-block form, change neither layout nor paint.
TEST(DiagramBuildTest, LeavesAccessibilityLinesOutOfThePicture) {
    // Each source draws the same picture with and without its accTitle / accDescr lines.
    const char* const sources[][2] = {
        {"flowchart TD\n  A --> B", "flowchart TD\n  accTitle: Steps\n  accDescr: From A to B\n  A --> B"},
        {"stateDiagram-v2\n  [*] --> A", "stateDiagram-v2\n  accTitle: Machine\n  [*] --> A"},
        {"classDiagram\n  A <|-- B",
         "classDiagram\n  accDescr {\n    A base class\n    and its child\n  }\n  A <|-- B"},
        {"erDiagram\n  A ||--o{ B : has", "erDiagram\n  accTitle: Schema\n  A ||--o{ B : has"},
        {"sequenceDiagram\n  A->>B: hi", "sequenceDiagram\n  accDescr: A greets B\n  A->>B: hi"},
        {"pie\n  \"a\" : 1\n  \"b\" : 2",
         "pie\n  accTitle: Share\n  accDescr { Two slices }\n  \"a\" : 1\n  \"b\" : 2"},
    };
    const MermaidDiagramTheme theme = MermaidDiagramTheme::light();
    // Gives a null image when the build fails. The ASSERT below catches that for the plain source;
    // a failing accessible source would simply compare unequal.
    auto draw = [&](const char* source) {
        const DiagramBuildResult result =
            buildDiagram(QString::fromUtf8(source), DiagramConstraints(), theme);
        const auto* box = std::get_if<DiagramBox>(&result);
        if (!box)
            return QImage();
        // The image is filled with the theme background before painting, because QImage does not
        // initialise its pixel data, so the two images can be compared pixel by pixel.
        QImage image(box->size.toSize(), QImage::Format_ARGB32_Premultiplied);
        image.fill(theme.background);
        QPainter painter(&image);
        box->paintOn(painter);
        return image;
    };
    for (const auto& [plain, accessible] : sources) {
        const QImage expected = draw(plain);
        ASSERT_FALSE(expected.isNull()) << plain;
        EXPECT_EQ(draw(accessible), expected) << accessible;
    }
    // Lines keep their count, so errors still point at the written line.
    EXPECT_EQ(syntax::withoutAccessibilityLines(QStringLiteral("a\naccDescr {\nb\n}\nc")),
              QStringLiteral("a\n\n\n\nc"));
}

// Builds the same class diagram with and without a front matter title. The title must add more
// than 16 to the height and, being long, must also widen the box.
TEST(DiagramBuildTest, DrawsTheFrontMatterTitleAboveTheDiagram) {
    const MermaidDiagramTheme theme = MermaidDiagramTheme::light();
    // Gives an empty QSizeF when the build fails.
    auto sizeOf = [&](const char* source) {
        const DiagramBuildResult result =
            buildDiagram(QString::fromUtf8(source), DiagramConstraints(), theme);
        const auto* box = std::get_if<DiagramBox>(&result);
        return box ? box->size : QSizeF();
    };
    const QSizeF plain = sizeOf("classDiagram\n  A <|-- B");
    const QSizeF titled =
        sizeOf("---\ntitle: \"Shop domain model, with a long title\"\n---\nclassDiagram\n  A <|-- B");
    EXPECT_GT(titled.height(), plain.height() + 16);
    EXPECT_GT(titled.width(), plain.width()); // the long title widens the drawing
    // Only `title` at the top level of the block counts, and a diagram's own title wins.
    EXPECT_EQ(sizeOf("---\nconfig:\n  title: nested\n---\nclassDiagram\n  A <|-- B"), plain);
    // Equal sizes show that no second title line is added above the pie.
    EXPECT_EQ(sizeOf("---\ntitle: Outer\n---\npie title Own\n  \"a\" : 1"),
              sizeOf("pie title Own\n  \"a\" : 1"));
}

} // namespace
