// Hashes of big integers, 64-bit words and pairs of names, in stored form.
//
// Stored form: the bitwise complement of the Python-level hash, which is never -1 (a -1 becomes
// -2), so a stored hash is never 0 and 0 can mean "no hash". The digest is SipHash-1-3 with both
// keys zero.
#pragma once

#include <cstdint>
#include <string_view>

#include "orvik_types/big_int.h"

namespace orvik {

// A value that fits a signed 64-bit integer hashes like that integer (the value itself, -1
// becoming -2); any other the digest of its sign word (0 negative, 1 zero, 2 positive), its
// magnitude's byte count and the magnitude's bytes, least significant first.
uint64_t hash_long_int(const types::BigInt& value);
// The digest of the value's eight little-endian bytes.
uint64_t hash_word(uint64_t value);
// The digest of the first text, 0xFF, the second text, 0xFF.
uint64_t hash_name_pair(std::string_view first, std::string_view second);

}  // namespace orvik
