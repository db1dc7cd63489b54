/*
 * Gives tokens a diagnostic text form, the length they covered in the source, and a hash.
 * tokenTypeName produces the "TokenType.name" text that toString embeds. sourceLength works the
 * covered length back out from the stored value.
 */
#include "formula/lexer/token.h"

#include <QHashFunctions>

namespace quenda::formula {

QString tokenTypeName(TokenType type) {
    // Starting from "unknown" covers any type that the switch does not list.
    const char* name = "unknown";
    switch (type) {
    case TokenType::number:
        name = "number";
        break;
    case TokenType::variable:
        name = "variable";
        break;
    case TokenType::command:
        name = "command";
        break;
    case TokenType::backslashBackslash:
        name = "backslashBackslash";
        break;
    case TokenType::plus:
        name = "plus";
        break;
    case TokenType::minus:
        name = "minus";
        break;
    case TokenType::multiply:
        name = "multiply";
        break;
    case TokenType::divide:
        name = "divide";
        break;
    case TokenType::caret:
        name = "caret";
        break;
    case TokenType::underscore:
        name = "underscore";
        break;
    case TokenType::prime:
        name = "prime";
        break;
    case TokenType::leftParen:
        name = "leftParen";
        break;
    case TokenType::rightParen:
        name = "rightParen";
        break;
    case TokenType::leftBrace:
        name = "leftBrace";
        break;
    case TokenType::rightBrace:
        name = "rightBrace";
        break;
    case TokenType::leftBracket:
        name = "leftBracket";
        break;
    case TokenType::rightBracket:
        name = "rightBracket";
        break;
    case TokenType::equals:
        name = "equals";
        break;
    case TokenType::lessThan:
        name = "lessThan";
        break;
    case TokenType::greaterThan:
        name = "greaterThan";
        break;
    case TokenType::pipe:
        name = "pipe";
        break;
    case TokenType::comma:
        name = "comma";
        break;
    case TokenType::ampersand:
        name = "ampersand";
        break;
    case TokenType::colon:
        name = "colon";
        break;
    case TokenType::lessEqual:
        name = "lessEqual";
        break;
    case TokenType::greaterEqual:
        name = "greaterEqual";
        break;
    case TokenType::notEquals:
        name = "notEquals";
        break;
    case TokenType::unknown:
        name = "unknown";
        break;
    case TokenType::eof:
        name = "eof";
        break;
    }
    // For example, TokenType::leftBrace gives "TokenType.leftBrace".
    return QStringLiteral("TokenType.") + QLatin1String(name);
}

int Token::sourceLength() const {
    // Command values drop their backslash, so one is added back: "\frac" has the value "frac" and
    // length 5, and "\{" has length 2. Other values, including the doubled backslash, are stored
    // whole, so eof has length 0.
    return type == TokenType::command ? int(value.size()) + 1 : int(value.size());
}

QString Token::toString() const {
    // The first arg call fills %1 and %2 and the second fills %3. A number token "12.5" at 0
    // therefore prints Token(TokenType.number, 12.5, 0).
    return QStringLiteral("Token(%1, %2, %3)").arg(tokenTypeName(type), value).arg(pos);
}

size_t qHash(const Token& token, size_t seed) noexcept {
    // Mixes type, value and position into the seed, so tokens that agree in all three hash alike.
    return qHashMulti(seed, int(token.type), token.value, token.pos);
}

} // namespace quenda::formula
