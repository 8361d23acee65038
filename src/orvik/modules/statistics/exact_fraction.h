// The exact fraction of a binary floating-point decomposition, as the statistics module's exact
// summation takes it: numerator / 2**exponent.
#pragma once

#include <cstdint>
#include <optional>

#include "orvik_types/big_int.h"

namespace orvik {

struct BinaryDecomposition {
    // Set when the caller has no exact fraction for the value (its numerator is dropped).
    bool not_exact = false;
    types::BigInt numerator;
    uint32_t exponent = 0;
};

struct ExactFraction {
    types::BigInt numerator;
    types::BigInt denominator;  // 2**exponent, positive
};

// The fraction, the numerator moved over; none for a decomposition marked not exact.
std::optional<ExactFraction> exact_binary_fraction(BinaryDecomposition&& decomposition);

}  // namespace orvik
