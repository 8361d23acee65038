// The text of a 64-bit float as Python's repr writes it: the shortest digits that read back as
// the same value, in fixed notation with at least one digit after the point ("2.0", "0.0001",
// "-0.0"), or, when the decimal exponent lies below -4 or above 15, in exponent form with a
// signed exponent of at least two digits ("1e+16", "1.5e-07"); "inf", "-inf" and "nan" for the
// values without digits.
#pragma once

#include <cstdint>
#include <string>

namespace yarl::literal {

std::string float_text(double value);

// The shortest round-trip digits of a finite value, without sign: `digits` holds `count`
// significant digits (no leading or trailing zero, "0" for zero) and the value is
// 0.d1d2... * 10^(exponent + 1), that is d1.d2d3... * 10^exponent.
struct ShortestDigits {
    char digits[20];
    uint8_t count;
    int32_t exponent;
    bool negative;
};
ShortestDigits shortest_digits(double value);

// The shortest digits of a finite value in positional notation, never with an exponent: no
// decimal point for an integral value ("100", "-0"), else as many fraction digits as the
// digits need ("0.00015").
void append_plain_decimal(std::string& out, double value);

}  // namespace yarl::literal
