#pragma once

// Server-sent events: cutting the body into event blocks and collecting a block's data lines.
// Works on the raw UTF-8 bytes; the separators are ASCII, so a complete block never ends inside
// a multi-byte character even when the network split one.

#include <QByteArray>

#include <string>
#include <string_view>

namespace quenda {

class SseBlockSplitter {
public:
    void append(const QByteArray& data) { _buffer.append(data); }

    // Cuts the next complete block (the text before the first blank line, "(\r?\n){2}") off the
    // front. The separator removed is 4 characters when it is "\r\n\r\n", otherwise 2. Returns
    // false when no complete block is buffered. `block` stays valid until the next call.
    bool nextBlock(std::string_view& block);

    // What is buffered but not yet a complete block.
    std::string_view pending() const;

private:
    QByteArray _buffer;
    qsizetype _start = 0;    // first byte not yet handed out
    qsizetype _scanFrom = 0; // no separator starts before this position
};

// The data of one event block: lines split at "\r?\n" with trailing white space stripped; empty
// lines and "event:" lines skipped; "data: " and "data:" lines contribute the rest of the line;
// contributions joined by "\n" and trimmed.
std::string sseBlockData(std::string_view block);

// ASCII white space trimmed from both ends.
std::string_view trimAscii(std::string_view text);

} // namespace quenda
