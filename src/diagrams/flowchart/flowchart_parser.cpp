#include "diagrams/flowchart/flowchart_parser.h"

#include "diagrams/core/diagram_syntax.h"
#include "diagrams/error/mermaid_diagram_error.h"

#include <array>

namespace quenda::diagrams {

namespace {

using syntax::ecmaRegex;

// Each pattern also names the literal text it starts with (after the node id), so that only
// patterns that can match are run.
struct ShapePattern {
    QRegularExpression regex;
    NodeShape shape;
    QString opener;
};

struct EdgePattern {
    QRegularExpression regex;
    EdgeLineStyle style;
    bool hasArrow;
    bool hasLabel;
    QString prefix;
};

struct Patterns {
    QRegularExpression header = ecmaRegex(R"(^\s*(graph|flowchart)\s+(TD|TB|BT|LR|RL)\s*$)", true);
    QRegularExpression bareHeader = ecmaRegex(R"(^\s*(graph|flowchart)\s*$)", true);
    QRegularExpression titledSubgraph = ecmaRegex(R"(^\s*subgraph\s+(\S+)\s+\[(.+?)\]\s*$)", true);
    QRegularExpression plainSubgraph = ecmaRegex(R"(^\s*subgraph\s+(.+?)\s*$)", true);
    QRegularExpression subgraphEnd = ecmaRegex(R"(^\s*end\s*$)", true);
    // Styling and interaction directives carry no nodes or edges of their own.
    QRegularExpression directive = ecmaRegex(R"(^(style|classDef|class|click|linkStyle)\s+\w)");
    QRegularExpression direction = ecmaRegex(R"(^direction\s+(TD|TB|BT|LR|RL)$)");
    QRegularExpression classSuffix = ecmaRegex(R"(:::[\w-]+)");
    std::array<ShapePattern, 13> shapes{{
        {node(R"(\(\[(.+?)\]\))"), NodeShape::stadium, QStringLiteral("([")},
        {node(R"(\[\[(.+?)\]\])"), NodeShape::subroutine, QStringLiteral("[[")},
        {node(R"(\[\((.+?)\)\])"), NodeShape::cylinder, QStringLiteral("[(")},
        {node(R"(\(\((.+?)\)\))"), NodeShape::circle, QStringLiteral("((")},
        {node(R"(\{\{(.+?)\}\})"), NodeShape::hexagon, QStringLiteral("{{")},
        {node(R"(\[/(.+?)/\])"), NodeShape::parallelogram, QStringLiteral("[/")},
        {node(R"(\[\\(.+?)\\\])"), NodeShape::parallelogramAlt, QStringLiteral("[\\")},
        {node(R"(\[/(.+?)\\\])"), NodeShape::trapezoid, QStringLiteral("[/")},
        {node(R"(\[\\(.+?)/\])"), NodeShape::trapezoidAlt, QStringLiteral("[\\")},
        {node(R"(>(.+?)\])"), NodeShape::asymmetric, QStringLiteral(">")},
        {node(R"(\{(.+?)\})"), NodeShape::diamond, QStringLiteral("{")},
        {node(R"(\((.+?)\))"), NodeShape::rounded, QStringLiteral("(")},
        {node(R"(\[(.+?)\])"), NodeShape::rectangle, QStringLiteral("[")},
    }};
    std::array<EdgePattern, 14> edges{{
        {ecmaRegex(R"(-->\|(.+?)\|)"), EdgeLineStyle::solid, true, true, QStringLiteral("-->|")},
        {ecmaRegex(R"(---\|(.+?)\|)"), EdgeLineStyle::solid, false, true, QStringLiteral("---|")},
        {ecmaRegex(R"(-\.->\|(.+?)\|)"), EdgeLineStyle::dotted, true, true, QStringLiteral("-.->|")},
        {ecmaRegex(R"(-\.-\|(.+?)\|)"), EdgeLineStyle::dotted, false, true, QStringLiteral("-.-|")},
        {ecmaRegex(R"(==>\|(.+?)\|)"), EdgeLineStyle::thick, true, true, QStringLiteral("==>|")},
        {ecmaRegex(R"(===\|(.+?)\|)"), EdgeLineStyle::thick, false, true, QStringLiteral("===|")},
        {ecmaRegex(R"(--\s+(.+?)\s+-->)"), EdgeLineStyle::solid, true, true, QStringLiteral("--")},
        {ecmaRegex(R"(--\s+(.+?)\s+---)"), EdgeLineStyle::solid, false, true, QStringLiteral("--")},
        {ecmaRegex(R"(-->)"), EdgeLineStyle::solid, true, false, QStringLiteral("-->")},
        {ecmaRegex(R"(---)"), EdgeLineStyle::solid, false, false, QStringLiteral("---")},
        {ecmaRegex(R"(-\.->)"), EdgeLineStyle::dotted, true, false, QStringLiteral("-.->")},
        {ecmaRegex(R"(-\.-)"), EdgeLineStyle::dotted, false, false, QStringLiteral("-.-")},
        {ecmaRegex(R"(==>)"), EdgeLineStyle::thick, true, false, QStringLiteral("==>")},
        {ecmaRegex(R"(===)"), EdgeLineStyle::thick, false, false, QStringLiteral("===")},
    }};

    static QRegularExpression node(const QString& shape) {
        return ecmaRegex(QStringLiteral("([a-zA-Z_][\\w]*)") + shape);
    }
};

const Patterns& patterns() {
    static const Patterns instance;
    return instance;
}

bool isIdStart(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_';
}

bool isIdChar(QChar c) {
    return isIdStart(c) || (c.unicode() >= '0' && c.unicode() <= '9');
}

// ECMAScript white space (`\s`), skipped before every token.
bool isTokenSpace(QChar c) {
    return syntax::isSpace(c) && c.unicode() != 0x85;
}

struct Token {
    bool isNode = true;
    // node
    QString id;
    std::optional<QString> label;
    NodeShape shape = NodeShape::rectangle;
    // edge
    EdgeLineStyle style = EdgeLineStyle::solid;
    bool hasArrow = false;
    std::optional<QString> edgeLabel;
};

QList<Token> tokenize(const QString& text) {
    const Patterns& p = patterns();
    QList<Token> tokens;
    qsizetype pos = 0;
    QRegularExpressionMatch match;
    while (pos < text.size()) {
        while (pos < text.size() && isTokenSpace(text.at(pos)))
            ++pos;
        if (pos >= text.size()) break;
        bool matched = false;
        const QStringView rest = QStringView(text).mid(pos);
        if (!tokens.isEmpty() && tokens.back().isNode && (rest.front() == u'-' || rest.front() == u'=')) {
            for (const EdgePattern& edge : p.edges) {
                if (!rest.startsWith(edge.prefix) || !syntax::matchAt(edge.regex, text, pos, &match))
                    continue;
                Token token;
                token.isNode = false;
                token.style = edge.style;
                token.hasArrow = edge.hasArrow;
                if (edge.hasLabel) token.edgeLabel = match.captured(1);
                tokens.append(token);
                pos = match.capturedEnd(0);
                matched = true;
                break;
            }
        }
        if (!matched && isIdStart(rest.front())) {
            qsizetype idEnd = pos + 1;
            while (idEnd < text.size() && isIdChar(text.at(idEnd)))
                ++idEnd;
            const QStringView afterId = QStringView(text).mid(idEnd);
            for (const ShapePattern& shape : p.shapes) {
                if (!afterId.startsWith(shape.opener) || !syntax::matchAt(shape.regex, text, pos, &match))
                    continue;
                Token token;
                token.id = match.captured(1);
                token.label = syntax::trimmed(match.captured(2));
                token.shape = shape.shape;
                tokens.append(token);
                pos = match.capturedEnd(0);
                matched = true;
                break;
            }
            if (!matched) {
                // A bare id: a node without a label.
                Token token;
                token.id = text.mid(pos, idEnd - pos);
                tokens.append(token);
                pos = idEnd;
                matched = true;
            }
        }
        if (!matched) break;
        // A class suffix (`A:::name`) only styles the node before it.
        if (tokens.back().isNode && syntax::matchAt(p.classSuffix, text, pos, &match))
            pos = match.capturedEnd(0);
    }
    return tokens;
}

bool isReservedWord(const QString& word) {
    static const QStringList reserved = {"graph", "flowchart", "subgraph", "end",   "td",       "tb",
                                         "bt",    "lr",        "rl",       "style", "classdef", "click"};
    return reserved.contains(word.toLower());
}

class ParseState {
public:
    FlowchartModel model;

    void line(const QString& text) {
        const Patterns& p = patterns();
        QRegularExpressionMatch match;
        if ((match = p.titledSubgraph.match(text)).hasMatch()) {
            open(match.captured(1), match.captured(2));
        } else if ((match = p.plainSubgraph.match(text)).hasMatch()) {
            const QString title = syntax::trimmed(match.captured(1));
            QString id = title;
            for (QChar& c : id) {
                const char16_t u = c.unicode();
                const bool word =
                    (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_';
                if (!word) c = u'_';
            }
            open(id, title);
        } else if (p.subgraphEnd.match(text).hasMatch()) {
            if (_open) model.subgraphs.append(*_open);
            _open.reset();
        } else if (p.directive.match(text).hasMatch() || p.direction.match(text).hasMatch()) {
            return;
        } else {
            statement(text);
        }
    }

private:
    std::optional<FlowSubgraph> _open;

    void open(const QString& id, const QString& title) { _open = FlowSubgraph{id, title, {}}; }

    void statement(const QString& text) {
        const QList<Token> tokens = tokenize(text);
        std::optional<QString> lastNode;
        std::optional<Token> pendingEdge;
        for (const Token& token : tokens) {
            if (!token.isNode) {
                pendingEdge = token;
                continue;
            }
            ensureNode(token);
            if (pendingEdge && lastNode) {
                model.edges.append(FlowEdge{*lastNode, token.id, pendingEdge->edgeLabel, pendingEdge->style,
                                            pendingEdge->hasArrow});
                pendingEdge.reset();
            }
            lastNode = token.id;
            if (_open && !isReservedWord(token.id) && !_open->nodeIds.contains(token.id))
                _open->nodeIds.append(token.id);
        }
    }

    void ensureNode(const Token& token) {
        if (token.label)
            model.nodes.insertOrReplace(FlowNode{token.id, *token.label, token.shape});
        else
            model.nodes.insertIfAbsent(FlowNode{token.id, token.id, NodeShape::rectangle});
    }
};

} // namespace

QStringList FlowchartParser::splitStatements(const QString& line) {
    QStringList pieces;
    int depth = 0;
    bool inQuote = false;
    bool inEdgeLabel = false;
    qsizetype start = 0;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (inQuote) {
            if (c == u'"') inQuote = false;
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
        case '>': {
            // `A>label]` opens an asymmetric node; arrows (`-->`, `==>`) do not.
            const QChar before = i > 0 ? line.at(i - 1) : QChar();
            if (before.isLetterOrNumber() || before == u'_') ++depth;
            break;
        }
        case ']':
        case ')':
        case '}':
            depth = qMax(0, depth - 1);
            break;
        case '|':
            if (depth == 0) inEdgeLabel = !inEdgeLabel;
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
        const qsizetype comment = line.indexOf(QStringLiteral("%%"));
        if (comment >= 0) line = line.left(comment);
        line = syntax::trimmed(line);
        if (line.isEmpty()) continue;
        for (const QString& piece : splitStatements(line.toString())) {
            const QString statement = syntax::trimmed(piece);
            if (statement.isEmpty()) continue;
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
    if (state.model.nodes.isEmpty())
        throw DiagramFormatError(QStringLiteral("No flowchart nodes found in input:\n") + source);
    return std::move(state.model);
}

} // namespace quenda::diagrams
