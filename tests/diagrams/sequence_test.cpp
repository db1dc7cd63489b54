/*
 * Tests the sequence diagram pipeline from parser to layout to renderer. The parser tests check
 * each arrow form, whole-word block keywords, block sections, participants, aliases, notes,
 * activations, boxes and input that is empty or deeply nested. The layout tests pin exact vertical
 * spacing and check that widths come from measured text, that notes stay inside the diagram and
 * that open activations run to the end. The renderer test paints a rect block and reads its fill
 * colour back. Helpers prepend the "sequenceDiagram" header and lay out with default constraints
 * and the light theme.
 */
#include "diagrams/core/diagram_text.h"
#include "diagrams/sequence/sequence_layout.h"
#include "diagrams/sequence/sequence_parser.h"
#include "diagrams/sequence/sequence_renderer.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

using namespace quenda::diagrams;

namespace {

SequenceModel parse(const QString& body) {
    return SequenceParser().parse(QStringLiteral("sequenceDiagram\n") + body);
}

SequenceLayoutModel layoutOf(const QString& body) {
    return SequenceLayout().layout(parse(body), DiagramConstraints(), MermaidDiagramTheme::light());
}

// Participant ids in model order, which for undeclared names is the order in which messages first
// name them.
QStringList ids(const SequenceModel& model) {
    QStringList out;
    for (const Participant& p : model.participants)
        out.append(p.id);
    return out;
}

TEST(SequenceParserTest, ReadsMessagesOfEveryArrow) {
    struct Case {
        const char* line;
        MessageType type;
        const char* text;
    };
    // Covers every arrow; the text is whatever follows the first colon, so "a: b" keeps its second
    // colon, and a line without a colon gives empty text.
    const QList<Case> cases = {
        {"Alice->>Bob: Hi", MessageType::solidArrow, "Hi"},
        {"Alice-->>Bob: Hi", MessageType::dottedArrow, "Hi"},
        {"Alice->Bob", MessageType::solidLine, ""},
        {"Alice-->Bob: x", MessageType::dottedLine, "x"},
        {"Alice-xBob: x", MessageType::solidCross, "x"},
        {"Alice--xBob: x", MessageType::dottedCross, "x"},
        {"Alice-)Bob: x", MessageType::solidOpenArrow, "x"},
        {"Alice--)Bob: a: b", MessageType::dottedOpenArrow, "a: b"},
    };
    for (const Case& c : cases) {
        const SequenceModel model = parse(QString::fromUtf8(c.line));
        ASSERT_EQ(model.events.size(), 1u) << c.line;
        const auto* m = std::get_if<Message>(&model.events[0].value);
        ASSERT_NE(m, nullptr) << c.line;
        EXPECT_EQ(*m, (Message{"Alice", "Bob", QString::fromUtf8(c.text), c.type})) << c.line;
    }
}

TEST(SequenceParserTest, BlockKeywordsAreWholeWords) {
    // Participants whose names start like a block keyword send messages; only the keyword itself
    // opens a block.
    const SequenceModel model = parse(QStringLiteral("Parser->>Optimizer: run\n"
                                                     "optimizer->>Alternative: next\n"
                                                     "loop every second\n  Breaker->>Parser: tick\nend\n"
                                                     "Ender->>Elsewhere: bye"));
    EXPECT_EQ(ids(model), (QStringList{"Parser", "Optimizer", "optimizer", "Alternative", "Breaker", "Ender",
                                       "Elsewhere"}));
    // Four events: two messages, the loop block and the final message, so the block is at index 2.
    ASSERT_EQ(model.events.size(), 4u);
    const auto* block = std::get_if<Block>(&model.events[2].value);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->type, BlockType::loop);
    EXPECT_EQ(block->label, QStringLiteral("every second"));
    EXPECT_EQ(block->events.size(), 1u);
}

TEST(SequenceParserTest, SplitsBlocksIntoSections) {
    // The alt has a bare else, then an "else failed" section holding a nested opt; the par has one
    // "and" section.
    const SequenceModel model = parse(QStringLiteral("alt ok\nA->>B: 1\nelse\nA->>B: 2\nelse failed\n"
                                                     "opt inner\nA->>B: 3\nend\nend\n"
                                                     "par one\nA->>B: 4\nand two\nA->>B: 5\nend"));
    // Nested blocks live inside their parent, so only the alt and the par are top-level events.
    ASSERT_EQ(model.events.size(), 2u);
    const Block& alt = std::get<Block>(model.events[0].value);
    EXPECT_EQ(alt.type, BlockType::alt);
    ASSERT_EQ(alt.elseBlocks.size(), 2u);
    // A bare else gives an empty label.
    EXPECT_EQ(alt.elseBlocks[0].label, QString());
    EXPECT_EQ(alt.elseBlocks[1].label, QStringLiteral("failed"));
    ASSERT_EQ(alt.elseBlocks[1].events.size(), 1u);
    EXPECT_EQ(std::get<Block>(alt.elseBlocks[1].events[0].value).type, BlockType::optBlock);
    const Block& par = std::get<Block>(model.events[1].value);
    // A par's "and" sections are stored in elseBlocks like alt's else sections.
    ASSERT_EQ(par.elseBlocks.size(), 1u);
    EXPECT_EQ(par.elseBlocks[0].label, QStringLiteral("two"));
}

TEST(SequenceParserTest, ReadsParticipantsNotesActivationsAndShorthands) {
    // The %% comment is skipped, the alias can contain spaces or Chinese text, and the late
    // "participant U as ignored" does not replace the alias U already has.
    const SequenceModel model = parse(QStringLiteral("%% comment\ntitle Checkout\nautonumber\n"
                                                     "actor U as 用户\nparticipant S as Shop server\n"
                                                     "U->>+S: buy<br>now\nNote over U,S: paid\nS-->>-U: ok\n"
                                                     "participant U as ignored"));
    EXPECT_EQ(model.title, QStringLiteral("Checkout"));
    EXPECT_TRUE(model.autonumber);
    ASSERT_EQ(model.participants.size(), 2);
    // The third field is true for actor and false for participant.
    EXPECT_EQ(model.participants[0], (Participant{"U", "用户", true}));
    EXPECT_EQ(model.participants[1], (Participant{"S", "Shop server", false}));
    // Five events: the message, the activation that "+S" adds after it, the note, the reply, and
    // the deactivation that "-U" adds after that.
    ASSERT_EQ(model.events.size(), 5u);
    // <br> in message text becomes a newline.
    EXPECT_EQ(std::get<Message>(model.events[0].value).text, QStringLiteral("buy\nnow"));
    EXPECT_EQ(std::get<Activation>(model.events[1].value), (Activation{"S", true}));
    EXPECT_EQ(std::get<Note>(model.events[2].value), (Note{NotePosition::over, {"U", "S"}, "paid"}));
    EXPECT_EQ(std::get<Activation>(model.events[4].value), (Activation{"S", false}));
}

TEST(SequenceLayoutTest, PlacesParticipantsAndEvents) {
    // A message, a message from B to itself, and another message, all with the light theme.
    const SequenceLayoutModel layout = layoutOf(QStringLiteral("A->>B: Hi\nB->>B: think\nA->>B: again"));
    ASSERT_EQ(layout.participants.size(), 2);
    EXPECT_EQ(layout.participants[0].width, 80);
    EXPECT_EQ(layout.participants[0].top, 16);
    // Participant headers start at 16 and the lifeline at 52, so headers are 36 high.
    EXPECT_EQ(layout.lifelineTop, 52);
    ASSERT_EQ(layout.messages.size(), 3);
    // The first message sits 20 below the top of the lifeline; an ordinary message then takes 40,
    // so the self message is at 112.
    EXPECT_EQ(layout.messages[0].y, 72);
    EXPECT_TRUE(layout.messages[1].isSelf);
    EXPECT_EQ(layout.messages[1].y, 112);
    EXPECT_EQ(layout.messages[2].y, 172); // a message to oneself takes 60
    // The lifeline ends 60 below the last message: 172 + 60 = 232.
    EXPECT_EQ(layout.lifelineBottom, 232);
    // A title moves everything 32 lower.
    EXPECT_EQ(layoutOf(QStringLiteral("title T\nA->>B: Hi")).participants[0].top, 48);
}

TEST(SequenceLayoutTest, WidthsFollowTheRealTextAndLabelsFit) {
    const MermaidDiagramTheme theme = MermaidDiagramTheme::light();
    // A long Chinese name checks that widths come from measured glyphs, not a character count.
    const QString name = QStringLiteral("订单服务与库存管理系统");
    const SequenceLayoutModel layout =
        layoutOf(QStringLiteral("participant X as ") + name +
                 QStringLiteral("\nX->>Y: a rather long message label that needs room"));
    const double text = measureTextLine(name, SequenceLayout::participantStyle(theme)).width();
    // A header is at least as wide as its text plus 24 of padding.
    EXPECT_GE(layout.participants[0].width, text + 24);
    const double label = measureTextLine(QStringLiteral("a rather long message label that needs room"),
                                         SequenceLayout::messageStyle(theme))
                             .width();
    // Participant centres are spread far enough apart for the message label between them.
    EXPECT_GE(layout.participants[1].centerX - layout.participants[0].centerX, label);
}

TEST(SequenceLayoutTest, NotesBesideOuterParticipantsStayInside) {
    // Notes beside the leftmost and rightmost participants would stick out of the diagram unless
    // the layout widens or shifts for them.
    const SequenceLayoutModel layout =
        layoutOf(QStringLiteral("A->>B: hi\nNote left of A: a note on the far left side\n"
                                "Note right of B: and one on the far right side"));
    ASSERT_EQ(layout.notes.size(), 2);
    for (const LayoutNote& note : layout.notes) {
        EXPECT_GE(note.rect.left(), 0);
        EXPECT_LE(note.rect.right(), layout.width);
    }
    // The left-of note must end before A's centre line, so it stays on its side.
    EXPECT_LT(layout.notes[0].rect.right(), layout.participants[0].centerX);
}

TEST(SequenceLayoutTest, NumbersMessagesAndClosesActivations) {
    // The second message sits inside a loop, A is activated by a plain directive, and neither
    // activation is closed.
    const SequenceLayoutModel layout =
        layoutOf(QStringLiteral("autonumber\nA->>+B: 1\nloop\nB->>A: 2\nend\nactivate A"));
    ASSERT_EQ(layout.messages.size(), 2);
    // Numbering carries on through the loop, so the messages are 1 and 2.
    EXPECT_EQ(layout.messages[0].number, 1);
    EXPECT_EQ(layout.messages[1].number, 2);
    // B's activation and A's, both still open, run to the end.
    ASSERT_EQ(layout.activations.size(), 2);
    // Open activations are closed at the end of layout, so each has a positive length.
    for (const LayoutActivation& a : layout.activations)
        EXPECT_GT(a.endY, a.startY);
    ASSERT_EQ(layout.blocks.size(), 1);
    EXPECT_EQ(layout.blocks[0].typeName, QStringLiteral("loop"));
    // The block's top is more than 20 above its message, leaving room for the loop's tag.
    EXPECT_LT(layout.blocks[0].rect.top(), layout.messages[1].y - 20);
    EXPECT_GT(layout.blocks[0].rect.bottom(), layout.messages[1].y);
}

TEST(SequenceParserTest, EmptyAndHostileSourcesAreHandled) {
    // A header alone is a valid diagram with no events.
    EXPECT_TRUE(SequenceParser().parse(QStringLiteral("sequenceDiagram")).events.empty());
    // Deep nesting neither overflows the stack nor takes long.
    const QString deep = QStringLiteral("sequenceDiagram\n") + QStringLiteral("loop\n").repeated(5000) +
                         QStringLiteral("A->>B: x\n") + QStringLiteral("end\n").repeated(5000);
    const SequenceModel model = SequenceParser().parse(deep);
    // Only the message's two ends become participants; the loops add none.
    EXPECT_EQ(model.participants.size(), 2);
    const SequenceLayoutModel layout =
        SequenceLayout().layout(model, DiagramConstraints(), MermaidDiagramTheme::light());
    EXPECT_GT(layout.height, 0);
}

TEST(SequenceParserTest, GroupsParticipantsInBoxes) {
    // Each case gives a box header, the label and colour it must yield; an empty colour means none
    // was given.
    const struct {
        const char* header;
        const char* label;
        const char* color;
    } cases[] = {
        {"box Purple Alice & John", "Alice & John", "Purple"},
        {"box rgb(33,66,99) Another Group", "Another Group", "rgb(33,66,99)"},
        {"box rgba(0, 0, 255, 0.1) Tinted", "Tinted", "rgba(0, 0, 255, 0.1)"},
        {"box transparent Clear", "Clear", "transparent"},
        {"box Backend services", "Backend services", ""},
        {"box Aqua", "", "Aqua"},
    };
    for (const auto& c : cases) {
        const SequenceModel model =
            parse(QString::fromUtf8(c.header) + QStringLiteral("\nparticipant A as Alice\nactor J\nend\n"
                                                               "participant B\nA->>J: hi\nJ->>B: ok"));
        ASSERT_EQ(model.boxes.size(), 1) << c.header;
        EXPECT_EQ(model.boxes[0].label, QString::fromUtf8(c.label)) << c.header;
        EXPECT_EQ(model.boxes[0].color, QString::fromUtf8(c.color)) << c.header;
        // Only participants declared between box and end belong to it; B, declared after end, does
        // not.
        EXPECT_EQ(model.boxes[0].participants, (QStringList{"A", "J"})) << c.header;
        // Two events, the two messages, because the box groups participants rather than adding an
        // event.
        EXPECT_EQ(model.events.size(), 2) << c.header; // the box is no block
    }
    // Laid out around its participants' headers, top and foot, with room for its title.
    const SequenceLayoutModel layout =
        layoutOf(QStringLiteral("box Purple Team\nparticipant A\nparticipant B\nend\nparticipant C\n"
                                "A->>B: one\nB->>C: two"));
    ASSERT_EQ(layout.boxes.size(), 1);
    const QRectF box = layout.boxes[0].rect;
    for (const LayoutParticipant& p : layout.participants) {
        // Head and foot rectangles are built with the first participant's height for everyone.
        const QRectF head(p.left, p.top, p.width, layout.participants[0].height);
        const QRectF foot(p.left, layout.lifelineBottom, p.width, layout.participants[0].height);
        // C is declared outside the box, so the box must not touch its header.
        if (p.label == u"C") {
            EXPECT_FALSE(box.intersects(head));
        } else {
            EXPECT_TRUE(box.contains(head)) << p.label.toStdString();
            EXPECT_TRUE(box.contains(foot)) << p.label.toStdString();
            // At least 16 between the box top and the header leaves room for the box title.
            EXPECT_GE(head.top() - box.top(), 16) << "room for the title";
        }
    }
    EXPECT_TRUE(QRectF(0, 0, layout.width, layout.height).contains(box));
}

TEST(SequenceParserTest, DropsTheQuotesAroundAnAlias) {
    // Quotes around an alias are removed for both participant and actor.
    const SequenceModel model = parse(
        QStringLiteral("participant Auth as \"Authorization Server\"\nactor U as \"User\"\nU->>Auth: hi"));
    ASSERT_EQ(model.participants.size(), 2);
    EXPECT_EQ(model.participants[0].label, QStringLiteral("Authorization Server"));
    EXPECT_EQ(model.participants[1].label, QStringLiteral("User"));
}

TEST(SequenceRendererTest, FillsARectBlockWithItsColourAndNoTag) {
    struct Case {
        const char* colour;
        QColor expected;
    };
    // The colour may be written as rgb(), hex or a name; LightGreen is the named colour (144, 238,
    // 144).
    const Case cases[] = {
        {"rgb(200, 220, 255)", QColor(200, 220, 255)},
        {"#ffe0e0", QColor(0xff, 0xe0, 0xe0)},
        {"LightGreen", QColor(144, 238, 144)},
    };
    const MermaidDiagramTheme theme = MermaidDiagramTheme::light();
    for (const Case& c : cases) {
        const QString body = QStringLiteral("participant A\nparticipant B\nrect %1\nA->>B: hi\nend")
                                 .arg(QLatin1String(c.colour));
        const SequenceLayoutModel layout = layoutOf(body);
        ASSERT_EQ(layout.blocks.size(), 1);
        const DiagramBox box = SequenceRenderer().render(layout, theme);
        QImage image(box.size.toSize(), QImage::Format_ARGB32);
        // Filled with the theme background so only what the block paints differs.
        image.fill(theme.background);
        QPainter painter(&image);
        box.paintOn(painter);
        painter.end();
        // The block's top-left corner, where other blocks put their tag, shows the colour.
        const QPoint inside = (layout.blocks[0].rect.topLeft() + QPointF(12, 8)).toPoint();
        EXPECT_EQ(image.pixelColor(inside), c.expected) << c.colour;
    }
}

} // namespace
