// Environments (\begin ... \end): matrices, cases, aligned and gathered lines, arrays.
#include "formula/parser/parser.h"
#include "formula/parser/parser_support.h"

#include <algorithm>

namespace quenda::formula {

using namespace detail;

namespace {

// Names whose body is parsed directly as rows of cells, with no column specification. The array
// forms are handled separately. The list is built once and matched exactly and case-sensitively,
// so "Matrix" counts as unknown.
bool isRowEnvironment(const QString& name) {
    static const QStringList names = {
        QStringLiteral("matrix"),      QStringLiteral("pmatrix"),   QStringLiteral("bmatrix"),
        QStringLiteral("vmatrix"),     QStringLiteral("Vmatrix"),   QStringLiteral("Bmatrix"),
        QStringLiteral("smallmatrix"), QStringLiteral("cases"),     QStringLiteral("dcases"),
        QStringLiteral("rcases"),      QStringLiteral("aligned"),   QStringLiteral("align"),
        QStringLiteral("align*"),      QStringLiteral("alignat"),   QStringLiteral("alignat*"),
        QStringLiteral("alignedat"),   QStringLiteral("split"),     QStringLiteral("flalign"),
        QStringLiteral("flalign*"),    QStringLiteral("gather"),    QStringLiteral("gather*"),
        QStringLiteral("gathered"),    QStringLiteral("equation"),  QStringLiteral("equation*"),
        QStringLiteral("multline"),    QStringLiteral("multline*"), QStringLiteral("matrix*"),
        QStringLiteral("pmatrix*"),    QStringLiteral("bmatrix*"),  QStringLiteral("vmatrix*"),
        QStringLiteral("Vmatrix*"),    QStringLiteral("Bmatrix*"),
    };
    return names.contains(name);
}

// MatrixNode receives nullopt instead of an empty list of line positions.
std::optional<QList<int>> noneIfEmpty(QList<int> values) {
    if (values.isEmpty())
        return std::nullopt;
    return values;
}

} // namespace

// Called with the token stream just after \begin. It reads the name and rejects unknown
// environments, skips the optional arguments, and parses the cells up to the matching \end.
// Numbered environments get TagNodes appended.
MathNodePtr Parser::parseEnvironment() {
    expect(TokenType::leftBrace, QStringLiteral("Expected \"{\" after \\begin"));
    const QString name = readName();
    expect(TokenType::rightBrace, QStringLiteral("Expected \"}\" after environment name"));

    // Cells inside an environment are no longer top-level lines.
    const bool wasTopLevel = _topLevel;
    _topLevel = false;
    // The destructor restores _topLevel on every way out of this function, including when an
    // exception propagates.
    struct Restore {
        bool& flag;
        bool value;
        ~Restore() { flag = value; }
    } restore{_topLevel, wasTopLevel};

    // These three take a braced column specification and use the second path below.
    const bool isArray = name == QLatin1String("array") || name == QLatin1String("darray") ||
                         name == QLatin1String("subarray");
    if (!isRowEnvironment(name) && !isArray)
        fail(QStringLiteral("Unknown environment: ") + name);

    // alignat{n}: the column-pair count is not needed. pmatrix*[r]: the alignment is not used.
    if (name.startsWith(QLatin1String("alignat")) || name == QLatin1String("alignedat")) {
        // The braced count is read as raw text and discarded. Without a brace, nothing is
        // consumed.
        if (match(TokenType::leftBrace))
            parseRawText(false);
    }
    if (name.endsWith(QLatin1String("matrix*")) && check(TokenType::leftBracket)) {
        // Skips tokens up to and including the closing bracket. An unclosed bracket stops at the
        // end of input.
        while (!atEnd() && !match(TokenType::rightBracket))
            advance();
    }

    if (!isArray) {
        QList<int> rowLines;
        QList<int> dashedRowLines;
        std::vector<RowNumbering> numbering;
        // Besides the cells, this collects the positions of solid and dashed row lines and one
        // numbering record per row.
        std::vector<MatrixRow> rows = parseCellRows(&rowLines, &dashedRowLines, nullptr, nullptr, &numbering);
        expectEnd(name);
        // Numbered environments: equation and multline take one number, align, gather and their
        // kin one per line; \tag replaces a number and \notag drops it.
        const bool wholeNumbered = name == QLatin1String("equation") || name == QLatin1String("multline");
        const bool linesNumbered = name == QLatin1String("align") || name == QLatin1String("gather") ||
                                   name == QLatin1String("alignat") || name == QLatin1String("flalign");
        MathNodePtr number;
        if (wholeNumbered) {
            // A single \tag or \notag in any row suppresses the one automatic number.
            const bool marked = std::any_of(numbering.begin(), numbering.end(), [](const RowNumbering& row) {
                return row.tagged || row.unnumbered;
            });
            if (!marked)
                number = nextNumber();
            // For multline the number is moved into the last cell of the last row, which leaves
            // `number` null so the matrix is returned alone below. When there is no last cell, the
            // number stays and is appended after the matrix.
            if (number && name == QLatin1String("multline") && !rows.empty() && !rows.back().empty()) {
                MathNodeList last;
                last.push_back(std::move(rows.back().back()));
                last.push_back(std::move(number));
                rows.back().back() = group(std::move(last));
            }
        } else if (linesNumbered) {
            // Rows beyond the numbering records get no number. Numbers follow row order: three
            // rows with \notag on the second give the first and third rows n+1 and n+2.
            for (size_t r = 0; r < rows.size() && r < numbering.size(); ++r) {
                if (numbering[r].tagged || numbering[r].unnumbered || rows[r].empty())
                    continue;
                MathNodeList last;
                last.push_back(std::move(rows[r].back()));
                last.push_back(nextNumber());
                rows[r].back() = group(std::move(last));
            }
        }
        MathNodePtr matrix;
        if (rowLines.isEmpty() && dashedRowLines.isEmpty())
            matrix = std::make_unique<MatrixNode>(name, std::move(rows));
        else
            matrix = std::make_unique<MatrixNode>(name, std::move(rows), std::nullopt, std::nullopt,
                                                  noneIfEmpty(dashedRowLines), noneIfEmpty(rowLines));
        if (!number)
            return matrix;
        MathNodeList items;
        items.push_back(std::move(matrix));
        items.push_back(std::move(number));
        return group(std::move(items));
    }

    // Array path: each variable token adds one column from its first character. An l or r stays as
    // it is; anything else becomes c.
    expect(TokenType::leftBrace, QStringLiteral("Expected \"{\" after \\begin{") + name + QLatin1Char('}'));
    QList<int> columnLines;
    QList<int> dashedColumnLines;
    QString aligns;
    while (!atEnd() && !check(TokenType::rightBrace)) {
        const Token& token = advance();
        if (token.type == TokenType::variable) {
            const QChar letter = token.value.at(0);
            aligns += letter == u'l' || letter == u'r' ? letter : QChar(u'c');
        } else if (token.type == TokenType::pipe) {
            // A rule records the index of the column to its left. In {c|c} the rule is recorded as
            // 0, and a rule before any column is recorded as -1.
            columnLines << int(aligns.size()) - 1;
        } else if (token.type == TokenType::colon) {
            dashedColumnLines << int(aligns.size()) - 1;
        } else if (token.type == TokenType::leftBrace) {
            // p{2cm}, @{}, *{3}{c}: the braced part is no column.
            parseRawText(false);
        }
    }
    expect(TokenType::rightBrace, QStringLiteral("Expected \"}\" after array alignment"));
    QList<int> rowLines;
    QList<int> dashedRowLines;
    std::vector<MatrixRow> rows = parseCellRows(&rowLines, &dashedRowLines, nullptr, nullptr);
    expectEnd(name);
    // Array environments are emitted under the name "matrix" and are never numbered.
    return std::make_unique<MatrixNode>(QStringLiteral("matrix"), std::move(rows), noneIfEmpty(columnLines),
                                        noneIfEmpty(dashedColumnLines), noneIfEmpty(dashedRowLines),
                                        noneIfEmpty(rowLines), aligns);
}

// The shared counter is incremented before use, so each call consumes one number. This is why
// numbers are created only for rows that show them.
MathNodePtr Parser::nextNumber() {
    return std::make_unique<TagNode>(QString::number(++_equationNumber));
}

// Concatenates consecutive variable tokens, then adds a following * token as "*".
QString Parser::readName() {
    QString name;
    while (check(TokenType::variable))
        name += advance().value;
    if (name.isEmpty())
        fail(QStringLiteral("Expected name"));
    if (match(TokenType::multiply))
        name += QLatin1Char('*');
    return name;
}

// Reads the name the same way as readName, with no separate check for an empty name. Any mismatch
// fails with the expected name: \begin{align*} ... \end{align} is rejected.
void Parser::expectEnd(const QString& name) {
    const QString message = QStringLiteral("Expected \\end{") + name + QLatin1Char('}');
    if (!checkCommand("end"))
        fail(message);
    advance();
    expect(TokenType::leftBrace, QStringLiteral("Expected \"{\" after \\end"));
    QString endName;
    while (check(TokenType::variable))
        endName += advance().value;
    if (match(TokenType::multiply))
        endName += QLatin1Char('*');
    if (endName != name)
        fail(message);
    expect(TokenType::rightBrace, QStringLiteral("Expected \"}\" after environment name"));
}

} // namespace quenda::formula
