#include "orvik/numbers/number_text.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "orvik/numbers/int_constructors.h"
#include "orvik/types/unicode_type.h"

namespace orvik {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool spells(std::string_view text, size_t at, std::string_view word) {
    if (text.size() - at < word.size()) return false;
    for (size_t i = 0; i < word.size(); ++i) {
        char c = text[at + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        if (c != word[i]) return false;
    }
    return true;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

int64_t sat_add(int64_t a, int64_t b) {
    int64_t r;
    if (!__builtin_add_overflow(a, b, &r)) return r;
    return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}

bool is_ascii_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

std::optional<FloatPrefix> scan_float_prefix(std::string_view text) {
    size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (spells(text, i, "infinity")) {
        i += 8;
    } else if (spells(text, i, "inf") || spells(text, i, "nan")) {
        i += 3;
    } else {
        const size_t start = i;
        while (i < text.size() && is_digit(text[i])) ++i;
        size_t digits = i - start;
        if (i < text.size() && text[i] == '.') {
            const size_t after = i + 1;
            size_t j = after;
            while (j < text.size() && is_digit(text[j])) ++j;
            digits += j - after;
            if (digits == 0) return std::nullopt;
            i = j;
        }
        if (digits == 0) return std::nullopt;
        if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
            size_t j = i + 1;
            if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
            const size_t exponent_start = j;
            while (j < text.size() && is_digit(text[j])) ++j;
            if (j > exponent_start) i = j;
        }
    }
    std::optional<double> value = parse_float_text(text.substr(0, i));
    if (!value) return std::nullopt;
    return FloatPrefix{*value, i};
}

std::expected<ComplexParts, ComplexTextError> parse_complex_text(std::string_view original) {
    std::string cleaned;
    std::string_view text = original;
    if (text.find('_') != std::string_view::npos) {
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] != '_') {
                cleaned += text[i];
                continue;
            }
            if (!(i > 0 && i + 1 < text.size() && is_digit(text[i - 1]) && is_digit(text[i + 1])))
                return std::unexpected(ComplexTextError::MisplacedUnderscore);
        }
        text = cleaned;
    }
    const auto malformed = std::unexpected(ComplexTextError::Malformed);
    text = lstrip_whitespace(text);
    bool parenthesised = false;
    if (!text.empty() && text.front() == '(') {
        parenthesised = true;
        text = lstrip_whitespace(text.substr(1));
    }
    ComplexParts z;
    if (std::optional<FloatPrefix> v = scan_float_prefix(text)) {
        text.remove_prefix(v->length);
        if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
            double w = text.front() == '-' ? -1.0 : 1.0;
            if (std::optional<FloatPrefix> imag = scan_float_prefix(text)) {
                w = imag->value;
                text.remove_prefix(imag->length);
            } else {
                text.remove_prefix(1);
            }
            if (text.empty() || (text.front() != 'j' && text.front() != 'J')) return malformed;
            text.remove_prefix(1);
            z = {v->value, w};
        } else if (!text.empty() && (text.front() == 'j' || text.front() == 'J')) {
            text.remove_prefix(1);
            z = {0.0, v->value};
        } else {
            z = {v->value, 0.0};
        }
    } else {
        if (text.empty()) return malformed;
        double w = 1.0;
        if (text.front() == '+' || text.front() == '-') {
            w = text.front() == '-' ? -1.0 : 1.0;
            text.remove_prefix(1);
        }
        if (text.empty() || (text.front() != 'j' && text.front() != 'J')) return malformed;
        text.remove_prefix(1);
        z = {0.0, w};
    }
    text = lstrip_whitespace(text);
    if (parenthesised) {
        if (text.empty() || text.front() != ')') return malformed;
        text = lstrip_whitespace(text.substr(1));
    }
    if (!text.empty()) return malformed;
    return z;
}

std::expected<double, HexFloatError> parse_hex_float(std::string_view text) {
    const auto invalid = std::unexpected(HexFloatError::Invalid);
    while (!text.empty() && is_ascii_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_ascii_space(text.back())) text.remove_suffix(1);
    if (text.empty()) return invalid;
    bool negative = false;
    if (text.front() == '+' || text.front() == '-') {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    const double sign = negative ? -1.0 : 1.0;
    if (text.size() == 3 && spells(text, 0, "nan"))
        return std::bit_cast<double>(negative ? 0xFFF8000000000000ULL : 0x7FF8000000000000ULL);
    if ((text.size() == 3 && spells(text, 0, "inf")) || (text.size() == 8 && spells(text, 0, "infinity")))
        return sign * std::numeric_limits<double>::infinity();
    if (text.size() >= 3 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.remove_prefix(2);
    // The mantissa: hex digits with at most one point, at least one digit.
    if (text.empty()) return invalid;
    if (!(hex_digit(text.front()) >= 0 || (text.front() == '.' && text.size() >= 2))) return invalid;
    uint64_t m = 0;
    int64_t kept = 0;
    int64_t s = 0;
    bool sticky = false, seen_point = false, any_digit = false;
    size_t i = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.') {
            if (seen_point) return invalid;
            seen_point = true;
            continue;
        }
        const int d = hex_digit(c);
        if (d < 0) break;
        any_digit = true;
        if (d == 0 && m == 0) {
            if (seen_point) s = sat_add(s, -4);
            continue;
        }
        if (!seen_point) s = sat_add(s, 4);
        if (kept < 15) {
            m = m * 16 + static_cast<uint64_t>(d);
            ++kept;
        } else if (d != 0) {
            // From the sixteenth significant digit on, digits are dropped; a nonzero one is sticky.
            sticky = true;
        }
    }
    if (!any_digit) return invalid;
    if (i < text.size()) {
        if (text[i] != 'p' && text[i] != 'P') return invalid;
        ++i;
        bool exponent_negative = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) exponent_negative = text[i++] == '-';
        if (i >= text.size()) return invalid;
        int64_t e = 0;
        for (; i < text.size(); ++i) {
            if (!is_digit(text[i])) return invalid;
            if (e < std::numeric_limits<int64_t>::max() / 10) {
                e = e * 10 + (text[i] - '0');
            } else {
                e = std::numeric_limits<int64_t>::max();
            }
        }
        s = sat_add(s, exponent_negative ? -e : e);
    }
    if (m == 0) return sign * 0.0;
    // value = m * 2^(s - 4 * kept); e is the exponent of the leading bit.
    const int top = 63 - std::countl_zero(m);
    const int64_t e = sat_add(sat_add(top, s), -4 * kept);
    if (e >= 1024) return std::unexpected(HexFloatError::TooLarge);
    if (e < -1075) return sign * 0.0;
    const int64_t keep_bits = e >= -1022 ? 53 : e + 1075;
    // The significand: m's top `keep_bits` bits, the rest rounded half to even with the sticky flag.
    __uint128_t wide = m;
    int64_t shift = (top + 1) - keep_bits;  // bits of m to drop (negative: to add)
    uint64_t significand = 0;
    if (shift <= 0) {
        significand = static_cast<uint64_t>(wide << -shift);
    } else {
        significand = static_cast<uint64_t>(wide >> shift);
        const uint64_t rest = shift >= 64 ? m : (m & ((uint64_t{1} << shift) - 1));
        const uint64_t half = uint64_t{1} << (shift - 1);
        const bool above = rest > half || (rest == half && sticky);
        const bool tie = rest == half && !sticky;
        if (above || (tie && (significand & 1))) ++significand;
    }
    int64_t exponent = e;
    if (e >= -1022) {
        if (significand == (uint64_t{1} << 53)) {
            significand >>= 1;
            ++exponent;
            if (exponent >= 1024) return std::unexpected(HexFloatError::TooLarge);
        }
        const uint64_t bits = (static_cast<uint64_t>(exponent + 1023) << 52) | (significand & ((uint64_t{1} << 52) - 1));
        return std::bit_cast<double>(bits | (negative ? 0x8000000000000000ULL : 0));
    }
    // Subnormal: a carry into bit 52 makes the smallest normal, which the same bits spell.
    return std::bit_cast<double>(significand | (negative ? 0x8000000000000000ULL : 0));
}

}  // namespace orvik
