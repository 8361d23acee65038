// An integer of any size, on GMP: the in-memory form of the interpreter's big integers, used by
// `BigInt` graph nodes. GMP's memory goes through the process allocator (the counting allocator
// routes it with mp_set_memory_functions).
#pragma once

#include <gmp.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace orvik::types {

class BigInt {
  public:
    BigInt() { mpz_init(value_); }
    explicit BigInt(int64_t value);
    BigInt(const BigInt& other) { mpz_init_set(value_, other.value_); }
    BigInt(BigInt&& other) noexcept {
        mpz_init(value_);
        mpz_swap(value_, other.value_);
    }
    BigInt& operator=(const BigInt& other) {
        if (this != &other) mpz_set(value_, other.value_);
        return *this;
    }
    BigInt& operator=(BigInt&& other) noexcept {
        mpz_swap(value_, other.value_);
        return *this;
    }
    ~BigInt() { mpz_clear(value_); }

    // From a sign and an unsigned magnitude, least significant byte first; leading (most
    // significant) zero bytes are allowed; a zero magnitude is 0 whatever the sign says.
    static BigInt from_le_bytes(bool negative, std::span<const uint8_t> magnitude);
    // From a decimal text with an optional "-"; for tests and constants.
    static BigInt from_decimal(const char* text);

    bool is_negative() const { return mpz_sgn(value_) < 0; }
    bool is_zero() const { return mpz_sgn(value_) == 0; }
    // The absolute value as bytes, least significant first, without trailing zero bytes (empty
    // for zero).
    std::vector<uint8_t> magnitude_le() const;
    // The number of bytes of the absolute value (0 for zero).
    size_t magnitude_byte_count() const;
    std::string to_decimal() const;

    const mpz_t& raw() const { return value_; }
    mpz_t& raw() { return value_; }

    friend bool operator==(const BigInt& a, const BigInt& b) {
        return mpz_cmp(a.value_, b.value_) == 0;
    }

  private:
    mpz_t value_;
};

}  // namespace orvik::types
