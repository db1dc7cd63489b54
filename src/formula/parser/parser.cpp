#include "formula/parser/parser.h"

#include "formula/lexer/lexer.h"
#include "formula/parser/parser_support.h"

namespace quenda::formula {

using namespace detail;

namespace {

bool isDigits(const QString& text, qsizetype from = 0, qsizetype to = -1) {
    if (to < 0)
        to = text.size();
    for (qsizetype i = from; i < to; ++i) {
        if (text.at(i) < u'0' || text.at(i) > u'9')
            return false;
    }
    return to > from;
}

// A thousands group after a comma: exactly three digits, optionally followed by a decimal part.
bool isThousandsGroup(const QString& text) {
    return text.size() >= 3 && isDigits(text, 0, 3) && (text.size() == 3 || text.at(3) == u'.');
}

} // namespace

// ---- token operations ----

const Token& Parser::peek(int ahead) const {
    const size_t i = std::min(_index + size_t(ahead), _tokens.size() - 1);
    return _tokens[i];
}

bool Parser::checkCommand(const char* name) const {
    return check(TokenType::command) && current().value == QLatin1String(name);
}

bool Parser::match(TokenType type) {
    if (!check(type))
        return false;
    advance();
    return true;
}

const Token& Parser::advance() {
    const Token& token = _tokens[_index];
    if (token.type != TokenType::eof)
        ++_index;
    return token;
}

const Token& Parser::expect(TokenType type, const QString& message) {
    if (!check(type))
        fail(message + QStringLiteral(", got ") + tokenTypeName(current().type));
    return advance();
}

void Parser::fail(const QString& message) const {
    throw ParseException(message, current().pos);
}

// ---- entry ----

MathNodePtr Parser::parse(const QString& source) {
    _tokens = Lexer(source).tokenize();
    _index = 0;
    _bracketDepth = 0;
    _nesting = 0;
    _failedBrackets.clear();
    if (atEnd())
        return emptyGroup();
    return parseTopLevel();
}

// ---- grammar ----

MathNodePtr Parser::parseTopLevel() {
    MathNodeList items;
    // Rule 1: an equation, or equations separated by commas.
    auto topList = [this]() -> MathNodePtr {
        MathNodePtr first = parseEquation();
        if (!check(TokenType::comma))
            return first;
        MathNodeList list;
        list.push_back(std::move(first));
        while (match(TokenType::comma)) {
            list.push_back(variable(QStringLiteral(",")));
            if (atEnd())
                break;
            list.push_back(parseEquation());
        }
        return group(std::move(list));
    };
    items.push_back(topList());

    // Whatever the equation could not take is still shown: a stray closing bracket or a colon
    // becomes a symbol and the parse goes on; row breaks and alignment marks turn the whole source
    // into lines.
    while (!atEnd()) {
        const Token& token = current();
        switch (token.type) {
        case TokenType::backslashBackslash:
        case TokenType::ampersand:
            return parseTopLevelRows();
        case TokenType::command:
            if (token.value == QLatin1String("right"))
                fail(QStringLiteral("Unexpected \\right"));
            if (token.value == QLatin1String("end"))
                fail(QStringLiteral("Unexpected \\end"));
            if (token.value == QLatin1String("}"))
                fail(QStringLiteral("Unexpected \\}"));
            break;
        case TokenType::rightParen:
        case TokenType::rightBrace:
        case TokenType::rightBracket:
        case TokenType::colon: {
            const QString text = advance().value;
            items.push_back(parseScripts(variable(text), false, false));
            continue;
        }
        default:
            break;
        }
        const size_t before = _index;
        items.push_back(topList());
        if (_index == before)
            fail(QStringLiteral("Unexpected token: ") + tokenTypeName(current().type));
    }
    return groupOrSingle(std::move(items));
}

MathNodePtr Parser::parseTopLevelRows() {
    _index = 0;
    _bracketDepth = 0;
    bool sawAmpersand = false;
    std::vector<MatrixRow> rows = parseRows(nullptr, &sawAmpersand);
    if (!atEnd())
        fail(QStringLiteral("Unexpected \\end"));
    return std::make_unique<MatrixNode>(sawAmpersand ? QStringLiteral("aligned") : QStringLiteral("gathered"),
                                        std::move(rows));
}

MathNodePtr Parser::parseCommaSeparated() {
    MathNodePtr first = parseEquation();
    if (!check(TokenType::comma))
        return first;
    MathNodeList items;
    items.push_back(std::move(first));
    while (match(TokenType::comma)) {
        items.push_back(variable(QStringLiteral(",")));
        items.push_back(parseEquation());
    }
    return group(std::move(items));
}

MathNodePtr Parser::parseEquation() {
    MathNodePtr left = parseExpression();
    while (check(TokenType::equals) || check(TokenType::lessThan) || check(TokenType::greaterThan) ||
           check(TokenType::lessEqual) || check(TokenType::greaterEqual) || check(TokenType::notEquals)) {
        const QString op = advance().value;
        left = binary(op, std::move(left), parseExpression());
    }
    return left;
}

MathNodePtr Parser::parseExpression() {
    MathNodePtr left = parseTerm();
    while (check(TokenType::plus) || check(TokenType::minus)) {
        const QString op = advance().value;
        left = binary(op, std::move(left), parseTerm());
    }
    return left;
}

MathNodePtr Parser::parseTerm() {
    MathNodePtr left = parsePower();
    while (true) {
        if (check(TokenType::divide)) {
            advance();
            left = binary(QStringLiteral("/"), std::move(left), parsePower());
        } else if (check(TokenType::multiply)) {
            const TokenType next = peek().type;
            advance();
            if (next == TokenType::rightBrace || next == TokenType::rightBracket ||
                next == TokenType::rightParen || next == TokenType::eof) {
                left = binary(QString(), std::move(left), variable(QStringLiteral("*")));
            } else {
                left = binary(QStringLiteral("*"), std::move(left), parsePower());
            }
        } else if (startsImplicitProduct(current())) {
            left = binary(QString(), std::move(left), parsePower());
        } else {
            return left;
        }
    }
}

bool Parser::startsImplicitProduct(const Token& token) const {
    switch (token.type) {
    case TokenType::number:
    case TokenType::variable:
    case TokenType::leftParen:
    case TokenType::leftBracket:
    case TokenType::leftBrace:
    case TokenType::pipe:
    case TokenType::unknown:
        return true;
    case TokenType::rightBracket:
        return _bracketDepth == 0;
    case TokenType::command:
        return token.value != QLatin1String("right") && token.value != QLatin1String("end") &&
               token.value != QLatin1String("}");
    default:
        return false;
    }
}

MathNodePtr Parser::parsePower() {
    return parseScripts(parseUnary(), false, true);
}

MathNodePtr Parser::parseScripts(MathNodePtr base, bool cells, bool allowCall) {
    MathNodePtr sup;
    MathNodePtr sub;
    bool anyScript = false;
    int primes = 0;
    while (true) {
        if (match(TokenType::caret)) {
            sup = cells ? parseCellAtom() : parseAtom();
        } else if (match(TokenType::underscore)) {
            sub = cells ? parseCellAtom() : parseAtom();
        } else if (check(TokenType::prime)) {
            // Every further prime nests the superscript one level deeper.
            if (++primes > kMaxNesting)
                throw NestingTooDeepException(current().pos);
            advance();
            MathNodePtr prime = variable(QString(QChar(0x2032)));
            if (sup) {
                MathNodeList items;
                items.push_back(std::move(sup));
                items.push_back(std::move(prime));
                sup = group(std::move(items));
            } else {
                sup = std::move(prime);
            }
        } else {
            break;
        }
        anyScript = true;
    }

    if (!anyScript && allowCall && check(TokenType::leftParen)) {
        const MathNodeKind kind = base->kind();
        if (kind == MathNodeKind::variable || kind == MathNodeKind::text || kind == MathNodeKind::bold ||
            kind == MathNodeKind::mathcal || kind == MathNodeKind::decoration) {
            advance();
            MathNodePtr argument = parseFunctionArgument();
            expect(TokenType::rightParen, QStringLiteral("Expected \")\" after function argument"));
            MathNodePtr call;
            if (const auto* var = base->as<VariableNode>()) {
                call = std::make_unique<FunctionNode>(var->name(), std::move(argument), true);
            } else if (const auto* text = base->as<TextNode>()) {
                call = std::make_unique<FunctionNode>(text->text(), std::move(argument), true);
            } else {
                MathNodeList items;
                items.push_back(std::move(base));
                items.push_back(variable(QStringLiteral("(")));
                items.push_back(std::move(argument));
                items.push_back(variable(QStringLiteral(")")));
                call = group(std::move(items));
            }
            // Scripts after the call belong to it: f(x)^2, f(x)'.
            return parseScripts(std::move(call), cells, false);
        }
    }

    if (sup && sub)
        return std::make_unique<SubSuperscriptNode>(std::move(base), std::move(sub), std::move(sup));
    if (sup)
        return std::make_unique<SuperscriptNode>(std::move(base), std::move(sup));
    if (sub)
        return std::make_unique<SubscriptNode>(std::move(base), std::move(sub));
    return base;
}

MathNodePtr Parser::parseUnary() {
    NestingGuard guard(*this);
    if (check(TokenType::plus) || check(TokenType::minus)) {
        const TokenType next = peek().type;
        if (next == TokenType::rightBrace || next == TokenType::rightBracket || next == TokenType::rightParen)
            return variable(advance().value);
        if (advance().type == TokenType::minus)
            return std::make_unique<UnaryOpNode>(QStringLiteral("-"), parseUnary());
        return parseUnary();
    }
    return parseAtom();
}

MathNodePtr Parser::parseAtom() {
    NestingGuard guard(*this);
    const Token& token = current();
    switch (token.type) {
    case TokenType::number:
        return parseNumber();
    case TokenType::variable:
        return variable(advance().value);
    case TokenType::leftParen: {
        advance();
        // An empty pair stays a pair.
        if (match(TokenType::rightParen))
            return std::make_unique<DelimiterNode>(QStringLiteral("("), QStringLiteral(")"), emptyGroup());
        MathNodePtr content = parseCommaSeparated();
        expect(TokenType::rightParen, QStringLiteral("Expected \")\""));
        return std::make_unique<DelimiterNode>(QStringLiteral("("), QStringLiteral(")"), std::move(content));
    }
    case TokenType::leftBrace: {
        advance();
        if (match(TokenType::rightBrace))
            return emptyGroup();
        MathNodePtr first = parseEquation();
        if (!check(TokenType::comma)) {
            expect(TokenType::rightBrace, QStringLiteral("Expected \"}\""));
            return first;
        }
        MathNodeList items;
        items.push_back(std::move(first));
        while (match(TokenType::comma)) {
            items.push_back(variable(QStringLiteral(",")));
            if (check(TokenType::rightBrace))
                break;
            items.push_back(parseEquation());
        }
        expect(TokenType::rightBrace, QStringLiteral("Expected \"}\""));
        return group(std::move(items));
    }
    case TokenType::leftBracket:
        return parseSquareBracket();
    case TokenType::command:
        if (token.value == QLatin1String("right"))
            fail(QStringLiteral("Unexpected \\right"));
        if (token.value == QLatin1String("end"))
            fail(QStringLiteral("Unexpected \\end"));
        if (token.value == QLatin1String("}"))
            fail(QStringLiteral("Unexpected \\}"));
        return parseCommand();
    case TokenType::pipe:
    case TokenType::multiply:
    case TokenType::plus:
    case TokenType::minus:
    case TokenType::lessThan:
    case TokenType::greaterThan:
    case TokenType::equals:
    case TokenType::comma:
    case TokenType::unknown:
        return variable(advance().value);
    case TokenType::rightBracket:
        if (_bracketDepth == 0)
            return variable(advance().value);
        break;
    default:
        break;
    }
    fail(QStringLiteral("Unexpected token: ") + tokenTypeName(token.type));
}

MathNodePtr Parser::parseSquareBracket() {
    const size_t savedIndex = _index;
    const int savedDepth = _bracketDepth;
    advance();
    const auto key = std::make_pair(savedIndex, savedDepth);
    if (!_failedBrackets.count(key)) {
        ++_bracketDepth;
        try {
            MathNodePtr content = parseCommaSeparated();
            expect(TokenType::rightBracket, QStringLiteral("Expected \"]\""));
            _bracketDepth = savedDepth;
            return std::make_unique<DelimiterNode>(QStringLiteral("["), QStringLiteral("]"),
                                                   std::move(content));
        } catch (const NestingTooDeepException&) {
            throw;
        } catch (const ParseException&) {
            _failedBrackets.insert(key);
        } catch (const NumberFormatException&) {
            _failedBrackets.insert(key);
        }
    }
    // The bracket does not close: it is a plain symbol and what follows is ordinary input.
    _index = savedIndex + 1;
    _bracketDepth = savedDepth;
    return variable(QStringLiteral("["));
}

MathNodePtr Parser::parseFunctionArgument() {
    MathNodeList items;
    while (!atEnd() && !check(TokenType::rightParen)) {
        if (match(TokenType::comma)) {
            items.push_back(variable(QStringLiteral(",")));
            continue;
        }
        items.push_back(parseEquation());
        if (!check(TokenType::comma))
            break; // anything else ends the list; the caller expects ")"
    }
    if (items.empty())
        return emptyGroup();
    return groupOrSingle(std::move(items));
}

MathNodePtr Parser::parseNumber() {
    const Token& first = advance();
    const int pos = first.pos;
    QString text = first.value;
    // Digits grouped by commas without spaces (10,000 or 1,234,567.5) are one number, as written.
    if (isDigits(text) && text.size() <= 3) {
        int end = pos + int(text.size());
        while (check(TokenType::comma) && current().pos == end && peek().type == TokenType::number &&
               peek().pos == end + 1 && isThousandsGroup(peek().value)) {
            advance();
            const Token& group = advance();
            text += QLatin1Char(',') + group.value;
            end = group.pos + int(group.value.size());
            if (group.value.size() > 3)
                break; // a decimal part ends the number
        }
    }
    QString digits = text;
    digits.remove(QLatin1Char(','));
    bool ok = digits.count(QLatin1Char('.')) <= 1;
    const double value = ok ? digits.toDouble(&ok) : 0.0;
    if (!ok)
        throw NumberFormatException(text, pos);
    return std::make_unique<NumberNode>(value, text);
}

} // namespace quenda::formula
