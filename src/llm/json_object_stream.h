#pragma once

// Cuts complete JSON objects out of a body that arrives in pieces: one JSON array of objects
// (pretty-printed over many lines or one object a line) or objects one after another. The array's
// brackets and commas between objects are skipped; pieces may split the text anywhere, even inside
// a string or a multi-byte character.

#include <string>
#include <string_view>

namespace quenda {

class JsonObjectStream {
public:
    void append(std::string_view piece) { _buffer.append(piece); }

    // Cuts the next complete top-level object off the front. Returns false when none is complete
    // yet. `object` stays valid until the next call.
    bool next(std::string_view& object);

    // Bytes of an object begun but not finished.
    bool hasPartialObject() const { return _depth > 0; }

private:
    std::string _buffer;
    size_t _consumed = 0; // bytes of _buffer already handed out or skipped
    size_t _scan = 0;     // next byte to look at
    size_t _objectStart = 0;
    int _depth = 0; // nesting inside the current object; 0 between objects
    bool _inString = false;
    bool _escaped = false;
};

} // namespace quenda
