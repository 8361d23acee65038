// MD5 (RFC 1321) as a running state. A full block stays pending until more input arrives, so
// the pending buffer holds 1 to 64 bytes once anything was absorbed; the digest works on a copy.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace orvik::hash {

// Adds the compression of one 64-byte block (sixteen little-endian words) to `state`.
void md5_compress(std::array<uint32_t, 4>& state, const uint8_t* block);

struct Md5State {
    std::array<uint32_t, 4> state{0x67452301u, 0xefcdab89u, 0x98badcfeu, 0x10325476u};
    uint64_t length = 0;  // bytes absorbed, modulo 2^64
    std::array<uint8_t, 64> pending{};
    uint8_t pending_len = 0;

    // Absorbs `size` bytes (none: nothing happens).
    void update(const uint8_t* data, size_t size);
    // The 16-byte digest of everything absorbed; the state is not changed.
    std::array<uint8_t, 16> digest() const;
};

}  // namespace orvik::hash
