#include "llm/json_object_stream.h"

namespace quenda {

bool JsonObjectStream::next(std::string_view& object) {
    // Drop what earlier calls handed out once it is the larger part of the buffer.
    if (_consumed > 0 && _consumed * 2 >= _buffer.size()) {
        _buffer.erase(0, _consumed);
        _scan -= _consumed;
        if (_depth > 0)
            _objectStart -= _consumed;
        _consumed = 0;
    }
    while (_scan < _buffer.size()) {
        const char c = _buffer[_scan++];
        if (_depth == 0) {
            // Between objects: the array's brackets, commas and white space are skipped, and so is
            // anything else that cannot start an object.
            if (c == '{') {
                _depth = 1;
                _objectStart = _scan - 1;
                _inString = false;
                _escaped = false;
            } else {
                _consumed = _scan;
            }
            continue;
        }
        if (_inString) {
            if (_escaped)
                _escaped = false;
            else if (c == '\\')
                _escaped = true;
            else if (c == '"')
                _inString = false;
            continue;
        }
        if (c == '"') {
            _inString = true;
        } else if (c == '{' || c == '[') {
            ++_depth;
        } else if (c == '}' || c == ']') {
            if (--_depth == 0) {
                object = std::string_view(_buffer).substr(_objectStart, _scan - _objectStart);
                _consumed = _scan;
                return true;
            }
        }
    }
    return false;
}

} // namespace quenda
