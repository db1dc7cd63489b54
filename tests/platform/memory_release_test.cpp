// Memory freed in the middle of the heap goes back to the system when asked.
#include "platform/memory_release.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

long residentKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

} // namespace

#ifdef __GLIBC__
// 64 MB in small blocks, then one block after them that stays: the freed space is not at the top
// of the heap, so freeing alone keeps it resident.
TEST(MemoryRelease, FreedBlocksBelowALiveOneGoBackToTheSystem) {
    constexpr int kBlocks = 64 * 1024;
    std::vector<char*> blocks;
    blocks.reserve(kBlocks); // nothing else lands between the blocks
    for (int i = 0; i < kBlocks; ++i) {
        auto* block = static_cast<char*>(std::malloc(1000));
        std::memset(block, 1, 1000);
        blocks.push_back(block);
    }
    auto* keeper = static_cast<char*>(std::malloc(1000));
    std::memset(keeper, 2, 1000);
    for (char* block : blocks)
        std::free(block);
    const long held = residentKb();
    quenda::releaseFreedMemory();
    const long released = residentKb();
    EXPECT_GT(held - released, 32 * 1024) << held << " KB before, " << released << " KB after";
    EXPECT_EQ(keeper[999], 2);
    std::free(keeper);
}
#endif
