// Seed keys: the words (least significant first, never empty) that seed a generator, made from
// an int's magnitude, a float's hash, a str's or bytes' content under a seed version, or the
// session's configured start seed. The key decides the whole stream, so these follow CPython's
// random.seed to the word.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "orvik_types/big_int.h"
#include "orvik_types/sandbox_policy.h"

namespace orvik {

using SeedKey = std::vector<uint32_t>;

// CPython's hash of a float (modulo 2**61 - 1, -1 given as -2; 314159 and -314159 for the
// infinities, 0 for a NaN), which is not the interpreter's own float hash.
int64_t cpython_float_hash(double x);

// The 32-bit words of |value|; zero gives [0].
SeedKey seed_key_from_magnitude(const types::BigInt& value);
SeedKey seed_key_from_u64(uint64_t magnitude);
// A 64-bit hash as a key: -1 becomes -2; one word below 2**32 read unsigned, else low and high.
SeedKey seed_key_from_hash(int64_t hash);
// The key of a float seed.
inline SeedKey seed_key_from_float(double x) { return seed_key_from_hash(cpython_float_hash(x)); }
// The key of a str (`is_text`: UTF-8 `data`) or bytes seed under `version`: 1 the version-1
// string hash, 2 the content followed by its SHA-512 digest read as a big-endian integer, any
// other the SipHash-1-3 hash.
SeedKey seed_key_from_text(std::string_view data, bool is_text, int64_t version);
// The key of the session's start seed (version 2 rules).
SeedKey seed_key_from_setting(const types::RandomSeed& seed);

}  // namespace orvik
