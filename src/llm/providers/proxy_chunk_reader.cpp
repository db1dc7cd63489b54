/*
 * Reads one chat-completion chunk in a single pass, filling a ProxyChunkSummary with the usage
 * counts, the first choice's delta strings and its finish reason. readProxyChunk drives a
 * ChunkReader whose recursive value, object and choices methods pass down a Place saying where the
 * current value sits, and memberPlace maps each key to the Place of its value. Values at
 * Place::none are only syntax-checked and skipped. A value at a known place whose type the fast
 * path cannot use clears summary.simple, so the caller parses that chunk fully instead.
 */
#include "llm/providers/proxy_chunk_reader.h"

#include "utils/json_scan.h"

namespace quenda {

namespace {

// Where a value stands in a chunk, as far as the stream cares.
enum class Place {
    // A member the stream ignores: its value is skipped after a syntax check and never makes the
    // chunk odd.
    none,
    root,
    usage,
    promptTokens,
    completionTokens,
    choices,
    choice0,
    delta,
    content,
    reasoningContent,
    reasoning,
    toolCalls,
    finishReason
};

// Keys are compared as the scanner returns them in `key`; any key, or any enclosing place, not
// listed here yields Place::none.
Place memberPlace(Place object, std::string_view key) {
    switch (object) {
    case Place::root:
        if (key == "usage")
            return Place::usage;
        if (key == "choices")
            return Place::choices;
        return Place::none;
    case Place::usage:
        if (key == "prompt_tokens")
            return Place::promptTokens;
        if (key == "completion_tokens")
            return Place::completionTokens;
        return Place::none;
    case Place::choice0:
        if (key == "delta")
            return Place::delta;
        if (key == "finish_reason")
            return Place::finishReason;
        return Place::none;
    case Place::delta:
        if (key == "content")
            return Place::content;
        if (key == "reasoning_content")
            return Place::reasoningContent;
        if (key == "reasoning")
            return Place::reasoning;
        if (key == "tool_calls")
            return Place::toolCalls;
        return Place::none;
    default:
        return Place::none;
    }
}

// Only these places are read member by member; an object at any other known place, such as a
// tool_calls object, is odd.
bool isContainerPlace(Place place) {
    return place == Place::root || place == Place::usage || place == Place::choice0 || place == Place::delta;
}

// Walks a chunk once; members the stream uses are kept, all else is checked and skipped. A member
// of an unexpected type makes the chunk "not simple", and the full reader judges it.
class ChunkReader {
public:
    ChunkReader(std::string_view text, ProxyChunkSummary& summary) : _scan(text), _s(summary) {}

    // True only when the text is one JSON object followed by nothing but white space; a leading
    // array or a trailing token fails.
    bool run() {
        _scan.skipSpace();
        if (_scan.peek() != '{' || !value(Place::root))
            return false;
        _scan.skipSpace();
        return _scan.atEnd();
    }

    bool tooDeep() const { return _scan.tooDeep(); }

private:
    void odd() { _s.simple = false; }

    bool value(Place place) {
        _scan.skipSpace();
        if (place == Place::none)
            return _scan.skipValue(1);
        switch (_scan.peek()) {
        case '{':
            // hasDelta is set before the members are read, so an empty delta object still counts
            // as a delta.
            if (place == Place::delta)
                _s.hasDelta = true;
            if (isContainerPlace(place))
                return object(place);
            odd();
            return _scan.skipValue(1);
        case '[':
            if (place == Place::choices)
                return choices();
            odd();
            return _scan.skipValue(1);
        case '"': {
            if (place == Place::content || place == Place::finishReason || place == Place::reasoningContent ||
                place == Place::reasoning) {
                std::string text;
                if (!_scan.readString(&text))
                    return false;
                // A repeated key overwrites the earlier value, so the last occurrence wins.
                std::optional<std::string>& slot = place == Place::content            ? _s.content
                                                   : place == Place::finishReason     ? _s.finishReason
                                                   : place == Place::reasoningContent ? _s.reasoningContent
                                                                                      : _s.reasoning;
                slot = std::move(text);
                return true;
            }
            odd();
            return _scan.readString(nullptr);
        }
        case 'n':
            // A null first choice or null tool_calls is left to the full reader; null anywhere
            // else is accepted as absent.
            if (place == Place::choice0 || place == Place::toolCalls)
                odd();
            return _scan.readLiteral("null");
        case 't':
            odd();
            return _scan.readLiteral("true");
        case 'f':
            odd();
            return _scan.readLiteral("false");
        default: {
            JsonScanner::Number number;
            if (!_scan.readNumber(number))
                return false;
            long long v = 0;
            // Token counts must be integers within int32 range, so the caller's later cast to int
            // keeps the value; a count of 3000000000 makes the chunk odd instead.
            if ((place == Place::promptTokens || place == Place::completionTokens) && number.asInteger(v) &&
                v >= INT32_MIN && v <= INT32_MAX)
                (place == Place::promptTokens ? _s.promptTokens : _s.completionTokens) = v;
            else
                odd();
            return true;
        }
        }
    }

    bool object(Place place) {
        _scan.consume('{');
        _scan.skipSpace();
        // After each member a comma continues and anything else must be '}', so a trailing comma
        // as in {"a":1,} fails when the next key is read.
        if (_scan.consume('}'))
            return true;
        while (true) {
            _scan.skipSpace();
            std::string decoded;
            std::string_view key;
            if (!_scan.readString(&decoded, &key))
                return false;
            _scan.skipSpace();
            if (!_scan.consume(':') || !value(memberPlace(place, key)))
                return false;
            _scan.skipSpace();
            if (_scan.consume(','))
                continue;
            return _scan.consume('}');
        }
    }

    bool choices() {
        _scan.consume('[');
        _scan.skipSpace();
        if (_scan.consume(']'))
            return true;
        for (bool first = true;; first = false) {
            // Only the first choice is read; every later choice is skipped as Place::none.
            if (!value(first ? Place::choice0 : Place::none))
                return false;
            _scan.skipSpace();
            if (_scan.consume(','))
                continue;
            return _scan.consume(']');
        }
    }

    JsonScanner _scan;
    ProxyChunkSummary& _s;
};

} // namespace

ProxyChunkSummary readProxyChunk(std::string_view json) {
    ProxyChunkSummary summary;
    ChunkReader reader(json, summary);
    // A false result means a syntax error or trailing text, and the caller counts such a chunk as
    // a parse failure without a full parse.
    summary.wellFormed = reader.run();
    if (reader.tooDeep()) {
        // Nesting this deep is no chunk the stream expects; leave the verdict to the full reader.
        summary.wellFormed = true;
        summary.simple = false;
    }
    return summary;
}

} // namespace quenda
