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

// The compressions of `count` consecutive blocks (exposed for the tests of the SHA-NI path).
void sha1_blocks(std::array<uint32_t, 5>& h, const uint8_t* blocks, size_t count);
void sha256_blocks(std::array<uint32_t, 8>& h, const uint8_t* blocks, size_t count);
void sha256_blocks_portable(std::array<uint32_t, 8>& h, const uint8_t* blocks, size_t count);
void sha512_blocks(std::array<uint64_t, 8>& h, const uint8_t* blocks, size_t count);
// Whether this processor has the SHA extensions the SHA-256 compression then uses.
bool sha256_uses_sha_extensions();

}  // namespace orvik::hash
