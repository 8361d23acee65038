#include "orvik_hash/sha.h"

#include <cstring>

#include "orvik_hash/block_buffer.h"

namespace orvik::hash {

namespace {

constexpr uint32_t rotl32(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

constexpr uint64_t kK512[80] = {
    0x428a2f98d728ae22, 0x7137449123ef65cd, 0xb5c0fbcfec4d3b2f, 0xe9b5dba58189dbbc, 0x3956c25bf348b538,
    0x59f111f1b605d019, 0x923f82a4af194f9b, 0xab1c5ed5da6d8118, 0xd807aa98a3030242, 0x12835b0145706fbe,
    0x243185be4ee4b28c, 0x550c7dc3d5ffb4e2, 0x72be5d74f27b896f, 0x80deb1fe3b1696b1, 0x9bdc06a725c71235,
    0xc19bf174cf692694, 0xe49b69c19ef14ad2, 0xefbe4786384f25e3, 0x0fc19dc68b8cd5b5, 0x240ca1cc77ac9c65,
    0x2de92c6f592b0275, 0x4a7484aa6ea6e483, 0x5cb0a9dcbd41fbd4, 0x76f988da831153b5, 0x983e5152ee66dfab,
    0xa831c66d2db43210, 0xb00327c898fb213f, 0xbf597fc7beef0ee4, 0xc6e00bf33da88fc2, 0xd5a79147930aa725,
    0x06ca6351e003826f, 0x142929670a0e6e70, 0x27b70a8546d22ffc, 0x2e1b21385c26c926, 0x4d2c6dfc5ac42aed,
    0x53380d139d95b3df, 0x650a73548baf63de, 0x766a0abb3c77b2a8, 0x81c2c92e47edaee6, 0x92722c851482353b,
    0xa2bfe8a14cf10364, 0xa81a664bbc423001, 0xc24b8b70d0f89791, 0xc76c51a30654be30, 0xd192e819d6ef5218,
    0xd69906245565a910, 0xf40e35855771202a, 0x106aa07032bbd1b8, 0x19a4c116b8d2d0c8, 0x1e376c085141ab53,
    0x2748774cdf8eeb99, 0x34b0bcb5e19b48a8, 0x391c0cb3c5c95a63, 0x4ed8aa4ae3418acb, 0x5b9cca4f7763e373,
    0x682e6ff3d6b2b8a3, 0x748f82ee5defb2fc, 0x78a5636f43172f60, 0x84c87814a1f0ab72, 0x8cc702081a6439ec,
    0x90befffa23631e28, 0xa4506cebde82bde9, 0xbef9a3f7b2c67915, 0xc67178f2e372532b, 0xca273eceea26619c,
    0xd186b8c721c0c207, 0xeada7dd6cde0eb1e, 0xf57d4f7fee6ed178, 0x06f067aa72176fba, 0x0a637dc5a2c898a6,
    0x113f9804bef90dae, 0x1b710b35131c471b, 0x28db77f523047d84, 0x32caab7b40c72493, 0x3c9ebe0a15c9bebc,
    0x431d67c49c100d4c, 0x4cc5d4becb3e42b6, 0x597f299cfc657e2a, 0x5fcb6fab3ad6faec, 0x6c44198c4a475817,
};

// Buffering shared by the three: fill the partial block, compress whole blocks from the input,
// keep the rest (always below the block size).
template <size_t B, class Blocks>
void buffered_update(uint8_t* buffer, uint64_t& length, const uint8_t* data, size_t size, Blocks&& blocks) {
    if (size == 0) return;
    size_t used = static_cast<size_t>(length % B);
    length += size;
    if (used > 0) {
        const size_t take = size < B - used ? size : B - used;
        std::memcpy(buffer + used, data, take);
        data += take;
        size -= take;
        used += take;
        if (used < B) return;
        blocks(buffer, 1);
    }
    if (size >= B) {
        blocks(data, size / B);
        data += size / B * B;
        size %= B;
    }
    if (size > 0) std::memcpy(buffer, data, size);
}

// The final padding: 0x80, zeros, the big-endian bit length in the last `len_bytes` bytes.
template <size_t B, class Blocks>
void pad_and_finish(const uint8_t* buffer, uint64_t length, size_t len_bytes, Blocks&& blocks) {
    uint8_t tail[2 * B] = {};
    const size_t used = static_cast<size_t>(length % B);
    std::memcpy(tail, buffer, used);
    tail[used] = 0x80;
    const size_t total = used + 1 + len_bytes <= B ? B : 2 * B;
    store_be64(tail + total - 8, length << 3);
    if (len_bytes == 16) store_be64(tail + total - 16, length >> 61);
    blocks(tail, total / B);
}

}  // namespace

void sha1_blocks(std::array<uint32_t, 5>& h, const uint8_t* blocks, size_t count) {
    for (size_t n = 0; n < count; ++n, blocks += 64) {
        uint32_t w[80];
        for (int i = 0; i < 16; ++i) w[i] = load_be32(blocks + 4 * i);
        for (int i = 16; i < 80; ++i) w[i] = rotl32(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
        uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
#pragma GCC unroll 80
        for (int i = 0; i < 80; ++i) {
            uint32_t f, k;
            if (i < 20) {
                f = (b & c) | (~b & d);
                k = 0x5A827999;
            } else if (i < 40) {
                f = b ^ c ^ d;
                k = 0x6ED9EBA1;
            } else if (i < 60) {
                f = (b & c) | (b & d) | (c & d);
                k = 0x8F1BBCDC;
            } else {
                f = b ^ c ^ d;
                k = 0xCA62C1D6;
            }
            const uint32_t t = rotl32(a, 5) + f + e + k + w[i];
            e = d;
            d = c;
            c = rotl32(b, 30);
            b = a;
            a = t;
        }
        h[0] += a;
        h[1] += b;
        h[2] += c;
        h[3] += d;
        h[4] += e;
    }
}

void sha256_blocks_portable(std::array<uint32_t, 8>& h, const uint8_t* blocks, size_t count) {
    for (size_t n = 0; n < count; ++n, blocks += 64) {
        uint32_t w[64];
        for (int i = 0; i < 16; ++i) w[i] = load_be32(blocks + 4 * i);
        for (int i = 16; i < 64; ++i) {
            const uint32_t s0 = rotr32(w[i - 15], 7) ^ rotr32(w[i - 15], 18) ^ (w[i - 15] >> 3);
            const uint32_t s1 = rotr32(w[i - 2], 17) ^ rotr32(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], hh = h[7];
#pragma GCC unroll 64
        for (int i = 0; i < 64; ++i) {
            const uint32_t s1 = rotr32(e, 6) ^ rotr32(e, 11) ^ rotr32(e, 25);
            const uint32_t ch = (e & f) ^ (~e & g);
            const uint32_t t1 = hh + s1 + ch + kK256[i] + w[i];
            const uint32_t s0 = rotr32(a, 2) ^ rotr32(a, 13) ^ rotr32(a, 22);
            const uint32_t maj = (a & b) ^ (a & c) ^ (b & c);
            const uint32_t t2 = s0 + maj;
            hh = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + t2;
        }
        h[0] += a;
        h[1] += b;
        h[2] += c;
        h[3] += d;
        h[4] += e;
        h[5] += f;
        h[6] += g;
        h[7] += hh;
    }
}

void sha512_blocks(std::array<uint64_t, 8>& h, const uint8_t* blocks, size_t count) {
    for (size_t n = 0; n < count; ++n, blocks += 128) {
        uint64_t w[80];
        for (int i = 0; i < 16; ++i) w[i] = load_be64(blocks + 8 * i);
        for (int i = 16; i < 80; ++i) {
            const uint64_t s0 = rotr64(w[i - 15], 1) ^ rotr64(w[i - 15], 8) ^ (w[i - 15] >> 7);
            const uint64_t s1 = rotr64(w[i - 2], 19) ^ rotr64(w[i - 2], 61) ^ (w[i - 2] >> 6);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        uint64_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], hh = h[7];
#pragma GCC unroll 80
        for (int i = 0; i < 80; ++i) {
            const uint64_t s1 = rotr64(e, 14) ^ rotr64(e, 18) ^ rotr64(e, 41);
            const uint64_t ch = (e & f) ^ (~e & g);
            const uint64_t t1 = hh + s1 + ch + kK512[i] + w[i];
            const uint64_t s0 = rotr64(a, 28) ^ rotr64(a, 34) ^ rotr64(a, 39);
            const uint64_t maj = (a & b) ^ (a & c) ^ (b & c);
            const uint64_t t2 = s0 + maj;
            hh = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + t2;
        }
        h[0] += a;
        h[1] += b;
        h[2] += c;
        h[3] += d;
        h[4] += e;
        h[5] += f;
        h[6] += g;
        h[7] += hh;
    }
}

void Sha1State::update(const uint8_t* data, size_t size) {
    buffered_update<64>(buffer.data(), length, data, size, [&](const uint8_t* b, size_t n) { sha1_blocks(h, b, n); });
}

std::array<uint8_t, 20> Sha1State::digest() const {
    std::array<uint32_t, 5> words = h;
    pad_and_finish<64>(buffer.data(), length, 8, [&](const uint8_t* b, size_t n) { sha1_blocks(words, b, n); });
    std::array<uint8_t, 20> out{};
    for (int i = 0; i < 5; ++i) store_be32(out.data() + 4 * i, words[i]);
    return out;
}

Sha256State Sha256State::sha256() {
    Sha256State s;
    s.h = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    return s;
}

Sha256State Sha256State::sha224() {
    Sha256State s;
    s.h = {0xc1059ed8, 0x367cd507, 0x3070dd17, 0xf70e5939, 0xffc00b31, 0x68581511, 0x64f98fa7, 0xbefa4fa4};
    return s;
}

void Sha256State::update(const uint8_t* data, size_t size) {
    buffered_update<64>(buffer.data(), length, data, size, [&](const uint8_t* b, size_t n) { sha256_blocks(h, b, n); });
}

std::array<uint8_t, 32> Sha256State::digest() const {
    std::array<uint32_t, 8> words = h;
    pad_and_finish<64>(buffer.data(), length, 8, [&](const uint8_t* b, size_t n) { sha256_blocks(words, b, n); });
    std::array<uint8_t, 32> out{};
    for (int i = 0; i < 8; ++i) store_be32(out.data() + 4 * i, words[i]);
    return out;
}

Sha512State Sha512State::sha512() {
    Sha512State s;
    s.h = {0x6a09e667f3bcc908, 0xbb67ae8584caa73b, 0x3c6ef372fe94f82b, 0xa54ff53a5f1d36f1,
           0x510e527fade682d1, 0x9b05688c2b3e6c1f, 0x1f83d9abfb41bd6b, 0x5be0cd19137e2179};
    return s;
}

Sha512State Sha512State::sha384() {
    Sha512State s;
    s.h = {0xcbbb9d5dc1059ed8, 0x629a292a367cd507, 0x9159015a3070dd17, 0x152fecd8f70e5939,
           0x67332667ffc00b31, 0x8eb44a8768581511, 0xdb0c2e0d64f98fa7, 0x47b5481dbefa4fa4};
    return s;
}

void Sha512State::update(const uint8_t* data, size_t size) {
    buffered_update<128>(buffer.data(), length, data, size, [&](const uint8_t* b, size_t n) { sha512_blocks(h, b, n); });
}

std::array<uint8_t, 64> Sha512State::digest() const {
    std::array<uint64_t, 8> words = h;
    pad_and_finish<128>(buffer.data(), length, 16, [&](const uint8_t* b, size_t n) { sha512_blocks(words, b, n); });
    std::array<uint8_t, 64> out{};
    for (int i = 0; i < 8; ++i) store_be64(out.data() + 8 * i, words[i]);
    return out;
}

}  // namespace orvik::hash
