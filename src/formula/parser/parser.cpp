/*
 * Turns a formula source into a MathNode tree by recursive descent over the lexer's tokens. parse
 * resets every per-run field and must come first. Control then descends from parseTopLevel through
 * parseCellRows, parseSequence, parseEquation, parseExpression, parseTerm and parsePower to
 * parseAtom, and each level joins what the next returns into binary, script, delimiter or matrix
 * nodes. All levels share _index into _tokens and _bracketDepth, the count of open square brackets
 * that decides whether "]" closes anything. A parenthesis or bracket that does not close is read
 * again as a plain symbol, and its (index, depth) key in _failedBrackets stops another attempt at
 * that spot.
 */
#include "formula/parser/parser.h"

#include "formula/lexer/lexer.h"
#include "formula/parser/parser_support.h"

namespace quenda::formula {

using namespace detail;

namespace {

// True when every character in [from, to) is an ASCII digit; a negative to means the end of text.
// An empty range is false.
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
    // "234" and "567.5" pass; "2345" fails because its fourth character is a digit rather than a
    // dot, and "23" is too short.
    return text.size() >= 3 && isDigits(text, 0, 3) && (text.size() == 3 || text.at(3) == u'.');
}

} // namespace

bool Parser::isInfixFraction(const QString& name) {
    return name == QLatin1String("over") || name == QLatin1String("choose") || name == QLatin1String("atop");
}

// ---- token operations ----

const Token& Parser::peek(int ahead) const {
    // The index is clamped to the last token, so lookahead past the end returns that token instead
    // of reading outside the vector.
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
    // The index stops at the eof token, so advancing at the end keeps returning eof, and loops end
    // through atStop.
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
    // The position is that of the current token, the one the grammar could not accept.
    throw ParseException(message, current().pos);
}

// ---- entry ----

MathNodePtr Parser::parse(const QString& source) {
    // Every per-parse field is reset so a Parser can be reused; stale _failedBrackets keys would
    // otherwise name indices of the previous token list.
    _source = source;
    _tokens = Lexer(source).tokenize();
    _index = 0;
    _tagCount = 0;
    _noNumberCount = 0;
    _equationNumber = 0;
    _bracketDepth = 0;
    _nesting = 0;
    _failedBrackets.clear();
    _unknownCommands.clear();
    _topLevel = true;
    if (atEnd())
        return emptyGroup();
    return parseTopLevel();
}

// ---- grammar ----

MathNodePtr Parser::parseTopLevel() {
    // Row breaks and alignment marks outside an environment make the formula lines of aligned
    // cells; the cells are what the one parse read, never a second reading of the source.
    bool sawAmpersand = false;
    bool sawRowBreak = false;
    std::vector<MatrixRow> rows = parseCellRows(nullptr, nullptr, &sawAmpersand, &sawRowBreak);
    // At the top level a stray "}" or closer is kept as a symbol, and \right or \} fail inside the
    // sequence, so a leftover \end is the only way to stop before eof.
    if (!atEnd())
        fail(QStringLiteral("Unexpected \\end"));
    if (!sawAmpersand && !sawRowBreak) {
        if (rows.empty() || rows.front().empty())
            return emptyGroup();
        return std::move(rows.front().front());
    }
    return std::make_unique<MatrixNode>(sawAmpersand ? QStringLiteral("aligned") : QStringLiteral("gathered"),
                                        std::move(rows));
}

bool Parser::atStop(unsigned stops) const {
    const Token& token = current();
    switch (token.type) {
    case TokenType::eof:
        return true;
    case TokenType::rightBrace:
        return (stops & stopBrace) != 0;
    case TokenType::rightParen:
        return (stops & stopParen) != 0;
    case TokenType::rightBracket:
        // "]" closes something only inside a square bracket; at depth 0, as in (0, 1], it is an
        // ordinary symbol.
        return (stops & stopBracket) != 0 && _bracketDepth > 0;
    case TokenType::ampersand:
    case TokenType::backslashBackslash:
        return (stops & stopCell) != 0;
    case TokenType::command:
        if (token.value == QLatin1String("right"))
            return (stops & stopRight) != 0;
        if (token.value == QLatin1String("}"))
            return (stops & stopEscapedBrace) != 0;
        if (token.value == QLatin1String("end"))
            return (stops & stopCell) != 0;
        return false;
    default:
        return false;
    }
}

MathNodePtr Parser::parseSequence(unsigned stops) {
    // Depth is counted by the atoms that open groups; a sequence adds no level of its own.
    MathNodeList items;
    // Only a cell-level sequence of the outermost formula accepts a stray "}" as a symbol; any
    // other sequence without stopBrace fails on it.
    const bool topLevel = (stops & stopCell) != 0 && _topLevel;
    while (!atStop(stops)) {
        const Token& token = current();
        switch (token.type) {
        case TokenType::comma:
            advance();
            items.push_back(variable(QStringLiteral(",")));
            continue;
        case TokenType::rightParen:
        // Reached only when atStop did not claim the closer, as with the ")" left over after "[0,
        // 1)" falls back to a symbol.
        case TokenType::rightBracket: {
            // A closer without its opener is shown as the symbol it is.
            const QString text = advance().value;
            items.push_back(parseScripts(variable(text), false, false));
            continue;
        }
        case TokenType::rightBrace:
            if (!topLevel)
                fail(QStringLiteral("Unexpected token: ") + tokenTypeName(token.type));
            advance();
            items.push_back(parseScripts(variable(QStringLiteral("}")), false, false));
            continue;
        case TokenType::ampersand:
        case TokenType::backslashBackslash:
            fail(QStringLiteral("Unexpected token: ") + tokenTypeName(token.type));
        case TokenType::command:
            if (token.value == QLatin1String("right"))
                fail(QStringLiteral("Unexpected \\right"));
            if (token.value == QLatin1String("end"))
                fail(QStringLiteral("Unexpected \\end"));
            if (token.value == QLatin1String("}"))
                fail(QStringLiteral("Unexpected \\}"));
            if (isInfixFraction(token.value)) {
                // TeX's infix forms: {a \over b}, {n \choose k}, {a \atop b} take the whole group.
                const QString infix = advance().value;
                // Everything gathered so far is the upper part, and the rest of the sequence, up
                // to the same stops, is the lower part, which ends the sequence. A second \over
                // falls in the lower part, so a \over b \over c gives a over (b over c).
                MathNodePtr above = items.empty() ? emptyGroup() : groupOrSingle(std::move(items));
                MathNodePtr below = parseSequence(stops);
                if (infix == QLatin1String("over"))
                    return std::make_unique<FractionNode>(std::move(above), std::move(below));
                if (infix == QLatin1String("choose"))
                    return std::make_unique<BinomNode>(std::move(above), std::move(below));
                MathNodeList lines;
                lines.push_back(std::move(above));
                lines.push_back(std::move(below));
                return std::make_unique<SubstackNode>(std::move(lines));
            }
            break;
        default:
            break;
        }
        // A step that consumes no token would loop forever, so it is turned into an error at that
        // token.
        const size_t before = _index;
        items.push_back(parseEquation());
        if (_index == before)
            fail(QStringLiteral("Unexpected token: ") + tokenTypeName(current().type));
    }
    if (items.empty())
        return emptyGroup();
    return groupOrSingle(std::move(items));
}

MathNodePtr Parser::parseCell() {
    // A cell that starts with a relation (the "&= b" of aligned equations) has an empty left side,
    // so the relation keeps its space on both sides.
    if (!check(TokenType::equals) && !check(TokenType::lessThan) && !check(TokenType::greaterThan))
        return parseSequence(stopCell);
    // "&= b" yields binary("=", empty, b). Further relations chain to the left, so "&= a < b"
    // gives binary("<", binary("=", empty, a), b).
    const QString op = advance().value;
    // A relation alone in its cell (the "z & = & a" of an array) is just the sign.
    if (atStop(stopCell))
        return variable(op);
    MathNodePtr left = binary(op, emptyGroup(), parseExpression());
    while (check(TokenType::equals) || check(TokenType::lessThan) || check(TokenType::greaterThan)) {
        const QString next = advance().value;
        left = binary(next, std::move(left), parseExpression());
    }
    if (atStop(stopCell))
        return left;
    // Whatever ends the chain without ending the cell, such as the comma in "&= a, b", is parsed
    // as the rest of the cell and grouped after it.
    MathNodeList items;
    items.push_back(std::move(left));
    items.push_back(parseSequence(stopCell));
    return group(std::move(items));
}

std::vector<MatrixRow> Parser::parseCellRows(QList<int>* rowLines, QList<int>* dashedRowLines,
                                             bool* sawAmpersand, bool* sawRowBreak,
                                             std::vector<RowNumbering>* numbering) {
    std::vector<MatrixRow> rows;
    MatrixRow row;
    bool afterAmpersand = false;
    // These are the counters as they were when the current line began; storeRow compares them with
    // the current ones to tell whether this line raised either count.
    int tagsBefore = _tagCount;
    int noNumbersBefore = _noNumberCount;
    // A line of one empty cell (an empty line, or what follows a last \\) adds no row.
    auto storeRow = [&](MatrixRow& line) {
        const bool blank =
            line.size() == 1 && line.front()->is<GroupNode>() && line.front()->as<GroupNode>()->isEmpty();
        // Numbering gets an entry only for a stored row, so it stays index-aligned with rows; the
        // counters reset even for a dropped line.
        if (!line.empty() && !blank) {
            rows.push_back(std::move(line));
            if (numbering)
                numbering->push_back({_tagCount > tagsBefore, _noNumberCount > noNumbersBefore});
        }
        tagsBefore = _tagCount;
        noNumbersBefore = _noNumberCount;
        line = MatrixRow();
    };
    while (true) {
        // Rules are read only before a line's first cell. Each records the index of the last
        // stored row, so \hline before any row gives -1 and one after the first row gives 0.
        if (row.empty() && !afterAmpersand) {
            // Rules between lines.
            while (checkCommand("hline") || checkCommand("hdashline")) {
                const bool dashed = current().value == QLatin1String("hdashline");
                advance();
                QList<int>* lines = dashed ? dashedRowLines : rowLines;
                if (lines)
                    *lines << int(rows.size()) - 1;
            }
        }
        // Later cells go through parseCell so a cell that starts with a relation gets an empty
        // left side; the first cell does not.
        row.push_back(afterAmpersand ? parseCell() : parseSequence(stopCell));
        if (match(TokenType::ampersand)) {
            afterAmpersand = true;
            if (sawAmpersand)
                *sawAmpersand = true;
            continue;
        }
        afterAmpersand = false;
        if (match(TokenType::backslashBackslash)) {
            if (sawRowBreak)
                *sawRowBreak = true;
            storeRow(row);
            // An optional vertical space after the break (\\[4pt]) is not drawn.
            if (check(TokenType::leftBracket) && peek().type == TokenType::number &&
                peek(2).type == TokenType::variable) {
                size_t i = _index + 3;
                while (i < _tokens.size() && _tokens[i].type == TokenType::variable)
                    ++i;
                if (i < _tokens.size() && _tokens[i].type == TokenType::rightBracket)
                    _index = i + 1;
            }
            continue;
        }
        break;
    }
    storeRow(row);
    return rows;
}

MathNodePtr Parser::parseBracedBody(const QString& closeMessage) {
    if (match(TokenType::rightBrace))
        return emptyGroup();
    MathNodePtr content = parseSequence(stopBrace);
    expect(TokenType::rightBrace, closeMessage);
    return content;
}

MathNodePtr Parser::parseArgument(const QString& openMessage, const QString& closeMessage) {
    if (match(TokenType::leftBrace))
        return parseBracedBody(closeMessage);
    // TeX's shorthand: a single token is an argument (\frac12, \frac a b, \sqrt 2, \binom nk).
    Token& token = _tokens[_index];
    switch (token.type) {
    case TokenType::number:
        // In \frac12 the lexer yields one number "12", so the token is rewritten in place: the
        // argument is 1, and the token becomes "2" at pos + 1, ready to be the next argument.
        if (token.value.size() > 1) {
            // Only the first digit is the argument; the rest stays for what follows.
            const QString digit = token.value.left(1);
            token.value = token.value.mid(1);
            token.pos += 1;
            return std::make_unique<NumberNode>(digit.toDouble(), digit);
        }
        return parseNumber();
    case TokenType::variable:
    case TokenType::unknown:
        return variable(advance().value);
    case TokenType::command:
        if (token.value != QLatin1String("right") && token.value != QLatin1String("end") &&
            token.value != QLatin1String("}") && !token.value.isEmpty())
            return parseCommand();
        break;
    default:
        break;
    }
    fail(openMessage + QStringLiteral(", got ") + tokenTypeName(current().type));
}

MathNodePtr Parser::parseCommaSeparated() {
    return parseSequence(stopBrace | stopParen | stopBracket | stopRight | stopEscapedBrace);
}

MathNodePtr Parser::parseEquation() {
    // Relations associate to the left: "a < b = c" is (a < b) = c.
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
        // A sign with nothing after it in its group is a symbol (the charge of Fe^{3+}).
        const TokenType next = peek().type;
        // These closers mirror atStop, with "]" counting only inside a square bracket. In ^{3+}
        // the "+" meets "}", giving binary("", 3, "+"), and the loop ends since nothing follows in
        // that group.
        if (next == TokenType::rightBrace || next == TokenType::rightParen || next == TokenType::eof ||
            next == TokenType::ampersand || next == TokenType::backslashBackslash ||
            (next == TokenType::rightBracket && _bracketDepth > 0) ||
            (next == TokenType::command &&
             (peek().value == QLatin1String("right") || peek().value == QLatin1String("end")))) {
            left = binary(QString(), std::move(left), variable(advance().value));
            break;
        }
        const QString op = advance().value;
        left = binary(op, std::move(left), parseTerm());
    }
    return left;
}

MathNodePtr Parser::parseTerm() {
    // Adjacent factors with no operator, as in "2x", form a product with an empty operator.
    MathNodePtr left = parsePower();
    while (true) {
        if (check(TokenType::divide)) {
            advance();
            left = binary(QStringLiteral("/"), std::move(left), parsePower());
        } else if (check(TokenType::multiply)) {
            // The token after "*" is read before advancing; before a closer or eof the "*" is a
            // trailing symbol, as in {a*}.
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
    // True for tokens that can begin a factor. Signs and relations are left to the levels above,
    // and closing or infix commands end the term so parseSequence sees them.
    switch (token.type) {
    case TokenType::number:
    case TokenType::variable:
    case TokenType::leftParen:
    case TokenType::leftBracket:
    case TokenType::leftBrace:
    case TokenType::pipe:
    case TokenType::unknown:
    case TokenType::colon:
        return true;
    case TokenType::rightBracket:
        // A "]" outside any bracket joins the product as a stray symbol; inside one it closes the
        // bracket.
        return _bracketDepth == 0;
    case TokenType::command:
        return token.value != QLatin1String("right") && token.value != QLatin1String("end") &&
               token.value != QLatin1String("}") && !isInfixFraction(token.value);
    default:
        return false;
    }
}

MathNodePtr Parser::parsePower() {
    return parseScripts(parseUnary(), false, true);
}

namespace {

// A call f(x) needs a name: a letter, a Greek letter, a text or a decorated or styled letter; a
// symbol such as "!" or "|" before a parenthesis is no function (k!(n-k)!).
bool canBeCalled(const MathNode& base) {
    switch (base.kind()) {
    case MathNodeKind::variable: {
        const QString& name = base.as<VariableNode>()->name();
        // A name kept with its backslash, such as a Greek letter passed on by name, counts if it
        // holds more than the backslash; otherwise only a single letter counts.
        if (name.startsWith(QLatin1Char('\\')))
            return name.size() > 1;
        return name.size() == 1 && name.at(0).isLetter();
    }
    case MathNodeKind::text:
    case MathNodeKind::bold:
    case MathNodeKind::mathcal:
    case MathNodeKind::decoration:
        return true;
    default:
        return false;
    }
}

} // namespace

MathNodePtr Parser::parseScripts(MathNodePtr base, bool cells, bool allowCall) {
    MathNodePtr sup;
    MathNodePtr sub;
    bool anyScript = false;
    int primes = 0;
    while (true) {
        // Each ^ or _ reads one atom, so the script is a braced group, a number or one command.
        if (match(TokenType::caret)) {
            sup = parseAtom();
        } else if (match(TokenType::underscore)) {
            sub = parseAtom();
        } else if (check(TokenType::prime)) {
            // Every further prime nests the superscript one level deeper.
            if (++primes > kMaxNesting)
                throw NestingTooDeepException(current().pos);
            advance();
            MathNodePtr prime = variable(QString(QChar(0x2032)));
            // x'' gets a group of two primes, and x^2' a group of 2 and a prime.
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

    // A call is tried only on a base without scripts: f(x) is a call, while f^2(x) is a product.
    if (!anyScript && allowCall && check(TokenType::leftParen)) {
        // The key includes _bracketDepth because whether "]" ends a sequence depends on it, so one
        // "(" can fail at one depth and succeed at another.
        const auto key = std::make_pair(_index, _bracketDepth);
        if (canBeCalled(*base) && !_failedBrackets.count(key)) {
            const size_t savedIndex = _index;
            advance();
            MathNodePtr argument;
            try {
                argument = parseFunctionArgument();
                expect(TokenType::rightParen, QStringLiteral("Expected \")\" after function argument"));
            } catch (const NestingTooDeepException&) {
                throw;
            } catch (const ParseException&) {
                // An unclosed parenthesis is no call: it is read again as a symbol.
                _failedBrackets.insert(key);
                // parseAtom builds the same key for this "(", so when the term continues it turns
                // the parenthesis straight into a symbol instead of trying again. The rewind drops
                // whatever the failed attempt consumed.
                _index = savedIndex;
                return base;
            }
            // The call takes its scripts with allowCall false, so in f(x)(y) the second
            // parenthesis is a product factor rather than another call.
            MathNodePtr call;
            // A variable or text base becomes a named function. A bold, calligraphic or decorated
            // base keeps its node, with the parentheses drawn as symbols around the argument.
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
        // A sign right before a closer is just a symbol, as in (-).
        if (next == TokenType::rightBrace || next == TokenType::rightBracket || next == TokenType::rightParen)
            return variable(advance().value);
        // The sign is drawn either way (^{+\infty}, +5 V).
        const QString sign = advance().type == TokenType::minus ? QStringLiteral("-") : QStringLiteral("+");
        return std::make_unique<UnaryOpNode>(sign, parseUnary());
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
        // A parenthesis that never closes (the half-open interval (0, 1]) is a plain symbol, like
        // a square bracket.
        const size_t savedIndex = _index;
        // Trace of (0, 1]: at depth 0 the "]" is kept as a symbol and the sequence ends at eof.
        // expect then fails, the key is stored, and "(" becomes a symbol before ordinary input.
        const auto key = std::make_pair(savedIndex, _bracketDepth);
        advance();
        // An empty pair stays a pair.
        if (match(TokenType::rightParen))
            return std::make_unique<DelimiterNode>(QStringLiteral("("), QStringLiteral(")"), emptyGroup());
        if (!_failedBrackets.count(key)) {
            try {
                MathNodePtr content = parseSequence(stopParen | stopBracket);
                expect(TokenType::rightParen, QStringLiteral("Expected \")\""));
                return std::make_unique<DelimiterNode>(QStringLiteral("("), QStringLiteral(")"),
                                                       std::move(content));
            } catch (const NestingTooDeepException&) {
                throw;
            } catch (const ParseException&) {
                _failedBrackets.insert(key);
            }
        }
        _index = savedIndex + 1;
        return variable(QStringLiteral("("));
    }
    case TokenType::leftBrace:
        advance();
        return parseBracedBody(QStringLiteral("Expected \"}\""));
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
    case TokenType::colon:
        return variable(advance().value);
    case TokenType::unknown:
        // "~" is TeX's unbreakable space.
        if (token.value == QLatin1String("~")) {
            advance();
            return std::make_unique<SpaceNode>(QStringLiteral("em"), 0.3333);
        }
        return variable(advance().value);
    case TokenType::rightBracket:
        // A "]" with no open square bracket is a stray symbol; inside one it falls through to the
        // error.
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
        // Raising the depth makes "]" a closer inside. Trace of [0, 1): the sequence stops at ")",
        // expect fails, the key is stored and "[" becomes a symbol; the ")" is then a stray symbol
        // outside.
        ++_bracketDepth;
        try {
            MathNodePtr content = parseSequence(stopBracket | stopParen);
            expect(TokenType::rightBracket, QStringLiteral("Expected \"]\""));
            _bracketDepth = savedDepth;
            return std::make_unique<DelimiterNode>(QStringLiteral("["), QStringLiteral("]"),
                                                   std::move(content));
        } catch (const NestingTooDeepException&) {
            throw;
        } catch (const ParseException&) {
            _failedBrackets.insert(key);
        } catch (const NumberFormatException&) {
            // A malformed number inside the brackets also makes "[" a symbol; the number is then
            // read again outside them.
            _failedBrackets.insert(key);
        }
    }
    // The bracket does not close: it is a plain symbol and what follows is ordinary input.
    _index = savedIndex + 1;
    // The depth is restored here because an exception skips the restore on the success path.
    _bracketDepth = savedDepth;
    return variable(QStringLiteral("["));
}

MathNodePtr Parser::parseFunctionArgument() {
    // Only ")" ends the argument, so commas and "]" stay inside: f(x, y) has one argument
    // sequence.
    return parseSequence(stopParen);
}

MathNodePtr Parser::parseNumber() {
    const Token& first = advance();
    const int pos = first.pos;
    QString text = first.value;
    // Digits grouped by commas without spaces (10,000 or 1,234,567.5) are one number, as written.
    if (isDigits(text) && text.size() <= 3) {
        int end = pos + int(text.size());
        // The comma must touch both neighbours: its pos is the end of the digits before it, and
        // the next number starts one position later. 1,234,567.5 joins into one text and ends at
        // 567.5, because that group is longer than three; "1, 234" stays apart.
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
    // Commas are dropped only for the value, and the text keeps them. More than one dot fails
    // before conversion, so 3.14.15 raises NumberFormatException.
    bool ok = digits.count(QLatin1Char('.')) <= 1;
    const double value = ok ? digits.toDouble(&ok) : 0.0;
    if (!ok)
        throw NumberFormatException(text, pos);
    return std::make_unique<NumberNode>(value, text);
}

} // namespace quenda::formula
