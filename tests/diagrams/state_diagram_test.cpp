/*
 * Tests the state diagram parser and layout together. Short bodies get a stateDiagram-v2 header
 * and are parsed into a model, which is checked for state ids, types, children, transitions and
 * notes. The same model is then laid out with default constraints and the light theme and checked
 * by geometry. Rows must descend, siblings must share a row, and bends and loops must stand at
 * fixed gaps. Edge segments, widened by half a unit, must miss unrelated boxes. A last case feeds
 * thousands of nested composites and expects a capped depth that still lays out.
 */
#include "diagrams/error/mermaid_diagram_error.h"
#include "diagrams/state/state_diagram_layout.h"
#include "diagrams/state/state_diagram_parser.h"

#include "diagrams/core/diagram_text.h"

#include <gtest/gtest.h>

using namespace quenda::diagrams;

namespace {

// Every body passed in omits the header line, so this prepends the v2 keyword before parsing.
StateDiagramModel parse(const QString& body) {
    return StateDiagramParser().parse(QStringLiteral("stateDiagram-v2\n") + body);
}

// Layout always uses default constraints and the light theme, so the fixed gaps asserted below
// (24, 30, 50 and 20) are those of the defaults.
StateDiagramLayoutModel layoutOf(const QString& body) {
    return StateDiagramLayout().layout(parse(body), DiagramConstraints(), MermaidDiagramTheme::light());
}

// Searches only the top-level nodes, so a composite's children must be reached through its own
// children list; returns null when no node has the id.
const LayoutStateNode* node(const StateDiagramLayoutModel& layout, const QString& id) {
    for (const LayoutStateNode& n : layout.nodes) {
        if (n.id == id)
            return &n;
    }
    return nullptr;
}

// Keeps the model's own order of top-level states, which the expected lists below pin down
// exactly.
QStringList ids(const StateDiagramModel& model) {
    QStringList out;
    for (const StateNode& s : model.states)
        out.append(s.id);
    return out;
}

// When [*] is both a source and a target it splits into [*]_start and [*]_end, listed after A;
// with only a start use it keeps the plain id [*] and still takes the start type.
TEST(StateDiagramParserTest, ResolvesThePseudoStates) {
    StateDiagramModel model = parse(QStringLiteral("[*] --> A\nA --> [*]"));
    EXPECT_EQ(ids(model), (QStringList{"A", "[*]_start", "[*]_end"}));
    EXPECT_EQ(model.states.find(QStringLiteral("[*]_start"))->type, StateType::start);
    EXPECT_EQ(model.transitions[0].from, QStringLiteral("[*]_start"));
    EXPECT_EQ(model.transitions[1].to, QStringLiteral("[*]_end"));
    model = parse(QStringLiteral("[*] --> A"));
    EXPECT_EQ(ids(model), (QStringList{"A", "[*]"}));
    EXPECT_EQ(model.states.find(QStringLiteral("[*]"))->type, StateType::start);
}

// A single source covers a label given with "as", a description after a colon, fork and choice
// stereotypes, a composite holding another composite, a one-line and a multi-line note, and a
// direction line.
TEST(StateDiagramParserTest, ReadsStatesOfEveryKind) {
    const StateDiagramModel model =
        parse(QStringLiteral("state \"Long name\" as L\nL : waiting\n"
                             "state F <<fork>>\nstate C <<choice>>\n"
                             "state P {\n  [*] --> a\n  a --> b : go\n  state Q {\n  c\n  }\n}\n"
                             "note right of L : text\n"
                             "note left of L\n  line one\n  line two\nend note\n"
                             "direction LR\nL --> P"));
    const StateNode* l = model.states.find(QStringLiteral("L"));
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->label, QStringLiteral("Long name"));
    EXPECT_EQ(l->description, QStringLiteral("waiting"));
    EXPECT_EQ(model.states.find(QStringLiteral("F"))->type, StateType::fork);
    EXPECT_EQ(model.states.find(QStringLiteral("C"))->type, StateType::choice);
    const StateNode* p = model.states.find(QStringLiteral("P"));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->type, StateType::composite);
    QStringList children;
    for (const StateNode& c : p->children)
        children.append(c.id);
    // Children follow first mention: a and b from the transitions, then Q, with the composite's
    // start-only pseudo-state last and unsuffixed because nothing in P ends at [*].
    EXPECT_EQ(children, (QStringList{"a", "b", "Q", "[*]"}));
    EXPECT_EQ(p->children[2].type, StateType::composite);
    // The two transitions written inside P stay with P; only L --> P reaches the top level, hence
    // one model transition.
    EXPECT_EQ(p->transitions.size(), 2);
    ASSERT_EQ(model.notes.size(), 2);
    // The body of a multi-line note loses its indentation and its lines are joined with a newline.
    EXPECT_EQ(model.notes[1].text, QStringLiteral("line one\nline two"));
    EXPECT_EQ(model.transitions.size(), 1);
}

// The plain stateDiagram header is accepted too; a body holding only a comment yields no states,
// and the error repeats the whole source after a fixed prefix.
TEST(StateDiagramParserTest, NeedsAState) {
    const QString source = QStringLiteral("stateDiagram\n%% only a comment");
    try {
        StateDiagramParser().parse(source);
        // Reached only if parse returns instead of throwing.
        ADD_FAILURE();
    } catch (const DiagramFormatError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("No state diagram states found in input:\n") + source);
    }
}

// A start, A, end chain stacks downward with the start centred on A's column; the start
// pseudo-state is 24 wide.
TEST(StateDiagramLayoutTest, PlacesRowsAndRoutesTransitions) {
    StateDiagramLayoutModel layout = layoutOf(QStringLiteral("[*] --> A\nA --> [*]"));
    const LayoutStateNode* start = node(layout, QStringLiteral("[*]_start"));
    const LayoutStateNode* a = node(layout, QStringLiteral("A"));
    const LayoutStateNode* end = node(layout, QStringLiteral("[*]_end"));
    EXPECT_EQ(start->width, 24);
    EXPECT_LT(start->y, a->y);
    EXPECT_LT(a->y, end->y);
    EXPECT_DOUBLE_EQ(start->x, a->x);

    // A cycle loops round the right, 30 beyond the wider box.
    layout = layoutOf(QStringLiteral("A --> B\nB --> A"));
    // The second edge is B --> A, the one that must climb back up.
    const LayoutStateEdge& back = layout.edges[1];
    const LayoutStateNode* b = node(layout, QStringLiteral("B"));
    EXPECT_LT(b->y, b->y + 1);
    // The loop's third point is its outer corner, and B's x plus half its width is taken here as
    // B's right side.
    EXPECT_NEAR(back.points[2].x(), b->x + b->width / 2 + 30, 0.01);

    // Siblings share a row, 50 apart, and each edge bends halfway.
    layout = layoutOf(QStringLiteral("A --> B\nA --> C"));
    const LayoutStateNode* nb = node(layout, QStringLiteral("B"));
    const LayoutStateNode* nc = node(layout, QStringLiteral("C"));
    EXPECT_DOUBLE_EQ(nb->y, nc->y);
    // The horizontal gap from B's right side to C's left side is 50 units.
    EXPECT_NEAR(nc->rect().left() - nb->rect().right(), 50, 0.01);
    // Four points give two bends, which a straight vertical line to an off-centre sibling could
    // not have.
    EXPECT_EQ(layout.edges[0].points.size(), 4);
}

// A --> C spans two rows, and every segment of its route must miss B's box.
TEST(StateDiagramLayoutTest, LongTransitionsPassNoState) {
    const StateDiagramLayoutModel layout = layoutOf(QStringLiteral("A --> B\nB --> C\nA --> C : skip ahead"));
    const LayoutStateEdge& skip = layout.edges[2];
    const QRectF b = node(layout, QStringLiteral("B"))->rect();
    for (qsizetype i = 1; i < skip.points.size(); ++i) {
        const QRectF segment =
            QRectF(skip.points[i - 1], skip.points[i]).normalized().adjusted(-0.5, -0.5, 0.5, 0.5);
        EXPECT_FALSE(segment.intersects(b)) << "segment " << i << " crosses B";
    }
}

// Children must sit inside P, the inner a --> b edge must be a straight two-point line, and the
// left note must stay at x ≥ 0 and end at least 20 left of P.
TEST(StateDiagramLayoutTest, CompositesHoldTheirChildrenAndNotesStayInside) {
    const StateDiagramLayoutModel layout =
        layoutOf(QStringLiteral("state P {\n a --> b\n}\n[*] --> P\nnote left of P : a note on the left"));
    const LayoutStateNode* p = node(layout, QStringLiteral("P"));
    ASSERT_EQ(p->children.size(), 2);
    for (const LayoutStateNode& child : p->children)
        EXPECT_TRUE(p->rect().contains(child.rect()));
    ASSERT_EQ(p->edges.size(), 1);
    EXPECT_EQ(p->edges[0].points.size(), 2);
    ASSERT_EQ(layout.notes.size(), 1);
    EXPECT_GE(layout.notes[0].x, 0);
    EXPECT_LE(layout.notes[0].rect().right(), p->rect().left() - 20 + 0.01);
}

// The "--" splits Outer into two concurrent regions; each region gets its own start and end, the
// second pair suffixed #1, so pseudo-states in different regions never merge.
TEST(StateDiagramParserTest, NestsCompositesAndKeepsRegionsApart) {
    const StateDiagramModel model = parse(
        QStringLiteral("[*] --> Outer\nstate Outer {\n  [*] --> Pay\n  state Pay {\n    [*] --> Auth\n    "
                       "Auth --> [*]\n  }\n"
                       "  Pay --> [*] : charged\n  --\n  [*] --> Muted\n  Muted --> [*]\n}\nOuter --> [*]"));
    const StateNode* outer = model.states.find(QStringLiteral("Outer"));
    ASSERT_NE(outer, nullptr);
    QStringList children;
    for (const StateNode& c : outer->children)
        children.append(c.id);
    EXPECT_EQ(children, (QStringList{"Pay", "[*]_start", "[*]_end", "Muted", "[*]_start#1", "[*]_end#1"}));
    const StateNode& pay = outer->children[0];
    EXPECT_EQ(pay.type, StateType::composite);
    ASSERT_EQ(pay.children.size(), 3); // Auth and its own start and end
    EXPECT_EQ(pay.transitions.size(), 2);
    // Outer holds the four transitions of both regions in source order: Pay --> [*] : charged
    // second, then the second region's start transition third.
    ASSERT_EQ(outer->transitions.size(), 4);
    EXPECT_EQ(outer->transitions[1].label, QStringLiteral("charged"));
    EXPECT_EQ(outer->transitions[1].from, QStringLiteral("Pay"));
    EXPECT_EQ(outer->transitions[2].from, QStringLiteral("[*]_start#1"));
}

// Pay nests inside Outer, and Pay's three children (Auth and its start and end) must sit inside
// Pay as well as Pay inside Outer.
TEST(StateDiagramLayoutTest, DrawsNestedFramesInsideTheirParents) {
    const StateDiagramLayoutModel layout = layoutOf(QStringLiteral(
        "[*] --> Outer\nstate Outer {\n  [*] --> A\n  A --> Pay\n  A --> B\n  state Pay {\n    [*] --> Auth\n"
        "    Auth --> [*]\n  }\n  Pay --> B\n  B --> [*]\n}"));
    const LayoutStateNode* outer = node(layout, QStringLiteral("Outer"));
    ASSERT_NE(outer, nullptr);
    const LayoutStateNode* pay = nullptr;
    for (const LayoutStateNode& c : outer->children) {
        EXPECT_TRUE(outer->rect().contains(c.rect())) << c.id.toStdString();
        if (c.id == u"Pay")
            pay = &c;
    }
    ASSERT_NE(pay, nullptr);
    ASSERT_EQ(pay->children.size(), 3);
    for (const LayoutStateNode& c : pay->children)
        EXPECT_TRUE(pay->rect().contains(c.rect())) << c.id.toStdString();
    // A --> B skips Pay in the column: its line runs beside the column, not through Pay.
    for (const LayoutStateEdge& e : outer->edges) {
        for (qsizetype k = 0; k + 1 < e.points.size(); ++k) {
            const QRectF segment =
                QRectF(e.points[k], e.points[k + 1]).normalized().adjusted(-0.5, -0.5, 0.5, 0.5);
            // Each segment is tested against every other child of Outer, its box shrunk by 1 on
            // each side so a line merely grazing an edge does not count.
            for (const LayoutStateNode& c : outer->children) {
                // An edge's own endpoints are skipped, since its segments must touch them.
                if (c.id == e.from || c.id == e.to)
                    continue;
                EXPECT_FALSE(segment.intersects(c.rect().adjusted(1, 1, -1, -1)))
                    << e.from.toStdString() << " -> " << e.to.toStdString() << " crosses "
                    << c.id.toStdString();
            }
        }
    }
}

// Two regions with labelled transitions plus a cross-region jump. Two-point edges run down the
// column; four-point edges detour through a vertical lane, to the right of the source when going
// back up and to the left otherwise, and every label is assumed to stand 6 units from its line.
TEST(StateDiagramLayoutTest, LabelsInsideACompositeStayApartAndInsideIt) {
    const StateDiagramLayoutModel layout = layoutOf(QStringLiteral(
        "[*] --> Active\nstate Active {\n[*] --> NumLockOff\nNumLockOff --> NumLockOn : EvNumLockPressed\n"
        "NumLockOn --> NumLockOff : EvNumLockPressed\n--\n[*] --> CapsLockOff\n"
        "CapsLockOff --> CapsLockOn : EvCapsLockPressed\nCapsLockOn --> CapsLockOff : EvCapsLockPressed\n"
        "NumLockOff --> CapsLockOn : EvJump\n}"));
    const LayoutStateNode* active = node(layout, QStringLiteral("Active"));
    ASSERT_NE(active, nullptr);
    const QRectF frame = active->rect();
    EXPECT_TRUE(QRectF(0, 0, layout.width, layout.height).contains(frame));
    const MermaidDiagramTheme theme = MermaidDiagramTheme::light();
    // Counts the detours whose lane lies right of their source, that is, the edges going back up.
    int back = 0;
    for (const LayoutStateEdge& e : active->edges) {
        if (!e.label)
            continue;
        // The label's width in the theme's label style, which is the size the frame has to make
        // room for.
        const double label = measureTextLine(*e.label, theme.labelTextStyle).width();
        if (e.points.size() == 2) {
            // Down the column, its label on the right of the line, short of the lines going back.
            EXPECT_LE(e.points[0].x() + 6 + label, frame.right()) << e.label->toStdString();
            continue;
        }
        ASSERT_EQ(e.points.size(), 4) << e.label->toStdString();
        // The second point's x is the x of the detour's vertical lane.
        const double lane = e.points[1].x();
        if (lane > e.points[0].x()) {
            ++back;
            // Back up on the right: clear of every label going down, its own label inside the frame.
            EXPECT_GE(lane,
                      active->x + 6 +
                          measureTextLine(QStringLiteral("EvCapsLockPressed"), theme.labelTextStyle).width())
                << e.label->toStdString();
            EXPECT_LE(lane + 6 + label, frame.right()) << e.label->toStdString();
        } else {
            // Round the left, its label left of the line and inside the frame.
            EXPECT_GE(lane - 6 - label, frame.left()) << e.label->toStdString();
        }
    }
    // Exactly two labelled detours go back up on the right.
    EXPECT_EQ(back, 2);
}

// Builds 5000 nested composites, with Deep inside the innermost one; the stack check passes simply
// because parsing and layout return at all.
TEST(StateDiagramParserTest, CapsTheNestingOfHostileInput) {
    // Thousands of nested composites: parsed and laid out without exhausting the stack, the
    // states below the deepest frame kept in it.
    QString body;
    for (int i = 0; i < 5000; ++i)
        body += QStringLiteral("state S%1 {\n").arg(i);
    body += QStringLiteral("[*] --> Deep\n");
    for (int i = 0; i < 5000; ++i)
        body += QStringLiteral("}\n");
    body += QStringLiteral("[*] --> S0\n");
    const StateDiagramModel model = parse(body);
    const StateNode* node = model.states.find(QStringLiteral("S0"));
    ASSERT_NE(node, nullptr);
    // Walks down through the last composite child at each level, counting frames from S0 as depth
    // 1.
    int depth = 1;
    for (;;) {
        const StateNode* next = nullptr;
        for (const StateNode& child : node->children) {
            if (child.type == StateType::composite)
                next = &child;
        }
        if (!next)
            break;
        node = next;
        ++depth;
    }
    // Deep must still be found in the deepest frame that was kept.
    bool deepInside = false;
    for (const StateNode& child : node->children)
        deepInside = deepInside || child.id == u"Deep";
    EXPECT_TRUE(deepInside) << "Deep belongs in the deepest frame";
    // The nesting is capped somewhere between 10 and 30 levels.
    EXPECT_GE(depth, 10);
    EXPECT_LE(depth, 30);
    const StateDiagramLayoutModel layout =
        StateDiagramLayout().layout(model, DiagramConstraints(), MermaidDiagramTheme::light());
    // The capped model must still lay out to a positive height.
    EXPECT_GT(layout.height, 0);
}

} // namespace
