// The seeded doubles behind data/float_repr.txt and data/complex_repr.txt; must stay in step
// with scripts/gen/float_repr_golden.py.
#pragma once

#include <bit>
#include <cstdint>

namespace orvik::types::float_sample {

inline constexpr int kFloatCount = 100'000;
inline constexpr int kComplexCount = 50'000;

struct SplitMix64 {
    uint64_t state;
    uint64_t next() {
        state += 0x9E3779B97F4A7C15ULL;
        uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
};

inline double sample(SplitMix64& rng, int i) {
    uint64_t r = rng.next();
    switch (i % 4) {
        case 0:
            return std::bit_cast<double>(r);
        case 1: {
            uint64_t exponent = 1023 - 24 + (r >> 52) % 85;
            return std::bit_cast<double>(((r >> 63) << 63) | (exponent << 52) |
                                         (r & ((uint64_t{1} << 52) - 1)));
        }
        case 2:
            return static_cast<double>(static_cast<int64_t>(r % (1 << 21)) - (1 << 20)) *
                   static_cast<double>(uint64_t{1} << ((r >> 32) % 40));
        default: {
            uint64_t n = r % 1'000'001;
            uint64_t k = (r >> 32) % 11;
            uint64_t p = 1;
            for (uint64_t j = 0; j < k; ++j)
                p *= 10;
            return static_cast<double>(n) / static_cast<double>(p);
        }
    }
}

}  // namespace orvik::types::float_sample
