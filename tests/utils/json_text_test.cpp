// Whole numbers read from stored files and server replies: everything outside the int range, or
// fractional, is refused rather than wrapped or converted out of range.
#include "utils/json_text.h"

#include <gtest/gtest.h>

using namespace quenda;

TEST(OptionalInt, ReadsWholeNumbersInRangeAndRefusesTheRest) {
    struct Case {
        const char* json;
        std::optional<int> expected; // none: refused with JsonFormatError
        bool refused;
    };
    const Case cases[] = {
        {R"({"n":12})", 12, false},
        {R"({"n":-3})", -3, false},
        {R"({"n":12.0})", 12, false},
        {R"({"n":2147483647})", 2147483647, false},
        {R"({"n":-2147483648})", -2147483648, false},
        {R"({"n":null})", std::nullopt, false},
        {R"({})", std::nullopt, false},
        {R"({"n":2147483648})", std::nullopt, true},
        {R"({"n":18446744073709551615})", std::nullopt, true}, // would wrap round to -1
        {R"({"n":9223372036854775808})", std::nullopt, true},
        {R"({"n":2e26})", std::nullopt, true}, // beyond every integer type
        {R"({"n":-1e300})", std::nullopt, true},
        {R"({"n":1.5})", std::nullopt, true},
        {R"({"n":"12"})", std::nullopt, true},
    };
    for (const Case& c : cases) {
        const Json json = Json::parse(c.json);
        if (c.refused) {
            EXPECT_THROW(optionalInt(json, "n"), JsonFormatError) << c.json;
        } else {
            EXPECT_EQ(optionalInt(json, "n"), c.expected) << c.json;
        }
    }
}
