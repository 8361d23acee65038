// BLAKE2b and BLAKE2s (RFC 7693) with the whole parameter block of the BLAKE2 design: digest
// size, key, salt, personalisation, fanout, depth, leaf size, node offset, node depth, inner
// size and last node. A full block stays pending until more input arrives, so the last block
// is always compressed with the final flag; a key is its own first block.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace orvik::hash {

struct Blake2Params {
    std::span<const uint8_t> key;     // at most 64 (b) or 32 (s) bytes
    std::span<const uint8_t> salt;    // at most 16 or 8
    std::span<const uint8_t> person;  // at most 16 or 8
    uint64_t node_offset = 0;         // below 2^48 for BLAKE2s
    uint32_t leaf_size = 0;
    uint8_t digest_size = 0;          // 1 to 64 or 1 to 32
    uint8_t fanout = 1;
    uint8_t depth = 1;
    uint8_t node_depth = 0;
    uint8_t inner_size = 0;
    bool last_node = false;
};

struct Blake2bState {
    std::array<uint64_t, 8> h{};
    uint64_t counter_low = 0;  // the 128-bit count of compressed bytes
    uint64_t counter_high = 0;
    std::array<uint8_t, 128> pending{};
    uint8_t pending_len = 0;
    bool last_node = false;
    uint8_t digest_size = 64;

    // `params.digest_size` 0 means the full 64 bytes.
    static Blake2bState make(const Blake2Params& params);
    void update(const uint8_t* data, size_t size);
    // The first `digest_size` bytes are the digest; the state is not changed.
    std::array<uint8_t, 64> digest() const;
};

struct Blake2sState {
    std::array<uint32_t, 8> h{};
    uint64_t counter = 0;
    std::array<uint8_t, 64> pending{};
    uint8_t pending_len = 0;
    bool last_node = false;
    uint8_t digest_size = 32;

    static Blake2sState make(const Blake2Params& params);
    void update(const uint8_t* data, size_t size);
    std::array<uint8_t, 32> digest() const;
};

}  // namespace orvik::hash
