// SHA-1 and the SHA-2 family (FIPS 180-4) as running states. These compress a block as soon as
// it is full: the buffered position is always below the block size. SHA-224 and SHA-384 are
// SHA-256 and SHA-512 with their own initial words and a shorter output.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace orvik::hash {

struct Sha1State {
    std::array<uint32_t, 5> h{0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};
    uint64_t length = 0;  // bytes absorbed
    std::array<uint8_t, 64> buffer{};

    void update(const uint8_t* data, size_t size);
    std::array<uint8_t, 20> digest() const;
};

struct Sha256State {
    std::array<uint32_t, 8> h{};
    uint64_t length = 0;
    std::array<uint8_t, 64> buffer{};

    static Sha256State sha256();
    static Sha256State sha224();
    void update(const uint8_t* data, size_t size);
    // The eight big-endian words; SHA-224 uses the first 28 bytes.
    std::array<uint8_t, 32> digest() const;
};

struct Sha512State {
    std::array<uint64_t, 8> h{};
    uint64_t length = 0;  // bytes absorbed (the bit length's high word follows from it)
    std::array<uint8_t, 128> buffer{};

    static Sha512State sha512();
    static Sha512State sha384();
    void update(const uint8_t* data, size_t size);
    // The eight big-endian words; SHA-384 uses the first 48 bytes.
    std::array<uint8_t, 64> digest() const;
};

// The SHA-256 round constants, aligned for the vector loads of the SHA extensions' path.
alignas(16) inline constexpr uint32_t kK256[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

// The compressions of `count` consecutive blocks (exposed for the tests of the SHA-NI path).
void sha1_blocks(std::array<uint32_t, 5>& h, const uint8_t* blocks, size_t count);
void sha256_blocks(std::array<uint32_t, 8>& h, const uint8_t* blocks, size_t count);
void sha256_blocks_portable(std::array<uint32_t, 8>& h, const uint8_t* blocks, size_t count);
void sha512_blocks(std::array<uint64_t, 8>& h, const uint8_t* blocks, size_t count);
// Whether this processor has the SHA extensions the SHA-256 compression then uses.
bool sha256_uses_sha_extensions();

}  // namespace orvik::hash
