#include "llm/sse.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace quenda;

namespace {

// Feeds the pieces one by one and returns every complete block, then what stays buffered.
std::pair<std::vector<std::string>, std::string> split(const std::vector<std::string>& pieces) {
    SseBlockSplitter splitter;
    std::vector<std::string> blocks;
    for (const std::string& piece : pieces) {
        splitter.append(QByteArray::fromStdString(piece));
        std::string_view block;
        while (splitter.nextBlock(block))
            blocks.emplace_back(block);
    }
    return {blocks, std::string(splitter.pending())};
}

} // namespace

TEST(SseBlockSplitter, Separators) {
    struct Case {
        std::vector<std::string> pieces;
        std::vector<std::string> blocks;
        std::string rest;
    } cases[] = {
        {{"a\n\nb\n\n"}, {"a", "b"}, ""},
        {{"a\r\n\r\nb\r\n\r\nc"}, {"a", "b"}, "c"},
        // Separators split across pieces, including between \r and \n.
        {{"a\r", "\n", "\r", "\nb\n", "\nc"}, {"a", "b"}, "c"},
        // "\r\n\n" is a separator; only two characters go, the third starts the next block.
        {{"a\r\n\nb\n\n"}, {"a", "\nb"}, ""},
        {{"data: x\ndata: y\n\n"}, {"data: x\ndata: y"}, ""},
        {{"no end yet\n"}, {}, "no end yet\n"},
        {{"\n\n\n\nz\n\n"}, {"", "", "z"}, ""},
        {{"a\rb\n\n"}, {"a\rb"}, ""},
    };
    for (const Case& c : cases) {
        auto [blocks, rest] = split(c.pieces);
        EXPECT_EQ(blocks, c.blocks) << c.pieces[0];
        EXPECT_EQ(rest, c.rest) << c.pieces[0];
    }
}

TEST(SseBlockSplitter, ManySmallPiecesStayLinear) {
    // One byte at a time over a long block must not rescan from the start every time.
    SseBlockSplitter splitter;
    std::string_view block;
    std::string text(200000, 'x');
    text += "\n\n";
    int found = 0;
    for (char c : text) {
        splitter.append(QByteArray(1, c));
        while (splitter.nextBlock(block)) {
            EXPECT_EQ(block.size(), 200000u);
            ++found;
        }
    }
    EXPECT_EQ(found, 1);
}

TEST(SseBlockData, Lines) {
    struct Case {
        const char* block;
        const char* data;
    } cases[] = {
        {"data: {\"a\":1}", "{\"a\":1}"},
        {"data:{\"a\":1}", "{\"a\":1}"},
        {"event: message\ndata: [DONE]", "[DONE]"},
        {"event: ping\nevent: other", ""},
        {"data: a\r\ndata: b  \r\nid: 7", "a\nb"},
        {": comment\ndata:  padded  ", "padded"},
        {"retry: 10", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sseBlockData(c.block), c.data) << c.block;
}
