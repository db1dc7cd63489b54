/*
 * Scans a formula source left to right with one cursor, _index, which both nextToken and
 * _readCommand advance. nextToken skips blanks and then chooses the token kind from the first
 * character. A digit run becomes a number, one ASCII letter becomes a variable, and a backslash
 * becomes either a line-break pair or a command. Listed punctuation gets its own kind and anything
 * else is unknown. tokenize calls nextToken until it reaches eof.
 */
#include "formula/lexer/lexer.h"

namespace quenda::formula {

namespace {

// Only ASCII letters count; Greek or other non-ASCII letters fall through to unknown tokens.
bool isAsciiLetter(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
}

bool isAsciiDigit(QChar c) {
    const char16_t u = c.unicode();
    return u >= '0' && u <= '9';
}

// The single characters that have a kind of their own.
bool singleCharType(char16_t c, TokenType& type) {
    // On a miss it returns false and leaves `type` unassigned, so callers must check the result
    // first.
    switch (c) {
    case '+':
        type = TokenType::plus;
        return true;
    case '-':
        type = TokenType::minus;
        return true;
    case '*':
        type = TokenType::multiply;
        return true;
    case '/':
        type = TokenType::divide;
        return true;
    case '^':
        type = TokenType::caret;
        return true;
    case '_':
        type = TokenType::underscore;
        return true;
    case '\'':
        type = TokenType::prime;
        return true;
    case '(':
        type = TokenType::leftParen;
        return true;
    case ')':
        type = TokenType::rightParen;
        return true;
    case '{':
        type = TokenType::leftBrace;
        return true;
    case '}':
        type = TokenType::rightBrace;
        return true;
    case '[':
        type = TokenType::leftBracket;
        return true;
    case ']':
        type = TokenType::rightBracket;
        return true;
    case '=':
        type = TokenType::equals;
        return true;
    case '<':
        type = TokenType::lessThan;
        return true;
    case '>':
        type = TokenType::greaterThan;
        return true;
    case '|':
        type = TokenType::pipe;
        return true;
    case ',':
        type = TokenType::comma;
        return true;
    case '&':
        type = TokenType::ampersand;
        return true;
    case ':':
        type = TokenType::colon;
        return true;
    default:
        return false;
    }
}

} // namespace

Lexer::Lexer(QString source) : _source(std::move(source)) {}

std::vector<Token> Lexer::tokenize() {
    std::vector<Token> tokens;
    // Every token but eof consumes at least one character, so n characters give at most n + 1
    // tokens.
    tokens.reserve(size_t(_source.size()) + 1);
    while (true) {
        tokens.push_back(nextToken());
        if (tokens.back().type == TokenType::eof)
            return tokens;
    }
}

Token Lexer::nextToken() {
    const qsizetype n = _source.size();
    // Only space, tab and line feed are skipped; a carriage return becomes an unknown token.
    while (_index < n) {
        const char16_t c = _source.at(_index).unicode();
        if (c != ' ' && c != '\t' && c != '\n')
            break;
        ++_index;
    }
    if (_index >= n)
        return Token{TokenType::eof, QString(), int(n)};

    const QChar c = _source.at(_index);
    const int pos = int(_index);
    if (isAsciiDigit(c)) {
        qsizetype end = _index + 1;
        // Dots are accepted anywhere after the first digit, so "1.2.3" is one token, while the dot
        // of ".5" is unknown. For example, "12.5x" gives the number "12.5" at 0 and the variable
        // "x" at 4.
        while (end < n && (isAsciiDigit(_source.at(end)) || _source.at(end) == u'.'))
            ++end;
        Token token{TokenType::number, _source.mid(_index, end - _index), pos};
        _index = end;
        return token;
    }
    if (isAsciiLetter(c)) {
        ++_index;
        return Token{TokenType::variable, QString(c), pos};
    }
    if (c == u'\\') {
        // This check runs first; otherwise _readCommand would return a command whose value is the
        // second backslash.
        if (_index + 1 < n && _source.at(_index + 1) == u'\\') {
            _index += 2;
            return Token{TokenType::backslashBackslash, QStringLiteral("\\\\"), pos};
        }
        return _readCommand();
    }
    TokenType type;
    if (singleCharType(c.unicode(), type)) {
        ++_index;
        return Token{type, QString(c), pos};
    }
    ++_index;
    return Token{TokenType::unknown, QString(c), pos};
}

Token Lexer::_readCommand() {
    const int pos = int(_index);
    ++_index; // the backslash
    const qsizetype n = _source.size();
    // A non-letter after the backslash forms a one-character command, so "\{" has the value "{". A
    // backslash at the very end skips this branch, and the loop below yields a command with an
    // empty value.
    if (_index < n && !isAsciiLetter(_source.at(_index))) {
        Token token{TokenType::command, QString(_source.at(_index)), pos};
        ++_index;
        return token;
    }
    const qsizetype start = _index;
    while (_index < n && isAsciiLetter(_source.at(_index)))
        ++_index;
    // pos points at the backslash: "\alpha2" gives the command "alpha" at 0, then the number "2"
    // at 6.
    return Token{TokenType::command, _source.mid(start, _index - start), pos};
}

} // namespace quenda::formula
