/*
 * Tests that ModelConfig and QuickInput write JSON with a fixed key order and read it back equal.
 * They also check that ModelConfig::fromJson falls back to defaults for missing, null, unknown or
 * out-of-range values. Finally they check that the effective context limit uses the stored value
 * and otherwise infers one from the model name.
 */
#include "models/model_config.h"
#include "models/quick_input.h"

#include <gtest/gtest.h>

using namespace quenda;

TEST(ModelConfigJson, KeyOrderAndRoundTrip) {
    // The arguments follow the order of the JSON keys below. The last one is the thinking budget,
    // which is unset here, so its key is absent from the output.
    ModelConfig m{"1", "My model", "https://x/v1", "sk-1", "gpt-4o", false, ApiProvider::anthropic, 64000, std::nullopt};
    const Json j = m.toJson();
    // dump() is compared as an exact string, so the key order is part of what is checked, not only
    // the values.
    EXPECT_EQ(j.dump(),
              R"({"id":"1","name":"My model","base_url":"https://x/v1","api_key":"sk-1","model":"gpt-4o",)"
              R"("enabled":false,"provider":"anthropic","max_context_tokens":64000})");
    EXPECT_EQ(ModelConfig::fromJson(j), m);
}

TEST(ModelConfigJson, ThinkingBudgetWrittenLastAndOnlyWhenSet) {
    ModelConfig m{"1", "M", "u", "k", "claude", true, ApiProvider::anthropic, std::nullopt, 8000};
    const Json j = m.toJson();
    // An unset max_context_tokens is still written, as null. thinking_budget appears only when it
    // is set, and it comes after every other key.
    EXPECT_EQ(j.dump(),
              R"({"id":"1","name":"M","base_url":"u","api_key":"k","model":"claude","enabled":true,)"
              R"("provider":"anthropic","max_context_tokens":null,"thinking_budget":8000})");
    EXPECT_EQ(ModelConfig::fromJson(j), m);
    // Zero, a negative number, a string, a float and a value beyond 32-bit range all leave the
    // budget unset instead of failing the parse.
    for (const char* odd :
         {R"({"thinking_budget":0})", R"({"thinking_budget":-5})", R"({"thinking_budget":"8k"})",
          R"({"thinking_budget":1e3})", R"({"thinking_budget":99999999999})"})
        EXPECT_FALSE(ModelConfig::fromJson(Json::parse(odd)).thinkingBudget.has_value()) << odd;
}

TEST(ModelConfigJson, LenientDefaults) {
    struct Case {
        const char* json;
        ApiProvider provider;
        bool enabled;
    } cases[] = {
        {R"({})", ApiProvider::proxy, true},
        {R"({"provider":"claude"})", ApiProvider::proxy, true},
        {R"({"provider":"gemini","enabled":false})", ApiProvider::gemini, false},
        {R"({"provider":null,"enabled":null})", ApiProvider::proxy, true},
    };
    for (const Case& c : cases) {
        const ModelConfig m = ModelConfig::fromJson(Json::parse(c.json));
        EXPECT_EQ(m.provider, c.provider) << c.json;
        EXPECT_EQ(m.enabled, c.enabled) << c.json;
        EXPECT_EQ(m.id, "");
        EXPECT_FALSE(m.maxContextTokens.has_value());
    }
}

TEST(ModelConfig, EffectiveContextFallsBackToInference) {
    ModelConfig m;
    // With no stored limit, the value comes from the model name; this mixed-case name gives
    // 400000. A stored 32000 then takes precedence.
    m.model = "GPT-5.2-Codex-Mini";
    EXPECT_EQ(m.effectiveMaxContextTokens(), 400000);
    m.maxContextTokens = 32000;
    EXPECT_EQ(m.effectiveMaxContextTokens(), 32000);
}

TEST(QuickInputJson, RoundTripAndCopyKeepsId) {
    const QuickInput q{"7", "n", "c"};
    EXPECT_EQ(q.toJson().dump(), R"({"id":"7","name":"n","content":"c"})");
    EXPECT_EQ(QuickInput::fromJson(q.toJson()), q);
    // An empty object gives three empty fields. copyWith keeps the id "7" and replaces only name
    // and content.
    EXPECT_EQ(QuickInput::fromJson(Json::object()), (QuickInput{"", "", ""}));
    EXPECT_EQ(q.copyWith("a", "b"), (QuickInput{"7", "a", "b"}));
}
