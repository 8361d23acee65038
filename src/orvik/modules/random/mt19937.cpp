#include "orvik/modules/random/mt19937.h"

namespace orvik {

Mt19937 Mt19937::from_key(std::span<const uint32_t> key) {
    static constexpr uint32_t kZero[1] = {0};
    if (key.empty()) key = kZero;
    Mt19937 g;
    auto& s = g.state;
    s[0] = 19650218u;
    for (uint32_t i = 1; i < kWords; ++i) s[i] = 1812433253u * (s[i - 1] ^ (s[i - 1] >> 30)) + i;
    uint32_t i = 1;
    size_t j = 0;
    for (size_t k = std::max<size_t>(kWords, key.size()); k; --k) {
        s[i] = (s[i] ^ ((s[i - 1] ^ (s[i - 1] >> 30)) * 1664525u)) + key[j] + static_cast<uint32_t>(j);
        ++i;
        ++j;
        if (i >= kWords) {
            s[0] = s[kWords - 1];
            i = 1;
        }
        if (j >= key.size()) j = 0;
    }
    for (uint32_t k = kWords - 1; k; --k) {
        s[i] = (s[i] ^ ((s[i - 1] ^ (s[i - 1] >> 30)) * 1566083941u)) - i;
        ++i;
        if (i >= kWords) {
            s[0] = s[kWords - 1];
            i = 1;
        }
    }
    s[0] = 0x80000000u;
    g.index = kWords;
    return g;
}

uint32_t Mt19937::next_u32() {
    if (index >= kWords) {
        static constexpr uint32_t kMatrix[2] = {0, 0x9908B0DFu};
        for (uint32_t kk = 0; kk < kWords; ++kk) {
            const uint32_t y = (state[kk] & 0x80000000u) | (state[(kk + 1) % kWords] & 0x7FFFFFFFu);
            state[kk] = state[(kk + 397) % kWords] ^ (y >> 1) ^ kMatrix[y & 1];
        }
        index = 0;
    }
    uint32_t y = state[index++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    y ^= y >> 18;
    return y;
}

double Mt19937::random_float() {
    const uint32_t a = next_u32() >> 5;
    const uint32_t b = next_u32() >> 6;
    return (a * 67108864.0 + b) * (1.0 / 9007199254740992.0);
}

std::expected<std::vector<uint32_t>, ResourceError> Mt19937::random_words(uint64_t k, ResourceTracker& tracker) {
    const uint64_t words = (k - 1) / 32 + 1;
    std::vector<uint32_t> out;
    out.reserve(words);
    for (uint64_t i = 0; i < words; ++i) {
        if (i % 64 == 63)
            if (auto e = tracker.check_time()) return std::unexpected(std::move(*e));
        uint32_t w = next_u32();
        const uint64_t remaining = k - 32 * i;
        if (remaining < 32) w >>= 32 - remaining;
        out.push_back(w);
    }
    return out;
}

unsigned __int128 Mt19937::bits128(unsigned k) {
    unsigned __int128 r = 0;
    for (unsigned i = 0; 32 * i < k; ++i) {
        uint32_t w = next_u32();
        const unsigned remaining = k - 32 * i;
        if (remaining < 32) w >>= 32 - remaining;
        r |= static_cast<unsigned __int128>(w) << (32 * i);
    }
    return r;
}

std::expected<unsigned __int128, ResourceError> Mt19937::below(unsigned __int128 n, ResourceTracker& tracker) {
    const uint64_t high = static_cast<uint64_t>(n >> 64);
    const unsigned k = high ? 128 - static_cast<unsigned>(__builtin_clzll(high))
                            : 64 - static_cast<unsigned>(__builtin_clzll(static_cast<uint64_t>(n)));
    for (uint8_t attempt = 0;; ++attempt) {
        if ((attempt & 63) == 63)
            if (auto e = tracker.check_time()) return std::unexpected(std::move(*e));
        const unsigned __int128 r = bits128(k);
        if (r < n) return r;
    }
}

}  // namespace orvik
