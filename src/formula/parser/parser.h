#pragma once

#include "formula/ast/math_node.h"
#include "formula/lexer/token.h"
#include "formula/parser/parse_exception.h"

#include <QStringList>

#include <set>
#include <utility>
#include <vector>

namespace quenda::formula {

// Recursive-descent parser from a LaTeX math source to a MathNode tree. One token of look-ahead
// (two in a few places). Throws ParseException for syntax errors and NumberFormatException for a
// number token that is not a decimal number. A parser object can be reused; every parse() starts
// afresh.
class Parser {
public:
    // How deep groups, scripts and commands may nest before the parse is refused.
    static constexpr int kMaxNesting = 128;

    MathNodePtr parse(const QString& source);

    // The commands of the last parse that are outside the vocabulary and therefore shown as their
    // source text (without the backslash), in order of appearance, each once.
    const QStringList& unknownCommands() const { return _unknownCommands; }
    // Whether the last parse gave any equation a number or a tag.
    bool hasTags() const { return _tagCount > 0 || _equationNumber > 0; }

private:
    friend class NestingGuard;

    // Token operations.
    const Token& current() const { return _tokens[_index]; }
    const Token& peek(int ahead = 1) const;
    bool atEnd() const { return current().type == TokenType::eof; }
    bool check(TokenType type) const { return !atEnd() && current().type == type; }
    bool checkCommand(const char* name) const;
    bool match(TokenType type);
    const Token& advance();
    const Token& expect(TokenType type, const QString& message);
    [[noreturn]] void fail(const QString& message) const;

    // Where a sequence of items ends (besides the end of the source).
    enum StopAt : unsigned {
        stopBrace = 1,         // }
        stopParen = 2,         // )
        stopBracket = 4,       // ] closing a bracket
        stopRight = 8,         // \right
        stopEscapedBrace = 16, // \}
        stopCell = 32,         // & \\ \end
    };

    // The grammar (parser.cpp).
    MathNodePtr parseTopLevel();
    // Items up to a stop: comma-separated equations, with stray closers and colons shown as
    // symbols. Several items become a GroupNode, none an empty one.
    MathNodePtr parseSequence(unsigned stops);
    bool atStop(unsigned stops) const;
    // Whether a line of cells carries a \tag of its own or a \notag.
    struct RowNumbering {
        bool tagged = false;
        bool unnumbered = false;
    };
    // Cells separated by & and lines separated by \\ up to \end or the end of the source.
    std::vector<MatrixRow> parseCellRows(QList<int>* rowLines, QList<int>* dashedRowLines, bool* sawAmpersand,
                                         bool* sawRowBreak, std::vector<RowNumbering>* numbering = nullptr);
    // The next equation number as a tag.
    MathNodePtr nextNumber();
    MathNodePtr parseCell();
    // The body of a group whose opening brace has been consumed, up to and including "}".
    MathNodePtr parseBracedBody(const QString& closeMessage);
    // A macro argument: a braced group, or one token (\frac12, \sqrt x, \binom nk).
    MathNodePtr parseArgument(const QString& openMessage, const QString& closeMessage);
    MathNodePtr parseCommaSeparated();
    MathNodePtr parseEquation();
    MathNodePtr parseExpression();
    MathNodePtr parseTerm();
    MathNodePtr parsePower();
    MathNodePtr parseScripts(MathNodePtr base, bool cells, bool allowCall);
    MathNodePtr parseUnary();
    MathNodePtr parseAtom();
    MathNodePtr parseFunctionArgument();
    MathNodePtr parseNumber();
    MathNodePtr parseSquareBracket();
    bool startsImplicitProduct(const Token& token) const;
    static bool isInfixFraction(const QString& name);

    // Commands (parser_commands.cpp). The current token is the command.
    MathNodePtr parseCommand();
    MathNodePtr parseNamedFunction(const QString& name);
    MathNodePtr parseBigOperator(MathNodePtr body, std::optional<bool> defaultLimits = std::nullopt);
    MathNodePtr parseSkip(const QString& name);
    MathNodePtr parseBracedOrAtom(const QString& closeMessage);
    MathNodePtr parseLeftRight();
    MathNodePtr parseBigDelimiter(const QString& name);
    MathNodePtr parseEscapedBraces();
    MathNodePtr parseSqrt();
    MathNodePtr parseSqrtIndex();
    MathNodePtr parseXArrow(const QString& direction);
    MathNodePtr parseSubstack();
    MathNodePtr parseRestOfGroup();
    MathNodePtr parseChemistry(const QString& name);
    MathNodePtr parseVerb();
    MathNodePtr parseSideSet();
    MathNodePtr parseColorBox(bool framed);
    // A text-mode argument ({words $math$ words}) as formula nodes.
    MathNodePtr parseTextArgument(const QString& name);
    // The source between the braces of a group whose "{" is the current token; the tokens up to
    // and including the closing "}" are consumed.
    QString rawGroup(const QString& name);
    // Parses formula source made up by the parser itself (\ce, text arguments) into a node.
    MathNodePtr parseSubSource(const QString& source, const QString& name, bool chemistry = false);
    bool startsArgument() const;
    QString parseDelimiter();
    QString parseRawText(bool keepSpaces);

    // Environments and matrix cells (parser_environments.cpp).
    MathNodePtr parseEnvironment();
    QString readName();
    void expectEnd(const QString& name);

    QString _source;
    std::vector<Token> _tokens;
    size_t _index = 0;
    int _bracketDepth = 0;
    int _nesting = 0;
    // Square brackets (token index, bracket depth) whose attempt to close has failed once: a second
    // attempt from the same state fails the same way, so it is not tried again.
    std::set<std::pair<size_t, int>> _failedBrackets;
    QStringList _unknownCommands;
    // Whether cells being read belong to the top level (not to an environment).
    bool _topLevel = true;
    // \tag and \notag seen so far, and the last equation number given.
    int _tagCount = 0;
    int _noNumberCount = 0;
    int _equationNumber = 0;
    // Reading the source a \ce made: its arrows are reaction arrows.
    bool _chemistry = false;
};

} // namespace quenda::formula
