/*
 * Checks that the lexer turns source text into typed tokens, each with its value and start
 * position, and that every table case ends in eof at the source length. A table of sources is
 * compared against one-line renderings made by lex. Separate tests cover a surrogate pair,
 * repeated nextToken calls past the end, and Token equality and hashing.
 */
#include "formula/lexer/lexer.h"

#include "case_name.h"

#include <gtest/gtest.h>

#include <QSet>
#include <QStringList>

using namespace quenda::formula;

namespace {

// "kind value@pos" for every token, separated by spaces ("TokenType." dropped).
QString lex(const QString& source) {
    // mid(10) drops the ten characters of "TokenType.", so a token prints as, for example,
    // caret:^@1.
    QStringList parts;
    for (const Token& token : Lexer(source).tokenize())
        parts << tokenTypeName(token.type).mid(10) + QLatin1Char(':') + token.value + QLatin1Char('@') +
                     QString::number(token.pos);
    return parts.join(QLatin1Char(' '));
}

struct LexCase {
    const char* source;
    const char* tokens;
};

void PrintTo(const LexCase& c, std::ostream* os) {
    *os << quenda::test::caseName(c.source);
}

class LexerTable : public ::testing::TestWithParam<LexCase> {};

TEST_P(LexerTable, Tokenizes) {
    const LexCase& c = GetParam();
    EXPECT_EQ(lex(QString::fromUtf8(c.source)).toStdString(), c.tokens) << c.source;
}

// Positions count UTF-16 units from 0, and eof sits at the source length, after any trailing
// whitespace. A trailing backslash yields an empty command, and a leading dot is unknown, followed
// by a separate number.
INSTANTIATE_TEST_SUITE_P(
    Lexer, LexerTable,
    ::testing::Values(
        LexCase{"", "eof:@0"}, LexCase{" \t\n ", "eof:@4"},
        LexCase{"x^2", "variable:x@0 caret:^@1 number:2@2 eof:@3"},
        // Digits after a command form one number; letters are one token each.
        LexCase{"\\frac12", "command:frac@0 number:12@5 eof:@7"},
        LexCase{"abc", "variable:a@0 variable:b@1 variable:c@2 eof:@3"},
        LexCase{"a\\\\b", "variable:a@0 backslashBackslash:\\\\@1 variable:b@3 eof:@4"},
        LexCase{"\\{\\|\\,\\ ", "command:{@0 command:|@2 command:,@4 command: @6 eof:@8"},
        LexCase{"x\\", "variable:x@0 command:@1 eof:@2"},
        LexCase{"\\alpha2", "command:alpha@0 number:2@6 eof:@7"},
        LexCase{"3.14.15", "number:3.14.15@0 eof:@7"}, LexCase{".5", "unknown:.@0 number:5@1 eof:@2"},
        // Whitespace after a command is skipped; a carriage return is a character of its own.
        LexCase{"\\sin  x\r", "command:sin@0 variable:x@6 unknown:\r@7 eof:@8"},
        LexCase{"α", "unknown:α@0 eof:@1"},
        LexCase{"+-*/^_'()[]{}=<>|,&:;!?%",
                "plus:+@0 minus:-@1 multiply:*@2 divide:/@3 caret:^@4 underscore:_@5 prime:'@6 leftParen:(@7 "
                "rightParen:)@8 leftBracket:[@9 rightBracket:]@10 leftBrace:{@11 rightBrace:}@12 equals:=@13 "
                "lessThan:<@14 greaterThan:>@15 pipe:|@16 comma:,@17 ampersand:&@18 colon::@19 unknown:;@20 "
                "unknown:!@21 unknown:?@22 unknown:%@23 eof:@24"}));

// U+1D400 takes two UTF-16 units, so the lexer yields two unknown tokens, the first holding the
// high surrogate at position 0 and the second at position 1, then eof.
TEST(Lexer, CharacterOutsideTheBasicPlaneIsTwoUnknownTokens) {
    const QString source = QString::fromUcs4(U"\U0001D400");
    const auto tokens = Lexer(source).tokenize();
    ASSERT_EQ(tokens.size(), 3u);
    EXPECT_EQ(tokens[0].type, TokenType::unknown);
    EXPECT_EQ(tokens[0].value, QString(source.at(0)));
    EXPECT_EQ(tokens[1].pos, 1);
    EXPECT_EQ(tokens[2].type, TokenType::eof);
}

// After the last token, each further call returns eof at position 1, the length of "x".
TEST(Lexer, NextTokenKeepsReturningEofAtTheEnd) {
    Lexer lexer(QStringLiteral("x"));
    EXPECT_EQ(lexer.nextToken().type, TokenType::variable);
    for (int i = 0; i < 3; ++i) {
        const Token token = lexer.nextToken();
        EXPECT_EQ(token.type, TokenType::eof);
        EXPECT_EQ(token.pos, 1);
    }
}

// Tokens that differ in only one of type, value or position are unequal. The set holds two entries
// because a and its copy hash and compare alike.
TEST(Token, EqualityAndHashCoverTypeValueAndPosition) {
    const Token a{TokenType::variable, QStringLiteral("x"), 0};
    EXPECT_EQ(a, (Token{TokenType::variable, QStringLiteral("x"), 0}));
    EXPECT_NE(a, (Token{TokenType::variable, QStringLiteral("x"), 1}));
    EXPECT_NE(a, (Token{TokenType::variable, QStringLiteral("y"), 0}));
    EXPECT_NE(a, (Token{TokenType::unknown, QStringLiteral("x"), 0}));
    QSet<Token> set{a, Token{TokenType::variable, QStringLiteral("x"), 0}, Token{TokenType::number, "1", 0}};
    EXPECT_EQ(set.size(), 2);
    EXPECT_EQ(a.toString(), QStringLiteral("Token(TokenType.variable, x, 0)"));
}

} // namespace
