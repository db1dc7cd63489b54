#include "llm/providers/proxy_chunk_reader.h"

#include <cstdint>
#include <cstring>

namespace quenda {

namespace {

// Where a value stands in a chunk, as far as the stream cares.
enum class Place {
    none,
    root,
    usage,
    promptTokens,
    completionTokens,
    choices,
    choice0,
    delta,
    content,
    toolCalls,
    finishReason
};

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
        if (key == "tool_calls")
            return Place::toolCalls;
        return Place::none;
    default:
        return Place::none;
    }
}

// A strict JSON reader (RFC 8259, UTF-8 checked) that walks the text once, keeps the members the
// stream needs and skips everything else without building it.
class ChunkScanner {
public:
    ChunkScanner(std::string_view text, ProxyChunkSummary& summary)
        : _p(text.data()), _end(text.data() + text.size()), _s(summary) {}

    bool run() {
        skipSpace();
        if (_p == _end || *_p != '{')
            return false;
        if (!object(Place::root))
            return false;
        skipSpace();
        return _p == _end;
    }

private:
    static constexpr int kMaxDepth = 512;

    void skipSpace() {
        while (_p != _end && (*_p == ' ' || *_p == '\n' || *_p == '\r' || *_p == '\t'))
            ++_p;
    }

    bool value(Place place) {
        skipSpace();
        if (_p == _end)
            return false;
        switch (*_p) {
        case '{':
            if (place == Place::delta)
                _s.hasDelta = true;
            else if (place != Place::root && place != Place::usage && place != Place::choice0 &&
                     place != Place::none)
                odd(place);
            return object(place);
        case '[':
            if (place != Place::choices && place != Place::none)
                odd(place);
            return array(place);
        case '"': {
            const bool keep = place == Place::content || place == Place::finishReason;
            std::string text;
            if (!string(keep ? &text : nullptr, nullptr))
                return false;
            if (place == Place::content)
                _s.content = std::move(text);
            else if (place == Place::finishReason)
                _s.finishReason = std::move(text);
            else if (place != Place::none)
                odd(place);
            return true;
        }
        case 't':
            return literal("true", place);
        case 'f':
            return literal("false", place);
        case 'n':
            if (!literal("null", Place::none))
                return false;
            if (place == Place::choice0 || place == Place::toolCalls)
                odd(place);
            return true;
        default:
            return number(place);
        }
    }

    // A member whose type the full reader must judge (it may be an error there, or ignored).
    void odd(Place) { _s.simple = false; }

    // Nesting this deep is no chunk the stream expects; leave the verdict to the full reader
    // rather than recursing further.
    bool tooDeep() {
        _tooDeep = true;
        return false;
    }

public:
    bool wasTooDeep() const { return _tooDeep; }

private:
    bool object(Place place) {
        if (++_depth > kMaxDepth)
            return tooDeep();
        ++_p; // '{'
        skipSpace();
        if (_p != _end && *_p == '}') {
            ++_p;
            --_depth;
            return true;
        }
        while (true) {
            skipSpace();
            if (_p == _end || *_p != '"')
                return false;
            std::string decoded;
            std::string_view key;
            if (!string(&decoded, &key))
                return false;
            skipSpace();
            if (_p == _end || *_p != ':')
                return false;
            ++_p;
            if (!value(memberPlace(place, key)))
                return false;
            skipSpace();
            if (_p == _end)
                return false;
            if (*_p == ',') {
                ++_p;
                continue;
            }
            if (*_p == '}') {
                ++_p;
                --_depth;
                return true;
            }
            return false;
        }
    }

    bool array(Place place) {
        if (++_depth > kMaxDepth)
            return tooDeep();
        ++_p; // '['
        skipSpace();
        if (_p != _end && *_p == ']') {
            ++_p;
            --_depth;
            return true;
        }
        for (size_t index = 0;; ++index) {
            const Place element = place == Place::choices && index == 0 ? Place::choice0 : Place::none;
            if (!value(element))
                return false;
            skipSpace();
            if (_p == _end)
                return false;
            if (*_p == ',') {
                ++_p;
                continue;
            }
            if (*_p == ']') {
                ++_p;
                --_depth;
                return true;
            }
            return false;
        }
    }

    bool literal(const char* word, Place place) {
        const size_t n = std::strlen(word);
        if (static_cast<size_t>(_end - _p) < n || std::memcmp(_p, word, n) != 0)
            return false;
        _p += n;
        if (place != Place::none)
            odd(place);
        return true;
    }

    bool number(Place place) {
        bool negative = false;
        if (_p != _end && *_p == '-') {
            negative = true;
            ++_p;
        }
        if (_p == _end || *_p < '0' || *_p > '9')
            return false;
        bool whole = true;
        bool overflow = false;
        unsigned long long magnitude = 0;
        if (*_p == '0') {
            ++_p;
        } else {
            while (_p != _end && *_p >= '0' && *_p <= '9') {
                const unsigned digit = static_cast<unsigned>(*_p - '0');
                if (magnitude > (UINT64_MAX - digit) / 10)
                    overflow = true;
                else
                    magnitude = magnitude * 10 + digit;
                ++_p;
            }
        }
        if (_p != _end && *_p == '.') {
            whole = false;
            ++_p;
            if (_p == _end || *_p < '0' || *_p > '9')
                return false;
            while (_p != _end && *_p >= '0' && *_p <= '9')
                ++_p;
        }
        if (_p != _end && (*_p == 'e' || *_p == 'E')) {
            whole = false;
            ++_p;
            if (_p != _end && (*_p == '+' || *_p == '-'))
                ++_p;
            if (_p == _end || *_p < '0' || *_p > '9')
                return false;
            while (_p != _end && *_p >= '0' && *_p <= '9')
                ++_p;
        }
        if (place == Place::promptTokens || place == Place::completionTokens) {
            if (whole && !overflow && magnitude <= (negative ? 2147483648ULL : 2147483647ULL)) {
                const long long v =
                    negative ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude);
                (place == Place::promptTokens ? _s.promptTokens : _s.completionTokens) = v;
            } else {
                odd(place);
            }
        } else if (place != Place::none) {
            odd(place);
        }
        return true;
    }

    static int hexValue(char c) {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    bool hex4(unsigned& out) {
        if (_end - _p < 4)
            return false;
        out = 0;
        for (int i = 0; i < 4; ++i) {
            const int v = hexValue(_p[i]);
            if (v < 0)
                return false;
            out = out * 16 + static_cast<unsigned>(v);
        }
        _p += 4;
        return true;
    }

    static void appendUtf8(std::string& out, unsigned cp) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }

    // Length of a valid UTF-8 sequence starting at p (a non-ASCII byte), or 0.
    size_t utf8Length(const unsigned char* p) const {
        const auto left = static_cast<size_t>(reinterpret_cast<const unsigned char*>(_end) - p);
        const unsigned char c = p[0];
        auto cont = [&](size_t i) { return i < left && (p[i] & 0xC0) == 0x80; };
        if (c >= 0xC2 && c <= 0xDF)
            return cont(1) ? 2 : 0;
        if (c >= 0xE0 && c <= 0xEF) {
            if (!cont(1) || !cont(2))
                return 0;
            if (c == 0xE0 && p[1] < 0xA0)
                return 0; // overlong
            if (c == 0xED && p[1] > 0x9F)
                return 0; // surrogate
            return 3;
        }
        if (c >= 0xF0 && c <= 0xF4) {
            if (!cont(1) || !cont(2) || !cont(3))
                return 0;
            if (c == 0xF0 && p[1] < 0x90)
                return 0;
            if (c == 0xF4 && p[1] > 0x8F)
                return 0;
            return 4;
        }
        return 0;
    }

    // Reads a string at _p (on the opening quote). `decoded` receives its value when given; `raw`
    // receives the value as a view when it has no escapes, otherwise a view of `decoded`.
    bool string(std::string* decoded, std::string_view* raw) {
        ++_p; // opening quote
        const char* start = _p;
        bool escaped = false;
        while (true) {
            // Plain ASCII runs need no decoding.
            while (_p != _end) {
                const auto c = static_cast<unsigned char>(*_p);
                if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80)
                    break;
                ++_p;
            }
            if (_p == _end)
                return false;
            const auto c = static_cast<unsigned char>(*_p);
            if (c == '"')
                break;
            if (c < 0x20)
                return false;
            if (c >= 0x80) {
                const size_t n = utf8Length(reinterpret_cast<const unsigned char*>(_p));
                if (n == 0)
                    return false;
                _p += n;
                continue;
            }
            // A backslash: everything from here on is decoded.
            escaped = true;
            break;
        }
        if (!escaped) {
            const std::string_view text(start, static_cast<size_t>(_p - start));
            ++_p;
            if (decoded)
                decoded->assign(text);
            if (raw)
                *raw = decoded ? std::string_view(*decoded) : text;
            return true;
        }
        std::string local;
        std::string& out = decoded ? *decoded : local;
        out.assign(start, static_cast<size_t>(_p - start));
        while (true) {
            if (_p == _end)
                return false;
            const auto c = static_cast<unsigned char>(*_p);
            if (c == '"') {
                ++_p;
                break;
            }
            if (c < 0x20)
                return false;
            if (c >= 0x80) {
                const size_t n = utf8Length(reinterpret_cast<const unsigned char*>(_p));
                if (n == 0)
                    return false;
                out.append(_p, n);
                _p += n;
                continue;
            }
            if (c != '\\') {
                out += static_cast<char>(c);
                ++_p;
                continue;
            }
            ++_p;
            if (_p == _end)
                return false;
            const char e = *_p++;
            switch (e) {
            case '"':
            case '\\':
            case '/':
                out += e;
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u': {
                unsigned cp;
                if (!hex4(cp))
                    return false;
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    unsigned low;
                    if (_end - _p < 2 || _p[0] != '\\' || _p[1] != 'u')
                        return false;
                    _p += 2;
                    if (!hex4(low) || low < 0xDC00 || low > 0xDFFF)
                        return false;
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                    return false;
                }
                appendUtf8(out, cp);
                break;
            }
            default:
                return false;
            }
        }
        if (raw)
            *raw = out;
        return true;
    }

    const char* _p;
    const char* _end;
    ProxyChunkSummary& _s;
    int _depth = 0;
    bool _tooDeep = false;
};

} // namespace

ProxyChunkSummary readProxyChunk(std::string_view json) {
    ProxyChunkSummary summary;
    ChunkScanner scanner(json, summary);
    summary.wellFormed = scanner.run();
    if (scanner.wasTooDeep()) {
        summary.wellFormed = true;
        summary.simple = false;
    }
    return summary;
}

} // namespace quenda
