/*
 * Exercises the weighted LRU cache. Each insert carries a weight, and bytes() is the sum of the
 * weights of the entries kept. An insert that goes past the budget evicts from the least recently
 * used end. A find counts as a use. Reinserting a key swaps its weight instead of adding to it,
 * and lowering the budget trims at once.
 */
#include "utils/lru_cache.h"

#include <QString>
#include <gtest/gtest.h>

namespace quenda {
namespace {

TEST(LruCache, dropsTheLeastRecentlyUsedPastTheBudget) {
    LruCache<QString, int> cache(100);
    cache.insert(QStringLiteral("a"), 1, 40);
    cache.insert(QStringLiteral("b"), 2, 40);
    // Reading "a" makes "b" the oldest: the next entry pushes "b" out, not "a".
    ASSERT_NE(cache.find(QStringLiteral("a")), nullptr);
    // The weights come to 40+40+40 = 120, which is over 100, so one entry must go. That leaves 80
    // bytes.
    cache.insert(QStringLiteral("c"), 3, 40);
    EXPECT_TRUE(cache.contains(QStringLiteral("a")));
    EXPECT_FALSE(cache.contains(QStringLiteral("b")));
    EXPECT_TRUE(cache.contains(QStringLiteral("c")));
    EXPECT_EQ(cache.bytes(), 80);
    EXPECT_EQ(*cache.find(QStringLiteral("c")), 3);
}

TEST(LruCache, replacingAnEntryCountsOnlyItsNewWeight) {
    LruCache<QString, int> cache(100);
    cache.insert(QStringLiteral("a"), 1, 60);
    // This replaces the first entry, so bytes go from 60 to 30, not 90.
    cache.insert(QStringLiteral("a"), 2, 30);
    EXPECT_EQ(cache.bytes(), 30);
    EXPECT_EQ(cache.size(), 1);
    EXPECT_EQ(*cache.find(QStringLiteral("a")), 2);
    cache.remove(QStringLiteral("a"));
    EXPECT_EQ(cache.bytes(), 0);
    EXPECT_EQ(cache.find(QStringLiteral("a")), nullptr);
}

TEST(LruCache, anEntryHeavierThanTheBudgetStaysAloneUntilTheNext) {
    LruCache<QString, int> cache(100);
    cache.insert(QStringLiteral("small"), 1, 10);
    // insert returns a reference to the stored value. An entry weighing 500 is kept even though
    // the budget is 100, while the older small entry is evicted.
    const int& stored = cache.insert(QStringLiteral("huge"), 2, 500);
    EXPECT_EQ(stored, 2);
    EXPECT_EQ(cache.size(), 1);
    EXPECT_TRUE(cache.contains(QStringLiteral("huge")));
    // 500 + 10 is over budget, so the oversized entry, which is now the least recent, is evicted.
    // This leaves only the 10 of "next".
    cache.insert(QStringLiteral("next"), 3, 10);
    EXPECT_FALSE(cache.contains(QStringLiteral("huge")));
    EXPECT_EQ(cache.bytes(), 10);
    // A smaller budget trims at once.
    cache.insert(QStringLiteral("more"), 4, 50);
    // "next" (10) plus "more" (50) is 60, which is more than 55. Dropping the older "next" leaves
    // 50.
    cache.setBudget(55);
    EXPECT_EQ(cache.size(), 1);
    EXPECT_TRUE(cache.contains(QStringLiteral("more")));
}

} // namespace
} // namespace quenda
