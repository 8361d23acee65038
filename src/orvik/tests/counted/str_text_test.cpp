// The texts of heap strs under the counting allocator: the count follows the bytes of the texts
// alive, whether a text's block is new, reused from the freed blocks or a kept std::string, and
// every form reads back its bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orvik/heap/heap.h"
#include "orvik/heap/heap_data.h"
#include "orvik/types/str.h"
#include "orvik_alloc/alloc.h"

namespace orvik {
namespace {

std::string text_of(size_t size, char first) {
    std::string t(size, first);
    for (size_t i = 0; i < size; ++i)
        t[i] = static_cast<char>(first + i % 23);
    return t;
}

// Sizes on both sides of every edge: the 16-byte classes, the largest listed block, the
// length from which a std::string is kept.
constexpr size_t kSizes[] = {1, 15, 16, 17, 100, 255, 256, 257, 1000, 4095, 4096, 5000};

TEST(StrTextTest, TheCountFollowsTheLiveTexts) {
    for (int round = 0; round < 3; ++round) {
        // Round 0 takes new blocks; the later rounds reuse the blocks round 0 gave back.
        const uint64_t before = alloc::allocated_bytes();
        {
            std::vector<StrText> texts;
            texts.reserve(4 * std::size(kSizes));
            uint64_t bytes = 0;
            for (size_t size : kSizes) {
                for (char first : {'a', 'k'}) {
                    texts.emplace_back(std::string_view(text_of(size, first)));
                    texts.emplace_back(text_of(size, static_cast<char>(first + 1)));  // by value
                    bytes += 2 * size;
                }
            }
            // The kept std::strings count their own capacity and record; the copies their bytes.
            EXPECT_GE(alloc::allocated_bytes() - before, bytes) << "round " << round;
            size_t i = 0;
            for (size_t size : kSizes) {
                for (char first : {'a', 'k'}) {
                    EXPECT_EQ(texts[i++], text_of(size, first)) << size;
                    EXPECT_EQ(texts[i++], text_of(size, static_cast<char>(first + 1))) << size;
                }
            }
        }
        EXPECT_EQ(alloc::allocated_bytes(), before) << "round " << round;
    }
}

TEST(StrTextTest, FormsReadBackTheirBytes) {
    const uint64_t before = alloc::allocated_bytes();
    {
        const StrText empty;
        EXPECT_TRUE(empty.empty());
        EXPECT_EQ(empty, "");
        StrText filled = StrText::uninitialized(40);
        for (size_t i = 0; i < 40; ++i)
            filled.mutable_data()[i] = static_cast<char>('0' + i % 10);
        EXPECT_EQ(filled, "0123456789012345678901234567890123456789");
        EXPECT_EQ(alloc::allocated_bytes() - before, 40u);
        // A move leaves the source empty and the count unchanged.
        StrText moved = std::move(filled);
        EXPECT_TRUE(filled.empty());  // NOLINT: the moved-from state is specified
        EXPECT_EQ(moved.size(), 40u);
        EXPECT_EQ(alloc::allocated_bytes() - before, 40u);
        const std::string long_text = text_of(10'000, 'x');
        const StrText kept{std::string(long_text)};
        EXPECT_EQ(kept, long_text);
        EXPECT_EQ(kept.view().size(), 10'000u);
    }
    EXPECT_EQ(alloc::allocated_bytes(), before);
}

TEST(StrTextTest, HeapStrsGiveBackEveryByte) {
    {
        // Warm-up: process-wide tables built on first use are not part of the count.
        Heap heap;
        heap.release(heap.allocate_value(Str{text_of(20, 'a'), 0}));
    }
    const uint64_t before = alloc::allocated_bytes();
    {
        Heap heap;
        std::vector<Value> strs;
        for (int i = 0; i < 2'000; ++i)
            strs.push_back(
                heap.allocate_value(Str{text_of(16 + static_cast<size_t>(i) % 300, 'a'), 0}));
        for (size_t i = 0; i < strs.size(); i += 2)
            heap.release(strs[i]);
        for (size_t i = 1; i < strs.size(); i += 2)
            EXPECT_EQ(strs[i].entry()->data<Str>().text, text_of(16 + i % 300, 'a'));
        for (size_t i = 1; i < strs.size(); i += 2)
            heap.release(strs[i]);
    }
    EXPECT_EQ(alloc::allocated_bytes(), before);
}

}  // namespace
}  // namespace orvik
