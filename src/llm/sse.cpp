/*
 * Cuts a server-sent event byte stream into blocks at blank lines and pulls out each block's data
 * payload. SseBlockSplitter hands out views into its buffer and remembers where scanning stopped,
 * so bytes that arrive in pieces are not rescanned; sseBlockData then joins one block's data
 * lines.
 */
#include "llm/sse.h"

namespace quenda {

namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

} // namespace

std::string_view trimAscii(std::string_view text) {
    size_t begin = 0, end = text.size();
    while (begin < end && isSpace(text[begin]))
        ++begin;
    while (end > begin && isSpace(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

std::string_view SseBlockSplitter::pending() const {
    return std::string_view(_buffer.constData() + _start, static_cast<size_t>(_buffer.size() - _start));
}

bool SseBlockSplitter::nextBlock(std::string_view& block) {
    // Drop what earlier calls handed out once it is the larger part of the buffer.
    if (_start > 0 && _start * 2 >= _buffer.size()) {
        _buffer.remove(0, _start);
        // _scanFrom is an absolute index as well, so it shifts with the removed prefix.
        _scanFrom -= _start;
        _start = 0;
    }
    const char* data = _buffer.constData();
    const qsizetype size = _buffer.size();
    // Resume where the last unsuccessful scan stopped, but never before the part not yet handed
    // out.
    qsizetype i = std::max(_scanFrom, _start);
    for (; i < size; ++i) {
        const char c = data[i];
        if (c != '\n' && c != '\r')
            continue;
        // Try "\r?\n\r?\n" at i; stop scanning when the buffer ends before the answer is known.
        qsizetype j = i;
        if (data[j] == '\r') {
            if (j + 1 >= size)
                break;
            if (data[j + 1] != '\n')
                continue;
            ++j;
        }
        // data[j] == '\n'
        qsizetype k = j + 1;
        if (k >= size)
            break;
        if (data[k] == '\r') {
            if (k + 1 >= size)
                break;
            if (data[k + 1] != '\n')
                continue;
        } else if (data[k] != '\n') {
            continue;
        }
        // For "data: a\r\n\r\ndata: b" the separator starts at 7, so the block is "data: a" and
        // _start becomes 11; every other accepted separator skips 2 bytes.
        const bool crlf = i + 3 < size && data[i] == '\r' && data[i + 1] == '\n' && data[i + 2] == '\r' &&
                          data[i + 3] == '\n';
        block = std::string_view(data + _start, static_cast<size_t>(i - _start));
        _start = i + (crlf ? 4 : 2);
        _scanFrom = _start;
        return true;
    }
    // Saving i lets the next call, after more data is appended, resume at the undecided line break
    // instead of rescanning the whole block.
    _scanFrom = i;
    return false;
}

std::string sseBlockData(std::string_view block) {
    std::string out;
    bool first = true;
    size_t pos = 0;
    // The <= bound lets a final line without a newline be read; a block ending in a newline yields
    // one last empty line, which is skipped.
    while (pos <= block.size()) {
        size_t nl = block.find('\n', pos);
        if (nl == std::string_view::npos)
            nl = block.size();
        std::string_view line = block.substr(pos, nl - pos);
        pos = nl + 1;
        size_t end = line.size();
        // Stripping trailing white space also removes the \r of a CRLF line.
        while (end > 0 && isSpace(line[end - 1]))
            --end;
        line = line.substr(0, end);
        if (line.empty() || line.starts_with("event:"))
            continue;
        std::string_view part;
        if (line.starts_with("data: "))
            part = line.substr(6);
        else if (line.starts_with("data:"))
            part = line.substr(5);
        else
            continue;
        if (!first)
            out += '\n';
        out.append(part);
        first = false;
    }
    const std::string_view trimmed = trimAscii(out);
    // A new string is built only when trimming changed the length.
    if (trimmed.size() != out.size())
        return std::string(trimmed);
    return out;
}

} // namespace quenda
