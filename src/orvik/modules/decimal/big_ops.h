// Arithmetic on GMP-backed big integers for the fixed-point kernels: the few operators they use,
// with floor division (the quotient rounded toward minus infinity, the remainder taking the
// divisor's sign). Internal to the decimal folder.
#pragma once

#include <gmp.h>

#include <cstdint>

#include "orvik_types/big_int.h"

namespace orvik::decimal::big {

using types::BigInt;

inline BigInt from_i64(int64_t v) { return BigInt(v); }
inline BigInt from_i128(__int128 v) {
    BigInt r;
    const bool neg = v < 0;
    const unsigned __int128 m = neg ? -static_cast<unsigned __int128>(v) : static_cast<unsigned __int128>(v);
    mpz_set_ui(r.raw(), static_cast<uint64_t>(m >> 64));
    mpz_mul_2exp(r.raw(), r.raw(), 64);
    mpz_add_ui(r.raw(), r.raw(), static_cast<uint64_t>(m));
    if (neg) mpz_neg(r.raw(), r.raw());
    return r;
}

inline BigInt operator+(const BigInt& a, const BigInt& b) {
    BigInt r;
    mpz_add(r.raw(), a.raw(), b.raw());
    return r;
}
inline BigInt operator-(const BigInt& a, const BigInt& b) {
    BigInt r;
    mpz_sub(r.raw(), a.raw(), b.raw());
    return r;
}
inline BigInt operator-(const BigInt& a) {
    BigInt r;
    mpz_neg(r.raw(), a.raw());
    return r;
}
inline BigInt operator*(const BigInt& a, const BigInt& b) {
    BigInt r;
    mpz_mul(r.raw(), a.raw(), b.raw());
    return r;
}
inline BigInt operator*(const BigInt& a, int64_t b) {
    BigInt r;
    mpz_mul_si(r.raw(), a.raw(), b);
    return r;
}
inline BigInt operator+(const BigInt& a, int64_t b) { return a + BigInt(b); }
inline BigInt operator-(const BigInt& a, int64_t b) { return a - BigInt(b); }
// Floor quotient and remainder.
inline BigInt fdiv(const BigInt& a, const BigInt& b) {
    BigInt r;
    mpz_fdiv_q(r.raw(), a.raw(), b.raw());
    return r;
}
inline BigInt fmod(const BigInt& a, const BigInt& b) {
    BigInt r;
    mpz_fdiv_r(r.raw(), a.raw(), b.raw());
    return r;
}
inline void fdivmod(const BigInt& a, const BigInt& b, BigInt& q, BigInt& r) { mpz_fdiv_qr(q.raw(), r.raw(), a.raw(), b.raw()); }
inline BigInt shl(const BigInt& a, uint64_t bits) {
    BigInt r;
    mpz_mul_2exp(r.raw(), a.raw(), bits);
    return r;
}
// Floor shift.
inline BigInt shr(const BigInt& a, uint64_t bits) {
    BigInt r;
    mpz_fdiv_q_2exp(r.raw(), a.raw(), bits);
    return r;
}
inline BigInt abs(const BigInt& a) {
    BigInt r;
    mpz_abs(r.raw(), a.raw());
    return r;
}
inline BigInt pow_ui(uint64_t base, uint64_t e) {
    BigInt r;
    mpz_ui_pow_ui(r.raw(), base, e);
    return r;
}
inline int cmp(const BigInt& a, const BigInt& b) { return mpz_cmp(a.raw(), b.raw()); }
inline int cmp(const BigInt& a, int64_t b) { return mpz_cmp_si(a.raw(), b); }
inline int sgn(const BigInt& a) { return mpz_sgn(a.raw()); }
inline uint64_t bit_length(const BigInt& a) { return sgn(a) == 0 ? 0 : mpz_sizeinbase(a.raw(), 2); }
inline bool fits_i64(const BigInt& a) { return mpz_fits_slong_p(a.raw()) != 0; }
inline int64_t to_i64(const BigInt& a) { return mpz_get_si(a.raw()); }
inline bool divisible_ui(const BigInt& a, uint64_t d) { return mpz_divisible_ui_p(a.raw(), d) != 0; }

}  // namespace orvik::decimal::big
