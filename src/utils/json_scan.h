#pragma once

// A strict single-pass JSON reader (RFC 8259, UTF-8 checked) for the places where building a
// document would cost too much: it reads strings and numbers where asked and skips everything
// else while still checking it.

#include "utils/json_text.h"

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace quenda {

class JsonScanner {
public:
    static constexpr int kMaxDepth = 512;

    explicit JsonScanner(std::string_view text) : _p(text.data()), _end(text.data() + text.size()) {}

    void skipSpace();
    bool atEnd() const { return _p == _end; }
    // The next character, or '\0' at the end.
    char peek() const { return _p == _end ? '\0' : *_p; }
    // Consumes `c` when it is the next character.
    bool consume(char c);
    const char* position() const { return _p; }

    // Reads a string (on its opening quote). `decoded` receives its value when given; `raw`
    // receives a view of the value (of `decoded` when the string has escapes).
    bool readString(std::string* decoded, std::string_view* raw = nullptr);

    struct Number {
        bool whole = true; // no fraction and no exponent
        bool negative = false;
        bool overflow = false; // more than 64 bits
        unsigned long long magnitude = 0;
        // The value when it is whole and fits a long long.
        bool asInteger(long long& out) const;
    };
    bool readNumber(Number& out);
    bool readLiteral(std::string_view word);

    // Checks and skips one value of any kind. Nesting deeper than kMaxDepth fails and sets tooDeep().
    bool skipValue(int depth = 0);
    bool tooDeep() const { return _tooDeep; }

private:
    size_t utf8Length(const unsigned char* p) const;

    const char* _p;
    const char* _end;
    bool _tooDeep = false;
};

// Checks the whole text and returns the members of its top-level object that `keys` names, parsed
// (when a key repeats, the last one counts); none when the text is not a JSON object. Other
// members are skipped without being built.
std::optional<Json> readTopLevelMembers(std::string_view text, std::initializer_list<std::string_view> keys);

// The whole text as a document, the same one Json::parse builds, several times faster on long
// strings; none when the text is not valid JSON (Json::parse then gives the error) or nests deeper
// than JsonScanner::kMaxDepth.
std::optional<Json> readJsonDocument(std::string_view text);

} // namespace quenda
