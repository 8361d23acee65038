// The 32-bit Mersenne Twister MT19937 as the random module draws from it: seeding by key
// (init_by_array), the tempered 32-bit output, the 53-bit float, k-bit integers (least
// significant word first, the last word keeping the top bits of its draw) and the bounded integer
// by rejection. For the same key it yields CPython's random.Random words, floats and integers.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "orvik/runtime/resource.h"

namespace orvik {

struct Mt19937 {
    static constexpr uint32_t kWords = 624;

    std::array<uint32_t, kWords> state{};
    // Words of the current block already returned; 624: the block is regenerated first.
    uint32_t index = kWords;

    // A generator seeded from `key` (an empty key acts as [0]), its block still to be generated.
    static Mt19937 from_key(std::span<const uint32_t> key);

    uint32_t next_u32();
    // A float in [0.0, 1.0): 27 bits of the first word above 26 bits of the second.
    double random_float();
    // ceil(k / 32) words holding k random bits (k at least 1), least significant first; the time
    // limit is checked before every 64th word.
    std::expected<std::vector<uint32_t>, ResourceError> random_words(uint64_t k, ResourceTracker& tracker);
    // r with 0 <= r < n (n at least 1): k-bit candidates, k the bit length of n, drawn until one
    // is below n; the time limit is checked before attempts 64, 128, ...
    std::expected<unsigned __int128, ResourceError> below(unsigned __int128 n, ResourceTracker& tracker);
    // A candidate of `k` bits (1 to 128) by the word rule of `random_words`.
    unsigned __int128 bits128(unsigned k);
};

// A random.Random payload whose index is this is not seeded yet (its first draw seeds it).
inline constexpr uint32_t kUnseededIndex = 0xFFFFFFFF;

}  // namespace orvik
