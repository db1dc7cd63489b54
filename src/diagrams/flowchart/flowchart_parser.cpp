/*
 * Turns flowchart source text into a FlowchartModel. `parse` cuts `%%` comments, splits each line
 * into `;`-separated statements with `splitStatements`, waits for the header, and passes every
 * later statement to a ParseState. ParseState handles subgraph open and `end` lines, skips
 * directives, and sends other statements through `tokenize`, whose node, link and `&` tokens
 * `statement` turns into nodes and into edges from every node of one `&`-joined group to every
 * node of the next. Labels pass through `readLabel` or `readEdgeLabel`, which drop quotes, inline
 * tags, icons and entities and read Markdown emphasis. After the last line `linkSubgraphs` removes
 * the placeholder nodes made by links to subgraph ids, and a chart left with no nodes raises a
 * DiagramFormatError.
 */
#include "diagrams/flowchart/flowchart_parser.h"

#include "diagrams/core/diagram_syntax.h"
#include "diagrams/error/mermaid_diagram_error.h"

#include <QSet>
#include <array>

namespace quenda::diagrams {

namespace {

using syntax::ecmaRegex;

// Each pattern also names the literal text it starts with (after the node id), so that only
// patterns that can match are run.
struct ShapePattern {
    QRegularExpression regex;
    NodeShape shape;
    // `opener` is tested with startsWith before any regex runs; `closer` is what readQuotedLabel
    // expects after a quoted label.
    QString opener;
    QString closer;
};

struct Patterns {
    QRegularExpression header = ecmaRegex(R"(^\s*(graph|flowchart)\s+(TD|TB|BT|LR|RL)\s*$)", true);
    QRegularExpression bareHeader = ecmaRegex(R"(^\s*(graph|flowchart)\s*$)", true);
    QRegularExpression titledSubgraph = ecmaRegex(R"(^\s*subgraph\s+([^\s\[]+)\s*\[(.+?)\]\s*$)", true);
    QRegularExpression plainSubgraph = ecmaRegex(R"(^\s*subgraph\s+(.+?)\s*$)", true);
    QRegularExpression subgraphEnd = ecmaRegex(R"(^\s*end\s*$)", true);
    // Styling and interaction directives carry no nodes or edges of their own.
    QRegularExpression directive = ecmaRegex(R"(^(style|classDef|class|click|linkStyle)\s+\w)");
    QRegularExpression direction = ecmaRegex(R"(^direction\s+(TD|TB|BT|LR|RL)$)");
    QRegularExpression classSuffix = ecmaRegex(R"(:::[\w-]+)");
    // Order matters: the first pattern whose opener follows the id and whose quoted label or regex
    // matches wins, so longer openers come first (`(((` before `((` before `(`, `[[`, `[(` and
    // `[/` before `[`). `[/` opens both the parallelogram and the trapezoid; the trapezoid is
    // tried when the parallelogram's `/]` closer does not match.
    std::array<ShapePattern, 14> shapes{{
        // The double circle `(((text)))` is drawn as a circle.
        {node(R"(\(\(\((.+?)\)\)\))"), NodeShape::circle, QStringLiteral("((("), QStringLiteral(")))")},
        {node(R"(\(\[(.+?)\]\))"), NodeShape::stadium, QStringLiteral("(["), QStringLiteral("])")},
        {node(R"(\[\[(.+?)\]\])"), NodeShape::subroutine, QStringLiteral("[["), QStringLiteral("]]")},
        {node(R"(\[\((.+?)\)\])"), NodeShape::cylinder, QStringLiteral("[("), QStringLiteral(")]")},
        {node(R"(\(\((.+?)\)\))"), NodeShape::circle, QStringLiteral("(("), QStringLiteral("))")},
        {node(R"(\{\{(.+?)\}\})"), NodeShape::hexagon, QStringLiteral("{{"), QStringLiteral("}}")},
        {node(R"(\[/(.+?)/\])"), NodeShape::parallelogram, QStringLiteral("[/"), QStringLiteral("/]")},
        {node(R"(\[\\(.+?)\\\])"), NodeShape::parallelogramAlt, QStringLiteral("[\\"), QStringLiteral("\\]")},
        {node(R"(\[/(.+?)\\\])"), NodeShape::trapezoid, QStringLiteral("[/"), QStringLiteral("\\]")},
        {node(R"(\[\\(.+?)/\])"), NodeShape::trapezoidAlt, QStringLiteral("[\\"), QStringLiteral("/]")},
        {node(R"(>(.+?)\])"), NodeShape::asymmetric, QStringLiteral(">"), QStringLiteral("]")},
        {node(R"(\{(.+?)\})"), NodeShape::diamond, QStringLiteral("{"), QStringLiteral("}")},
        {node(R"(\((.+?)\))"), NodeShape::rounded, QStringLiteral("("), QStringLiteral(")")},
        {node(R"(\[(.+?)\])"), NodeShape::rectangle, QStringLiteral("["), QStringLiteral("]")},
    }};
    // Links of any length, each end plain, an arrow (`>`, `<`), a circle (`o`) or a cross (`x`):
    // `-->`, `--->`, `---`, `-.->`, `-..-`, `==>`, `====`, `--x`, `--o`, `<-->`, `o--o`, `~~~`,
    // optionally followed by a |label|. A circle or cross end is no end when a word goes on
    // after it (`A---oops`).
    QRegularExpression edge = ecmaRegex(
        R"(([<ox]?)(-{2,}>|-{2,}[xo](?![\p{L}\p{N}_])|-{3,}|={2,}>|={2,}[xo](?![\p{L}\p{N}_])|={3,}|-\.+-[>xo]?|~{3,})(?:\s*\|([^|]*)\|)?)");
    // Links with the label written inside: `-- text -->`, `== text ==>`, `-. text .->`.
    QRegularExpression textEdge = ecmaRegex(
        R"(([<ox]?)(--|==|-\.)\s*([^\s].*?)\s*(-{2,}>|-{2,}[xo](?![\p{L}\p{N}_])|-{3,}|={2,}>|={2,}[xo](?![\p{L}\p{N}_])|={3,}|\.+-[>xo]?))");
    QRegularExpression shapeData = ecmaRegex(R"(@\{)");
    // The id is capture group 1, so each shape's label is group 2, which tokenize reads with
    // `captured(2)`.
    static QRegularExpression node(const QString& shape) {
        return ecmaRegex(QStringLiteral("([\\p{L}\\p{N}_]+)") + shape);
    }
};

// Built on first use and shared by every parse; initialising a function-local static is
// thread-safe in C++.
const Patterns& patterns() {
    static const Patterns instance;
    return instance;
}

// Node ids: letters (of any script), digits and underscores.
bool isIdChar(QChar c) {
    return c.isLetterOrNumber() || c == u'_';
}

// ECMAScript white space (`\s`), skipped before every token.
bool isTokenSpace(QChar c) {
    // U+0085 is left out so that skipping agrees with what `\s` accepts in the ECMAScript-style
    // patterns.
    return syntax::isSpace(c) && c.unicode() != 0x85;
}

// One struct for all three kinds: a node uses the node fields, a link the edge fields, and an `&`
// none of them.
struct Token {
    enum Kind { node, edge, ampersand };
    Kind kind = node;
    // node
    QString id;
    // Empty for a bare id; ensureNode then keeps any earlier definition of the node instead of
    // replacing it.
    std::optional<QString> label;
    TextEmphases labelEmphases;
    NodeShape shape = NodeShape::rectangle;
    // edge
    EdgeLineStyle style = EdgeLineStyle::solid;
    EdgeMarker startMarker = EdgeMarker::none;
    EdgeMarker endMarker = EdgeMarker::none;
    int length = 1;
    std::optional<QString> edgeLabel;
    TextEmphases edgeEmphases;
};

// `<` before a link and `>` after it both mean an arrow head at that end.
EdgeMarker markerOf(QChar c) {
    switch (c.unicode()) {
    case '>':
    case '<':
        return EdgeMarker::arrow;
    case 'o':
        return EdgeMarker::circle;
    case 'x':
        return EdgeMarker::cross;
    default:
        return EdgeMarker::none;
    }
}

// `start` is the marker written before the link (may be empty), `link` the link itself (for a
// link with its label inside, the part after the label), `style` the text that decides the line.
Token edgeToken(const QString& start, const QString& link, const QString& style,
                const std::optional<QString>& label) {
    Token token;
    token.kind = Token::edge;
    // Checked in this order, so `~~~` is invisible, anything with a dot (`-.->`, `-. text .->`)
    // dotted, anything with `=` thick, and the rest solid.
    token.style = style.contains(u'~')   ? EdgeLineStyle::invisible
                  : style.contains(u'.') ? EdgeLineStyle::dotted
                  : style.contains(u'=') ? EdgeLineStyle::thick
                                         : EdgeLineStyle::solid;
    token.startMarker = start.isEmpty() ? EdgeMarker::none : markerOf(start.front());
    // An invisible link never has a marker; any other takes its end marker from its last
    // character, so `-->` ends in an arrow and `---` (last char `-`) in none.
    token.endMarker = token.style == EdgeLineStyle::invisible ? EdgeMarker::none : markerOf(link.back());
    // Each further dash, equals sign, dot or tilde asks for one more layer between the ends.
    if (token.style == EdgeLineStyle::dotted) {
        // Dotted links count their dots: `-.->` asks for 1 layer, `-..->` for 2.
        token.length = int(link.count(u'.'));
    } else {
        const qsizetype strokes = link.count(u'-') + link.count(u'=') + link.count(u'~');
        // The base link uses two strokes without a marker or one plus the marker: `-->` gives 2 −
        // 1 = 1, `--->` 3 − 1 = 2, `---` 3 − 2 = 1, `~~~` 3 − 2 = 1.
        token.length = int(strokes - (token.endMarker == EdgeMarker::none ? 2 : 1));
    }
    // Whatever the count, the requested span stays between 1 and 8 layers.
    token.length = qBound(1, token.length, 8);
    if (label) {
        StyledText styled = FlowchartParser::readEdgeLabel(*label);
        token.edgeLabel = std::move(styled.text);
        token.edgeEmphases = std::move(styled.emphases);
    }
    return token;
}

// The nearest drawable shape for a shape name of the `@{ shape: ... }` syntax.
NodeShape shapeByName(const QString& name) {
    // Lookup is lower-cased, and a name not in the table falls back to a rectangle.
    static const QHash<QString, NodeShape> shapes = {
        {"rect", NodeShape::rectangle},
        {"rectangle", NodeShape::rectangle},
        {"proc", NodeShape::rectangle},
        {"process", NodeShape::rectangle},
        {"rounded", NodeShape::rounded},
        {"event", NodeShape::rounded},
        {"stadium", NodeShape::stadium},
        {"pill", NodeShape::stadium},
        {"terminal", NodeShape::stadium},
        {"subproc", NodeShape::subroutine},
        {"subprocess", NodeShape::subroutine},
        {"subroutine", NodeShape::subroutine},
        {"fr-rect", NodeShape::subroutine},
        {"framed-rectangle", NodeShape::subroutine},
        {"cyl", NodeShape::cylinder},
        {"cylinder", NodeShape::cylinder},
        {"db", NodeShape::cylinder},
        {"database", NodeShape::cylinder},
        {"das", NodeShape::cylinder},
        {"h-cyl", NodeShape::cylinder},
        {"lin-cyl", NodeShape::cylinder},
        {"disk", NodeShape::cylinder},
        {"circle", NodeShape::circle},
        {"circ", NodeShape::circle},
        {"sm-circ", NodeShape::circle},
        {"small-circle", NodeShape::circle},
        {"start", NodeShape::circle},
        {"dbl-circ", NodeShape::circle},
        {"double-circle", NodeShape::circle},
        {"fr-circ", NodeShape::circle},
        {"stop", NodeShape::circle},
        {"f-circ", NodeShape::circle},
        {"cross-circ", NodeShape::circle},
        {"diam", NodeShape::diamond},
        {"diamond", NodeShape::diamond},
        {"decision", NodeShape::diamond},
        {"question", NodeShape::diamond},
        {"hex", NodeShape::hexagon},
        {"hexagon", NodeShape::hexagon},
        {"prepare", NodeShape::hexagon},
        {"lean-r", NodeShape::parallelogram},
        {"lean-right", NodeShape::parallelogram},
        {"in-out", NodeShape::parallelogram},
        {"lean-l", NodeShape::parallelogramAlt},
        {"lean-left", NodeShape::parallelogramAlt},
        {"out-in", NodeShape::parallelogramAlt},
        {"trap-b", NodeShape::trapezoid},
        {"trapezoid", NodeShape::trapezoid},
        {"priority", NodeShape::trapezoid},
        {"trapezoid-bottom", NodeShape::trapezoid},
        {"trap-t", NodeShape::trapezoidAlt},
        {"manual", NodeShape::trapezoidAlt},
        {"inv-trapezoid", NodeShape::trapezoidAlt},
        {"trapezoid-top", NodeShape::trapezoidAlt},
        {"odd", NodeShape::asymmetric},
        {"flag", NodeShape::asymmetric},
        {"paper-tape", NodeShape::asymmetric},
    };
    return shapes.value(name.toLower(), NodeShape::rectangle);
}

// Reads `@{ shape: name, label: "text" }` starting at the "{" at `open`; returns the position
// after the closing brace, or -1 when the braces are not closed.
qsizetype readShapeData(const QString& text, qsizetype open, Token* token) {
    // Braces inside double quotes are ignored and nested braces are counted, so `@{ label: "a}b"
    // }` ends at the last brace.
    qsizetype i = open + 1;
    bool inQuote = false;
    int depth = 1;
    for (; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'"')
            inQuote = !inQuote;
        if (inQuote)
            continue;
        if (c == u'{')
            ++depth;
        if (c == u'}' && --depth == 0)
            break;
    }
    // Unclosed braces give −1, and tokenize then tries the bracket shapes and finally a bare id.
    if (i >= text.size())
        return -1;
    const QString body = text.mid(open + 1, i - open - 1);
    // A key is letters; a value is either a double-quoted string with backslash escapes or
    // everything up to the next comma. For `shape: cyl, label: "A, B"` this gives shape `cyl` and
    // label `"A, B"`, the comma inside the quotes kept.
    static const QRegularExpression pair(QStringLiteral(R"(([A-Za-z]+)\s*:\s*("(?:[^"\\]|\\.)*"|[^,]*))"));
    for (auto it = pair.globalMatch(body); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString key = m.captured(1).toLower();
        const QString value = syntax::trimmed(m.captured(2));
        if (key == u"shape")
            token->shape = shapeByName(value);
        else if (key == u"label") {
            StyledText styled = FlowchartParser::readLabel(value);
            token->label = std::move(styled.text);
            token->labelEmphases = std::move(styled.emphases);
        }
    }
    return i + 1;
}

// A label written in double quotes: `A["text with ] and (brackets)"]`. Returns the position after
// the shape's closer, or -1 when the text at `pos` is no quoted label.
qsizetype readQuotedLabel(const QString& text, qsizetype pos, const QString& closer, QString* label) {
    // Space between the opener and the quote is allowed, as in `A[ "text" ]`.
    while (pos < text.size() && isTokenSpace(text.at(pos)))
        ++pos;
    if (pos >= text.size() || text.at(pos) != u'"')
        return -1;
    // The label ends at the next double quote; there is no escape for a quote inside it.
    const qsizetype close = text.indexOf(u'"', pos + 1);
    if (close < 0)
        return -1;
    qsizetype after = close + 1;
    while (after < text.size() && isTokenSpace(text.at(after)))
        ++after;
    // The closer must follow the closing quote, else this is no quoted label and the caller falls
    // back to the shape's regex.
    if (!QStringView(text).mid(after).startsWith(closer))
        return -1;
    *label = text.mid(pos + 1, close - pos - 1);
    return after + closer.size();
}

// Reads one statement from left to right into node, link and `&` tokens. At the first character
// that fits none of them it stops, and the rest of the statement is dropped.
QList<Token> tokenize(const QString& text) {
    const Patterns& p = patterns();
    QList<Token> tokens;
    qsizetype pos = 0;
    QRegularExpressionMatch match;
    while (pos < text.size()) {
        while (pos < text.size() && isTokenSpace(text.at(pos)))
            ++pos;
        if (pos >= text.size())
            break;
        bool matched = false;
        const QStringView rest = QStringView(text).mid(pos);
        // Links and `&` are read only right after a node, so a statement starting with `-->`
        // yields no link.
        const bool afterNode = !tokens.isEmpty() && tokens.back().kind == Token::node;
        const QChar front = rest.front();
        // `o` and `x` open a link only after a space (`A o--o B`); `Ao` is a node id.
        const bool markedStart = (front == u'o' || front == u'x') && pos > 0 &&
                                 isTokenSpace(text.at(pos - 1)) && rest.size() > 1 &&
                                 (rest.at(1) == u'-' || rest.at(1) == u'=');
        if (afterNode && (front == u'-' || front == u'=' || front == u'<' || front == u'~' || markedStart)) {
            // The plain link (with an optional `|label|`) is tried first. `A -- yes --> B` fails
            // it and matches the in-text form, with `--` as opener, `yes` as label and `-->` as
            // link.
            if (syntax::matchAt(p.edge, text, pos, &match)) {
                tokens.append(edgeToken(match.captured(1), match.captured(2), match.captured(2),
                                        match.hasCaptured(3) ? std::optional<QString>(match.captured(3))
                                                             : std::nullopt));
                pos = match.capturedEnd(0);
                matched = true;
            } else if (syntax::matchAt(p.textEdge, text, pos, &match)) {
                // The line style comes from opener plus closer, so `-. text .->` is dotted; the
                // layer count comes from the closer alone, so `-- text -->` asks for 1 layer.
                tokens.append(edgeToken(match.captured(1), match.captured(4),
                                        match.captured(2) + match.captured(4), match.captured(3)));
                pos = match.capturedEnd(0);
                matched = true;
            }
        }
        // `&` joins nodes into one group, as in `A & B --> C`.
        if (!matched && afterNode && rest.front() == u'&') {
            Token token;
            token.kind = Token::ampersand;
            tokens.append(token);
            ++pos;
            continue;
        }
        if (!matched && isIdChar(rest.front())) {
            qsizetype idEnd = pos + 1;
            while (idEnd < text.size() && isIdChar(text.at(idEnd)))
                ++idEnd;
            const QStringView afterId = QStringView(text).mid(idEnd);
            Token token;
            token.id = text.mid(pos, idEnd - pos);
            // `A@{ ... }` sets shape and label from the braces; if they are not closed the id goes
            // on to the bracket shapes below.
            if (afterId.startsWith(u"@{")) {
                const qsizetype end = readShapeData(text, idEnd + 1, &token);
                if (end > 0) {
                    // A node defined by shape data always carries a label (its id when none is
                    // given), so it replaces any earlier definition of that node.
                    if (!token.label)
                        token.label = token.id;
                    tokens.append(token);
                    pos = end;
                    matched = true;
                }
            }
            for (const ShapePattern& shape : p.shapes) {
                if (matched)
                    break;
                if (!afterId.startsWith(shape.opener))
                    continue;
                QString label;
                const qsizetype end =
                    readQuotedLabel(text, idEnd + shape.opener.size(), shape.closer, &label);
                StyledText styled;
                // The quoted text is wrapped in quotes again so that readLabel sees it as quoted
                // and can spot a Markdown string inside.
                if (end >= 0) {
                    styled = FlowchartParser::readLabel(u'"' + label + u'"');
                } else if (syntax::matchAt(shape.regex, text, pos, &match)) {
                    styled = FlowchartParser::readLabel(match.captured(2));
                } else {
                    continue;
                }
                token.label = std::move(styled.text);
                token.labelEmphases = std::move(styled.emphases);
                token.shape = shape.shape;
                tokens.append(token);
                // The regex was matched from the id's start, so its end lies past the whole node.
                pos = end >= 0 ? end : match.capturedEnd(0);
                matched = true;
            }
            if (!matched) {
                // A bare id: a node without a label.
                tokens.append(token);
                pos = idEnd;
                matched = true;
            }
        }
        // An unreadable character ends the statement's tokens here.
        if (!matched)
            break;
        // A class suffix (`A:::name`) only styles the node before it.
        if (tokens.back().kind == Token::node && syntax::matchAt(p.classSuffix, text, pos, &match))
            pos = match.capturedEnd(0);
    }
    return tokens;
}

// Compared case-insensitively; these words are never added to a subgraph's members.
bool isReservedWord(const QString& word) {
    static const QStringList reserved = {"graph", "flowchart", "subgraph", "end",   "td",       "tb",
                                         "bt",    "lr",        "rl",       "style", "classdef", "click"};
    return reserved.contains(word.toLower());
}

// Holds the model being built and the stack of open subgraphs; lines must be fed in source order.
// A subgraph is appended to the model only at its `end`, so inner subgraphs come before the ones
// that hold them, and a subgraph never closed is never added.
class ParseState {
public:
    FlowchartModel model;

    void line(const QString& text) {
        const Patterns& p = patterns();
        QRegularExpressionMatch match;
        // The titled form is tried first, since the plain form's `(.+?)` would also take `id
        // [Title]` whole.
        if ((match = p.titledSubgraph.match(text)).hasMatch()) {
            open(match.captured(1), FlowchartParser::cleanLabel(match.captured(2)));
        } else if ((match = p.plainSubgraph.match(text)).hasMatch()) {
            const QString title = FlowchartParser::cleanLabel(match.captured(1));
            // In the plain form the whole text is the title, and the id is that text with every
            // character outside ASCII letters, digits and `_` turned into `_`: `subgraph one two`
            // gives id `one_two`, and `subgraph "My group"` takes the cleaned title, giving
            // `My_group`.
            QString id = syntax::trimmed(match.captured(1));
            if (id.size() >= 2 && id.front() == u'"' && id.back() == u'"')
                id = title;
            for (QChar& c : id) {
                const char16_t u = c.unicode();
                const bool word =
                    (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_';
                if (!word)
                    c = u'_';
            }
            open(id, title);
        } else if (p.subgraphEnd.match(text).hasMatch()) {
            // An `end` with no open subgraph is ignored.
            if (!_open.isEmpty())
                model.subgraphs.append(_open.takeLast());
        } else if (p.directive.match(text).hasMatch() || p.direction.match(text).hasMatch()) {
            // Styling, interaction and `direction` lines add nothing to the model.
            return;
        } else {
            statement(text);
        }
    }

private:
    // The subgraphs open at this line, outermost first: a subgraph opened inside another is nested
    // in it, and its members are members of every enclosing one.
    QList<FlowSubgraph> _open;

    // A new subgraph's parent is the innermost one still open.
    void open(const QString& id, const QString& title) {
        FlowSubgraph subgraph{id, title, {}, {}};
        if (!_open.isEmpty())
            subgraph.parentId = _open.back().id;
        _open.append(subgraph);
    }

    // `A & B --> C & D` gives A→C, A→D, B→C and B→D; `A --> B --> C` gives A→B and B→C. Two nodes
    // with no link between them, as in `A B`, give no edge.
    void statement(const QString& text) {
        const QList<Token> tokens = tokenize(text);
        // The nodes of the statement in groups joined by `&`; each edge token links every node of
        // the group before it to every node of the group after it.
        QStringList previousGroup;
        QStringList group;
        std::optional<Token> pendingEdge;
        std::optional<Token> groupEdge; // the edge that leads into `group`
        bool joining = false;
        auto closeGroup = [&]() {
            if (groupEdge && !previousGroup.isEmpty()) {
                for (const QString& from : previousGroup) {
                    for (const QString& to : group) {
                        FlowEdge edge;
                        edge.from = from;
                        edge.to = to;
                        edge.label = groupEdge->edgeLabel;
                        edge.style = groupEdge->style;
                        // Only a link with an end marker gets `hasArrow`, so `---` draws a plain
                        // line.
                        edge.hasArrow = groupEdge->endMarker != EdgeMarker::none;
                        edge.endMarker = groupEdge->endMarker;
                        edge.startMarker = groupEdge->startMarker;
                        edge.labelEmphases = groupEdge->edgeEmphases;
                        edge.length = groupEdge->length;
                        model.edges.append(edge);
                    }
                }
            }
        };
        for (const Token& token : tokens) {
            if (token.kind == Token::edge) {
                pendingEdge = token;
                joining = false;
                continue;
            }
            if (token.kind == Token::ampersand) {
                joining = true;
                continue;
            }
            ensureNode(token);
            // A node after `&` joins the current group. Any other node first closes the current
            // group, which emits the edges leading into it, and then starts a new group with the
            // link read before it.
            if (joining && !group.isEmpty()) {
                group.append(token.id);
            } else {
                if (!group.isEmpty()) {
                    closeGroup();
                    previousGroup = group;
                }
                group = QStringList{token.id};
                groupEdge = pendingEdge;
                pendingEdge.reset();
            }
            joining = false;
            // The node is added to every open subgraph, not just the innermost, and only once to
            // each.
            for (FlowSubgraph& subgraph : _open) {
                if (!isReservedWord(token.id) && !subgraph.nodeIds.contains(token.id))
                    subgraph.nodeIds.append(token.id);
            }
        }
        // The last group is closed here, so the edges leading into it are emitted.
        if (!group.isEmpty())
            closeGroup();
    }

    // A labelled token replaces the node's label and shape; a bare id creates a rectangle labelled
    // with its id only when the node is new. After `A[Start] --> B` and `A --> C`, A is still
    // labelled `Start`.
    void ensureNode(const Token& token) {
        if (token.label)
            model.nodes.insertOrReplace(FlowNode{token.id, *token.label, token.shape, token.labelEmphases});
        else
            model.nodes.insertIfAbsent(FlowNode{token.id, token.id, NodeShape::rectangle, {}});
    }
};

QString decodeCharacterCodes(const QString& text) {
    // Character codes: `#9829;`, `&#9829;`, `&#x2665;`.
    static const QRegularExpression code(QStringLiteral(R"(&?#(x[0-9A-Fa-f]{1,6}|\d{1,7});)"));
    QString out;
    qsizetype last = 0;
    for (auto it = code.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString digits = m.captured(1);
        bool ok = false;
        // A value that does not parse, or falls in the rejected ranges below, is left in the text
        // as written.
        const uint value = digits.startsWith(u'x') ? digits.mid(1).toUInt(&ok, 16) : digits.toUInt(&ok, 10);
        // Only characters that can be shown: no controls, surrogates or values past Unicode.
        if (!ok || value < 0x20 || (value >= 0x7F && value < 0xA0) || (value >= 0xD800 && value < 0xE000) ||
            value > 0x10FFFF)
            continue;
        // The text between the previous code and this one is copied unchanged.
        out += QStringView(text).mid(last, m.capturedStart(0) - last);
        const char32_t character = value;
        out += QString::fromUcs4(&character, 1);
        last = m.capturedEnd(0);
    }
    // When no code was accepted, `last` is still 0 and the input is returned as it is.
    if (last == 0)
        return text;
    out += QStringView(text).mid(last);
    return out;
}

QString decodeEntities(QString text) {
    static const QList<std::pair<QString, QString>> entities = {
        {"#quot;", "\""}, {"&quot;", "\""}, {"#amp;", "&"},  {"&amp;", "&"},  {"#lt;", "<"},   {"&lt;", "<"},
        {"#gt;", ">"},    {"&gt;", ">"},    {"&nbsp;", " "}, {"#nbsp;", " "}, {"&apos;", "'"},
    };
    // Text with neither `#` nor `&` cannot hold an entity and is returned at once.
    if (!text.contains(u'#') && !text.contains(u'&'))
        return text;
    // Numeric codes are decoded before named entities and only when a `;` is present.
    if (text.contains(u';'))
        text = decodeCharacterCodes(text);
    // Each entity is replaced across the whole text, in list order.
    for (const auto& [entity, value] : entities)
        text.replace(entity, value);
    return text;
}

// Line breaks (<br>, <br/>, <br />), simple inline HTML tags and icon prefixes leave the label; the
// text between them stays. In a Markdown string the emphasis markers leave it too and mark their
// stretches bold or italic.
StyledText cleanText(QString text, bool markdown, bool trim) {
    static const QRegularExpression lineBreak(QStringLiteral(R"(<br\s*/?>)"),
                                              QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression tag(
        QStringLiteral(R"(</?(?:b|i|u|s|em|strong|small|big|sub|sup|code|span|font|p|div)(?:\s[^<>]*)?>)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression icon(QStringLiteral(R"(\bfa[bsrl]?:fa-[\w-]+\s*)"));
    // Tags are stripped only when a `<` is present, and `<br>` becomes a newline before other tags
    // are removed. Entities are decoded afterwards, so an escaped `&lt;b&gt;` stays as literal
    // text.
    if (text.contains(u'<')) {
        text.replace(lineBreak, QStringLiteral("\n"));
        text.remove(tag);
    }
    if (text.contains(QStringLiteral(":fa-")))
        text.remove(icon);
    text = decodeEntities(text);
    // Trim every line of a broken label.
    if (text.contains(u'\n')) {
        QStringList lines = text.split(u'\n');
        for (QString& line : lines)
            line = syntax::trimmed(line);
        text = lines.join(u'\n');
    }
    if (trim)
        text = syntax::trimmed(text);
    // Emphasis markers are read only in Markdown strings, on the text already cleaned.
    if (markdown)
        return parseMarkdownEmphasis(text);
    return {text, {}};
}

// A label counts as quoted only when its trimmed text starts and ends with `"`; an unquoted label
// comes back untrimmed. A Markdown string also needs backticks just inside the quotes: "`**a** b`"
// gives `**a** b` with `markdown` set.
QString unquoted(const QString& text, bool* wasQuoted, bool* markdown) {
    const QString trimmedText = syntax::trimmed(text);
    *wasQuoted = trimmedText.size() >= 2 && trimmedText.front() == u'"' && trimmedText.back() == u'"';
    QString inner = *wasQuoted ? trimmedText.mid(1, trimmedText.size() - 2) : text;
    // A Markdown string: "`**bold** text`".
    const QString innerTrimmed = syntax::trimmed(inner);
    *markdown =
        *wasQuoted && innerTrimmed.size() >= 2 && innerTrimmed.front() == u'`' && innerTrimmed.back() == u'`';
    if (*markdown)
        inner = innerTrimmed.mid(1, innerTrimmed.size() - 2);
    return inner;
}

// A link to or from a subgraph's id (`A --> Group`, `Group1 --> Group2`) means the whole
// subgraph: the id is no node of its own unless the chart gives it a label or shape somewhere.
void linkSubgraphs(FlowchartModel* model) {
    // A link `A --> G` to subgraph G makes a node G labelled `G` as a rectangle; that placeholder
    // is removed here. If the chart gives G a label or a shape (`G[Group]`), G stays a node.
    QSet<QString> ids;
    for (const FlowSubgraph& subgraph : std::as_const(model->subgraphs))
        ids.insert(subgraph.id);
    QSet<QString> linked;
    for (const FlowEdge& edge : std::as_const(model->edges)) {
        for (const QString& end : {edge.from, edge.to}) {
            if (!ids.contains(end))
                continue;
            const FlowNode* node = model->nodes.find(end);
            if (node && node->label == end && node->shape == NodeShape::rectangle)
                linked.insert(end);
        }
    }
    // The id also leaves every subgraph's members; the edges keep it, and
    // FlowchartModel::subgraphIndex then finds the subgraph for it.
    for (const QString& id : std::as_const(linked)) {
        model->nodes.remove(id);
        for (FlowSubgraph& subgraph : model->subgraphs)
            subgraph.nodeIds.removeAll(id);
    }
}

} // namespace

// Node labels are always trimmed.
StyledText FlowchartParser::readLabel(const QString& label) {
    bool quoted = false;
    bool markdown = false;
    const QString inner = unquoted(label, &quoted, &markdown);
    return cleanText(inner, markdown, true);
}

// Edge labels are trimmed only when they were quoted, so an unquoted `| a |` keeps its spaces.
StyledText FlowchartParser::readEdgeLabel(const QString& label) {
    bool quoted = false;
    bool markdown = false;
    const QString inner = unquoted(label, &quoted, &markdown);
    return cleanText(inner, markdown, quoted);
}

QString FlowchartParser::cleanLabel(const QString& label) {
    return readLabel(label).text;
}

QString FlowchartParser::cleanEdgeLabel(const QString& label) {
    return readEdgeLabel(label).text;
}

// Splits at `;` outside quotes, brackets and `|edge labels|`: `A[x;y] --> B; B --> C` gives
// `A[x;y] --> B` and ` B --> C`.
QStringList FlowchartParser::splitStatements(const QString& line) {
    QStringList pieces;
    int depth = 0;
    bool inQuote = false;
    bool inEdgeLabel = false;
    qsizetype start = 0;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (inQuote) {
            if (c == u'"')
                inQuote = false;
            continue;
        }
        switch (c.unicode()) {
        case '"':
            inQuote = true;
            break;
        case '[':
        case '(':
        case '{':
            ++depth;
            break;
        // A `>` right after an id character opens an asymmetric node, whose `]` closes it again.
        case '>': {
            // `A>label]` opens an asymmetric node; arrows (`-->`, `==>`) do not.
            const QChar before = i > 0 ? line.at(i - 1) : QChar();
            if (before.isLetterOrNumber() || before == u'_')
                ++depth;
            break;
        }
        case ']':
        case ')':
        case '}':
            // Depth stops at 0, so a stray closer does not hide the `;` that follows it.
            depth = qMax(0, depth - 1);
            break;
        // Pipes inside brackets are label text and do not toggle the edge-label state.
        case '|':
            if (depth == 0)
                inEdgeLabel = !inEdgeLabel;
            break;
        case ';':
            if (depth == 0 && !inEdgeLabel) {
                pieces.append(line.mid(start, i - start));
                start = i + 1;
            }
            break;
        default:
            break;
        }
    }
    // The last piece is always appended, even when empty; the caller skips empty statements.
    pieces.append(line.mid(start));
    return pieces;
}

FlowchartModel FlowchartParser::parse(const QString& source) const {
    const Patterns& p = patterns();
    ParseState state;
    bool headerRead = false;
    const QString text = syntax::withValidSurrogates(source);
    for (const QStringView rawLine : QStringView(text).split(u'\n')) {
        QStringView line = rawLine;
        // Everything from `%%` on is cut, wherever it appears in the line, inside labels too.
        const qsizetype comment = line.indexOf(QStringLiteral("%%"));
        if (comment >= 0)
            line = line.left(comment);
        line = syntax::trimmed(line);
        if (line.isEmpty())
            continue;
        for (const QString& piece : splitStatements(line.toString())) {
            const QString statement = syntax::trimmed(piece);
            if (statement.isEmpty())
                continue;
            // Statements before the header are skipped. The header is the first statement that
            // matches `graph` or `flowchart`; `TD` and `TB` give topDown, and a bare header keeps
            // the default topDown.
            if (!headerRead) {
                const QRegularExpressionMatch header = p.header.match(statement);
                if (header.hasMatch()) {
                    const QString dir = header.captured(2).toUpper();
                    if (dir == u"BT")
                        state.model.direction = FlowDirection::bottomTop;
                    else if (dir == u"LR")
                        state.model.direction = FlowDirection::leftRight;
                    else if (dir == u"RL")
                        state.model.direction = FlowDirection::rightLeft;
                    else
                        state.model.direction = FlowDirection::topDown;
                    headerRead = true;
                } else if (p.bareHeader.match(statement).hasMatch()) {
                    headerRead = true;
                }
                continue;
            }
            state.line(statement);
        }
    }
    // Subgraph links are resolved only after every line, since a subgraph can be declared after
    // the links to it.
    linkSubgraphs(&state.model);
    // The error message carries the whole source after its fixed prefix.
    if (state.model.nodes.isEmpty())
        throw DiagramFormatError(QStringLiteral("No flowchart nodes found in input:\n") + source);
    return std::move(state.model);
}

} // namespace quenda::diagrams
