// The fast document reader that opens stored conversations: it must build exactly the document
// the full parser builds (values, number kinds, key order, repeated keys), refuse what the full
// parser refuses, and leave the rest to it.
#include "utils/json_scan.h"

#include <gtest/gtest.h>

#include <string>

using namespace quenda;

namespace {

std::optional<Json> fullParse(const std::string& text) {
    try {
        return Json::parse(text);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

TEST(JsonDocument, BuildsWhatTheFullParserBuilds) {
    const std::string cases[] = {
        R"({"id":"a","messages":[{"role":"user","content":"hi"}]})",
        R"(  [1, -2, 0, -0, 3.25, -1e3, 2E+2, 1e-2, 18446744073709551615, 18446744073709551616,
             -9223372036854775808, -9223372036854775809, 123456789012345678901234567890]  )",
        R"({"z":1,"a":2,"m":{"y":[],"b":{}}})", // key order kept
        R"({"k":1,"other":2,"k":3})",           // a repeated key: first place, last value
        R"(["\"\\\/\b\f\n\r\t", "\u00e9\u4e2d\ud83d\ude00", "plain"])",
        "[\"raw UTF-8: é 中文 😀 and an escape \\n after it: 中\\t文\"]",
        R"([true,false,null,"",[],{},[[[]]]])",
        "\t\r\n {\"spaced\" : [ 1 , 2 ] } \n",
        R"("a lone string")",
        R"(42)",
    };
    for (const std::string& text : cases) {
        const std::optional<Json> mine = readJsonDocument(text);
        const std::optional<Json> theirs = fullParse(text);
        ASSERT_TRUE(theirs) << text;
        ASSERT_TRUE(mine) << text;
        EXPECT_EQ(*mine, *theirs) << text;
        EXPECT_EQ(mine->dump(), theirs->dump()) << text;
        // Number kinds too: an unsigned, a signed and a double print alike but compare by kind.
        if (mine->is_array()) {
            for (size_t i = 0; i < mine->size(); ++i)
                EXPECT_EQ((*mine)[i].type(), (*theirs)[i].type()) << text << " item " << i;
        }
    }
}

TEST(JsonDocument, RefusesMalformedText) {
    const std::string cases[] = {
        "",
        "{",
        R"({"a":1,})",
        R"([1,2,])",
        R"({"a" 1})",
        R"({a:1})",
        R"(["unterminated)",
        "[\"control \x01 character\"]",
        "[\"bad UTF-8 \xC3\x28\"]",
        "[\"overlong \xC0\xAF\"]",
        "[\"surrogate in UTF-8 \xED\xA0\x80\"]",
        R"(["\x41"])",
        R"(["\ud83d alone"])",
        R"(["\ude00"])",
        R"([01])",
        R"([1.])",
        R"([.5])",
        R"([1e])",
        R"([+1])",
        R"([1e400])", // beyond a double
        R"(tru)",
        R"({} {})",
        R"([1] x)",
    };
    for (const std::string& text : cases) {
        EXPECT_FALSE(readJsonDocument(text)) << text;
        EXPECT_FALSE(fullParse(text)) << text;
    }
}

TEST(JsonDocument, LeavesNestingBeyondItsLimitToTheFullParser) {
    const int depth = JsonScanner::kMaxDepth + 10;
    const std::string text = std::string(depth, '[') + std::string(depth, ']');
    EXPECT_FALSE(readJsonDocument(text));
    EXPECT_TRUE(fullParse(text));
}

TEST(JsonDocument, ReadsALongEscapedStringWhole) {
    // Escapes between long plain runs of ASCII and UTF-8, as a long stored reply has them.
    std::string value;
    std::string escaped;
    for (int i = 0; i < 2000; ++i) {
        const std::string line = "line " + std::to_string(i) + " with \"quotes\", 中文 and a tab\t";
        value += line + "\n";
        escaped += Json(line).dump().substr(1, Json(line).dump().size() - 2) + "\\n";
    }
    const std::optional<Json> document = readJsonDocument("{\"content\":\"" + escaped + "\"}");
    ASSERT_TRUE(document);
    EXPECT_EQ((*document)["content"].get<std::string>(), value);
}
