// Environments (\begin ... \end), the row rule and the small grammar of matrix cells.
#include "formula/parser/parser.h"
#include "formula/parser/parser_support.h"

namespace quenda::formula {

using namespace detail;

namespace {

bool isRowEnvironment(const QString& name) {
    static const QStringList names = {
        QStringLiteral("matrix"),   QStringLiteral("pmatrix"), QStringLiteral("bmatrix"),
        QStringLiteral("vmatrix"),  QStringLiteral("Vmatrix"), QStringLiteral("Bmatrix"),
        QStringLiteral("cases"),    QStringLiteral("aligned"), QStringLiteral("gather"),
        QStringLiteral("gathered"),
    };
    return names.contains(name);
}

std::optional<QList<int>> noneIfEmpty(QList<int> values) {
    if (values.isEmpty())
        return std::nullopt;
    return values;
}

} // namespace

MathNodePtr Parser::parseEnvironment() {
    expect(TokenType::leftBrace, QStringLiteral("Expected \"{\" after \\begin"));
    const QString name = readName();
    expect(TokenType::rightBrace, QStringLiteral("Expected \"}\" after environment name"));

    if (isRowEnvironment(name)) {
        std::vector<MatrixRow> rows = parseRows(nullptr, nullptr);
        expectEnd(name);
        return std::make_unique<MatrixNode>(name, std::move(rows));
    }
    if (name != QLatin1String("array"))
        fail(QStringLiteral("Unknown environment: ") + name);

    expect(TokenType::leftBrace, QStringLiteral("Expected \"{\" after \\begin{array}"));
    QList<int> columnLines;
    QList<int> dashedColumnLines;
    int letters = 0;
    while (!atEnd() && !check(TokenType::rightBrace)) {
        const Token& token = advance();
        if (token.type == TokenType::variable)
            ++letters;
        else if (token.type == TokenType::pipe)
            columnLines << letters - 1;
        else if (token.type == TokenType::colon)
            dashedColumnLines << letters - 1;
    }
    expect(TokenType::rightBrace, QStringLiteral("Expected \"}\" after array alignment"));
    QList<int> dashedRowLines;
    std::vector<MatrixRow> rows = parseRows(&dashedRowLines, nullptr);
    expectEnd(QStringLiteral("array"));
    return std::make_unique<MatrixNode>(QStringLiteral("matrix"), std::move(rows), noneIfEmpty(columnLines),
                                        noneIfEmpty(dashedColumnLines), noneIfEmpty(dashedRowLines));
}

QString Parser::readName() {
    QString name;
    while (check(TokenType::variable))
        name += advance().value;
    if (name.isEmpty())
        fail(QStringLiteral("Expected name"));
    return name;
}

void Parser::expectEnd(const QString& name) {
    const QString message = QStringLiteral("Expected \\end{") + name + QLatin1Char('}');
    if (!checkCommand("end"))
        fail(message);
    advance();
    expect(TokenType::leftBrace, QStringLiteral("Expected \"{\" after \\end"));
    QString endName;
    while (check(TokenType::variable))
        endName += advance().value;
    if (endName != name)
        fail(message);
    expect(TokenType::rightBrace, QStringLiteral("Expected \"}\" after environment name"));
}

std::vector<MatrixRow> Parser::parseRows(QList<int>* dashedRowLines, bool* sawAmpersand) {
    std::vector<MatrixRow> rows;
    MatrixRow row;
    while (!atEnd() && !checkCommand("end")) {
        if (match(TokenType::backslashBackslash)) {
            if (!row.empty())
                rows.push_back(std::move(row));
            row = MatrixRow();
            continue;
        }
        if (match(TokenType::ampersand)) {
            if (sawAmpersand)
                *sawAmpersand = true;
            continue;
        }
        if (dashedRowLines && checkCommand("hdashline")) {
            advance();
            if (!row.empty())
                rows.push_back(std::move(row));
            row = MatrixRow();
            *dashedRowLines << int(rows.size()) - 1;
            continue;
        }
        const size_t before = _index;
        row.push_back(parseCellExpression());
        if (_index == before)
            fail(QStringLiteral("Unexpected token in matrix cell: ") + tokenTypeName(current().type));
    }
    if (!row.empty())
        rows.push_back(std::move(row));
    return rows;
}

MathNodePtr Parser::parseCellExpression() {
    MathNodePtr left;
    if (check(TokenType::equals) || check(TokenType::lessThan) || check(TokenType::greaterThan)) {
        const QString op = advance().value;
        left = binary(op, emptyGroup(), parseCellTerm());
    } else {
        left = parseCellTerm();
    }
    while (check(TokenType::equals) || check(TokenType::lessThan) || check(TokenType::greaterThan) ||
           check(TokenType::plus) || check(TokenType::minus)) {
        const QString op = advance().value;
        left = binary(op, std::move(left), parseCellTerm());
    }
    if (check(TokenType::comma) || check(TokenType::unknown)) {
        MathNodeList items;
        items.push_back(std::move(left));
        items.push_back(variable(advance().value));
        return group(std::move(items));
    }
    return left;
}

MathNodePtr Parser::parseCellTerm() {
    MathNodePtr left = parseCellPower();
    while (true) {
        if (check(TokenType::multiply) || check(TokenType::divide)) {
            const QString op = advance().value;
            left = binary(op, std::move(left), parseCellPower());
        } else if (startsCellProduct(current())) {
            left = binary(QString(), std::move(left), parseCellPower());
        } else {
            return left;
        }
    }
}

bool Parser::startsCellProduct(const Token& token) const {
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
        return token.value != QLatin1String("end") && token.value != QLatin1String("}");
    default:
        return false;
    }
}

MathNodePtr Parser::parseCellPower() {
    return parseScripts(parseCellUnary(), true, false);
}

MathNodePtr Parser::parseCellUnary() {
    NestingGuard guard(*this);
    if (check(TokenType::plus) || check(TokenType::minus)) {
        const TokenType next = peek().type;
        if (next == TokenType::rightBrace || next == TokenType::rightBracket || next == TokenType::rightParen)
            return variable(advance().value);
        if (advance().type == TokenType::minus)
            return std::make_unique<UnaryOpNode>(QStringLiteral("-"), parseCellUnary());
        return parseCellUnary();
    }
    return parseCellAtom();
}

MathNodePtr Parser::parseCellAtom() {
    NestingGuard guard(*this);
    const Token& token = current();
    switch (token.type) {
    case TokenType::number:
        return parseNumber();
    case TokenType::variable:
        return variable(advance().value);
    case TokenType::leftParen: {
        advance();
        if (match(TokenType::rightParen))
            return std::make_unique<DelimiterNode>(QStringLiteral("("), QStringLiteral(")"), emptyGroup());
        MathNodePtr content = parseCellExpression();
        expect(TokenType::rightParen, QStringLiteral("Expected \")\""));
        return std::make_unique<DelimiterNode>(QStringLiteral("("), QStringLiteral(")"), std::move(content));
    }
    case TokenType::leftBrace: {
        advance();
        if (match(TokenType::rightBrace))
            return emptyGroup();
        MathNodePtr first = parseCellExpression();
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
            items.push_back(parseCellExpression());
        }
        expect(TokenType::rightBrace, QStringLiteral("Expected \"}\""));
        return group(std::move(items));
    }
    case TokenType::command:
        if (token.value == QLatin1String("end"))
            return emptyGroup();
        return parseCommand();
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
    case TokenType::ampersand:
    case TokenType::backslashBackslash:
        return emptyGroup();
    default:
        break;
    }
    fail(QStringLiteral("Unexpected token in matrix cell: ") + tokenTypeName(token.type));
}

} // namespace quenda::formula
