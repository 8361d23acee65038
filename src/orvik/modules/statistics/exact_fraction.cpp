#include "orvik/modules/statistics/exact_fraction.h"

#include <gmp.h>

#include <utility>

namespace orvik {

std::optional<ExactFraction> exact_binary_fraction(BinaryDecomposition&& decomposition) {
    if (decomposition.not_exact) {
        decomposition.numerator = types::BigInt();
        return std::nullopt;
    }
    ExactFraction out;
    out.numerator = std::move(decomposition.numerator);
    mpz_set_ui(out.denominator.raw(), 1);
    mpz_mul_2exp(out.denominator.raw(), out.denominator.raw(), decomposition.exponent);
    return out;
}

}  // namespace orvik
