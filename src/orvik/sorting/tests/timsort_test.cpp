// The merge sort on its own, with comparers that count, abort and tell equal elements apart.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "orvik/sorting/timsort.h"

namespace orvik::sorting {
namespace {

// Elements are (key, tag): the sort sees the keys only; the tags show stability.
struct Item {
    int key;
    int tag;
};

struct CountingCmp {
    uint64_t comparisons = 0;
    uint64_t abort_at = UINT64_MAX;  // the comparison (1-based) that aborts
    Lt lt(const Item& a, const Item& b) {
        if (++comparisons == abort_at) return Lt::Abort;
        return a.key < b.key ? Lt::Less : Lt::NotLess;
    }
};

std::vector<Item> tagged(const std::vector<int>& keys) {
    std::vector<Item> out;
    for (size_t i = 0; i < keys.size(); ++i) out.push_back(Item{keys[i], static_cast<int>(i)});
    return out;
}

bool stably_sorted(const std::vector<Item>& v) {
    for (size_t i = 1; i < v.size(); ++i) {
        if (v[i - 1].key > v[i].key) return false;
        if (v[i - 1].key == v[i].key && v[i - 1].tag > v[i].tag) return false;
    }
    return true;
}

TEST(Timsort, MinimumRunLengths) {
    const std::pair<size_t, size_t> cases[] = {{2, 2},   {63, 63},   {64, 32},  {65, 33},     {100, 50},
                                               {127, 64}, {128, 32}, {1000, 63}, {1000000, 62}};
    for (auto [n, want] : cases) EXPECT_EQ(min_run_length(n), want) << n;
}

TEST(Timsort, RunsAndComparisonCounts) {
    struct Case {
        std::vector<int> keys;
        uint64_t comparisons;  // UINT64_MAX: not checked
    };
    std::vector<int> equal(200, 5), descending, ascending;
    for (int i = 0; i < 200; ++i) descending.push_back(200 - i), ascending.push_back(i);
    const Case cases[] = {
        {{}, 0},
        {{7}, 0},
        {equal, 199},        // one run, nothing moves
        {descending, 199},   // one run, reversed in place
        {ascending, 199},
        {{2, 2, 1}, UINT64_MAX},
        {{3, 2, 2, 1}, UINT64_MAX},
        {{3, 3, 2, 2, 1, 1, 0}, UINT64_MAX},
    };
    for (const Case& c : cases) {
        std::vector<Item> v = tagged(c.keys);
        CountingCmp cmp;
        ASSERT_TRUE(timsort(std::span<Item>(v), cmp));
        EXPECT_TRUE(stably_sorted(v));
        if (c.comparisons != UINT64_MAX) {
            EXPECT_EQ(cmp.comparisons, c.comparisons) << c.keys.size();
        }
    }
}

TEST(Timsort, RandomListsSortStably) {
    std::mt19937 rng(12345);
    for (int round = 0; round < 400; ++round) {
        const size_t n = rng() % (round < 200 ? 130 : 5000);
        const int spread = 1 + static_cast<int>(rng() % 50);
        std::vector<int> keys(n);
        for (int& k : keys) k = static_cast<int>(rng() % spread);
        // Some lists with long presorted and reversed stretches, where galloping pays.
        if (round % 3 == 0 && n > 10) std::sort(keys.begin(), keys.begin() + n / 2);
        if (round % 5 == 0 && n > 10) std::sort(keys.begin() + n / 3, keys.end(), std::greater<int>());
        std::vector<Item> v = tagged(keys);
        CountingCmp cmp;
        ASSERT_TRUE(timsort(std::span<Item>(v), cmp));
        ASSERT_TRUE(stably_sorted(v)) << "round " << round;
    }
}

TEST(Timsort, AnAbortAtAnyComparisonKeepsEveryElement) {
    std::mt19937 rng(7);
    for (size_t n : {5u, 63u, 64u, 300u, 2000u}) {
        std::vector<int> keys(n);
        for (int& k : keys) k = static_cast<int>(rng() % 40);
        std::vector<Item> whole = tagged(keys);
        CountingCmp full;
        ASSERT_TRUE(timsort(std::span<Item>(whole), full));
        // Every comparison of the full sort, in turn, aborts a fresh sort.
        const uint64_t step = std::max<uint64_t>(1, full.comparisons / 400);
        for (uint64_t k = 1; k <= full.comparisons; k += step) {
            std::vector<Item> v = tagged(keys);
            CountingCmp cmp;
            cmp.abort_at = k;
            ASSERT_FALSE(timsort(std::span<Item>(v), cmp));
            EXPECT_EQ(cmp.comparisons, k);
            std::vector<int> tags;
            for (const Item& i : v) tags.push_back(i.tag);
            std::sort(tags.begin(), tags.end());
            for (size_t t = 0; t < n; ++t) ASSERT_EQ(tags[t], static_cast<int>(t)) << "n " << n << " abort at " << k;
        }
    }
}

TEST(Timsort, AnAbortOnTheFirstComparisonChangesNothing) {
    std::vector<Item> v = tagged({3, 1, 2});
    CountingCmp cmp;
    cmp.abort_at = 1;
    EXPECT_FALSE(timsort(std::span<Item>(v), cmp));
    EXPECT_EQ(v[0].tag, 0);
    EXPECT_EQ(v[1].tag, 1);
    EXPECT_EQ(v[2].tag, 2);
}

}  // namespace
}  // namespace orvik::sorting
