// SipHash-1-3: one compression round per 8-byte block, three finalisation rounds, a 128-bit
// key given as two 64-bit words.
//
// The streaming hasher gives the same result as the one-shot function over the concatenation of
// everything written: bytes are buffered until a block is full and the total length goes into
// the final block. `write_str` appends a 0xFF byte after the text's bytes, so that a sequence of
// texts hashes differently from their concatenation; `write_u64` writes the value's eight
// little-endian bytes.
//
// With the zero key, `siphash13` of a non-empty byte string is the hash CPython 3.11 gives that
// byte string under PYTHONHASHSEED=0 (read as a signed number, -1 turned into -2).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace orvik::hash {

class SipHasher13 {
  public:
    explicit SipHasher13(uint64_t k0 = 0, uint64_t k1 = 0);

    void write(std::span<const uint8_t> bytes);
    void write(std::string_view bytes) {
        write(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    }
    void write_u8(uint8_t value) { write(std::span(&value, 1)); }
    void write_u64(uint64_t value);
    void write_str(std::string_view text) {
        write(text);
        write_u8(0xFF);
    }

    // The hash of everything written so far; the hasher can keep going afterwards.
    uint64_t finish() const;

  private:
    uint64_t v0_, v1_, v2_, v3_;
    uint64_t tail_ = 0;  // pending bytes, little-endian, `ntail_` of them
    size_t ntail_ = 0;
    uint64_t length_ = 0;  // total bytes written
};

uint64_t siphash13(std::span<const uint8_t> bytes, uint64_t k0 = 0, uint64_t k1 = 0);
inline uint64_t siphash13(std::string_view bytes, uint64_t k0 = 0, uint64_t k1 = 0) {
    return siphash13(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), k0,
                     k1);
}

// The zero-key hash of `text` followed by a 0xFF byte (what `write_str` then `finish` give),
// without copying the text.
uint64_t siphash13_marked(std::string_view text);

}  // namespace orvik::hash
