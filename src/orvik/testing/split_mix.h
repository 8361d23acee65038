// The random stream and the digest of the bulk goldens: their generators (Python) draw their
// inputs from this same SplitMix64 stream, so a golden keeps only CPython's answers, folded into
// 64-bit FNV-1a digests per block of answers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "orvik/testing/test_data.h"

namespace orvik::testing {

class SplitMix {
public:
    explicit SplitMix(uint64_t seed) : state_(seed) {}

    uint64_t next() {
        state_ += 0x9E3779B97F4A7C15ull;
        uint64_t z = state_;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    uint64_t below(uint64_t n) { return next() % n; }
    // A double in [0, 1) with 53 random bits.
    double unit() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }
    double uniform(double a, double b) { return a + (b - a) * unit(); }
    template <class T>
    const T& pick(std::span<const T> items) {
        return items[below(items.size())];
    }

private:
    uint64_t state_;
};

constexpr uint64_t kFnvStart = 0xCBF29CE484222325ull;

// The digest of an answer line (its bytes and a line feed) folded into `digest`.
inline uint64_t fnv_line(uint64_t digest, std::string_view line) {
    for (const char c : line) digest = (digest ^ static_cast<unsigned char>(c)) * 0x100000001B3ull;
    return (digest ^ '\n') * 0x100000001B3ull;
}

// A bulk golden's digests ("FAMILY BLOCK DIGEST" lines), by family in block order.
inline std::map<std::string, std::vector<std::string>> bulk_digests(std::string_view name) {
    std::map<std::string, std::vector<std::string>> out;
    for (const std::string& line : data_lines(name)) {
        std::istringstream words(line);
        std::string family, block, digest;
        words >> family >> block >> digest;
        out[family].push_back(digest);
    }
    return out;
}

}  // namespace orvik::testing
