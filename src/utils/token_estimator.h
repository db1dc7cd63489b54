#pragma once

// Local estimates of how many tokens a request uses, for the context indicator when the API did
// not report a count.

#include "models/message.h"

#include <QList>
#include <QString>

#include <optional>

namespace quenda {

// Ideographs 1.8, kana 1.5, Hangul syllables 1.2, every other code point 0.35; rounded up.
int estimateTokens(const QString& text);

// The cost of one image for a provider kind ("anthropic", "gemini", anything else).
int estimateImageTokens(int width, int height, const QString& provider);

// System prompt, messages (text, images, tool calls), tool definitions and a fixed overhead.
int estimateInputTokens(const QString& provider, const QList<ChatMessagePtr>& messages,
                        const QString& systemPrompt,
                        const std::optional<QString>& toolDefinitionsJson = std::nullopt);

} // namespace quenda
