#include "orvik_types/big_int.h"

#include "orvik_platform/panic.h"

namespace orvik::types {

BigInt::BigInt(int64_t value) {
    mpz_init(value_);
    // mpz_set_si takes a long, which is 64 bits on our targets.
    static_assert(sizeof(long) == 8);
    mpz_set_si(value_, value);
}

BigInt BigInt::from_le_bytes(bool negative, std::span<const uint8_t> magnitude) {
    BigInt out;
    if (!magnitude.empty()) {
        // order -1: least significant word first; size 1, endianness irrelevant for bytes.
        mpz_import(out.value_, magnitude.size(), -1, 1, 0, 0, magnitude.data());
    }
    if (negative) mpz_neg(out.value_, out.value_);
    return out;
}

BigInt BigInt::from_decimal(const char* text) {
    BigInt out;
    ORVIK_ASSERT(mpz_set_str(out.value_, text, 10) == 0);
    return out;
}

size_t BigInt::magnitude_byte_count() const {
    if (is_zero()) return 0;
    return (mpz_sizeinbase(value_, 2) + 7) / 8;
}

std::vector<uint8_t> BigInt::magnitude_le() const {
    std::vector<uint8_t> out(magnitude_byte_count());
    if (!out.empty()) {
        size_t written = 0;
        mpz_export(out.data(), &written, -1, 1, 0, 0, value_);
        ORVIK_ASSERT(written == out.size());
    }
    return out;
}

std::string BigInt::to_decimal() const {
    std::string out(mpz_sizeinbase(value_, 10) + 2, '\0');
    mpz_get_str(out.data(), 10, value_);
    out.resize(std::char_traits<char>::length(out.c_str()));
    return out;
}

}  // namespace orvik::types
