#include "orvik_hash/blake2.h"

#include <cstring>

#include "orvik_hash/block_buffer.h"

namespace orvik::hash {

namespace {

constexpr uint64_t kIvB[8] = {0x6a09e667f3bcc908, 0xbb67ae8584caa73b, 0x3c6ef372fe94f82b, 0xa54ff53a5f1d36f1,
                              0x510e527fade682d1, 0x9b05688c2b3e6c1f, 0x1f83d9abfb41bd6b, 0x5be0cd19137e2179};
constexpr uint32_t kIvS[8] = {0x6A09E667, 0xBB67AE85, 0x3C6EF372, 0xA54FF53A,
                              0x510E527F, 0x9B05688C, 0x1F83D9AB, 0x5BE0CD19};

constexpr uint8_t kSigma[12][16] = {
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, {14, 10, 4, 8, 9, 15, 13, 6, 1, 12, 0, 2, 11, 7, 5, 3},
    {11, 8, 12, 0, 5, 2, 15, 13, 10, 14, 3, 6, 7, 1, 9, 4}, {7, 9, 3, 1, 13, 12, 11, 14, 2, 6, 5, 10, 4, 0, 15, 8},
    {9, 0, 5, 7, 2, 4, 10, 15, 14, 1, 11, 12, 6, 8, 3, 13}, {2, 12, 6, 10, 0, 11, 8, 3, 4, 13, 7, 5, 15, 14, 1, 9},
    {12, 5, 1, 15, 14, 13, 4, 10, 0, 7, 6, 3, 9, 2, 8, 11}, {13, 11, 7, 14, 12, 1, 3, 9, 5, 0, 15, 4, 8, 6, 2, 10},
    {6, 15, 14, 9, 11, 3, 0, 8, 12, 2, 13, 7, 1, 4, 10, 5}, {10, 2, 8, 4, 7, 6, 1, 5, 15, 11, 9, 14, 3, 12, 13, 0},
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, {14, 10, 4, 8, 9, 15, 13, 6, 1, 12, 0, 2, 11, 7, 5, 3},
};

void compress_b(std::array<uint64_t, 8>& h, const uint8_t* block, uint64_t t0, uint64_t t1, bool last, bool last_node) {
    uint64_t m[16];
    for (int i = 0; i < 16; ++i) m[i] = load_le64(block + 8 * i);
    uint64_t v[16];
    for (int i = 0; i < 8; ++i) {
        v[i] = h[i];
        v[i + 8] = kIvB[i];
    }
    v[12] ^= t0;
    v[13] ^= t1;
    if (last) v[14] = ~v[14];
    if (last_node) v[15] = ~v[15];
#define ORVIK_G(a, b, c, d, x, y)       \
    a = a + b + x;                      \
    d = rotr64(d ^ a, 32);              \
    c = c + d;                          \
    b = rotr64(b ^ c, 24);              \
    a = a + b + y;                      \
    d = rotr64(d ^ a, 16);              \
    c = c + d;                          \
    b = rotr64(b ^ c, 63);
#pragma GCC unroll 12
    for (int r = 0; r < 12; ++r) {
        const uint8_t* s = kSigma[r];
        ORVIK_G(v[0], v[4], v[8], v[12], m[s[0]], m[s[1]]);
        ORVIK_G(v[1], v[5], v[9], v[13], m[s[2]], m[s[3]]);
        ORVIK_G(v[2], v[6], v[10], v[14], m[s[4]], m[s[5]]);
        ORVIK_G(v[3], v[7], v[11], v[15], m[s[6]], m[s[7]]);
        ORVIK_G(v[0], v[5], v[10], v[15], m[s[8]], m[s[9]]);
        ORVIK_G(v[1], v[6], v[11], v[12], m[s[10]], m[s[11]]);
        ORVIK_G(v[2], v[7], v[8], v[13], m[s[12]], m[s[13]]);
        ORVIK_G(v[3], v[4], v[9], v[14], m[s[14]], m[s[15]]);
    }
#undef ORVIK_G
    for (int i = 0; i < 8; ++i) h[i] ^= v[i] ^ v[i + 8];
}

void compress_s(std::array<uint32_t, 8>& h, const uint8_t* block, uint64_t counter, bool last, bool last_node) {
    uint32_t m[16];
    for (int i = 0; i < 16; ++i) m[i] = load_le32(block + 4 * i);
    uint32_t v[16];
    for (int i = 0; i < 8; ++i) {
        v[i] = h[i];
        v[i + 8] = kIvS[i];
    }
    v[12] ^= static_cast<uint32_t>(counter);
    v[13] ^= static_cast<uint32_t>(counter >> 32);
    if (last) v[14] = ~v[14];
    if (last_node) v[15] = ~v[15];
#define ORVIK_G(a, b, c, d, x, y)       \
    a = a + b + x;                      \
    d = rotr32(d ^ a, 16);              \
    c = c + d;                          \
    b = rotr32(b ^ c, 12);              \
    a = a + b + y;                      \
    d = rotr32(d ^ a, 8);               \
    c = c + d;                          \
    b = rotr32(b ^ c, 7);
#pragma GCC unroll 10
    for (int r = 0; r < 10; ++r) {
        const uint8_t* s = kSigma[r];
        ORVIK_G(v[0], v[4], v[8], v[12], m[s[0]], m[s[1]]);
        ORVIK_G(v[1], v[5], v[9], v[13], m[s[2]], m[s[3]]);
        ORVIK_G(v[2], v[6], v[10], v[14], m[s[4]], m[s[5]]);
        ORVIK_G(v[3], v[7], v[11], v[15], m[s[6]], m[s[7]]);
        ORVIK_G(v[0], v[5], v[10], v[15], m[s[8]], m[s[9]]);
        ORVIK_G(v[1], v[6], v[11], v[12], m[s[10]], m[s[11]]);
        ORVIK_G(v[2], v[7], v[8], v[13], m[s[12]], m[s[13]]);
        ORVIK_G(v[3], v[4], v[9], v[14], m[s[14]], m[s[15]]);
    }
#undef ORVIK_G
    for (int i = 0; i < 8; ++i) h[i] ^= v[i] ^ v[i + 8];
}

// Salt or personalisation padded with zero bytes to `size` bytes.
template <size_t N>
std::array<uint8_t, N> padded(std::span<const uint8_t> bytes) {
    std::array<uint8_t, N> out{};
    if (!bytes.empty()) std::memcpy(out.data(), bytes.data(), bytes.size() < N ? bytes.size() : N);
    return out;
}

}  // namespace

Blake2bState Blake2bState::make(const Blake2Params& p) {
    Blake2bState s;
    s.digest_size = p.digest_size == 0 ? 64 : p.digest_size;
    s.last_node = p.last_node;
    uint64_t words[8] = {};
    words[0] = uint64_t{s.digest_size} | uint64_t(p.key.size()) << 8 | uint64_t{p.fanout} << 16 |
               uint64_t{p.depth} << 24 | uint64_t{p.leaf_size} << 32;
    words[1] = p.node_offset;
    words[2] = uint64_t{p.node_depth} | uint64_t{p.inner_size} << 8;
    const auto salt = padded<16>(p.salt);
    const auto person = padded<16>(p.person);
    words[4] = load_le64(salt.data());
    words[5] = load_le64(salt.data() + 8);
    words[6] = load_le64(person.data());
    words[7] = load_le64(person.data() + 8);
    for (int i = 0; i < 8; ++i) s.h[i] = kIvB[i] ^ words[i];
    if (!p.key.empty()) {
        std::memcpy(s.pending.data(), p.key.data(), p.key.size());
        s.pending_len = 128;
    }
    return s;
}

void Blake2bState::update(const uint8_t* data, size_t size) {
    if (size == 0) return;
    absorb_keeping_last_block(pending.data(), pending_len, 128, data, size, [&](const uint8_t* blocks, size_t count) {
        for (size_t i = 0; i < count; ++i) {
            counter_low += 128;
            if (counter_low < 128) ++counter_high;
            compress_b(h, blocks + 128 * i, counter_low, counter_high, false, false);
        }
    });
}

std::array<uint8_t, 64> Blake2bState::digest() const {
    std::array<uint64_t, 8> words = h;
    uint64_t low = counter_low + pending_len;
    const uint64_t high = counter_high + (low < counter_low ? 1 : 0);
    uint8_t block[128] = {};
    std::memcpy(block, pending.data(), pending_len);
    compress_b(words, block, low, high, true, last_node);
    std::array<uint8_t, 64> out{};
    for (int i = 0; i < 8; ++i) store_le64(out.data() + 8 * i, words[i]);
    return out;
}

Blake2sState Blake2sState::make(const Blake2Params& p) {
    Blake2sState s;
    s.digest_size = p.digest_size == 0 ? 32 : p.digest_size;
    s.last_node = p.last_node;
    uint32_t words[8] = {};
    words[0] = uint32_t{s.digest_size} | uint32_t(p.key.size()) << 8 | uint32_t{p.fanout} << 16 |
               uint32_t{p.depth} << 24;
    words[1] = p.leaf_size;
    words[2] = static_cast<uint32_t>(p.node_offset);
    words[3] = static_cast<uint32_t>((p.node_offset >> 32) & 0xFFFF) | uint32_t{p.node_depth} << 16 |
               uint32_t{p.inner_size} << 24;
    const auto salt = padded<8>(p.salt);
    const auto person = padded<8>(p.person);
    words[4] = load_le32(salt.data());
    words[5] = load_le32(salt.data() + 4);
    words[6] = load_le32(person.data());
    words[7] = load_le32(person.data() + 4);
    for (int i = 0; i < 8; ++i) s.h[i] = kIvS[i] ^ words[i];
    if (!p.key.empty()) {
        std::memcpy(s.pending.data(), p.key.data(), p.key.size());
        s.pending_len = 64;
    }
    return s;
}

void Blake2sState::update(const uint8_t* data, size_t size) {
    if (size == 0) return;
    absorb_keeping_last_block(pending.data(), pending_len, 64, data, size, [&](const uint8_t* blocks, size_t count) {
        for (size_t i = 0; i < count; ++i) {
            counter += 64;
            compress_s(h, blocks + 64 * i, counter, false, false);
        }
    });
}

std::array<uint8_t, 32> Blake2sState::digest() const {
    std::array<uint32_t, 8> words = h;
    uint8_t block[64] = {};
    std::memcpy(block, pending.data(), pending_len);
    compress_s(words, block, counter + pending_len, true, last_node);
    std::array<uint8_t, 32> out{};
    for (int i = 0; i < 8; ++i) store_le32(out.data() + 4 * i, words[i]);
    return out;
}

}  // namespace orvik::hash
