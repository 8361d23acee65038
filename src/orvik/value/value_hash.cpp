#include "orvik/value/value_hash.h"

#include <gmp.h>

#include <vector>

#include "orvik_hash/siphash.h"

namespace orvik {

namespace {

constexpr uint64_t kTopBit = uint64_t{1} << 63;

// The stored form of a Python-level hash.
uint64_t stored(int64_t python_hash) { return ~static_cast<uint64_t>(python_hash == -1 ? -2 : python_hash); }
uint64_t stored_digest(uint64_t digest) { return stored(static_cast<int64_t>(digest)); }

}  // namespace

uint64_t hash_long_int(const types::BigInt& value) {
    const mpz_t& raw = value.raw();
    const int sign = mpz_sgn(raw);
    if (sign == 0) return stored(0);
    if (mpz_sizeinbase(raw, 2) <= 64) {
        const uint64_t magnitude = mpz_getlimbn(raw, 0);
        static_assert(sizeof(mp_limb_t) == 8);
        if (sign > 0 && magnitude < kTopBit) return stored(static_cast<int64_t>(magnitude));
        if (sign < 0 && magnitude <= kTopBit) return stored(static_cast<int64_t>(0 - magnitude));
    }
    const std::vector<uint8_t> magnitude = value.magnitude_le();
    hash::SipHasher13 hasher;
    hasher.write_u64(sign < 0 ? 0 : 2);
    hasher.write_u64(magnitude.size());
    hasher.write(std::span<const uint8_t>(magnitude));
    return stored_digest(hasher.finish());
}

uint64_t hash_word(uint64_t value) {
    hash::SipHasher13 hasher;
    hasher.write_u64(value);
    return stored_digest(hasher.finish());
}

uint64_t hash_name_pair(std::string_view first, std::string_view second) {
    hash::SipHasher13 hasher;
    hasher.write_str(first);
    hasher.write_str(second);
    return stored_digest(hasher.finish());
}

}  // namespace orvik
