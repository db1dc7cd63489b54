// The block line matchers against the grammar's regular expressions: the places where ECMAScript
// and PCRE2 read a pattern differently, then random lines compared with the rewritten patterns.
#include "md_dump.h"
#include "regex_oracle.h"

#include "markdown/parser/block_parser.h"
#include "markdown/parser/block_patterns.h"
#include "markdown/parser/inline_parser.h"
#include "markdown/parser/text_chars.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

using namespace quenda::markdown;
namespace oracle = quenda::markdown::test::oracle;

namespace {

// Our matcher for each pattern name, as the list of captured groups (group 0 is the whole line).
std::optional<QStringList> ours(const QString& name, const QString& line) {
    auto groups = [&](std::initializer_list<QStringView> parts) {
        QStringList out{line};
        for (QStringView part : parts)
            out << part.toString();
        return std::optional<QStringList>(out);
    };
    if (name == "codeBlockStart") {
        auto m = patterns::codeBlockStart(line);
        return m ? groups({*m}) : std::nullopt;
    }
    if (name == "codeBlockEnd") return patterns::codeBlockEnd(line) ? groups({}) : std::nullopt;
    if (name == "latexBlock") return patterns::latexBlockDelimiter(line) ? groups({}) : std::nullopt;
    if (name == "heading") {
        auto m = patterns::heading(line);
        return m ? groups({QString(m->level, u'#'), m->text}) : std::nullopt;
    }
    if (name == "divider") return patterns::divider(line) ? groups({}) : std::nullopt;
    if (name == "tableSeparator") return patterns::tableSeparator(line) ? groups({}) : std::nullopt;
    if (name == "blockquote") {
        auto m = patterns::blockquote(line);
        return m ? groups({*m}) : std::nullopt;
    }
    if (name == "taskList") {
        auto m = patterns::taskList(line);
        if (!m) return std::nullopt;
        // The mark itself: the matcher reports only whether it is checked.
        const qsizetype open = line.indexOf(u'[');
        return groups({QStringView(line).mid(open + 1, 1), m->text});
    }
    if (name == "unorderedList") {
        auto m = patterns::unorderedList(line);
        return m ? groups({*m}) : std::nullopt;
    }
    if (name == "orderedList") {
        auto m = patterns::orderedList(line);
        return m ? groups({m->number, m->text}) : std::nullopt;
    }
    if (name == "footnoteDef") {
        auto m = patterns::footnoteDef(line);
        return m ? groups({m->id, m->text}) : std::nullopt;
    }
    ADD_FAILURE() << "unknown pattern " << name.toStdString();
    return std::nullopt;
}

QString show(const QString& s) {
    QString out;
    for (QChar c : s)
        out += c.unicode() < 0x20 || c.unicode() > 0x7E
                   ? QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QChar(u'0'))
                   : QString(c);
    return out;
}

// Each row is a text on which ECMAScript and PCRE2's defaults disagree. The parser must give the
// ECMAScript answer, and PCRE2 with the pattern as written must give the other one (so the row
// really exercises a difference).
struct Difference {
    const char* what;
    const char* pattern; // ECMAScript source
    QString subject;
    bool ecmaMatches;
    std::function<bool(const QString&)> parser;
};

bool isBoldText(const QString& s) {
    MdInlineList nodes = InlineParser().parse(s);
    return nodes.size() == 1 && nodes[0]->as<MdBold>();
}

TEST(PatternSemantics, EcmaScriptMeaningWherePcreDiffers) {
    const auto heading = [](const QString& s) { return patterns::heading(s).has_value(); };
    const auto bullet = [](const QString& s) { return patterns::unorderedList(s).has_value(); };
    const auto fenceEnd = [](const QString& s) { return patterns::codeBlockEnd(s); };
    const auto latex = [](const QString& s) { return patterns::latexBlockDelimiter(s); };
    const auto quote = [](const QString& s) { return patterns::blockquote(s).has_value(); };
    const QChar ideographicSpace(0x3000), bom(0xFEFF), nbsp(0xA0), lineSep(0x2028), paraSep(0x2029);
    const Difference rows[] = {
        {"\\s includes U+3000", R"(^(#{1,6})\s+(.+)$)", "#" + QString(ideographicSpace) + "Title", true,
         heading},
        {"\\s includes the byte-order mark", R"(^(#{1,6})\s+(.+)$)", "#" + QString(bom) + "Title", true,
         heading},
        {"\\s includes no-break space", R"(^ {0,3}[-*+]\s+(.+)$)", "-" + QString(nbsp) + "item", true,
         bullet},
        {". excludes \\r", R"(^(#{1,6})\s+(.+)$)", "# a\rb", false, heading},
        {". excludes U+2028", R"(^>\s?(.*)$)", "> a" + QString(lineSep) + "b", false, quote},
        {". excludes U+2029", R"(\*\*(.+?)\*\*)", "**a" + QString(paraSep) + "b**", false, isBoldText},
        {"$ only at the very end (fence)", R"(^```$)", "```\n", false, fenceEnd},
        {"$ only at the very end (formula)", R"(^\$\$$)", "$$\n", false, latex},
    };
    for (const Difference& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(row.parser(row.subject), row.ecmaMatches) << show(row.subject).toStdString();
        // The rewritten pattern keeps the ECMAScript meaning...
        EXPECT_EQ(QRegularExpression(oracle::fromEcmaScript(row.pattern)).match(row.subject).hasMatch(),
                  row.ecmaMatches);
        // ...which PCRE2 reading the pattern as written does not.
        EXPECT_NE(QRegularExpression(row.pattern).match(row.subject).hasMatch(), row.ecmaMatches);
    }
}

TEST(PatternSemantics, TrimmingIncludesUnicodeSpacesAndByteOrderMark) {
    const QString padded = QString(QChar(0xFEFF)) + QChar(0x3000) + " --- " + QChar(0x2003) + QChar(0xFEFF);
    EXPECT_EQ(trimmedView(padded), u"---");
    EXPECT_NE(padded.trimmed(), QStringLiteral("---")); // QString::trimmed keeps the byte-order mark
    EXPECT_EQ(quenda::markdown::test::dump(BlockParser().parse(padded)).toStdString(), "hr");
    EXPECT_TRUE(isBlank(QString(QChar(0xFEFF)) + QChar(0x3000) + QChar(0x85) + "\t"));
    EXPECT_EQ(indentationOf(QString(QChar(0x3000)) + "\tx"), 2);
}

// Lines built from the characters that matter to the block patterns, with prefixes that reach
// their later parts; every matcher must capture exactly what its regular expression captures.
TEST(PatternSemantics, MatchersAgreeWithRegularExpressionsOnRandomLines) {
    const QString alphabet = QStringLiteral("#  \t-*_+>|:[]^xX`$1.a+#\r") + QChar(0x3000) + QChar(0xFEFF) +
                             QChar(0x2028) + QChar(0x85) + QChar(0xA0);
    const QStringList prefixes = {"",     "#",  "## ",  "```",   "$$",     "---",  "|",      "|:-",
                                  ">",    "> ", "- ",   "  * ",  "- [",    "- [x", "+ [ ] ", "1.",
                                  "12. ", "[^", "[^a]", "[^a]:", "    - ", " ```"};
    std::mt19937 rng(61426);
    std::uniform_int_distribution<int> pickChar(0, int(alphabet.size()) - 1);
    std::uniform_int_distribution<int> pickPrefix(0, int(prefixes.size()) - 1);
    std::uniform_int_distribution<int> length(0, 8);
    int mismatches = 0;
    for (int round = 0; round < 30000 && mismatches < 10; ++round) {
        QString line = prefixes[pickPrefix(rng)];
        for (int k = length(rng); k > 0; --k)
            line += alphabet[pickChar(rng)];
        for (const QString& name : oracle::blockPatternNames()) {
            const auto expected = oracle::match(oracle::blockPattern(name), line);
            const auto actual = ours(name, line);
            if (expected != actual) {
                ++mismatches;
                ADD_FAILURE() << name.toStdString() << " on \"" << show(line).toStdString() << "\": expected "
                              << (expected ? show(expected->join(u'|')).toStdString() : "no match")
                              << ", got " << (actual ? show(actual->join(u'|')).toStdString() : "no match");
            }
        }
    }
}

} // namespace
