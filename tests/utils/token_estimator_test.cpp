#include "utils/token_estimator.h"

#include <gtest/gtest.h>

using namespace quenda;

TEST(TokenEstimator, TextClasses) {
    struct Case {
        QString text;
        int tokens;
    } cases[] = {
        {"", 0},
        {"abc", 2},                            // ceil(1.05)
        {QString(10, QChar(0x4E2D)), 18},      // ideographs
        {"ひらがな", 6},                       // kana 4 x 1.5
        {"한국", 3},                           // ceil(2.4)
        {QString::fromUtf8("😀"), 1},           // one code point of class O, not two UTF-16 units
        {QString::fromUcs4(U"\U00020000"), 2}, // an ideograph outside the basic plane
        {"a中", 3},                            // ceil(0.35 + 1.8)
    };
    for (const Case& c : cases)
        EXPECT_EQ(estimateTokens(c.text), c.tokens) << c.text.toStdString();
}

TEST(TokenEstimator, Images) {
    EXPECT_EQ(estimateImageTokens(1024, 1024, "anthropic"), 1399);
    EXPECT_EQ(estimateImageTokens(1024, 1024, "proxy"), 765);
    EXPECT_EQ(estimateImageTokens(1024, 1024, "openai"), 765);
    EXPECT_EQ(estimateImageTokens(1024, 1024, "gemini"), 1032);
    EXPECT_EQ(estimateImageTokens(768, 768, "gemini"), 258);
    EXPECT_EQ(estimateImageTokens(512, 512, "proxy"), 255);
}

TEST(TokenEstimator, InputSums) {
    EXPECT_EQ(estimateInputTokens("proxy", {}, ""), 7);
    auto user = std::make_shared<ChatMessage>(MessageRole::user, "abc"); // 2 + 4
    ImageAttachment unmeasured;
    user->images.append(unmeasured);                                            // 1399 for anthropic
    auto assistant = std::make_shared<ChatMessage>(MessageRole::assistant, ""); // 4
    ToolCall call;
    call.name = "ab";                // 1
    call.arguments = Json{{"p", 1}}; // {"p":1} is 7 characters: 3
    call.result = "abcd";            // 2
    assistant->toolCalls.append(call);
    // system prompt, user text and image, assistant with its call, tool definitions ("[{}]"), overhead
    const int expected = (0 + 4) + (2 + 4 + 1399) + (4 + 1 + 3 + 4 + 2) + 2 + 3;
    EXPECT_EQ(estimateInputTokens("anthropic", {user, assistant}, "", QString("[{}]")), expected);
}
