// The seeded values behind data/*.digests; must stay in step with literal_golden.py.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <string>
#include <utility>

#include "ucd/ucd.h"

namespace yarl::literal::testing {

inline constexpr int kFloatCount = 1'000'000;
inline constexpr int kStrCount = 100'000;
inline constexpr int kBytesCount = 100'000;
inline constexpr int kChunk = 1000;

struct SplitMix64 {
    uint64_t state;
    uint64_t next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
};

inline constexpr uint64_t kFloatSeed = 0x5EEDF10A7ull;
inline constexpr uint64_t kStrSeed = 0x5EED57Aull;
inline constexpr uint64_t kBytesSeed = 0x5EEDB17E5ull;

inline constexpr std::array<std::pair<char32_t, char32_t>, 21> kCharRanges = {{
    {0x80, 0x24F}, {0x370, 0x4FF}, {0x590, 0x6FF}, {0x900, 0x97F}, {0x1100, 0x11FF},
    {0x2000, 0x206F}, {0x2100, 0x21FF}, {0x2800, 0x28FF}, {0x3000, 0x309F}, {0x4E00, 0x9FFF},
    {0xAC00, 0xD7A3}, {0xE000, 0xE0FF}, {0xFE00, 0xFE0F}, {0xFEFF, 0xFEFF}, {0xFFF0, 0xFFFF},
    {0x1D400, 0x1D4FF}, {0x1F300, 0x1F5FF}, {0x40000, 0xDFFFF}, {0xE0000, 0xE007F},
    {0xF0000, 0xF00FF}, {0x10FFF0, 0x10FFFF},
}};

inline double float_sample(SplitMix64& rng, int i) {
    uint64_t r = rng.next();
    switch (i % 6) {
        case 0:
            return std::bit_cast<double>(r);
        case 1: {
            uint64_t exponent = 1023 - 24 + (r >> 52) % 85;
            return std::bit_cast<double>(((r >> 63) << 63) | (exponent << 52) | (r & ((1ull << 52) - 1)));
        }
        case 2:
            return static_cast<double>(static_cast<int64_t>(r % (1ull << 21)) - (1 << 20)) *
                   static_cast<double>(1ull << ((r >> 32) % 40));
        case 3: {
            uint64_t n = r % 1'000'001;
            uint64_t k = (r >> 32) % 11;
            uint64_t p = 1;
            for (uint64_t j = 0; j < k; ++j) p *= 10;
            return static_cast<double>(n) / static_cast<double>(p);
        }
        case 4: {
            uint64_t n = 1 + (((r >> 40) % 2) ? r % 64 : r % (1ull << 53));
            uint64_t delta = 1 + (r >> 56) % 3;
            uint64_t bits = std::bit_cast<uint64_t>(static_cast<double>(n));
            bits = ((r >> 62) % 2) ? bits - delta : bits + delta;
            double x = std::bit_cast<double>(bits);
            return (r >> 63) ? -x : x;
        }
        default:
            return std::bit_cast<double>(((r >> 63) << 63) | (((r >> 52) % 3) << 52) | (r & ((1ull << 52) - 1)));
    }
}

inline char32_t char_sample(SplitMix64& rng) {
    uint64_t r = rng.next();
    uint64_t mode = r % 10;
    uint64_t v = r >> 8;
    if (mode < 4) return mode == 0 ? U"'\"\\"[v % 3] : static_cast<char32_t>(0x20 + v % 95);
    if (mode == 4) return v % 33 == 32 ? 0x7F : static_cast<char32_t>(v % 32);
    auto [lo, hi] = kCharRanges[v % kCharRanges.size()];
    return lo + static_cast<char32_t>((v >> 8) % (hi - lo + 1));
}

inline std::string str_sample(SplitMix64& rng) {
    uint64_t n = rng.next() % 25;
    std::string out;
    for (uint64_t i = 0; i < n; ++i) ucd::append_utf8(out, char_sample(rng));
    return out;
}

inline std::string bytes_sample(SplitMix64& rng) {
    uint64_t n = rng.next() % 25;
    std::string out;
    for (uint64_t i = 0; i < n; ++i) {
        uint64_t r = rng.next();
        uint64_t mode = r % 10;
        uint64_t v = r >> 8;
        if (mode < 5)
            out += static_cast<char>(0x20 + v % 95);
        else if (mode == 5)
            out += "'\"\\"[v % 3];
        else
            out += static_cast<char>(v % 256);
    }
    return out;
}

}  // namespace yarl::literal::testing
