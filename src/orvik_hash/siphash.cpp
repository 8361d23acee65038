#include "orvik_hash/siphash.h"

#include <bit>
#include <cstring>

namespace orvik::hash {

namespace {

inline void sip_round(uint64_t& v0, uint64_t& v1, uint64_t& v2, uint64_t& v3) {
    v0 += v1;
    v1 = std::rotl(v1, 13);
    v1 ^= v0;
    v0 = std::rotl(v0, 32);
    v2 += v3;
    v3 = std::rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = std::rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = std::rotl(v1, 17);
    v1 ^= v2;
    v2 = std::rotl(v2, 32);
}

inline uint64_t load_le64(const uint8_t* p) {
    uint64_t value;
    std::memcpy(&value, p, 8);
    if constexpr (std::endian::native == std::endian::big) value = std::byteswap(value);
    return value;
}

}  // namespace

SipHasher13::SipHasher13(uint64_t k0, uint64_t k1)
    : v0_(k0 ^ 0x736f6d6570736575ULL),
      v1_(k1 ^ 0x646f72616e646f6dULL),
      v2_(k0 ^ 0x6c7967656e657261ULL),
      v3_(k1 ^ 0x7465646279746573ULL) {}

void SipHasher13::write(std::span<const uint8_t> bytes) {
    const uint8_t* p = bytes.data();
    size_t n = bytes.size();
    length_ += n;
    // Fill the pending block first.
    while (ntail_ != 0 && n != 0) {
        tail_ |= static_cast<uint64_t>(*p) << (8 * ntail_);
        ++p;
        --n;
        if (++ntail_ == 8) {
            v3_ ^= tail_;
            sip_round(v0_, v1_, v2_, v3_);
            v0_ ^= tail_;
            tail_ = 0;
            ntail_ = 0;
        }
    }
    while (n >= 8) {
        uint64_t m = load_le64(p);
        v3_ ^= m;
        sip_round(v0_, v1_, v2_, v3_);
        v0_ ^= m;
        p += 8;
        n -= 8;
    }
    for (size_t i = 0; i < n; ++i)
        tail_ |= static_cast<uint64_t>(p[i]) << (8 * i);
    ntail_ += n;
}

void SipHasher13::write_u64(uint64_t value) {
    uint8_t bytes[8];
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<uint8_t>(value >> (8 * i));
    write(std::span<const uint8_t>(bytes, 8));
}

uint64_t SipHasher13::finish() const {
    uint64_t v0 = v0_, v1 = v1_, v2 = v2_, v3 = v3_;
    uint64_t b = (length_ << 56) | tail_;
    v3 ^= b;
    sip_round(v0, v1, v2, v3);
    v0 ^= b;
    v2 ^= 0xff;
    sip_round(v0, v1, v2, v3);
    sip_round(v0, v1, v2, v3);
    sip_round(v0, v1, v2, v3);
    return v0 ^ v1 ^ v2 ^ v3;
}

// The one-shot form keeps the state in registers: whole blocks, then the last block with the
// length in its top byte, as `finish` does.
uint64_t siphash13(std::span<const uint8_t> bytes, uint64_t k0, uint64_t k1) {
    uint64_t v0 = k0 ^ 0x736f6d6570736575ULL, v1 = k1 ^ 0x646f72616e646f6dULL;
    uint64_t v2 = k0 ^ 0x6c7967656e657261ULL, v3 = k1 ^ 0x7465646279746573ULL;
    const uint8_t* p = bytes.data();
    size_t n = bytes.size();
    for (; n >= 8; p += 8, n -= 8) {
        const uint64_t m = load_le64(p);
        v3 ^= m;
        sip_round(v0, v1, v2, v3);
        v0 ^= m;
    }
    uint64_t tail = 0;
    for (size_t i = 0; i < n; ++i) tail |= static_cast<uint64_t>(p[i]) << (8 * i);
    const uint64_t b = (static_cast<uint64_t>(bytes.size()) << 56) | tail;
    v3 ^= b;
    sip_round(v0, v1, v2, v3);
    v0 ^= b;
    v2 ^= 0xff;
    sip_round(v0, v1, v2, v3);
    sip_round(v0, v1, v2, v3);
    sip_round(v0, v1, v2, v3);
    return v0 ^ v1 ^ v2 ^ v3;
}

}  // namespace orvik::hash
