// Integer literals too large for a machine word.
#include <fmt/format.h>

#include <algorithm>
#include <string>

#include "orvik/parse/convert.h"

namespace orvik {

namespace {

// Python's limit on the digits of a decimal integer text.
constexpr size_t kMaxDecimalDigits = 4300;

int digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    return 99;
}

}  // namespace

std::expected<types::BigInt, std::string> parse_big_integer_digits(std::string_view digits, int base) {
    ORVIK_ASSERT(base == 2 || base == 8 || base == 10 || base == 16);
    if (digits.empty()) return std::unexpected(std::string("cannot parse integer from empty string"));
    for (char c : digits)
        if (digit_value(c) >= base) return std::unexpected(std::string("invalid digit found in string"));
    types::BigInt value;
    const std::string text(digits);
    const int status = mpz_set_str(value.raw(), text.c_str(), base);
    ORVIK_ASSERT(status == 0);
    return value;
}

Converted<types::BigInt> parse_big_int_literal(std::string_view text, CodeRange position) {
    std::string copy;
    copy.reserve(text.size());
    for (char c : text)
        if (c != '_') copy.push_back(c);
    if (copy.size() >= 2 && copy[0] == '0') {
        const char marker = static_cast<char>(copy[1] | 0x20);
        const int base = marker == 'x' ? 16 : marker == 'o' ? 8 : marker == 'b' ? 2 : 0;
        if (base != 0) {
            auto value = parse_big_integer_digits(std::string_view(copy).substr(2), base);
            if (!value)
                return std::unexpected(ParseError::syntax(
                    position, fmt::format("invalid integer literal: {}, error: {}", text, value.error())));
            return std::move(*value);
        }
    }
    const size_t digits = static_cast<size_t>(std::count_if(copy.begin(), copy.end(), [](char c) { return c >= '0' && c <= '9'; }));
    if (digits > kMaxDecimalDigits)
        return std::unexpected(ParseError::syntax(
            position, fmt::format("Exceeds the limit ({} digits) for integer string conversion: value has {} "
                                  "digits; consider hexadecimal for large integer literals",
                                  kMaxDecimalDigits, digits)));
    auto value = parse_big_integer_digits(copy, 10);
    if (!value)
        return std::unexpected(ParseError::syntax(
            position, fmt::format("invalid integer literal {}, error: {}", text, value.error())));
    return std::move(*value);
}

}  // namespace orvik
