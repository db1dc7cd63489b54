#pragma once

#include <QString>

namespace quenda::formula {

// The kinds of token the lexer produces. lessEqual, greaterEqual and notEquals are never produced
// by the lexer; the parser's relation level accepts them all the same.
enum class TokenType {
    number,
    variable,
    command,
    backslashBackslash,
    plus,
    minus,
    multiply,
    divide,
    caret,
    underscore,
    prime,
    leftParen,
    rightParen,
    leftBrace,
    rightBrace,
    leftBracket,
    rightBracket,
    equals,
    lessThan,
    greaterThan,
    pipe,
    comma,
    ampersand,
    colon,
    lessEqual,
    greaterEqual,
    notEquals,
    unknown,
    eof,
};

// "TokenType.<kind>", the form used in parse error messages.
QString tokenTypeName(TokenType type);

// One token of a formula source. `pos` counts UTF-16 code units; for a command `value` is the name
// without its backslash.
struct Token {
    TokenType type = TokenType::eof;
    QString value;
    int pos = 0;

    // Number of source characters the token spans (a command's backslash included).
    int sourceLength() const;
    QString toString() const;

    friend bool operator==(const Token& a, const Token& b) {
        return a.type == b.type && a.pos == b.pos && a.value == b.value;
    }
};

size_t qHash(const Token& token, size_t seed = 0) noexcept;

} // namespace quenda::formula
