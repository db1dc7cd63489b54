/*
 * Gives rough token counts without a tokenizer. estimateTokens weighs each code point by its
 * script, and estimateImageTokens applies a per-provider formula to the pixel size.
 * estimateInputTokens adds both up over a whole request, plus fixed overheads for each part.
 */
#include "utils/token_estimator.h"

#include <cmath>

namespace quenda {

namespace {

bool isIdeograph(char32_t c) {
    return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0x20000 && c <= 0x2A6DF) || (c >= 0x2A700 && c <= 0x2CEAF) ||
           (c >= 0x2CEB0 && c <= 0x2EBEF) || (c >= 0x30000 && c <= 0x3134F);
}

int ceilDiv(int a, int b) {
    return (a + b - 1) / b;
}

} // namespace

int estimateTokens(const QString& text) {
    if (text.isEmpty())
        return 0;
    long long ideographs = 0, kana = 0, hangul = 0, other = 0;
    const QChar* p = text.constData();
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = p[i].unicode();
        // A valid surrogate pair counts as one code point. A lone surrogate is counted as one
        // "other" unit.
        if (QChar::isHighSurrogate(c) && i + 1 < n && p[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(p[i], p[i + 1]);
            ++i;
        }
        // Code points from 0x3040 to 0x30FF that are not ideographs count as kana. Example:
        // "hello" is 5 others, 5 × 0.35 = 1.75, rounded up to 2.
        if (c < 0x3040)
            ++other; // the common case, checked first
        else if (isIdeograph(c))
            ++ideographs;
        else if (c <= 0x30FF)
            ++kana;
        else if (c >= 0xAC00 && c <= 0xD7AF)
            ++hangul;
        else
            ++other;
    }
    const double estimate = ideographs * 1.8 + kana * 1.5 + hangul * 1.2 + other * 0.35;
    return static_cast<int>(std::ceil(estimate));
}

int estimateImageTokens(int width, int height, const QString& provider) {
    if (provider == QLatin1String("anthropic"))
        return static_cast<int>(std::ceil(static_cast<double>(width) * height / 750.0));
    if (provider == QLatin1String("gemini")) {
        // An image fitting in one 768 tile costs 258. 1024×768 needs 2×1 tiles, so it costs 516.
        if (width <= 768 && height <= 768)
            return 258;
        return ceilDiv(width, 768) * ceilDiv(height, 768) * 258;
    }
    // 512-pixel tiles at 170 each plus 85. Example: 1024×1024 is 2×2 tiles, giving 4 × 170 + 85 =
    // 765.
    return ceilDiv(width, 512) * ceilDiv(height, 512) * 170 + 85;
}

int estimateInputTokens(const QString& provider, const QList<ChatMessagePtr>& messages,
                        const QString& systemPrompt, const std::optional<QString>& toolDefinitionsJson) {
    // Each part (the system prompt, each message, each tool call) adds 4, and the request adds 3
    // at the end.
    long long total = estimateTokens(systemPrompt) + 4;
    for (const ChatMessagePtr& message : messages) {
        total += estimateTokens(message->content) + 4;
        for (const ImageAttachment& image : message->images)
            total += estimateImageTokens(image.width.value_or(1024), image.height.value_or(1024), provider);
        for (const ToolCall& call : message->toolCalls) {
            // Tool arguments are counted as their compact JSON text.
            total += estimateTokens(call.name) + estimateTokens(toQ(call.arguments.dump())) + 4;
            if (call.result)
                total += estimateTokens(*call.result);
        }
    }
    if (toolDefinitionsJson)
        total += estimateTokens(*toolDefinitionsJson);
    return static_cast<int>(total + 3);
}

} // namespace quenda
