/*
 * Turns sequence-diagram source into a SequenceModel. SequenceParser::parse trims the lines, drops
 * blanks and `%%` comments, and skips everything up to the header. A Reader then walks the lines,
 * testing each against a cached set of patterns in a fixed order; a line that matches none is
 * tried as a message. readBlock and readBox read their bodies through readRange, so events nest
 * the way the blocks do. Participants, boxes, the title and autonumber are written straight into
 * the shared model from any depth. diagramText decodes every text as it is stored.
 */
#include "diagrams/sequence/sequence_parser.h"

#include "diagrams/core/diagram_syntax.h"

#include <QColor>

namespace quenda::diagrams {

namespace {

using syntax::ecmaRegex;

// One compiled regex per kind of statement. readRange tries them in its own order, so title,
// participant, activation and note win over blocks, autonumber and messages.
struct Patterns {
    QRegularExpression header = ecmaRegex(R"re(^sequenceDiagram\s*$)re", true);
    QRegularExpression title = ecmaRegex(R"re(^title(?:\s+|\s*:\s*))re", true);
    QRegularExpression participant =
        ecmaRegex(R"re(^(?:create\s+)?(participant|actor)\s+(\S+?)(?:@\{.*\})?(?:\s+as\s+(.+))?$)re", true);
    QRegularExpression activation = ecmaRegex(R"re(^(activate|deactivate)\s+(\S+)$)re", true);
    QRegularExpression note = ecmaRegex(R"re(^Note\s+(right of|left of|over)\s+([^:]+):\s*(.+)$)re", true);
    // Block keywords only as whole words: a participant named `Optimizer` sends messages.
    QRegularExpression block =
        ecmaRegex(R"re(^(loop|alt|opt|par|par_over|critical|break|rect|box)\b\s*(.*)$)re", true);
    // Only the keyword, with no label captured, for counting nesting while scanning for a block's
    // end. `box` counts too, so a box inside a block has its own `end` matched.
    QRegularExpression blockOpen =
        ecmaRegex(R"re(^(loop|alt|opt|par|par_over|critical|break|rect|box)\b)re", true);
    QRegularExpression end = ecmaRegex(R"re(^end\s*$)re", true);
    // Splits an enclosing block's body into sections; readBlock tests it only at the block's own
    // depth, so a nested block's sections stay inside that block.
    QRegularExpression section = ecmaRegex(R"re(^(else|and|option)\b\s*(.*)$)re", true);
    // Not anchored: message() takes the leftmost match anywhere in the line. `--` is tried before
    // `-`, so `A-->>B` yields the single arrow `-->>`, and the text on either side gives the
    // sender and the rest.
    QRegularExpression arrow = ecmaRegex(R"re((--|-)(?:>>|>|x|\)))re");
    QRegularExpression autonumber = ecmaRegex(R"re(^autonumber\b)re", true);
};

// Built once, on the first call, as a function-local static, then shared by every Reader and every
// parse.
const Patterns& patterns() {
    static const Patterns instance;
    return instance;
}

// Owns the cleaned lines and fills one SequenceModel; read() must run before model is used.
class Reader {
public:
    explicit Reader(QStringList lines) : _lines(std::move(lines)) {}

    // Filled by read(). Participants, boxes, title and autonumber are written here from any
    // nesting level, while events come back through readRange's return value.
    SequenceModel model;

    void read() { model.events = readRange(0, _lines.size()); }

private:
    QStringList _lines;
    // Blocks nested deeper than this are read as plain lines: a hostile source cannot exhaust
    // the stack.
    static constexpr int kMaxDepth = 48;
    // How many readBlock/readBox bodies are being read right now; readRange compares it with
    // kMaxDepth before treating a line as a block opener.
    int _depth = 0;

    // On first mention, adds a participant labelled with its own id and not an actor. A later
    // `participant` line for the same id is then ignored, so this label stays.
    void ensure(const QString& id) {
        if (!model.participant(id))
            model.participants.append(Participant{id, id, false});
    }

    // The events of lines [begin, end).
    std::vector<SequenceEvent> readRange(qsizetype begin, qsizetype end) {
        // The first pattern that matches wins. A line that matches none still goes to message(),
        // which drops it unless it holds an arrow.
        const Patterns& p = patterns();
        std::vector<SequenceEvent> events;
        QRegularExpressionMatch m;
        // i can jump forward: readBlock returns the index of the block's end line, and the loop's
        // ++i continues after it.
        for (qsizetype i = begin; i < end; ++i) {
            const QString& line = _lines[i];
            if ((m = p.title.match(line)).hasMatch()) {
                // The title is whatever follows `title` and its spaces or colon; a later title
                // line replaces an earlier one.
                model.title = diagramText(syntax::trimmed(line.mid(m.capturedEnd(0))));
            } else if ((m = p.participant.match(line)).hasMatch()) {
                // The id stops before an optional `@{...}` suffix, which is dropped.
                const QString id = m.captured(2);
                // Only the first declaration of an id counts, including an implicit one made by
                // ensure().
                if (!model.participant(id)) {
                    QString alias = syntax::trimmed(m.captured(3));
                    // Quotes are stripped only when both ends carry one: `as "Web App"` gives the
                    // label `Web App`.
                    if (alias.size() >= 2 && alias.front() == u'"' && alias.back() == u'"')
                        alias = alias.mid(1, alias.size() - 2);
                    // Without `as`, the label is the id itself; `actor` marks the participant as
                    // an actor.
                    model.participants.append(Participant{id, alias.isEmpty() ? id : diagramText(alias),
                                                          m.captured(1).toLower() == u"actor"});
                }
            } else if ((m = p.activation.match(line)).hasMatch()) {
                ensure(m.captured(2));
                // The participant is ensured first, so a lookup of the activation's id finds it.
                events.push_back({Activation{m.captured(2), m.captured(1).toLower() == u"activate"}});
            } else if ((m = p.note.match(line)).hasMatch()) {
                const QString where = m.captured(1).toLower();
                Note note;
                note.position = where == u"right of"  ? NotePosition::rightOf
                                : where == u"left of" ? NotePosition::leftOf
                                                      : NotePosition::over;
                // `over A, B` spans several participants. Names are trimmed, and empty ones left
                // by stray commas are skipped.
                for (const QString& name : m.captured(2).split(u',')) {
                    const QString id = syntax::trimmed(name);
                    if (id.isEmpty())
                        continue;
                    ensure(id);
                    note.participants.append(id);
                }
                note.text = diagramText(syntax::trimmed(m.captured(3)));
                events.push_back({note});
            } else if (_depth < kMaxDepth && (m = p.block.match(line)).hasMatch()) {
                // readBlock reads everything through the end line and returns that line's index.
                i = readBlock(i, end, m, &events);
            } else if (p.autonumber.match(line).hasMatch()) {
                model.autonumber = true;
            } else {
                // Anything else, unknown statements included, is tried as a message.
                message(line, &events);
            }
        }
        return events;
    }

    // Reads the block opened at line `open`; returns the index of its end line.
    qsizetype readBlock(qsizetype open, qsizetype end, const QRegularExpressionMatch& m,
                        std::vector<SequenceEvent>* events) {
        const Patterns& p = patterns();
        // The keyword is lowercased before comparing. `par_over` and `par` both fall through to
        // BlockType::par.
        const QString keyword = m.captured(1).toLower();
        if (keyword == u"box")
            return readBox(open, end, m, events);
        Block block;
        block.type = keyword == u"loop"       ? BlockType::loop
                     : keyword == u"alt"      ? BlockType::alt
                     : keyword == u"opt"      ? BlockType::optBlock
                     : keyword == u"critical" ? BlockType::critical
                     : keyword == u"break"    ? BlockType::breakBlock
                     : keyword == u"rect"     ? BlockType::rect
                                              : BlockType::par;
        // The label is the rest of the opening line: `loop Every minute` gives `Every minute`.
        block.label = diagramText(syntax::trimmed(m.captured(2)));
        // The body runs to the matching end; sections split at else / and / option at depth 0.
        int depth = 1;
        // Without a matching end, the block runs to the end of the range being read.
        qsizetype close = end;
        QList<qsizetype> splits;
        for (qsizetype j = open + 1; j < end; ++j) {
            const QString& line = _lines[j];
            if (p.blockOpen.match(line).hasMatch()) {
                ++depth;
            } else if (p.end.match(line).hasMatch()) {
                if (depth == 1) {
                    close = j;
                    break;
                }
                --depth;
            } else if (depth == 1 && p.section.match(line).hasMatch()) {
                splits.append(j);
            }
        }
        // Raised only while the sections are read, so the cap counts nesting and not the scan
        // above.
        ++_depth;
        qsizetype sectionStart = open + 1;
        // One pass per section: k = 0 is the main body, and each later k is the section after
        // splits[k-1]. With splits [2] and close 4, k = 0 reads [1, 2) and k = 1 reads [3, 4),
        // labelled `fail`.
        for (qsizetype k = 0; k <= splits.size(); ++k) {
            const qsizetype sectionEnd = k < splits.size() ? splits[k] : close;
            std::vector<SequenceEvent> sectionEvents = readRange(sectionStart, sectionEnd);
            if (k == 0) {
                block.events = std::move(sectionEvents);
            } else {
                // The section line is matched again to recover its label; the keyword itself
                // (else, and or option) is not stored.
                const QRegularExpressionMatch s = p.section.match(_lines[splits[k - 1]]);
                block.elseBlocks.push_back(
                    ElseBlock{diagramText(syntax::trimmed(s.captured(2))), std::move(sectionEvents)});
            }
            if (k < splits.size())
                sectionStart = splits[k] + 1;
        }
        --_depth;
        events->push_back({std::move(block)});
        // The caller's loop resumes after this index.
        return close;
    }

    // A `box` groups the participants first declared inside it; what else it holds is read as
    // if written outside. Returns the index of its end line.
    qsizetype readBox(qsizetype open, qsizetype end, const QRegularExpressionMatch& m,
                      std::vector<SequenceEvent>* events) {
        const Patterns& p = patterns();
        // The first `end` line after the header closes the box.
        qsizetype close = end;
        for (qsizetype j = open + 1; j < end; ++j) {
            if (p.end.match(_lines[j]).hasMatch()) {
                close = j;
                break;
            }
        }
        // The header: an optional colour (a name, `rgb(...)`, `#hex`, `transparent`), then the title.
        QString rest = syntax::trimmed(m.captured(2));
        QString color;
        static const QRegularExpression function(QStringLiteral(R"re(^(rgba?\([^)]*\))\s*)re"),
                                                 QRegularExpression::CaseInsensitiveOption);
        // `rgb(...)` or `rgba(...)` is taken whole, spaces inside included; otherwise only the
        // first word is tested. For example, `box Aqua Backend` gives colour `Aqua` and title
        // `Backend`, while a first word that is not a colour name stays in the title.
        if (const QRegularExpressionMatch f = function.match(rest); f.hasMatch()) {
            color = f.captured(1);
            rest = rest.mid(f.capturedEnd(0));
        } else {
            const qsizetype space = rest.indexOf(u' ');
            const QString first = space < 0 ? rest : rest.left(space);
            if (QColor::isValidColorName(first) || first.compare(u"transparent", Qt::CaseInsensitive) == 0) {
                color = first;
                rest = space < 0 ? QString() : rest.mid(space + 1);
            }
        }
        // Participants appended while the body is read are the ones first declared inside the box;
        // their indices start at before.
        const qsizetype before = model.participants.size();
        ++_depth;
        // The body's events go into the enclosing list unwrapped, because the box itself is not an
        // event.
        std::vector<SequenceEvent> inside = readRange(open + 1, close);
        --_depth;
        for (SequenceEvent& event : inside)
            events->push_back(std::move(event));
        SequenceBox box{diagramText(syntax::trimmed(rest)), color, {}};
        for (qsizetype k = before; k < model.participants.size(); ++k)
            box.participants.append(model.participants[k].id);
        // A box that declares no new participant is dropped, title and all.
        if (!box.participants.isEmpty())
            model.boxes.append(box);
        return close;
    }

    // Example: `A->>+B: hi` gives sender `A`, target `B`, text `hi`, then an activation of B.
    // `B-->>-A: ok` gives the message and then B's deactivation.
    void message(const QString& line, std::vector<SequenceEvent>* events) {
        const QRegularExpressionMatch m = patterns().arrow.match(line);
        if (!m.hasMatch())
            return;
        // The sender is everything left of the arrow. The target runs up to the first colon after
        // it, and the decoded text follows that colon.
        QString from = syntax::trimmed(line.left(m.capturedStart(0)));
        const QString rest = line.mid(m.capturedEnd(0));
        const qsizetype colon = rest.indexOf(u':');
        QString to = syntax::trimmed(colon >= 0 ? rest.left(colon) : rest);
        const QString text = colon >= 0 ? diagramText(syntax::trimmed(rest.mid(colon + 1))) : QString();
        // `A->>+B` activates B with the message; `B-->>-A` ends B's activation.
        bool activateTarget = false;
        bool deactivateSource = false;
        if (to.startsWith(u'+')) {
            activateTarget = true;
            to = syntax::trimmed(to.mid(1));
        } else if (to.startsWith(u'-')) {
            deactivateSource = true;
            to = syntax::trimmed(to.mid(1));
        }
        // The bidirectional arrow `<<->>` and `<<-->>` starts with "<<" on the sender's side.
        if (from.endsWith(QStringLiteral("<<")))
            from = syntax::trimmed(from.chopped(2));
        // A line with an arrow but no sender or target, such as `->>B`, adds nothing.
        if (from.isEmpty() || to.isEmpty())
            return;
        ensure(from);
        ensure(to);
        const QString arrow = m.captured(0);
        // Plain `->` keeps the default solidLine; every other type is chosen by the exact arrow
        // text.
        MessageType type = MessageType::solidLine;
        if (arrow == u"-->>")
            type = MessageType::dottedArrow;
        else if (arrow == u"->>")
            type = MessageType::solidArrow;
        else if (arrow == u"--x")
            type = MessageType::dottedCross;
        else if (arrow == u"-x")
            type = MessageType::solidCross;
        else if (arrow == u"--)")
            type = MessageType::dottedOpenArrow;
        else if (arrow == u"-)")
            type = MessageType::solidOpenArrow;
        else if (arrow == u"-->")
            type = MessageType::dottedLine;
        // Any activation or deactivation is pushed after the message, so it follows the message in
        // event order.
        events->push_back({Message{from, to, text, type}});
        if (activateTarget)
            events->push_back({Activation{to, true}});
        if (deactivateSource)
            events->push_back({Activation{from, false}});
    }
};

} // namespace

// Example: `a<br/>b#59;c` becomes `a`, a newline, then `b;c`. The checks for `<`, `#` and `&` skip
// the work for most texts.
QString diagramText(const QString& text) {
    static const QRegularExpression lineBreak(QStringLiteral(R"re(<br\s*/?>)re"),
                                              QRegularExpression::CaseInsensitiveOption);
    QString result = text;
    if (result.contains(u'<'))
        result.replace(lineBreak, QStringLiteral("\n"));
    if (result.contains(u'#') || result.contains(u'&')) {
        static const QList<std::pair<QString, QString>> entities = {
            {"#59;", ";"},   {"#35;", "#"}, {"#quot;", "\""}, {"&quot;", "\""}, {"#amp;", "&"},
            {"&amp;", "&"},  {"#lt;", "<"}, {"&lt;", "<"},    {"#gt;", ">"},    {"&gt;", ">"},
            {"&nbsp;", " "}, {"#58;", ":"}, {"#35;", "#"},
        };
        // Replacements run in list order, each one over the whole text.
        for (const auto& [entity, value] : entities)
            result.replace(entity, value);
    }
    return result;
}

// Example: the lines `%% intro`, `sequenceDiagram` and `A->>B: hi %% note` leave the single line
// `A->>B: hi` for the Reader.
SequenceModel SequenceParser::parse(const QString& source) const {
    QStringList lines;
    for (const QStringView raw : QStringView(source).split(u'\n')) {
        QStringView line = syntax::trimmed(raw);
        if (line.isEmpty() || line.startsWith(u"%%"))
            continue;
        // A comment after the statement.
        const qsizetype comment = line.indexOf(QStringLiteral("%%"));
        // A `%%` at index 0 was dropped above, so only trailing comments are cut here.
        if (comment > 0)
            line = syntax::trimmed(line.left(comment));
        lines.append(line.toString());
    }
    const Patterns& p = patterns();
    // Everything up to and including the header is dropped; when there is no header, every line is
    // read.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (p.header.match(lines[i]).hasMatch()) {
            lines = lines.mid(i + 1);
            break;
        }
    }
    // The lines are joined, passed through syntax::withValidSurrogates and split again for the
    // Reader.
    Reader reader(syntax::withValidSurrogates(lines.join(u'\n')).split(u'\n'));
    reader.read();
    return std::move(reader.model);
}

} // namespace quenda::diagrams
