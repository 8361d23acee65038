#include "yarl_python_literal/float.h"

#include <charconv>
#include <cmath>

#include "orvik_platform/panic.h"

namespace yarl::literal {

ShortestDigits shortest_digits(double value) {
    ShortestDigits d{};
    d.negative = std::signbit(value);
    double magnitude = std::fabs(value);
    if (magnitude == 0) {
        d.digits[0] = '0';
        d.count = 1;
        return d;
    }
    char buf[32];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific);
    ORVIK_ASSERT(ec == std::errc());
    // d[.ddd]e[+-]XX
    const char* p = buf;
    d.digits[d.count++] = *p++;
    if (*p == '.') {
        ++p;
        while (*p != 'e') d.digits[d.count++] = *p++;
    }
    ++p;
    bool negative_exponent = *p == '-';
    ++p;
    int32_t e = 0;
    while (p < end) e = e * 10 + (*p++ - '0');
    d.exponent = negative_exponent ? -e : e;
    return d;
}

namespace {

// The digits with the point after `integer_digits` of them (zero-padded on either side);
// ".0" is added when there are no fraction digits and `point_zero` is set.
void append_positional(std::string& out, const ShortestDigits& d, bool point_zero) {
    if (d.exponent < 0) {
        out += "0.";
        out.append(static_cast<size_t>(-d.exponent - 1), '0');
        out.append(d.digits, d.count);
        return;
    }
    auto integer_digits = static_cast<uint32_t>(d.exponent) + 1;
    if (d.count <= integer_digits) {
        out.append(d.digits, d.count);
        out.append(integer_digits - d.count, '0');
        if (point_zero) out += ".0";
        return;
    }
    out.append(d.digits, integer_digits);
    out += '.';
    out.append(d.digits + integer_digits, d.count - integer_digits);
}

}  // namespace

std::string float_text(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    ShortestDigits d = shortest_digits(value);
    std::string out;
    if (d.negative) out += '-';
    if (d.exponent < -4 || d.exponent > 15) {
        out += d.digits[0];
        if (d.count > 1) {
            out += '.';
            out.append(d.digits + 1, d.count - 1);
        }
        out += 'e';
        out += d.exponent < 0 ? '-' : '+';
        uint32_t e = static_cast<uint32_t>(d.exponent < 0 ? -d.exponent : d.exponent);
        if (e < 10) out += '0';
        char buf[8];
        auto [end, ec] = std::to_chars(buf, buf + sizeof buf, e);
        out.append(buf, end);
        return out;
    }
    // ".0" only for an integral value: its digits end before the point.
    append_positional(out, d, true);
    return out;
}

void append_plain_decimal(std::string& out, double value) {
    ORVIK_ASSERT(std::isfinite(value));
    ShortestDigits d = shortest_digits(value);
    if (d.negative) out += '-';
    append_positional(out, d, false);
}

}  // namespace yarl::literal
