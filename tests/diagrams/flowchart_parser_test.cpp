/*
 * Tests for FlowchartParser that feed Mermaid flowchart source through the parse helper and check
 * the FlowchartModel it returns: direction, nodes in first-seen order, edges with style, markers,
 * length and labels, and subgraphs with members and parents. Where a test expects an error, it
 * checks that DiagramFormatError is thrown. Most tests are table driven: each case is prefixed
 * with a header line, parsed on its own, and streams its source text into every failure message.
 * edgeList flattens edges to "from>to" strings, so a single comparison checks both the edges and
 * their order.
 */
#include "diagrams/error/mermaid_diagram_error.h"
#include "diagrams/flowchart/flowchart_parser.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

using namespace quenda::diagrams;

namespace {

// Builds a fresh FlowchartParser for every call, so no parser state can carry from one case into
// the next.
FlowchartModel parse(const QString& source) {
    return FlowchartParser().parse(source);
}

// Keeps the model's edge order and any duplicates; an edge from A to B becomes "A>B", so a whole
// chain compares against one QStringList.
QStringList edgeList(const FlowchartModel& model) {
    QStringList edges;
    for (const FlowEdge& edge : model.edges)
        edges.append(edge.from + u'>' + edge.to);
    return edges;
}

// The header keyword and direction are matched without regard to case, TB is another name for TD,
// a bare keyword defaults to topDown, and a trailing semicolon is accepted with or without a
// space.
TEST(FlowchartParserTest, ReadsTheHeaderDirection) {
    const QList<std::pair<QString, FlowDirection>> cases = {
        {QStringLiteral("graph TD"), FlowDirection::topDown},
        {QStringLiteral("graph TB"), FlowDirection::topDown},
        {QStringLiteral("flowchart BT"), FlowDirection::bottomTop},
        {QStringLiteral("graph lr"), FlowDirection::leftRight},
        {QStringLiteral("FLOWCHART RL"), FlowDirection::rightLeft},
        {QStringLiteral("graph"), FlowDirection::topDown},
        {QStringLiteral("flowchart LR;"), FlowDirection::leftRight},
        {QStringLiteral("graph BT ;"), FlowDirection::bottomTop},
    };
    for (const auto& [header, direction] : cases) {
        // Each header is followed by one edge, so the check on edges also shows that reading the
        // header did not swallow the next line.
        const FlowchartModel model = parse(header + QStringLiteral("\nA-->B"));
        EXPECT_EQ(model.direction, direction) << header.toStdString();
        EXPECT_EQ(edgeList(model), QStringList{"A>B"}) << header.toStdString();
    }
}

// One node per case; besides the bracket pairs, the table checks that a bare id uses its own id as
// label, that labels are trimmed, that HTML tags are removed while inner quotes stay, and that
// non-Latin labels survive.
TEST(FlowchartParserTest, ReadsEveryNodeShape) {
    struct Case {
        const char* text;
        const char* label;
        NodeShape shape;
    };
    const QList<Case> cases = {
        {"A([text])", "text", NodeShape::stadium},
        {"A[[text]]", "text", NodeShape::subroutine},
        {"A[(text)]", "text", NodeShape::cylinder},
        {"A((text))", "text", NodeShape::circle},
        {"A{{text}}", "text", NodeShape::hexagon},
        {"A[/text/]", "text", NodeShape::parallelogram},
        {"A[\\text\\]", "text", NodeShape::parallelogramAlt},
        {"A[/text\\]", "text", NodeShape::trapezoid},
        {"A[\\text/]", "text", NodeShape::trapezoidAlt},
        {"A>text]", "text", NodeShape::asymmetric},
        {"A{text}", "text", NodeShape::diamond},
        {"A(text)", "text", NodeShape::rounded},
        {"A[text]", "text", NodeShape::rectangle},
        {"A", "A", NodeShape::rectangle},
        {"A[  spaced label  ]", "spaced label", NodeShape::rectangle},
        {"A[\"quoted\" <b>markup</b>]", "\"quoted\" markup", NodeShape::rectangle},
        {"A[用户登录]", "用户登录", NodeShape::rectangle},
    };
    for (const Case& c : cases) {
        // fromUtf8 is needed because the case strings are UTF-8 char literals, including the
        // Chinese label.
        const FlowchartModel model = parse(QStringLiteral("graph TD\n") + QString::fromUtf8(c.text));
        // ASSERT ends the whole test on a wrong count, so at(0) is never read from an empty node
        // list.
        ASSERT_EQ(model.nodes.size(), 1) << c.text;
        EXPECT_EQ(model.nodes.at(0).id, QStringLiteral("A")) << c.text;
        EXPECT_EQ(model.nodes.at(0).label, QString::fromUtf8(c.label)) << c.text;
        EXPECT_EQ(model.nodes.at(0).shape, c.shape) << c.text;
    }
}

// Covers the three line styles with and without an arrow head. A pipe label is kept verbatim,
// spaces included (" yes "), while a label written between dashes ("-- yes -->") is trimmed.
TEST(FlowchartParserTest, ReadsEveryEdgeKind) {
    struct Case {
        const char* text;
        EdgeLineStyle style;
        bool arrow;
        // optional keeps "no label" (nullopt) distinct from an empty label, and the comparison
        // below depends on that.
        std::optional<QString> label;
    };
    const QList<Case> cases = {
        {"A --> B", EdgeLineStyle::solid, true, std::nullopt},
        {"A --- B", EdgeLineStyle::solid, false, std::nullopt},
        {"A -.-> B", EdgeLineStyle::dotted, true, std::nullopt},
        {"A -.- B", EdgeLineStyle::dotted, false, std::nullopt},
        {"A ==> B", EdgeLineStyle::thick, true, std::nullopt},
        {"A === B", EdgeLineStyle::thick, false, std::nullopt},
        {"A -->|go| B", EdgeLineStyle::solid, true, QStringLiteral("go")},
        {"A -->| yes | B", EdgeLineStyle::solid, true, QStringLiteral(" yes ")},
        {"A ---|x| B", EdgeLineStyle::solid, false, QStringLiteral("x")},
        {"A -.->|x| B", EdgeLineStyle::dotted, true, QStringLiteral("x")},
        {"A -.-|x| B", EdgeLineStyle::dotted, false, QStringLiteral("x")},
        {"A ==>|x| B", EdgeLineStyle::thick, true, QStringLiteral("x")},
        {"A ===|x| B", EdgeLineStyle::thick, false, QStringLiteral("x")},
        {"A -- yes --> B", EdgeLineStyle::solid, true, QStringLiteral("yes")},
        {"A -- two words --- B", EdgeLineStyle::solid, false, QStringLiteral("two words")},
        {"A-->B", EdgeLineStyle::solid, true, std::nullopt},
    };
    for (const Case& c : cases) {
        const FlowchartModel model = parse(QStringLiteral("graph TD\n") + QString::fromUtf8(c.text));
        ASSERT_EQ(model.edges.size(), 1) << c.text;
        const FlowEdge& edge = model.edges.front();
        EXPECT_EQ(edge.from, QStringLiteral("A")) << c.text;
        EXPECT_EQ(edge.to, QStringLiteral("B")) << c.text;
        EXPECT_EQ(edge.style, c.style) << c.text;
        EXPECT_EQ(edge.hasArrow, c.arrow) << c.text;
        EXPECT_EQ(edge.label, c.label) << c.text;
    }
}

// Each case is a statement body after "graph TD"; nodes are listed in first-seen order and edges
// in source order, so the cross product of `&` groups comes out from-node by from-node, e.g. "A &
// B --> C & D" gives A>C, A>D, B>C, B>D.
TEST(FlowchartParserTest, ReadsStatementsTokenByToken) {
    struct Case {
        const char* body;
        QStringList nodes;
        QStringList edges;
    };
    const QList<Case> cases = {
        {"A --> B --> C", {"A", "B", "C"}, {"A>B", "B>C"}},
        // `&` joins nodes: every node of one side links to every node of the other.
        {"A --> B & C", {"A", "B", "C"}, {"A>B", "A>C"}},
        {"A & B --> C", {"A", "B", "C"}, {"A>C", "B>C"}},
        {"A & B --> C & D --> E", {"A", "B", "C", "D", "E"}, {"A>C", "A>D", "B>C", "B>D", "C>E", "D>E"}},
        {"A[Start] & B(Other) -->|both| C{End}", {"A", "B", "C"}, {"A>C", "B>C"}},
        // A space before the bracket leaves the bare id; the rest of the line is skipped.
        {"A [text]", {"A"}, {}},
        // An edge at the end of a line is dropped.
        {"A -->", {"A"}, {}},
        // Arrows of any length.
        {"A ----> B", {"A", "B"}, {"A>B"}},
        {"A ====> B -.....-> C ------ D", {"A", "B", "C", "D"}, {"A>B", "B>C", "C>D"}},
        {"A B C", {"A", "B", "C"}, {}},
        // Ids may start with a digit and use any script.
        {"1A --> B", {"1A", "B"}, {"1A>B"}},
        {"1[Start] --> 2[End]", {"1", "2"}, {"1>2"}},
        {"开始 --> 结束", {"开始", "结束"}, {"开始>结束"}},
        {"A --> B\nB --> C\nA --> C", {"A", "B", "C"}, {"A>B", "B>C", "A>C"}},
        // Everything from %% on is a comment, even inside a label.
        {"A[50%% done] --> B", {"A"}, {}},
        {"%% whole line\nA --> B %% trailing", {"A", "B"}, {"A>B"}},
        // Semicolons separate statements, but not inside labels.
        {"A --> B; B --> C;", {"A", "B", "C"}, {"A>B", "B>C"}},
        {"A[x; y] --> B; C", {"A", "B", "C"}, {"A>B"}},
        {"A -->|a;b| B", {"A", "B"}, {"A>B"}},
        // Directives add no nodes and lose no edges.
        {"A --> B\nstyle A fill:#f9f,stroke:#333\nclassDef hot fill:#f96\nclass A,B hot\n"
         "click A callback \"tip\"\nlinkStyle 0 stroke:#ff3\nB --> C",
         {"A", "B", "C"},
         {"A>B", "B>C"}},
        {"A:::hot --> B[Label]:::cool --> C", {"A", "B", "C"}, {"A>B", "B>C"}},
        // Words that merely start like a directive are ordinary ids.
        {"styles --> classy", {"styles", "classy"}, {"styles>classy"}},
    };
    for (const Case& c : cases) {
        const QString source = QStringLiteral("graph TD\n") + QString::fromUtf8(c.body);
        // An empty expected node list marks a case that must throw DiagramFormatError instead of
        // producing a model.
        if (c.nodes.isEmpty()) {
            EXPECT_THROW(parse(source), DiagramFormatError) << c.body;
            continue;
        }
        const FlowchartModel model = parse(source);
        // ids() gives node ids in first-seen order, so repeated mentions such as B in "A --> B\nB
        // --> C" appear once.
        EXPECT_EQ(model.nodes.ids(), c.nodes) << c.body;
        EXPECT_EQ(edgeList(model), c.edges) << c.body;
    }
}

// A node keeps the position of its first mention; here A is declared alone on the first line and
// stays first even though B and C appear before A's edge.
TEST(FlowchartParserTest, KeepsTheFirstPlaceOfANodeAndTheLatestLabel) {
    FlowchartModel model = parse(QStringLiteral("graph TD\nA[One]\nB --> C\nA --> B"));
    EXPECT_EQ(model.nodes.ids(), (QStringList{"A", "B", "C"}));
    EXPECT_EQ(model.nodes.at(0).label, QStringLiteral("One"));
    // Redeclaring A as A(Two) after its edge replaces both the label and the shape, while the
    // trailing {} leaves the node's last member empty.
    model = parse(QStringLiteral("graph TD\nA[One]\nA --> B\nA(Two)"));
    EXPECT_EQ(model.nodes.at(0), (FlowNode{"A", "Two", NodeShape::rounded, {}}));
}

// Covers a bracketed title, a multi-word title, nesting, an upper-case END and a subgraph that is
// never closed, in one source.
TEST(FlowchartParserTest, ReadsSubgraphs) {
    const FlowchartModel model = parse(QStringLiteral("flowchart TB\n"
                                                      "subgraph s1 [Title one]\n  a1 --> a2\n  a1\nend\n"
                                                      "subgraph My Group\n  b1[Label words here]\nend\n"
                                                      "subgraph lost\n  c1\n"
                                                      "subgraph kept\n  c2\nEND\n"
                                                      "end\n"
                                                      "subgraph never closed\n  d1\n"));
    // Four, not five: the subgraph that is never closed is not recorded, although its node d1
    // still is.
    ASSERT_EQ(model.subgraphs.size(), 4);
    // a1 is named twice inside s1 but listed once, so members are deduplicated in first-seen
    // order.
    EXPECT_EQ(model.subgraphs[0], (FlowSubgraph{"s1", "Title one", {"a1", "a2"}, {}}));
    // Members are the nodes the lines name, not the words of their labels.
    EXPECT_EQ(model.subgraphs[1], (FlowSubgraph{"My_Group", "My Group", {"b1"}, {}}));
    // Subgraphs nest: the inner one closes first; its members belong to the outer one too.
    EXPECT_EQ(model.subgraphs[2], (FlowSubgraph{"kept", "kept", {"c2"}, "lost"}));
    // "lost" is listed after "kept" because subgraphs are recorded as they close, and the
    // upper-case END closed the inner one.
    EXPECT_EQ(model.subgraphs[3], (FlowSubgraph{"lost", "lost", {"c1", "c2"}, {}}));
    // d1 is still a node although its subgraph was never closed.
    EXPECT_EQ(model.nodes.ids(), (QStringList{"a1", "a2", "b1", "c1", "c2", "d1"}));
}

// Each label is followed by " --> B", so requiring exactly two nodes and the edge A>B also proves
// that the end of the node was found despite brackets, braces or ">" inside quotes.
TEST(FlowchartParserTest, ReadsLabelsAsPeopleWriteThem) {
    struct Case {
        const char* text;
        const char* label;
        NodeShape shape;
    };
    // Quotes let brackets, braces and ">" sit inside a label; backtick strings drop Markdown
    // markers; <br> in any case, with or without a slash and space, becomes a newline; Font
    // Awesome icon prefixes are dropped; named, decimal and hex entities decode, while "#0;" and
    // "#99999999;" stay literal; "@{ }" maps shape names, falls back to rectangle for "doc" and
    // uses the id when no label is given.
    const QList<Case> cases = {
        {"A[\"Label (with) punctuation [and] {braces}\"]", "Label (with) punctuation [and] {braces}",
         NodeShape::rectangle},
        {"A{\"Is it > 5?\"}", "Is it > 5?", NodeShape::diamond},
        {"A([\"quoted stadium\"])", "quoted stadium", NodeShape::stadium},
        {"A[\"`**Bold** and *italic* text`\"]", "Bold and italic text", NodeShape::rectangle},
        {"A[Line one<br>Line two<br/>three<BR />four]", "Line one\nLine two\nthree\nfour",
         NodeShape::rectangle},
        {"A[fa:fa-car Car]", "Car", NodeShape::rectangle},
        {"A(fab:fa-github GitHub)", "GitHub", NodeShape::rounded},
        {"A[#quot;x#quot; &amp; y]", "\"x\" & y", NodeShape::rectangle},
        {"A[\"A dec char:#9829;\"]", "A dec char:\u2665", NodeShape::rectangle},
        {"A[&#x2665; and &#35;1 and #0; #99999999;]", "\u2665 and #1 and #0; #99999999;",
         NodeShape::rectangle},
        {"A(((Done)))", "Done", NodeShape::circle},
        {"A((\"Ring\"))", "Ring", NodeShape::circle},
        {"A[__init__ * 2]", "__init__ * 2", NodeShape::rectangle},
        {"A@{ shape: cyl, label: \"Orders DB\" }", "Orders DB", NodeShape::cylinder},
        {"A@{ shape: diamond, label: \"Ok, go?\" }", "Ok, go?", NodeShape::diamond},
        {"A@{ shape: lean-r }", "A", NodeShape::parallelogram},
        {"A@{ shape: doc, label: Report }", "Report", NodeShape::rectangle},
    };
    for (const Case& c : cases) {
        const FlowchartModel model =
            parse(QStringLiteral("flowchart TD\n") + QString::fromUtf8(c.text) + QStringLiteral(" --> B"));
        ASSERT_EQ(model.nodes.size(), 2) << c.text;
        EXPECT_EQ(model.nodes.at(0).id, QStringLiteral("A")) << c.text;
        EXPECT_EQ(model.nodes.at(0).label, QString::fromUtf8(c.label)) << c.text;
        EXPECT_EQ(model.nodes.at(0).shape, c.shape) << c.text;
        EXPECT_EQ(edgeList(model), QStringList{"A>B"}) << c.text;
    }
}

// TextEmphases entries read as start, length, bold, italic, counted in the output text after
// markers are removed: in "bold and italic text", "bold" is {0, 4, bold} and "italic" starts at 9
// with length 6.
TEST(FlowchartParserTest, ReadsTheEmphasisOfMarkdownStrings) {
    struct Case {
        const char* label;
        const char* text;
        TextEmphases emphases;
    };
    // In the <br/> case the newline counts as one character, so "one" starts at 5 and "two" at 9
    // in "Line one\ntwo here".
    const QList<Case> cases = {
        {"\"`**bold** and _italic_ text`\"",
         "bold and italic text",
         {{0, 4, true, false}, {9, 6, false, true}}},
        {"\"`***both*** __strong__ *em*`\"",
         "both strong em",
         {{0, 4, true, true}, {5, 6, true, false}, {12, 2, false, true}}},
        {"\"`**bold *and italic***`\"", "bold and italic", {{0, 5, true, false}, {5, 10, true, true}}},
        {"\"`Line **one**<br/>_two_ here<br>three`\"",
         "Line one\ntwo here\nthree",
         {{5, 3, true, false}, {9, 3, false, true}}},
        // Markers that do not open or close, underscores inside words and escaped markers stay.
        {"\"`snake_case_name, 2 * 3 * 4, **open, \\*star\\*`\"",
         "snake_case_name, 2 * 3 * 4, **open, *star*",
         {}},
        // Only Markdown strings read emphasis: plain and quoted labels keep the markers.
        {"\"**kept** as written\"", "**kept** as written", {}},
        {"**kept**", "**kept**", {}},
    };
    for (const Case& c : cases) {
        // readLabel is static and takes the raw label text, quotes and backticks included, so
        // emphasis parsing is tested without building a model.
        const StyledText node = FlowchartParser::readLabel(QString::fromUtf8(c.label));
        EXPECT_EQ(node.text, QString::fromUtf8(c.text)) << c.label;
        EXPECT_EQ(node.emphases, c.emphases) << c.label;
    }
    // The emphases reach the model's nodes and edges.
    const FlowchartModel model = parse(QStringLiteral(
        "flowchart LR\nA[\"`**Start** here`\"] -->|\"`_maybe_`\"| B(\"`plain`\")\nB -- \"`**yes**`\" --> C"));
    ASSERT_EQ(model.nodes.size(), 3);
    EXPECT_EQ(model.nodes.at(0).label, QStringLiteral("Start here"));
    EXPECT_EQ(model.nodes.at(0).labelEmphases, (TextEmphases{{0, 5, true, false}}));
    EXPECT_EQ(model.nodes.at(1).label, QStringLiteral("plain"));
    EXPECT_TRUE(model.nodes.at(1).labelEmphases.isEmpty());
    ASSERT_EQ(model.edges.size(), 2);
    EXPECT_EQ(model.edges[0].label, QStringLiteral("maybe"));
    EXPECT_EQ(model.edges[0].labelEmphases, (TextEmphases{{0, 5, false, true}}));
    EXPECT_EQ(model.edges[1].label, QStringLiteral("yes"));
    EXPECT_EQ(model.edges[1].labelEmphases, (TextEmphases{{0, 3, true, false}}));
}

// Adds marker ends, arrows in both directions, invisible links, spaces around pipe labels, and
// length, which counts line characters beyond the shortest form: "-->" is 1, "--->" 2, "---->" 3,
// and the open "----" is 2.
TEST(FlowchartParserTest, ReadsArrowsAsPeopleWriteThem) {
    using M = EdgeMarker;
    struct Case {
        const char* text;
        EdgeLineStyle style;
        bool arrow;
        std::optional<QString> label;
        // Default member values let short rows leave out the marker and length columns; the common
        // case is no start marker, an arrow end and length 1.
        EdgeMarker start = M::none;
        EdgeMarker end = M::arrow; // when `arrow`
        int length = 1;
    };
    const QList<Case> cases = {
        {"A -->|\"yes\"| B", EdgeLineStyle::solid, true, QStringLiteral("yes")},
        {"A --> |no| B", EdgeLineStyle::solid, true, QStringLiteral("no")},
        {"A ---> B", EdgeLineStyle::solid, true, std::nullopt, M::none, M::arrow, 2},
        {"A ----> B", EdgeLineStyle::solid, true, std::nullopt, M::none, M::arrow, 3},
        {"A ---- B", EdgeLineStyle::solid, false, std::nullopt, M::none, M::none, 2},
        {"A ====> B", EdgeLineStyle::thick, true, std::nullopt, M::none, M::arrow, 3},
        {"A -..-> B", EdgeLineStyle::dotted, true, std::nullopt, M::none, M::arrow, 2},
        {"A -. maybe .-> B", EdgeLineStyle::dotted, true, QStringLiteral("maybe")},
        {"A == sure ==> B", EdgeLineStyle::thick, true, QStringLiteral("sure")},
        {"A -- long text ---> B", EdgeLineStyle::solid, true, QStringLiteral("long text"), M::none, M::arrow,
         2},
        {"A--text-->B", EdgeLineStyle::solid, true, QStringLiteral("text")},
        {"A --x B", EdgeLineStyle::solid, true, std::nullopt, M::none, M::cross},
        {"A --o B", EdgeLineStyle::solid, true, std::nullopt, M::none, M::circle},
        {"A --o|ok| B", EdgeLineStyle::solid, true, QStringLiteral("ok"), M::none, M::circle},
        {"A ==x B", EdgeLineStyle::thick, true, std::nullopt, M::none, M::cross},
        {"A -.-o B", EdgeLineStyle::dotted, true, std::nullopt, M::none, M::circle},
        {"A <--> B", EdgeLineStyle::solid, true, std::nullopt, M::arrow, M::arrow},
        {"A<-->B", EdgeLineStyle::solid, true, std::nullopt, M::arrow, M::arrow},
        {"A <-.-> B", EdgeLineStyle::dotted, true, std::nullopt, M::arrow, M::arrow},
        {"A <==> B", EdgeLineStyle::thick, true, std::nullopt, M::arrow, M::arrow},
        {"A <-- both --> B", EdgeLineStyle::solid, true, QStringLiteral("both"), M::arrow, M::arrow},
        {"A o--o B", EdgeLineStyle::solid, true, std::nullopt, M::circle, M::circle},
        {"A x--x B", EdgeLineStyle::solid, true, std::nullopt, M::cross, M::cross},
        {"A o==o B", EdgeLineStyle::thick, true, std::nullopt, M::circle, M::circle},
        {"A ~~~ B", EdgeLineStyle::invisible, false, std::nullopt, M::none, M::none},
        {"A -->|第一<br>步| B", EdgeLineStyle::solid, true, QStringLiteral("第一\n步")},
    };
    for (const Case& c : cases) {
        const FlowchartModel model = parse(QStringLiteral("graph LR\n") + QString::fromUtf8(c.text));
        ASSERT_EQ(model.edges.size(), 1) << c.text;
        const FlowEdge& edge = model.edges.front();
        EXPECT_EQ(edge.from + u'>' + edge.to, QStringLiteral("A>B")) << c.text;
        EXPECT_EQ(edge.style, c.style) << c.text;
        EXPECT_EQ(edge.hasArrow, c.arrow) << c.text;
        // The end marker is compared only for arrowed edges, so the default arrow in the end
        // column does not matter for open lines.
        if (c.arrow) {
            EXPECT_EQ(edge.endMarker, c.end) << c.text;
        }
        // Cross and circle ends also count as arrows here (hasArrow true), while the start marker
        // is checked for every case.
        EXPECT_EQ(edge.startMarker, c.start) << c.text;
        EXPECT_EQ(edge.label, c.label) << c.text;
        EXPECT_EQ(edge.length, c.length) << c.text;
    }
    // A word after a circle or cross end is a node, not an end: `A---oops` is A to "oops".
    for (const char* text : {"A---oops", "A --- oops", "Ao--> B"}) {
        const FlowchartModel model = parse(QStringLiteral("graph LR\n") + QString::fromUtf8(text));
        ASSERT_EQ(model.edges.size(), 1) << text;
        EXPECT_EQ(model.edges.front().startMarker, M::none) << text;
        EXPECT_NE(model.edges.front().endMarker, M::circle) << text;
    }
    EXPECT_EQ(edgeList(parse(QStringLiteral("graph LR\nA---oops"))), QStringList{"A>oops"});
    EXPECT_EQ(edgeList(parse(QStringLiteral("graph LR\nAo--> B"))), QStringList{"Ao>B"});
}

// The %%{init}%% line before the header is skipped, a bracketed title may be quoted and hold
// parentheses, and a quoted title without an id gives an id with underscores.
TEST(FlowchartParserTest, ReadsSubgraphTitlesAndNesting) {
    const FlowchartModel model = parse(QStringLiteral("%%{init: {'theme': 'dark'}}%%\n"
                                                      "flowchart LR\n"
                                                      "subgraph outer[\"Outer (all)\"]\n"
                                                      "  subgraph inner[Inner]\n    a --> b\n  end\n"
                                                      "  c\n"
                                                      "end\n"
                                                      "subgraph \"Quoted title\"\n  d\nend\n"
                                                      "b --> d"));
    ASSERT_EQ(model.subgraphs.size(), 3);
    // The inner subgraph closes first, so it comes first in the list; its parent is "outer", and
    // its members a and b are repeated in outer's list.
    EXPECT_EQ(model.subgraphs[0], (FlowSubgraph{"inner", "Inner", {"a", "b"}, "outer"}));
    EXPECT_EQ(model.subgraphs[1], (FlowSubgraph{"outer", "Outer (all)", {"a", "b", "c"}, {}}));
    EXPECT_EQ(model.subgraphs[2], (FlowSubgraph{"Quoted_title", "Quoted title", {"d"}, {}}));
    EXPECT_EQ(edgeList(model), (QStringList{"a>b", "b>d"}));
}

// Edges may name subgraph ids as endpoints. The ids one, two and three never become nodes, but S
// does, because "S[...]" declares a node with a label.
TEST(FlowchartParserTest, LinksToASubgraphMeanTheWholeSubgraph) {
    const FlowchartModel model =
        parse(QStringLiteral("flowchart TB\nc1-->a2\nsubgraph one\na1-->a2\nend\nsubgraph two\nb1-->b2\nend\n"
                             "subgraph three[Third]\nc1-->c2\nend\none --> two\nthree --> two\ntwo --> c2\n"
                             "subgraph S\nx\nend\nS[A node named like its subgraph] --> x"));
    // Only nodes appear here: c1 keeps its first place although it is named again inside "three".
    EXPECT_EQ(model.nodes.ids(), (QStringList{"c1", "a2", "a1", "b1", "b2", "c2", "x", "S"}));
    EXPECT_EQ(edgeList(model),
              (QStringList{"c1>a2", "a1>a2", "b1>b2", "c1>c2", "one>two", "three>two", "two>c2", "S>x"}));
    // subgraphIndex returns the position in subgraphs (one 0, two 1, three 2, S 3) and -1 for any
    // id that is a node, including S, which is both.
    EXPECT_EQ(model.subgraphIndex(QStringLiteral("two")), 1);
    EXPECT_EQ(model.subgraphIndex(QStringLiteral("S")), -1); // a node
    EXPECT_EQ(model.subgraphIndex(QStringLiteral("c1")), -1);
    // An edge endpoint that names a subgraph is not added as a member of any subgraph.
    for (const FlowSubgraph& subgraph : model.subgraphs)
        EXPECT_FALSE(subgraph.nodeIds.contains(QStringLiteral("two"))) << subgraph.id.toStdString();
}

// Each source must fail with a message that is the fixed prefix followed by the whole input,
// unchanged.
TEST(FlowchartParserTest, NeedsAHeaderAndANode) {
    // Cases: a header alone, no header, a header with trailing text, an unknown direction, only
    // blank and comment lines, an empty subgraph, and an edge with no start node.
    const QStringList noNodes = {
        QStringLiteral("graph TD"),
        QStringLiteral("A --> B"),          // no header: every line is skipped
        QStringLiteral("graph TD A --> B"), // a header with trailing text is no header
        QStringLiteral("graph XY\nA --> B"),
        QStringLiteral("graph TD\n\n   \n%% only a comment"),
        QStringLiteral("graph TD\nsubgraph s\nend"),
        QStringLiteral("graph TD\n-->|x| B"),
    };
    for (const QString& source : noNodes) {
        try {
            parse(source);
            // ADD_FAILURE records the missing throw and lets the loop go on to the other sources.
            ADD_FAILURE() << "no error for " << source.toStdString();
        } catch (const DiagramFormatError& error) {
            EXPECT_EQ(error.message(), QStringLiteral("No flowchart nodes found in input:\n") + source);
        }
    }
    // The direction line may follow other text and CRLF line ends are fine.
    const FlowchartModel model = parse(QStringLiteral("intro text\r\ngraph LR\r\nA --> B\r\n"));
    EXPECT_EQ(model.direction, FlowDirection::leftRight);
    EXPECT_EQ(edgeList(model), QStringList{"A>B"});
}

// Each source gets its own timer with a bound of five seconds; DiagramFormatError is caught and
// ignored because only the running time and not crashing matter here.
TEST(FlowchartParserTest, HostileInputEndsQuickly) {
    // Long lines without closing brackets, deep bracket runs and huge chains must neither hang nor
    // crash.
    const QList<QString> sources = {
        QStringLiteral("graph TD\nA[") + QString(200000, u'x'),
        QStringLiteral("graph TD\nA") + QString(50000, u'(') + QString(50000, u')'),
        QStringLiteral("graph TD\n") + QStringLiteral("A -- ").repeated(20000) + QStringLiteral("B"),
        QStringLiteral("graph TD\n") + QStringLiteral("A-->|").repeated(20000),
        QStringLiteral("graph TD\n") + QStringLiteral("subgraph x\n").repeated(20000) + QStringLiteral("A"),
    };
    for (const QString& source : sources) {
        QElapsedTimer timer;
        timer.start();
        try {
            parse(source);
        } catch (const DiagramFormatError&) {
        }
        // Only the first 40 characters go into the message, so a failure does not print hundreds
        // of thousands of characters.
        EXPECT_LT(timer.elapsed(), 5000) << source.left(40).toStdString();
    }
    // Unpaired surrogates (not valid UTF-16) become replacement characters.
    QString broken = QStringLiteral("graph TD\nA[x?y] --> B[?]");
    // Index 12 is the "?" between x and y (the header line takes 9 characters) and index 22 is the
    // "?" in B's label; one gets a lone high surrogate, the other a lone low one.
    broken[12] = QChar(0xD800);
    broken[22] = QChar(0xDC00);
    const FlowchartModel model = parse(broken);
    EXPECT_EQ(model.nodes.at(0).label, QStringLiteral("x\uFFFDy"));
    EXPECT_EQ(model.nodes.at(1).label, QStringLiteral("\uFFFD"));
    // The replaced characters do not break the statement: the edge between the two nodes is still
    // read.
    EXPECT_EQ(model.edges.size(), 1);
}

} // namespace
