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

inline uint64_t load_le64_any_endian(const uint8_t* p) {
    uint64_t value;
    std::memcpy(&value, p, 8);
    if constexpr (std::endian::native == std::endian::big) value = std::byteswap(value);
    return value;
}

// The last `n` (< 8) bytes at `p`, little-endian, zero-padded.
inline uint64_t load_tail(const uint8_t* p, size_t n) {
    uint64_t tail = 0;
    switch (n) {
        case 7: tail |= static_cast<uint64_t>(p[6]) << 48; [[fallthrough]];
        case 6: tail |= static_cast<uint64_t>(p[5]) << 40; [[fallthrough]];
        case 5: tail |= static_cast<uint64_t>(p[4]) << 32; [[fallthrough]];
        case 4: tail |= static_cast<uint64_t>(p[3]) << 24; [[fallthrough]];
        case 3: tail |= static_cast<uint64_t>(p[2]) << 16; [[fallthrough]];
        case 2: tail |= static_cast<uint64_t>(p[1]) << 8; [[fallthrough]];
        case 1: tail |= static_cast<uint64_t>(p[0]); break;
        default: break;
    }
    return tail;
}

// The state in registers: whole blocks go through `compress`, the last block (the length in its
// top byte) through `finish`.
struct SipState {
    uint64_t v0, v1, v2, v3;
    SipState(uint64_t k0, uint64_t k1)
        : v0(k0 ^ 0x736f6d6570736575ULL), v1(k1 ^ 0x646f72616e646f6dULL), v2(k0 ^ 0x6c7967656e657261ULL),
          v3(k1 ^ 0x7465646279746573ULL) {}
    void compress(uint64_t m) {
        v3 ^= m;
        sip_round(v0, v1, v2, v3);
        v0 ^= m;
    }
    uint64_t finish(uint64_t last) {
        compress(last);
        v2 ^= 0xff;
        sip_round(v0, v1, v2, v3);
        sip_round(v0, v1, v2, v3);
        sip_round(v0, v1, v2, v3);
        return v0 ^ v1 ^ v2 ^ v3;
    }
};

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
        uint64_t m = load_le64_any_endian(p);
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
    SipState state(0, 0);
    state.v0 = v0_;
    state.v1 = v1_;
    state.v2 = v2_;
    state.v3 = v3_;
    return state.finish((length_ << 56) | tail_);
}

uint64_t siphash13(std::span<const uint8_t> bytes, uint64_t k0, uint64_t k1) {
    SipState state(k0, k1);
    const uint8_t* p = bytes.data();
    size_t n = bytes.size();
    for (; n >= 8; p += 8, n -= 8) state.compress(load_le64_any_endian(p));
    return state.finish((static_cast<uint64_t>(bytes.size()) << 56) | load_tail(p, n));
}

uint64_t siphash13_marked(std::string_view text) {
    SipState state(0, 0);
    const auto* p = reinterpret_cast<const uint8_t*>(text.data());
    size_t n = text.size();
    for (; n >= 8; p += 8, n -= 8) state.compress(load_le64_any_endian(p));
    uint64_t tail = load_tail(p, n) | (uint64_t{0xFF} << (8 * n));
    if (n == 7) {
        state.compress(tail);
        tail = 0;
    }
    return state.finish((static_cast<uint64_t>(text.size() + 1) << 56) | tail);
}

}  // namespace orvik::hash
