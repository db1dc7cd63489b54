#pragma once

#include "formula/lexer/token.h"

#include <vector>

namespace quenda::formula {

// Cuts a LaTeX math source into tokens. Whitespace (space, tab, line feed) separates tokens and
// never becomes part of one.
class Lexer {
public:
    explicit Lexer(QString source);

    // The whole source as tokens; always ends with exactly one eof token.
    std::vector<Token> tokenize();
    // The next token; at the end of the source an eof token, again on every call.
    Token nextToken();

private:
    Token _readCommand();

    QString _source;
    qsizetype _index = 0;
};

} // namespace quenda::formula
