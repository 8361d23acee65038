// What the digests share: little- and big-endian loads and stores through memcpy (block
// data is never assumed aligned) and the block buffering of the digests that keep a full block
// pending until more input arrives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace orvik::hash {

inline uint32_t load_le32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline uint64_t load_le64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}
inline uint32_t load_be32(const uint8_t* p) { return __builtin_bswap32(load_le32(p)); }
inline uint64_t load_be64(const uint8_t* p) { return __builtin_bswap64(load_le64(p)); }
inline void store_le32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
inline void store_le64(uint8_t* p, uint64_t v) { std::memcpy(p, &v, 8); }
inline void store_be32(uint8_t* p, uint32_t v) { store_le32(p, __builtin_bswap32(v)); }
inline void store_be64(uint8_t* p, uint64_t v) { store_le64(p, __builtin_bswap64(v)); }

// Right rotations by 0 < n < the word width.
constexpr uint32_t rotr32(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }
constexpr uint64_t rotr64(uint64_t x, int n) { return (x >> n) | (x << (64 - n)); }

// Absorbs `size` (at least 1) bytes into a buffer of `block` bytes that keeps its last full block:
// the pending bytes are topped up first; a full pending block is processed only when more input
// follows; whole blocks are then processed straight from the input, always leaving 1 to `block`
// bytes to be pending. `process(blocks, count)` handles `count` consecutive blocks.
template <class Len, class Process>
void absorb_keeping_last_block(uint8_t* pending, Len& pending_len, size_t block, const uint8_t* data, size_t size,
                               Process&& process) {
    if (pending_len > 0 && pending_len < block) {
        const size_t take = size < block - pending_len ? size : block - pending_len;
        std::memcpy(pending + pending_len, data, take);
        pending_len = static_cast<Len>(pending_len + take);
        data += take;
        size -= take;
        if (size == 0) return;
    }
    if (pending_len == block) {
        process(pending, 1);
        pending_len = 0;
    }
    const size_t whole = (size - 1) / block;
    if (whole > 0) {
        process(data, whole);
        data += whole * block;
        size -= whole * block;
    }
    std::memcpy(pending, data, size);
    pending_len = static_cast<Len>(size);
}

}  // namespace orvik::hash
