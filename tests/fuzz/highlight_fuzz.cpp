// Fuzzes the syntax highlighter over arbitrary code in every language: no crash, hang or sanitizer
// report, and the class-name tree keeps its shape (nodes inside the code and inside their parent,
// in order, not overlapping, each with some text). The first byte picks the language, the second
// how the rest is read: UTF-8 text, or raw UTF-16 code units (which reach lone surrogates).
#include "markdown/highlight/grammar.h"
#include "markdown/highlight/highlight.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace quenda::markdown;

namespace {

void require(bool condition) {
    if (!condition)
        std::abort();
}

void checkNodes(const std::vector<HighlightNode>& nodes, int from, int to) {
    int at = from;
    for (const HighlightNode& n : nodes) {
        require(n.start >= at);
        require(n.length > 0);
        require(n.start + n.length <= to);
        checkNodes(n.children, n.start, n.start + n.length);
        at = n.start + n.length;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    static const std::vector<QString> names = hl::languageNames();
    const QString language = names[data[0] % names.size()];
    const bool utf16 = data[1] & 1;
    data += 2;
    size -= 2;
    QString code;
    if (utf16) {
        code.resize(qsizetype(size / 2));
        std::memcpy(code.data(), data, (size / 2) * 2);
    } else {
        code = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    }
    const auto result = highlightCode(code, language);
    if (result) {
        require(result->language == language);
        checkNodes(result->nodes, 0, int(code.size()));
    }
    return 0;
}
