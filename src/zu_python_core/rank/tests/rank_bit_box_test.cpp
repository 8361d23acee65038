// The rank bit set: bit tests and ranks (the number of set bits before a position).
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "zu_python_core/rank/rank_bit_box.h"

namespace zu::core {
namespace rank_bit_box_test {

RankBitBox box_of(const std::vector<size_t>& set_bits, size_t length) {
    BitVec bits;
    for (size_t i = 0; i < length; ++i) bits.push(false);
    for (size_t i : set_bits) bits.set(i);
    return RankBitBox::from_bits(std::move(bits));
}

struct RankCase {
    std::vector<size_t> set_bits;
    size_t length;
    std::vector<std::pair<size_t, uint32_t>> ranks;  // (position, set bits before it)
};

TEST(RankBitBox, RanksTable) {
    const std::vector<RankCase> cases = {
        {{0, 3, 70}, 71, {{0, 0}, {1, 1}, {3, 1}, {4, 2}, {64, 2}, {70, 2}, {71, 3}}},
        {{}, 10, {{0, 0}, {5, 0}, {10, 0}}},
        {{63}, 64, {{63, 0}, {64, 1}}},
        {{63, 64}, 65, {{63, 0}, {64, 1}, {65, 2}}},
        {{0, 1, 2, 3}, 4, {{0, 0}, {2, 2}, {4, 4}}},
        {{127, 128, 191}, 200, {{128, 1}, {129, 2}, {191, 2}, {192, 3}, {200, 3}}},
    };
    for (const RankCase& c : cases) {
        const RankBitBox box = box_of(c.set_bits, c.length);
        EXPECT_EQ(box.size(), c.length);
        EXPECT_EQ(box.total(), c.set_bits.size());
        for (auto [position, rank] : c.ranks) EXPECT_EQ(box.rank(position), rank) << "length " << c.length << " at " << position;
        for (size_t i = 0; i < c.length; ++i) {
            const bool set = std::find(c.set_bits.begin(), c.set_bits.end(), i) != c.set_bits.end();
            EXPECT_EQ(box.test(i), set) << i;
        }
    }
}

TEST(RankBitBox, ChunkRanksCountTheBitsOfEarlierWords) {
    const RankBitBox box = box_of({0, 3, 70}, 71);
    EXPECT_EQ(box.chunk_ranks(), (std::vector<uint32_t>{0, 2}));
    // Bits are stored from the most significant end of each word.
    ASSERT_EQ(box.words().size(), 2u);
    EXPECT_EQ(box.words()[0], (uint64_t(1) << 63) | (uint64_t(1) << 60));
    EXPECT_EQ(box.words()[1], uint64_t(1) << (63 - 6));
}

TEST(RankBitBox, EmptyAndFromWords) {
    const RankBitBox empty;
    EXPECT_EQ(empty.size(), 0u);
    EXPECT_EQ(empty.total(), 0u);
    EXPECT_EQ(empty.rank(0), 0u);
    const RankBitBox a = RankBitBox::from_words({~uint64_t(0)}, 64);
    EXPECT_EQ(a.rank(64), 64u);
    EXPECT_EQ(a.rank(10), 10u);
    EXPECT_EQ(a, box_of([] {
        std::vector<size_t> all;
        for (size_t i = 0; i < 64; ++i) all.push_back(i);
        return all;
    }(), 64));
}

TEST(BitVec, AllAndPush) {
    BitVec bits;
    EXPECT_TRUE(bits.all());
    bits.push(true);
    bits.push(false);
    EXPECT_FALSE(bits.all());
    bits.set(1);
    EXPECT_TRUE(bits.all());
    EXPECT_EQ(bits.size(), 2u);
    for (int i = 0; i < 70; ++i) bits.push(true);
    EXPECT_TRUE(bits.all());
    EXPECT_TRUE(bits.test(71));
}

}  // namespace rank_bit_box_test
}  // namespace zu::core
