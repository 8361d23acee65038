// The rounding table: whether a truncated coefficient is incremented, given the first dropped
// digit and whether any later dropped digit is non-zero. Internal to the decimal folder.
#pragma once

#include "orvik/modules/decimal/decimal_number.h"

namespace orvik::decimal {

inline bool rounds_up(Rounding mode, bool sign, const Coeff& q, int round_digit, bool sticky) {
    if (round_digit == 0 && !sticky) return false;
    switch (mode) {
        case Rounding::Ceiling: return !sign;
        case Rounding::Floor: return sign;
        case Rounding::Up: return true;
        case Rounding::Down: return false;
        case Rounding::HalfUp: return round_digit >= 5;
        case Rounding::HalfDown: return round_digit > 5 || (round_digit == 5 && sticky);
        case Rounding::HalfEven: return round_digit > 5 || (round_digit == 5 && (sticky || (q.word(0) & 1)));
        case Rounding::Up05: {
            const uint64_t last = q.word(0) % 10;
            return last == 0 || last == 5;
        }
    }
    return false;
}

}  // namespace orvik::decimal
