#include "orvik_hash/keccak.h"

#include <cstring>

#include "orvik_hash/block_buffer.h"

namespace orvik::hash {

namespace {

constexpr uint64_t kRoundConstants[24] = {
    0x0000000000000001, 0x0000000000008082, 0x800000000000808A, 0x8000000080008000, 0x000000000000808B,
    0x0000000080000001, 0x8000000080008081, 0x8000000000008009, 0x000000000000008A, 0x0000000000000088,
    0x0000000080008009, 0x000000008000000A, 0x000000008000808B, 0x800000000000008B, 0x8000000000008089,
    0x8000000000008003, 0x8000000000008002, 0x8000000000000080, 0x000000000000800A, 0x800000008000000A,
    0x8000000080008081, 0x8000000000008080, 0x0000000080000001, 0x8000000080008008,
};

// rho offsets and pi destinations along the walk from lane 1.
constexpr int kRho[24] = {1, 3, 6, 10, 15, 21, 28, 36, 45, 55, 2, 14, 27, 41, 56, 8, 25, 43, 62, 18, 39, 61, 20, 44};
constexpr int kPi[24] = {10, 7, 11, 17, 18, 3, 5, 16, 8, 21, 24, 4, 15, 23, 19, 13, 12, 2, 20, 14, 22, 9, 6, 1};

constexpr uint64_t rotl64(uint64_t x, int n) { return (x << n) | (x >> (64 - n)); }

// XORs one block of `size` bytes (at most the rate) into the lanes and permutes.
void absorb_block(KeccakLanes& lanes, const uint8_t* block, size_t size) {
    size_t i = 0;
    for (; i + 8 <= size; i += 8) lanes[i / 8] ^= load_le64(block + i);
    if (i < size) {
        uint8_t last[8] = {};
        std::memcpy(last, block + i, size - i);
        lanes[i / 8] ^= load_le64(last);
    }
    keccak_f1600(lanes);
}

}  // namespace

void keccak_f1600(KeccakLanes& a) {
    for (int round = 0; round < 24; ++round) {
        uint64_t c[5];
        for (int x = 0; x < 5; ++x) c[x] = a[x] ^ a[x + 5] ^ a[x + 10] ^ a[x + 15] ^ a[x + 20];
        for (int x = 0; x < 5; ++x) {
            const uint64_t d = c[(x + 4) % 5] ^ rotl64(c[(x + 1) % 5], 1);
            for (int y = 0; y < 25; y += 5) a[y + x] ^= d;
        }
        uint64_t current = a[1];
        for (int i = 0; i < 24; ++i) {
            const int j = kPi[i];
            const uint64_t saved = a[j];
            a[j] = rotl64(current, kRho[i]);
            current = saved;
        }
        for (int y = 0; y < 25; y += 5) {
            const uint64_t r0 = a[y], r1 = a[y + 1], r2 = a[y + 2], r3 = a[y + 3], r4 = a[y + 4];
            a[y] = r0 ^ (~r1 & r2);
            a[y + 1] = r1 ^ (~r2 & r3);
            a[y + 2] = r2 ^ (~r3 & r4);
            a[y + 3] = r3 ^ (~r4 & r0);
            a[y + 4] = r4 ^ (~r0 & r1);
        }
        a[0] ^= kRoundConstants[round];
    }
}

bool keccak_squeeze(KeccakLanes& lanes, size_t rate, size_t wanted, std::string& out) {
    const size_t missing = wanted - out.size();
    const size_t n = missing < rate ? missing : rate;
    uint8_t bytes[200];
    for (int i = 0; i < 25; ++i) store_le64(bytes + 8 * i, lanes[i]);
    out.append(reinterpret_cast<const char*>(bytes), n);
    if (out.size() == wanted) return false;
    keccak_f1600(lanes);
    return true;
}

KeccakState KeccakState::make(uint8_t rate, uint8_t suffix) {
    KeccakState s;
    s.rate = rate;
    s.suffix = suffix;
    return s;
}

void KeccakState::update(const uint8_t* data, size_t size) {
    if (size == 0) return;
    absorb_keeping_last_block(pending.data(), pending_len, rate, data, size, [&](const uint8_t* blocks, size_t count) {
        for (size_t i = 0; i < count; ++i) absorb_block(lanes, blocks + i * rate, rate);
    });
}

KeccakLanes KeccakState::finalize() const {
    KeccakLanes out = lanes;
    uint8_t block[168] = {};
    size_t used = pending_len;
    if (used == rate) {
        absorb_block(out, pending.data(), rate);
        used = 0;
    } else {
        std::memcpy(block, pending.data(), used);
    }
    block[used] = suffix;
    block[rate - 1] ^= 0x80;
    absorb_block(out, block, rate);
    return out;
}

}  // namespace orvik::hash
