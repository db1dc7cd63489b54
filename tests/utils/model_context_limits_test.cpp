/*
 * Checks that the context size is chosen from fragments found in the model name, whatever the
 * case. The longest matching fragment decides, and an empty name gets 128000 tokens.
 */
#include "constants/model_context_limits.h"

#include <gtest/gtest.h>

using namespace quenda;

TEST(ModelContextLimits, LongestFragmentWins) {
    struct Case {
        const char* model;
        int tokens;
    } cases[] = {
        {"GPT-5.2-Codex-Mini", 400000},
        {"gpt-5.2", 400000},
        {"gpt-5.2-chat-latest", 128000},
        {"minimax-m2", 65536},
        {"MiniMax-M2.5", 200000},
        {"llama3", 128000},
        {"gemini-2.5-pro", 1048576},
        {"qwen3.5-plus-0201", 1000000},
        {"qwen3-coder", 262144},
        {"claude-opus-4-5-2025", 200000},
        {"anthropic/claude-sonnet-4.6", 1000000},
        {"", 128000},
    };
    // For example, "gpt-5.2-chat-latest" also contains "gpt-5.2", but the longer match gives
    // 128000 instead of 400000.
    for (const Case& c : cases)
        EXPECT_EQ(inferMaxContextTokens(c.model), c.tokens) << c.model;
}
