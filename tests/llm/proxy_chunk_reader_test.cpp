// The fast chunk reader must agree with a full JSON parser on what is well-formed and on every
// member the stream uses.
#include "llm/providers/proxy_chunk_reader.h"
#include "utils/json_text.h"

#include <gtest/gtest.h>

#include <random>

using namespace quenda;

namespace {

// What the full parser says about a chunk, in the reader's terms (for chunks the reader calls simple).
void expectAgreement(const std::string& text) {
    const ProxyChunkSummary s = readProxyChunk(text);
    const Json parsed = Json::parse(text, nullptr, false);
    const bool accepted = !parsed.is_discarded() && parsed.is_object();
    ASSERT_EQ(s.wellFormed, accepted) << text;
    if (!accepted || !s.simple)
        return;
    auto at = [&](std::initializer_list<const char*> path) -> const Json* {
        const Json* j = &parsed;
        for (const char* key : path) {
            if (std::string(key) == "0") {
                if (!j->is_array() || j->empty())
                    return nullptr;
                j = &(*j)[0];
            } else {
                if (!j->is_object() || !j->contains(key))
                    return nullptr;
                j = &(*j)[key];
            }
        }
        return j;
    };
    auto text_ = [&](const Json* j) -> std::optional<std::string> {
        return j && j->is_string() ? std::optional<std::string>(j->get<std::string>()) : std::nullopt;
    };
    const Json* usage = at({"usage"});
    if (usage && usage->is_object()) {
        const Json* p = at({"usage", "prompt_tokens"});
        EXPECT_EQ(s.promptTokens,
                  p && p->is_number_integer() ? std::optional<long long>(p->get<long long>()) : std::nullopt)
            << text;
    }
    const Json* delta = at({"choices", "0", "delta"});
    EXPECT_EQ(s.hasDelta, delta && delta->is_object()) << text;
    if (s.hasDelta) {
        EXPECT_EQ(s.content, text_(at({"choices", "0", "delta", "content"}))) << text;
        EXPECT_EQ(s.finishReason, text_(at({"choices", "0", "finish_reason"}))) << text;
    }
}

} // namespace

TEST(ProxyChunkReader, AgreesWithAFullParser) {
    const char* cases[] = {
        R"({"choices":[{"delta":{"content":"hi"}}]})",
        R"({"choices":[{"delta":{"content":"esc \" \\ \/ \b\f\n\r\t \u00e9 \ud83d\ude00 \u4e2d"},"finish_reason":"stop"}]})",
        R"(  {"usage":{"prompt_tokens":12,"completion_tokens":3},"choices":[]}  )",
        R"({"usage":null,"choices":null})",
        R"({"choices":[{"delta":null,"finish_reason":"stop"}]})",
        R"({"choices":[{"delta":{"content":null}},{"delta":{"content":"second"}}]})",
        R"({"choices":[{"delta":{"content":"a"}}],"extra":{"deep":[1,2,{"x":[true,false,null,-0.5e10]}]}})",
        R"({"ch\u006fices":[{"delta":{"content":"escaped key"}}]})",
        R"({"choices":[{"delta":{"content":"中文 and emoji 😀"}}]})",
        R"({"usage":{"prompt_tokens":-1}})",
        R"({"usage":{"prompt_tokens":12.0}})",          // full reader decides
        R"({"usage":{"prompt_tokens":99999999999}})",   // out of range: full reader decides
        R"({"choices":[{"delta":{"content":5}}]})",     // wrong type: full reader decides
        R"({"choices":[{"delta":{"tool_calls":[]}}]})", // tool calls: full reader
        R"({"choices":[7]})",
        "{}",
        // Malformed.
        "",
        "{",
        "[]",
        "1",
        "\"x\"",
        R"({"a":})",
        R"({"a":1,})",
        R"({"a" 1})",
        R"({a:1})",
        R"({"a":01})",
        R"({"a":1.})",
        R"({"a":-})",
        R"({"a":"\x"})",
        R"({"a":"\ud800"})",
        R"({"a":"\udc00x"})",
        R"({"a":tru})",
        "{\"a\":\"tab\there\"}",
        "{\"a\":\"\xff\"}",
        "{\"a\":\"\xc0\xaf\"}",
        "{\"a\":\"\xed\xa0\x80\"}",
        R"({"a":1} x)",
        R"({"a":[1,2})",
    };
    for (const char* c : cases)
        expectAgreement(c);
}

TEST(ProxyChunkReader, AgreesOnRandomDamage) {
    const std::string base =
        R"({"id":"c","choices":[{"index":0,"delta":{"content":"Hé \"q\" \u4e2d 😀"},"finish_reason":null}],"usage":{"prompt_tokens":5,"completion_tokens":1}})";
    std::mt19937 random(11);
    const char alphabet[] = "{}[],:\"\\u0123456789abcdefnrtl.-+eE \xe4\xb8\xad\xff";
    for (int i = 0; i < 20000; ++i) {
        std::string text = base;
        const int edits = 1 + static_cast<int>(random() % 3);
        for (int e = 0; e < edits; ++e) {
            const size_t pos = random() % text.size();
            switch (random() % 3) {
            case 0:
                text[pos] = alphabet[random() % (sizeof alphabet - 1)];
                break;
            case 1:
                text.erase(pos, 1);
                break;
            default:
                text.insert(pos, 1, alphabet[random() % (sizeof alphabet - 1)]);
            }
        }
        expectAgreement(text);
        if (HasFatalFailure())
            return;
    }
}

TEST(ProxyChunkReader, DeepNestingIsLeftToTheFullReader) {
    const std::string deep = "{\"a\":" + std::string(100000, '[') + std::string(100000, ']') + "}";
    const ProxyChunkSummary s = readProxyChunk(deep);
    EXPECT_TRUE(s.wellFormed);
    EXPECT_FALSE(s.simple);
}
