// The command rule: what each backslash command of the vocabulary parses into.
#include "formula/parser/command_table.h"
#include "formula/parser/parser.h"
#include "formula/parser/parser_support.h"

namespace quenda::formula {

using namespace detail;

namespace {

// The character of a delimiter command (\langle ...), or a null string.
QString delimiterCommandCharacter(const QString& name) {
    if (name == QLatin1String("langle"))
        return QString(QChar(0x27E8));
    if (name == QLatin1String("rangle"))
        return QString(QChar(0x27E9));
    if (name == QLatin1String("lbrace") || name == QLatin1String("{"))
        return QStringLiteral("{");
    if (name == QLatin1String("rbrace") || name == QLatin1String("}"))
        return QStringLiteral("}");
    if (name == QLatin1String("lfloor"))
        return QString(QChar(0x230A));
    if (name == QLatin1String("rfloor"))
        return QString(QChar(0x230B));
    if (name == QLatin1String("lceil"))
        return QString(QChar(0x2308));
    if (name == QLatin1String("rceil"))
        return QString(QChar(0x2309));
    if (name == QLatin1String("|"))
        return QString(QChar(0x2016));
    return QString();
}

bool isDelimiterToken(TokenType type) {
    switch (type) {
    case TokenType::leftParen:
    case TokenType::rightParen:
    case TokenType::leftBracket:
    case TokenType::rightBracket:
    case TokenType::leftBrace:
    case TokenType::rightBrace:
    case TokenType::pipe:
        return true;
    default:
        return false;
    }
}

MathNodePtr makeFontNode(MathNodeKind kind, MathNodePtr content) {
    switch (kind) {
    case MathNodeKind::mathcal:
        return std::make_unique<MathcalNode>(std::move(content));
    case MathNodeKind::mathbb:
        return std::make_unique<MathbbNode>(std::move(content));
    case MathNodeKind::mathfrak:
        return std::make_unique<MathfrakNode>(std::move(content));
    case MathNodeKind::mathscr:
        return std::make_unique<MathscrNode>(std::move(content));
    case MathNodeKind::mathtt:
        return std::make_unique<MathttNode>(std::move(content));
    case MathNodeKind::mathsf:
        return std::make_unique<MathsfNode>(std::move(content));
    default:
        return std::make_unique<BoldNode>(std::move(content));
    }
}

} // namespace

MathNodePtr Parser::parseCommand() {
    const QString name = advance().value;
    const CommandInfo& info = lookupCommand(name);
    switch (info.commandClass) {
    case CommandClass::fraction: {
        expect(TokenType::leftBrace, QStringLiteral("Expected \"{\" after \\frac"));
        MathNodePtr numerator = parseEquation();
        expect(TokenType::rightBrace, QStringLiteral("Expected \"}\" after numerator"));
        expect(TokenType::leftBrace, QStringLiteral("Expected \"{\" for denominator"));
        MathNodePtr denominator = parseEquation();
        expect(TokenType::rightBrace, QStringLiteral("Expected \"}\" after denominator"));
        return std::make_unique<FractionNode>(std::move(numerator), std::move(denominator));
    }
    case CommandClass::binom: {
        expect(TokenType::leftBrace, QStringLiteral("Expected \"{\" after \\binom"));
        MathNodePtr top = parseEquation();
        expect(TokenType::rightBrace, QStringLiteral("Expected \"}\" after top"));
        expect(TokenType::leftBrace, QStringLiteral("Expected \"{\" for bottom"));
        MathNodePtr bottom = parseEquation();
        expect(TokenType::rightBrace, QStringLiteral("Expected \"}\" after bottom"));
        return std::make_unique<BinomNode>(std::move(top), std::move(bottom));
    }
    case CommandClass::sqrt:
        return parseSqrt();
    case CommandClass::underset: {
        expect(TokenType::leftBrace, QStringLiteral("Expected \"{\" after \\underset"));
        MathNodePtr below = parseEquation();
        expect(TokenType::rightBrace, QStringLiteral("Expected \"}\" after underset subscript"));
        expect(TokenType::leftBrace, QStringLiteral("Expected \"{\" for underset content"));
        MathNodePtr content = parseEquation();
        expect(TokenType::rightBrace, QStringLiteral("Expected \"}\" after underset content"));
        return std::make_unique<SubscriptNode>(std::move(content), std::move(below));
    }
    case CommandClass::tag:
        expect(TokenType::leftBrace, QStringLiteral("Expected \"{\" after \\tag"));
        return std::make_unique<TagNode>(parseRawText(false));
    case CommandClass::namedFunction:
        return parseNamedFunction(name);
    case CommandClass::limitFunction:
        return parseBigOperator(std::make_unique<FunctionNode>(name, emptyGroup(), false));
    case CommandClass::realImaginary:
        if (match(TokenType::leftParen)) {
            MathNodePtr argument = parseFunctionArgument();
            expect(TokenType::rightParen, QStringLiteral("Expected \")\" after function argument"));
            return std::make_unique<FunctionNode>(info.payload, std::move(argument), true);
        }
        return variable(info.payload);
    case CommandClass::greek:
        return variable(QLatin1Char('\\') + name);
    case CommandClass::symbol:
        return variable(info.payload);
    case CommandClass::bigOperator:
        return parseBigOperator(variable(info.payload));
    case CommandClass::space:
        return std::make_unique<SpaceNode>(info.payload);
    case CommandClass::decoration:
        return std::make_unique<DecorationNode>(
            name, parseBracedOrAtom(QStringLiteral("Expected \"}\" after decoration content")));
    case CommandClass::left:
        return parseLeftRight();
    case CommandClass::text:
        expect(TokenType::leftBrace, QStringLiteral("Expected \"{\" after \\text"));
        return std::make_unique<TextNode>(parseRawText(true));
    case CommandClass::operatorName: {
        expect(TokenType::leftBrace, QStringLiteral("Expected \"{\" after \\operatorname"));
        QString text = parseRawText(false);
        return std::make_unique<FunctionNode>(std::move(text), emptyGroup(), false);
    }
    case CommandClass::bold:
        return std::make_unique<BoldNode>(
            parseBracedOrAtom(QStringLiteral("Expected \"}\" after bold content")));
    case CommandClass::font:
        return makeFontNode(info.fontKind,
                            parseBracedOrAtom(QStringLiteral("Expected \"}\" after %1 content").arg(name)));
    case CommandClass::xArrow:
        return parseXArrow(info.payload);
    case CommandClass::begin:
        return parseEnvironment();
    case CommandClass::substack:
        return parseSubstack();
    case CommandClass::escapedBrace:
        return parseEscapedBraces();
    case CommandClass::bigDelimiter:
        return parseBigDelimiter(name);
    case CommandClass::limits:
        return emptyGroup();
    case CommandClass::other:
        break;
    }
    return variable(QLatin1Char('\\') + name);
}

MathNodePtr Parser::parseBracedOrAtom(const QString& closeMessage) {
    if (match(TokenType::leftBrace)) {
        MathNodePtr content = parseEquation();
        expect(TokenType::rightBrace, closeMessage);
        return content;
    }
    return parseAtom();
}

MathNodePtr Parser::parseNamedFunction(const QString& name) {
    MathNodePtr sub;
    MathNodePtr sup;
    if (match(TokenType::underscore))
        sub = parseAtom();
    if (match(TokenType::caret))
        sup = parseAtom();
    MathNodePtr argument;
    bool hasParentheses = false;
    if (match(TokenType::leftBrace)) {
        argument = parseEquation();
        expect(TokenType::rightBrace, QStringLiteral("Expected \"}\" after function argument"));
    } else if (match(TokenType::leftParen)) {
        argument = parseFunctionArgument();
        expect(TokenType::rightParen, QStringLiteral("Expected \")\" after function argument"));
        hasParentheses = true;
    } else {
        argument = parseAtom();
    }
    MathNodePtr node = std::make_unique<FunctionNode>(name, std::move(argument), hasParentheses);
    if (sub)
        node = std::make_unique<SubscriptNode>(std::move(node), std::move(sub));
    if (sup)
        node = std::make_unique<SuperscriptNode>(std::move(node), std::move(sup));
    return node;
}

MathNodePtr Parser::parseBigOperator(MathNodePtr body) {
    std::optional<bool> limits;
    if (checkCommand("limits")) {
        advance();
        limits = true;
    } else if (checkCommand("nolimits")) {
        advance();
        limits = false;
    }
    MathNodePtr sub;
    MathNodePtr sup;
    while (check(TokenType::underscore) || check(TokenType::caret)) {
        const bool lower = advance().type == TokenType::underscore;
        // A repeated script mark is consumed without an atom of its own.
        if (lower && !sub)
            sub = parseAtom();
        else if (!lower && !sup)
            sup = parseAtom();
    }
    if (sub && sup)
        return std::make_unique<SubSuperscriptNode>(std::move(body), std::move(sub), std::move(sup), limits);
    if (sub)
        return std::make_unique<SubscriptNode>(std::move(body), std::move(sub), limits);
    if (sup)
        return std::make_unique<SuperscriptNode>(std::move(body), std::move(sup), limits);
    return body;
}

QString Parser::parseDelimiter() {
    const Token& token = current();
    if (isDelimiterToken(token.type))
        return advance().value;
    if (token.type == TokenType::command) {
        const QString character = delimiterCommandCharacter(token.value);
        if (!character.isNull()) {
            advance();
            return character;
        }
    }
    if (token.value == QLatin1String(".")) {
        advance();
        return QString(QLatin1String(""));
    }
    fail(QStringLiteral("Expected delimiter after \\left or \\right"));
}

MathNodePtr Parser::parseLeftRight() {
    const QString open = parseDelimiter();
    MathNodePtr content;
    if (checkCommand("right")) {
        content = emptyGroup();
    } else {
        // Commas are ordinary symbols inside \left( ... \right).
        content = parseCommaSeparated();
    }
    if (!checkCommand("right"))
        fail(QStringLiteral("Expected \\right"));
    advance();
    const QString close = parseDelimiter();
    return std::make_unique<DelimiterNode>(open, close, std::move(content));
}

MathNodePtr Parser::parseBigDelimiter(const QString& name) {
    int level = 1;
    if (name.startsWith(QLatin1String("Bigg")))
        level = 4;
    else if (name.startsWith(QLatin1String("bigg")))
        level = 3;
    else if (name.startsWith(QLatin1String("Big")))
        level = 2;

    const Token& token = current();
    QString character;
    if (isDelimiterToken(token.type))
        character = token.value;
    else if (token.type == TokenType::command)
        character = delimiterCommandCharacter(token.value);
    if (character.isNull()) {
        if (atEnd())
            fail(QStringLiteral("Expected delimiter after \\big command"));
        fail(QStringLiteral("Expected delimiter after \\big command, got ") + tokenTypeName(token.type));
    }
    advance();
    if (name.endsWith(QLatin1Char('r')))
        return std::make_unique<DelimiterNode>(QString(QLatin1String("")), character, emptyGroup(), level);
    return std::make_unique<DelimiterNode>(character, QString(QLatin1String("")), emptyGroup(), level);
}

MathNodePtr Parser::parseEscapedBraces() {
    MathNodePtr content;
    if (checkCommand("}"))
        content = emptyGroup();
    else
        content = parseCommaSeparated();
    if (!checkCommand("}"))
        fail(QStringLiteral("Expected \\}"));
    advance();
    return std::make_unique<DelimiterNode>(QStringLiteral("{"), QStringLiteral("}"), std::move(content));
}

MathNodePtr Parser::parseSqrt() {
    MathNodePtr index;
    if (match(TokenType::leftBracket)) {
        index = parseSqrtIndex();
        expect(TokenType::rightBracket, QStringLiteral("Expected \"]\" after sqrt index"));
    }
    expect(TokenType::leftBrace, QStringLiteral("Expected \"{\" after \\sqrt"));
    MathNodePtr radicand = parseEquation();
    expect(TokenType::rightBrace, QStringLiteral("Expected \"}\" after radicand"));
    return std::make_unique<SqrtNode>(std::move(index), std::move(radicand));
}

MathNodePtr Parser::parseSqrtIndex() {
    MathNodeList items;
    while (!atEnd() && !check(TokenType::rightBracket)) {
        const Token& token = current();
        if (token.type == TokenType::number)
            items.push_back(parseNumber());
        else if (token.type == TokenType::variable)
            items.push_back(variable(advance().value));
        else if (token.type == TokenType::command)
            items.push_back(parseCommand());
        else
            break; // any other token ends the index; the caller then expects "]"
        if (check(TokenType::plus) || check(TokenType::minus))
            items.push_back(variable(advance().value));
    }
    if (items.empty())
        return emptyGroup();
    return groupOrSingle(std::move(items));
}

MathNodePtr Parser::parseXArrow(const QString& direction) {
    MathNodePtr below;
    if (match(TokenType::leftBracket)) {
        // The bracketed label is closed by "]", not continued by it.
        const int savedDepth = _bracketDepth++;
        below = parseEquation();
        expect(TokenType::rightBracket, QStringLiteral("Expected \"]\" after xarrow subscript"));
        _bracketDepth = savedDepth;
    }
    expect(TokenType::leftBrace,
           QStringLiteral("Expected \"{\" after \\x") + direction + QStringLiteral("arrow"));
    MathNodePtr above = parseEquation();
    expect(TokenType::rightBrace, QStringLiteral("Expected \"}\" after xarrow label"));
    return std::make_unique<XArrowNode>(direction, std::move(above), std::move(below));
}

MathNodePtr Parser::parseSubstack() {
    expect(TokenType::leftBrace, QStringLiteral("Expected \"{\" after \\substack"));
    MathNodeList lines;
    MathNodeList line;
    while (!atEnd() && !check(TokenType::rightBrace)) {
        if (match(TokenType::backslashBackslash)) {
            lines.push_back(line.empty() ? emptyGroup() : groupOrSingle(std::move(line)));
            line.clear();
            continue;
        }
        line.push_back(parseAtom());
    }
    if (!line.empty())
        lines.push_back(groupOrSingle(std::move(line)));
    expect(TokenType::rightBrace, QStringLiteral("Expected \"}\" after \\substack content"));
    return std::make_unique<SubstackNode>(std::move(lines));
}

QString Parser::parseRawText(bool keepSpaces) {
    QString text;
    int depth = 1;
    int previousEnd = -1;
    while (true) {
        if (atEnd())
            expect(TokenType::rightBrace, QStringLiteral("Expected \"}\""));
        const Token& token = current();
        if (token.type == TokenType::rightBrace && --depth == 0) {
            advance();
            return text;
        }
        if (token.type == TokenType::leftBrace)
            ++depth;
        if (keepSpaces && previousEnd >= 0 && token.pos > previousEnd)
            text += QLatin1Char(' ');
        text += token.value;
        previousEnd = token.pos + token.sourceLength();
        advance();
    }
}

} // namespace quenda::formula
