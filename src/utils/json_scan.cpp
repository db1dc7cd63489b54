/*
 * Implements JsonScanner, a pointer cursor over UTF-8 JSON text, and two readers built on it. Each
 * read method starts at the cursor, advances it past what it accepts and returns false on the
 * first error, leaving the cursor where it stopped; callers call skipSpace between tokens
 * themselves. readTopLevelMembers checks a whole top-level object with skipValue and gives only
 * the wanted members' text to Json::parse, while readJsonDocument builds the whole document
 * through the recursive readJsonValue. Both reject text left over after the value.
 */
#include "utils/json_scan.h"

#include <charconv>
#include <cstdint>
#include <cstring>

namespace quenda {

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Encodes one code point as 1 to 4 UTF-8 bytes. U+00E9 gives 0xC0 | (0xE9 >> 6) = 0xC3, then 0x80
// | (0xE9 & 0x3F) = 0xA9.
void appendUtf8(std::string& out, unsigned cp) {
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

} // namespace

void JsonScanner::skipSpace() {
    // Only the four white-space characters JSON allows.
    while (_p != _end && (*_p == ' ' || *_p == '\n' || *_p == '\r' || *_p == '\t'))
        ++_p;
}

bool JsonScanner::consume(char c) {
    if (_p == _end || *_p != c)
        return false;
    ++_p;
    return true;
}

// Negative values may reach 2^63, which maps straight to INT64_MIN because negating 2^63 as a long
// long would overflow; so "-9223372036854775808" is read while "9223372036854775808" is refused.
bool JsonScanner::Number::asInteger(long long& out) const {
    if (!whole || overflow)
        return false;
    if (negative) {
        if (magnitude > 9223372036854775808ULL)
            return false;
        out = magnitude == 9223372036854775808ULL ? INT64_MIN : -static_cast<long long>(magnitude);
        return true;
    }
    if (magnitude > static_cast<unsigned long long>(INT64_MAX))
        return false;
    out = static_cast<long long>(magnitude);
    return true;
}

bool JsonScanner::readLiteral(std::string_view word) {
    // The length is checked before memcmp, so "tru" at the end of the text fails without reading
    // past it.
    if (static_cast<size_t>(_end - _p) < word.size() || std::memcmp(_p, word.data(), word.size()) != 0)
        return false;
    _p += word.size();
    return true;
}

bool JsonScanner::readNumber(Number& out) {
    // Reset so that no flag from an earlier read carries over.
    out = Number{};
    if (_p != _end && *_p == '-') {
        out.negative = true;
        ++_p;
    }
    if (_p == _end || *_p < '0' || *_p > '9')
        return false;
    // A leading zero ends the integer part: in "012" only "0" is read, and the caller then fails
    // on the "1" that follows.
    if (*_p == '0') {
        ++_p;
    } else {
        while (_p != _end && *_p >= '0' && *_p <= '9') {
            const unsigned digit = static_cast<unsigned>(*_p - '0');
            // The check keeps magnitude * 10 + digit within UINT64_MAX. "18446744073709551615"
            // fits, while "18446744073709551616" sets overflow at its last digit; after that the
            // digits are still consumed but magnitude stops growing.
            if (out.magnitude > (UINT64_MAX - digit) / 10)
                out.overflow = true;
            else
                out.magnitude = out.magnitude * 10 + digit;
            ++_p;
        }
    }
    if (_p != _end && *_p == '.') {
        out.whole = false;
        ++_p;
        // A fraction needs at least one digit, so "1." fails; the same holds for an exponent, so
        // "1e" fails.
        if (_p == _end || *_p < '0' || *_p > '9')
            return false;
        while (_p != _end && *_p >= '0' && *_p <= '9')
            ++_p;
    }
    if (_p != _end && (*_p == 'e' || *_p == 'E')) {
        out.whole = false;
        ++_p;
        if (_p != _end && (*_p == '+' || *_p == '-'))
            ++_p;
        if (_p == _end || *_p < '0' || *_p > '9')
            return false;
        while (_p != _end && *_p >= '0' && *_p <= '9')
            ++_p;
    }
    return true;
}

size_t JsonScanner::utf8Length(const unsigned char* p) const {
    // The bytes left before the end; cont checks that bound before each read.
    const auto left = static_cast<size_t>(reinterpret_cast<const unsigned char*>(_end) - p);
    const unsigned char c = p[0];
    auto cont = [&](size_t i) { return i < left && (p[i] & 0xC0) == 0x80; };
    // Lead bytes 0xC0, 0xC1, 0xF5 and above, and lone continuation bytes 0x80 to 0xBF, fall
    // through to 0.
    if (c >= 0xC2 && c <= 0xDF)
        return cont(1) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        if (!cont(1) || !cont(2))
            return 0;
        if (c == 0xE0 && p[1] < 0xA0)
            return 0; // overlong
        if (c == 0xED && p[1] > 0x9F)
            return 0; // a surrogate
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (!cont(1) || !cont(2) || !cont(3))
            return 0;
        // Below 0x90 the four-byte form would be overlong; above 0x8F after 0xF4 the code point
        // would pass U+10FFFF.
        if (c == 0xF0 && p[1] < 0x90)
            return 0;
        if (c == 0xF4 && p[1] > 0x8F)
            return 0;
        return 4;
    }
    return 0;
}

bool JsonScanner::readString(std::string* decoded, std::string_view* raw) {
    if (!consume('"'))
        return false;
    // Advances over text that needs no decoding (checked UTF-8 without quotes, backslashes or
    // control characters); false on a malformed UTF-8 sequence.
    auto skipPlain = [this] {
        while (_p != _end) {
            const auto c = static_cast<unsigned char>(*_p);
            if (c < 0x80) {
                if (c == '"' || c == '\\' || c < 0x20)
                    return true;
                ++_p;
                continue;
            }
            const size_t n = utf8Length(reinterpret_cast<const unsigned char*>(_p));
            if (n == 0)
                return false;
            _p += n;
        }
        return true;
    };
    const char* start = _p;
    // The text ended before a closing quote, or the string holds an unescaped control character.
    if (!skipPlain() || _p == _end || static_cast<unsigned char>(*_p) < 0x20)
        return false;
    if (*_p == '"') {
        const std::string_view text(start, static_cast<size_t>(_p - start));
        ++_p;
        if (decoded)
            decoded->assign(text);
        if (raw)
            *raw = decoded ? std::string_view(*decoded) : text;
        return true;
    }
    // From the first backslash on the value is decoded, the plain runs between escapes copied whole.
    std::string local;
    // out is the caller's string when given, else a local one; with neither output asked for, keep
    // is false and the escapes are still checked but nothing is copied.
    std::string& out = decoded ? *decoded : local;
    const bool keep = decoded || raw;
    if (keep)
        out.assign(start, static_cast<size_t>(_p - start));
    while (true) {
        const char* run = _p;
        if (!skipPlain())
            return false;
        if (keep && _p != run)
            out.append(run, static_cast<size_t>(_p - run));
        if (_p == _end)
            return false;
        const auto c = static_cast<unsigned char>(*_p);
        if (c == '"') {
            ++_p;
            break;
        }
        // skipPlain stopped on an unescaped control character.
        if (c < 0x20)
            return false;
        ++_p; // the backslash
        if (_p == _end)
            return false;
        const char e = *_p++;
        char plain = 0;
        switch (e) {
        case '"':
        case '\\':
        case '/':
            plain = e;
            break;
        case 'b':
            plain = '\b';
            break;
        case 'f':
            plain = '\f';
            break;
        case 'n':
            plain = '\n';
            break;
        case 'r':
            plain = '\r';
            break;
        case 't':
            plain = '\t';
            break;
        case 'u': {
            auto hex4 = [this](unsigned& v) {
                if (_end - _p < 4)
                    return false;
                v = 0;
                for (int i = 0; i < 4; ++i) {
                    const int h = hexValue(_p[i]);
                    if (h < 0)
                        return false;
                    v = v * 16 + static_cast<unsigned>(h);
                }
                _p += 4;
                return true;
            };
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
            if (keep)
                appendUtf8(out, cp);
            // Skips the one-character append below.
            continue;
        }
        default:
            return false;
        }
        if (keep)
            out += plain;
    }
    if (raw)
        *raw = out;
    return true;
}

// depth counts the open containers; refusing one at kMaxDepth sets _tooDeep, so a caller can tell
// too deep nesting from bad syntax.
bool JsonScanner::skipValue(int depth) {
    skipSpace();
    if (_p == _end)
        return false;
    switch (*_p) {
    case '{': {
        if (depth >= kMaxDepth) {
            _tooDeep = true;
            return false;
        }
        ++_p;
        skipSpace();
        if (consume('}'))
            return true;
        while (true) {
            skipSpace();
            // Keys are checked but not kept.
            if (!readString(nullptr))
                return false;
            skipSpace();
            if (!consume(':') || !skipValue(depth + 1))
                return false;
            skipSpace();
            if (consume(','))
                continue;
            // After a member only "," or "}" may follow; a trailing comma fails because readString
            // then finds "}".
            return consume('}');
        }
    }
    case '[': {
        if (depth >= kMaxDepth) {
            _tooDeep = true;
            return false;
        }
        ++_p;
        skipSpace();
        if (consume(']'))
            return true;
        while (true) {
            if (!skipValue(depth + 1))
                return false;
            skipSpace();
            if (consume(','))
                continue;
            return consume(']');
        }
    }
    case '"':
        return readString(nullptr);
    case 't':
        return readLiteral("true");
    case 'f':
        return readLiteral("false");
    case 'n':
        return readLiteral("null");
    // Anything else is read as a number, so an unknown character fails in readNumber.
    default: {
        Number n;
        return readNumber(n);
    }
    }
}

std::optional<Json> readTopLevelMembers(std::string_view text, std::initializer_list<std::string_view> keys) {
    JsonScanner scan(text);
    scan.skipSpace();
    if (!scan.consume('{'))
        return std::nullopt;
    Json members = Json::object();
    scan.skipSpace();
    if (!scan.consume('}')) {
        while (true) {
            scan.skipSpace();
            std::string decoded;
            std::string_view key;
            // key views decoded or the input text and is only compared with the wanted names.
            if (!scan.readString(&decoded, &key))
                return std::nullopt;
            scan.skipSpace();
            if (!scan.consume(':'))
                return std::nullopt;
            scan.skipSpace();
            const char* start = scan.position();
            // Depth 1 counts the top-level object already open.
            if (!scan.skipValue(1))
                return std::nullopt;
            bool wanted = false;
            for (std::string_view k : keys)
                wanted = wanted || k == key;
            if (wanted) {
                const std::string_view valueText(start, static_cast<size_t>(scan.position() - start));
                // The value's text was checked by skipValue and is parsed on its own; a repeated
                // wanted key overwrites the earlier value, so the last one counts.
                members[std::string(key)] = Json::parse(valueText.begin(), valueText.end());
            }
            scan.skipSpace();
            if (scan.consume(','))
                continue;
            if (!scan.consume('}'))
                return std::nullopt;
            break;
        }
    }
    scan.skipSpace();
    // Anything but white space after the closing brace rejects the whole text.
    if (!scan.atEnd())
        return std::nullopt;
    return members;
}

namespace {

bool readJsonValue(JsonScanner& scan, Json& out, int depth) {
    scan.skipSpace();
    // peek gives '\0' at the end of the text, which goes to the number branch and fails there.
    switch (scan.peek()) {
    case '{': {
        // Unlike skipValue, too deep nesting here just fails without setting tooDeep().
        if (depth >= JsonScanner::kMaxDepth)
            return false;
        scan.consume('{');
        out = Json::object();
        scan.skipSpace();
        if (scan.consume('}'))
            return true;
        std::string key;
        while (true) {
            scan.skipSpace();
            if (!scan.readString(&key))
                return false;
            scan.skipSpace();
            // A repeated key keeps its first place and takes the last value, as Json::parse does.
            if (!scan.consume(':') || !readJsonValue(scan, out[key], depth + 1))
                return false;
            scan.skipSpace();
            if (scan.consume(','))
                continue;
            return scan.consume('}');
        }
    }
    case '[': {
        if (depth >= JsonScanner::kMaxDepth)
            return false;
        scan.consume('[');
        out = Json::array();
        scan.skipSpace();
        if (scan.consume(']'))
            return true;
        while (true) {
            // An empty element is added first and filled in place, so no value is copied into the
            // array.
            out.push_back(Json());
            if (!readJsonValue(scan, out.back(), depth + 1))
                return false;
            scan.skipSpace();
            if (scan.consume(','))
                continue;
            return scan.consume(']');
        }
    }
    case '"': {
        std::string text;
        if (!scan.readString(&text))
            return false;
        out = std::move(text);
        return true;
    }
    case 't':
        // out is set before the literal is checked; on failure the caller drops the whole
        // document.
        out = true;
        return scan.readLiteral("true");
    case 'f':
        out = false;
        return scan.readLiteral("false");
    case 'n':
        out = nullptr;
        return scan.readLiteral("null");
    default: {
        const char* start = scan.position();
        JsonScanner::Number number;
        if (!scan.readNumber(number))
            return false;
        long long whole;
        // Non-negative whole numbers within 64 bits are stored unsigned, negative ones signed;
        // "-0" has magnitude 0 and becomes signed 0.
        if (number.whole && !number.overflow && !number.negative) {
            out = static_cast<std::uint64_t>(number.magnitude);
            return true;
        }
        if (number.asInteger(whole)) {
            out = static_cast<std::int64_t>(whole);
            return true;
        }
        // Fractions, exponents and whole numbers beyond 64 bits are doubles; out of range is an
        // error (Json::parse reports it).
        double value = 0;
        // from_chars reads the same scanned text again and must take all of it; a value out of
        // range, such as "1e400", fails.
        const auto [end, error] = std::from_chars(start, scan.position(), value);
        if (error != std::errc() || end != scan.position())
            return false;
        out = value;
        return true;
    }
    }
}

} // namespace

std::optional<Json> readJsonDocument(std::string_view text) {
    JsonScanner scan(text);
    Json document;
    if (!readJsonValue(scan, document, 0))
        return std::nullopt;
    scan.skipSpace();
    // Text left after the value makes the whole document invalid.
    if (!scan.atEnd())
        return std::nullopt;
    return document;
}

} // namespace quenda
