// ECMAScript patterns run by PCRE2 with ECMAScript's meaning where the two differ.

#include "utils/ecma_regex.h"

#include <gtest/gtest.h>

using namespace quenda;

namespace {

TEST(EcmaRegex, MatchesLikeEcmaScript) {
    struct Case {
        const char* pattern;
        const char* subject;
        bool matches;
    };
    const Case cases[] = {
        {R"(a\sb)", "a\u3000b", true}, // Unicode spaces are white space
        {R"(a\sb)", "a\uFEFFb", true}, // so is the byte-order mark
        {R"(a\Sb)", "a\u00A0b", false},  {R"([\s]x)", "\u2003x", true},
        {R"(\w)", "中", false},                                     // word characters stay ASCII
        {R"(\bx)", "中x", true},                                    // so word boundaries do
        {R"(\d)", "\u0663", false},      {R"(a.b)", "a\rb", false}, // "." stops at line ends
        {R"(a.b)", "a\u2028b", false},   {R"(a.b)", "a\u00E9b", true},
        {R"(\u0041)", "A", true},        {R"(\v)", "\v", true},
        {R"(\v)", "\n", false},          {R"(\e)", "e", true}, // unknown escapes are the letter
        {R"([]a)", "a", false},          {R"([^]b)", "\nb", true},
        {R"([[:alpha:]])", "a]", true}, // no POSIX classes: a class, then "]"
        {R"([[:alpha:]])", "b]", false}, {R"(rm\s+-rf)", "RM -RF", false},
    };
    for (const Case& c : cases) {
        const QRegularExpression re = ecmaRegex(QString::fromUtf8(c.pattern), false);
        ASSERT_TRUE(re.isValid()) << c.pattern << " " << re.errorString().toStdString();
        EXPECT_EQ(re.match(QString::fromUtf8(c.subject)).hasMatch(), c.matches) << c.pattern;
    }
    EXPECT_TRUE(ecmaRegex("rm\\s+-rf", true).match("RM -RF").hasMatch());
    EXPECT_TRUE(ecmaRegex("é", true).match("É").hasMatch());
}

} // namespace

TEST(EcmaRegex, SyntaxThatOnlyPcreAcceptsIsRejected) {
    const std::pair<const char*, const char*> cases[] = {
        // Rejected by ECMAScript, accepted by PCRE2.
        {R"((?>ab|a)c)", "Invalid group"},
        {R"((?i)abc)", "Invalid group"},
        {R"((?P<n>x))", "Invalid group"},
        {R"((?|a|b))", "Invalid group"},
        {R"(\s++x)", "Nothing to repeat"},
        {R"(a*+)", "Nothing to repeat"},
        {R"(a?+b)", "Nothing to repeat"},
        {R"(a{2}+)", "Nothing to repeat"},
        {R"(a+??)", "Nothing to repeat"},
        // Accepted by both.
        {R"((?:a)(?=b)(?!c)(?<=d)(?<!e)(?<name>f))", ""},
        {R"(a+?b*?c??d{2,3}?)", ""},
        {R"(\(?>\)+)", ""},  // escaped: a literal "(", an optional ">", then ")" repeated
        {R"([(?>+*]+)", ""}, // inside a class nothing is special
        {R"(a{,2}+)", ""},   // not a quantifier in ECMAScript: the text "{,2", then "}+"
        {R"([]+)", ""},
    };
    for (const auto& [pattern, error] : cases)
        EXPECT_EQ(ecmaOnlySyntaxError(QString::fromUtf8(pattern)).toStdString(), error) << pattern;
}
