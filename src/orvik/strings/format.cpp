#include "orvik/strings/format.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <fmt/format.h>

#include "orvik/bytecode/vm/native_calls.h"
#include "orvik/bytecode/vm/vm.h"
#include "orvik/errors/exception_private.h"
#include "orvik/heap/heap_data.h"
#include "orvik/modules/datetime/datetime_module.h"
#include "orvik/numbers/float_ops.h"
#include "orvik/modules/decimal/decimal_py.h"
#include "orvik/numbers/int_decimal.h"
#include "orvik/numbers/int_ops.h"
#include "orvik/objects/traits.h"
#include "orvik/repr/repr.h"
#include "orvik/runtime/resource.h"
#include "orvik/strings/py_str.h"
#include "orvik/types/str_arg.h"
#include "orvik/types/str_value.h"
#include "orvik_types/format.h"
#include "orvik_types/unicode.h"

namespace orvik {

namespace {

char presentation_char(PresentationType p) {
    static constexpr char kChars[] = {'b', 'c', 'd', 'e', 'E', 'f', 'F', 'g', 'G', 'n', 'o', 's', 'x', 'X', '%'};
    return kChars[static_cast<unsigned>(p)];
}

char grouping_char(Grouping g) { return g == Grouping::Comma ? ',' : '_'; }

std::string utf8(char32_t c) {
    char buf[4];
    return std::string(buf, types::encode_utf8(c, buf));
}

// The value's type for the checks.
enum class Kind : uint8_t { Bool, Int, Float, Complex, Str, Other };

Kind kind_of(const Value& v) {
    switch (v.kind()) {
        case ValueKind::Bool: return Kind::Bool;
        case ValueKind::Int:
        case ValueKind::InternLongInt: return Kind::Int;
        case ValueKind::Float: return Kind::Float;
        case ValueKind::InternString:
        case ValueKind::InlineString: return Kind::Str;
        case ValueKind::Ref:
            switch (v.entry()->kind()) {
                case HeapKind::LongInt: return Kind::Int;
                case HeapKind::Complex: return Kind::Complex;
                case HeapKind::Str: return Kind::Str;
                default: return Kind::Other;
            }
        default: return Kind::Other;
    }
}

bool is_integer_presentation(PresentationType p) {
    switch (p) {
        case PresentationType::b:
        case PresentationType::c:
        case PresentationType::d:
        case PresentationType::n:
        case PresentationType::o:
        case PresentationType::x:
        case PresentationType::X: return true;
        default: return false;
    }
}

bool is_float_presentation(PresentationType p) {
    switch (p) {
        case PresentationType::e:
        case PresentationType::E:
        case PresentationType::f:
        case PresentationType::F:
        case PresentationType::g:
        case PresentationType::G:
        case PresentationType::Percent: return true;
        default: return false;
    }
}

bool accepts(Kind k, PresentationType p) {
    const bool integral = k == Kind::Bool || k == Kind::Int;
    switch (p) {
        case PresentationType::b:
        case PresentationType::c:
        case PresentationType::d:
        case PresentationType::o:
        case PresentationType::x:
        case PresentationType::X: return integral;
        case PresentationType::e:
        case PresentationType::E:
        case PresentationType::f:
        case PresentationType::F:
        case PresentationType::g:
        case PresentationType::G:
        case PresentationType::n: return integral || k == Kind::Float || k == Kind::Complex;
        case PresentationType::Percent: return integral || k == Kind::Float;
        case PresentationType::s: return k == Kind::Str;
    }
    return false;
}

// "Cannot specify '{}' with '{}'." for a grouping the presentation refuses.
std::optional<RunError> check_grouping(const ParsedFormatSpec& spec, Kind k) {
    if (!spec.grouping) return std::nullopt;
    const char sep = grouping_char(*spec.grouping);
    auto refuse = [&](char p) { return value_error(fmt::format("Cannot specify '{}' with '{}'.", sep, p)); };
    if (!spec.presentation) {
        if (k == Kind::Bool || k == Kind::Int || k == Kind::Float || k == Kind::Complex) return std::nullopt;
        return refuse('s');
    }
    const PresentationType p = *spec.presentation;
    switch (p) {
        case PresentationType::b:
        case PresentationType::o:
        case PresentationType::x:
        case PresentationType::X:
            if (*spec.grouping == Grouping::Comma) return refuse(presentation_char(p));
            return std::nullopt;
        case PresentationType::c:
        case PresentationType::n:
        case PresentationType::s: return refuse(presentation_char(p));
        default: return std::nullopt;
    }
}

// ---- layout of numbers ------------------------------------------------------------------------

// Inserts the separator every `every` digits from the right of `digits`, padding with zeros
// (grouped too) until sign + prefix + the result reach `min_width` when zero padding.
std::string group_digits(std::string_view digits, char sep, int every, size_t min_width) {
    std::string out;
    size_t count = 0;
    size_t i = digits.size();
    auto emit = [&](char ch) {
        if (count > 0 && count % every == 0) out.push_back(sep);
        out.push_back(ch);
        ++count;
    };
    while (i > 0) emit(digits[--i]);
    while (out.size() < min_width) {
        if (count > 0 && count % every == 0 && out.size() + 1 >= min_width) {
            // A separator would lead the number: CPython puts a zero before it.
            out.push_back(sep);
            out.push_back('0');
            ++count;
            break;
        }
        emit('0');
    }
    std::reverse(out.begin(), out.end());
    return out;
}

// Appends `rest` (what follows the integer digits) to `out`; with a fraction separator, the
// digits after the first point get it before every third one counted from the point
// ('.5678901' with '_' is '.567_890_1').
void append_fraction_grouped(std::string& out, std::string_view rest, std::optional<Grouping> grouping) {
    const size_t point = grouping ? rest.find('.') : std::string_view::npos;
    if (point == std::string_view::npos) {
        out += rest;
        return;
    }
    size_t end = point + 1;
    while (end < rest.size() && std::isdigit(static_cast<unsigned char>(rest[end]))) ++end;
    const size_t digits = end - point - 1;
    out.reserve(out.size() + rest.size() + (digits ? (digits - 1) / 3 : 0));
    out += rest.substr(0, point + 1);
    const char sep = grouping_char(*grouping);
    for (size_t i = 0; i < digits; ++i) {
        if (i != 0 && i % 3 == 0) out += sep;
        out += rest[point + 1 + i];
    }
    out += rest.substr(end);
}

// Sign, prefix and body (integer digits, then the rest) laid out: grouping of the integer part,
// zero padding after the sign, fill and alignment (right by default).
std::string layout_number(const ParsedFormatSpec& spec, bool negative, std::string_view prefix,
                          std::string_view int_digits, std::string_view rest, char group_sep_override = 0,
                          int group_every = 3) {
    std::string sign;
    if (negative) sign = "-";
    else if (spec.sign == Sign::Plus) sign = "+";
    else if (spec.sign == Sign::Space) sign = " ";
    const bool zero_fill = (spec.zero_pad && !spec.align) || (spec.align == Align::AfterSign && spec.fill == U'0');
    std::string tail;
    append_fraction_grouped(tail, rest, spec.fraction_grouping);
    const size_t lead = sign.size() + prefix.size() + tail.size();
    const size_t want = zero_fill && spec.width > lead ? spec.width - lead : 0;
    std::string body;
    const char sep = group_sep_override ? group_sep_override : spec.grouping ? grouping_char(*spec.grouping) : 0;
    if (sep) {
        body = group_digits(int_digits, sep, group_every, want);
    } else {
        body = std::string(int_digits);
        if (body.size() < want) body.insert(0, want - body.size(), '0');
    }
    std::string number = body + tail;
    const size_t chars = sign.size() + prefix.size() + count_code_points(number);
    const size_t pad = spec.width > chars ? spec.width - chars : 0;
    const Align align = spec.align.value_or(zero_fill ? Align::AfterSign : Align::Right);
    const std::string fill = utf8(spec.fill);
    auto fills = [&](size_t n) {
        std::string s;
        for (size_t i = 0; i < n; ++i) s += fill;
        return s;
    };
    switch (align) {
        case Align::Left: return sign + std::string(prefix) + number + fills(pad);
        case Align::Right: return fills(pad) + sign + std::string(prefix) + number;
        case Align::Center: return fills(pad / 2) + sign + std::string(prefix) + number + fills(pad - pad / 2);
        case Align::AfterSign: return sign + std::string(prefix) + fills(pad) + number;
    }
    return number;
}

std::expected<std::string, RunError> format_int(VM& vm, const Value& v, const ParsedFormatSpec& spec) {
    std::string digits;
    bool negative = false;
    if (v.is(ValueKind::Bool)) {
        digits = v.as_bool() ? "1" : "0";
    } else if (v.is_int()) {
        const int64_t n = v.as_int();
        negative = n < 0;
        const uint64_t mag = negative ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
        digits = fmt::format("{}", mag);
    } else {
        const types::BigInt& big = v.is(ValueKind::InternLongInt) ? vm.interns.get_long_int(v.long_int_id()).value
                                                                  : v.entry()->data<LongInt>().value;
        negative = mpz_sgn(big.raw()) < 0;
        const PresentationType p = spec.presentation.value_or(PresentationType::d);
        if (p == PresentationType::d || p == PresentationType::n) {
            std::expected<std::string, SimpleException> text = long_int_to_decimal_str(big);
            if (!text) return std::unexpected(RunError::exc(std::move(text.error())));
            digits = negative ? text->substr(1) : *text;
        } else {
            const int base = p == PresentationType::b ? 2 : p == PresentationType::o ? 8 : 16;
            std::string s(mpz_sizeinbase(big.raw(), base) + 2, '\0');
            mpz_get_str(s.data(), base, big.raw());
            s.resize(std::char_traits<char>::length(s.c_str()));
            digits = negative ? s.substr(1) : s;
        }
    }
    const PresentationType p = spec.presentation.value_or(PresentationType::d);
    if (p == PresentationType::c) {
        if (!v.is(ValueKind::Bool) && !v.is_int())
            return std::unexpected(RunError::exc(ExcType::OverflowError, "Python int too large to convert to C long"));
        const int64_t code = v.is(ValueKind::Bool) ? (v.as_bool() ? 1 : 0) : v.is_int() ? v.as_int() : -1;
        if (code < 0 || code > 0x10FFFF)
            return std::unexpected(RunError::exc(ExcType::OverflowError, "%c arg not in range(0x110000)"));
        ParsedFormatSpec s = spec;
        s.sign.reset();
        return layout_number(s, false, "", "", utf8(static_cast<char32_t>(code)));
    }
    if (v.is(ValueKind::Bool) || v.is_int()) {
        const int64_t n = v.is(ValueKind::Bool) ? (v.as_bool() ? 1 : 0) : v.as_int();
        const uint64_t mag = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
        switch (p) {
            case PresentationType::b: digits = fmt::format("{:b}", mag); break;
            case PresentationType::o: digits = fmt::format("{:o}", mag); break;
            case PresentationType::x: digits = fmt::format("{:x}", mag); break;
            case PresentationType::X: digits = fmt::format("{:X}", mag); break;
            default: break;
        }
    } else if (p == PresentationType::X) {
        for (char& ch : digits) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    }
    std::string_view prefix;
    if (spec.alternate) {
        if (p == PresentationType::b) prefix = "0b";
        else if (p == PresentationType::o) prefix = "0o";
        else if (p == PresentationType::x) prefix = "0x";
        else if (p == PresentationType::X) prefix = "0X";
    }
    const bool non_decimal = p == PresentationType::b || p == PresentationType::o || p == PresentationType::x ||
                             p == PresentationType::X;
    const int every = non_decimal ? 4 : 3;
    return layout_number(spec, negative, prefix, digits, "", 0, every);
}

// The printf form of `mag` with `conv` and precision `pr` ('#' when `alternate`).
// The exact product a * b as p + e (Dekker's product: no fused multiply-add needed), for
// operands whose products neither overflow nor underflow.
void exact_product(double a, double b, double& p, double& e) {
    auto split = [](double x, double& hi, double& lo) {
        const double c = 134217729.0 * x;  // 2^27 + 1
        hi = c - (c - x);
        lo = x - hi;
    };
    double ah, al, bh, bl;
    split(a, ah, al);
    split(b, bh, bl);
    p = a * b;
    e = ((ah * bh - p) + ah * bl + al * bh) + al * bl;
}

// The fixed form with `pr` decimals of a finite non-negative `mag` whose scaled value
// mag x 10^pr lies below 2^50: that value is formed exactly as a sum of two doubles and rounded
// to an integer, ties to even, which gives the digits printf gives.
std::optional<std::string> scaled_fixed_form(double mag, int pr) {
    static constexpr double kPow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    if (pr < 0 || pr > 15 || !(mag < 4e15) || (mag != 0 && mag < 1e-280)) return std::nullopt;
    double p, e;
    exact_product(mag, kPow10[pr], p, e);
    if (!(p < 1125899906842624.0)) return std::nullopt;  // 2^50
    const double whole = std::floor(p);
    const double fraction = p - whole;  // exact
    auto n = static_cast<uint64_t>(whole);
    // The exact scaled value is whole + fraction + e.
    // The spacing of p is at most 1/8 and |e| at most half of it: only an exact half needs e.
    if (fraction > 0.5 || (fraction == 0.5 && (e > 0 || (e == 0 && (n & 1))))) ++n;
    char digits[24];
    const std::to_chars_result r = std::to_chars(digits, digits + sizeof digits, n);
    const auto count = static_cast<size_t>(r.ptr - digits);
    const auto decimals = static_cast<size_t>(pr);
    // At most 16 digits, a point and 15 zeros.
    char text[40];
    size_t w = 0;
    if (count <= decimals) {
        text[w++] = '0';
        if (decimals > 0) text[w++] = '.';
        std::memset(text + w, '0', decimals - count);
        w += decimals - count;
        std::memcpy(text + w, digits, count);
        w += count;
    } else {
        const size_t whole_digits = count - decimals;
        std::memcpy(text, digits, whole_digits);
        w = whole_digits;
        if (decimals > 0) {
            text[w++] = '.';
            std::memcpy(text + w, digits + whole_digits, decimals);
            w += decimals;
        }
    }
    return std::string(text, w);
}

// `mag` (finite) rounded to `digits` significant decimal digits, 1 to 15: the digits as an
// integer of exactly that many digits and the decimal exponent of the first. The value is scaled
// by a power of ten of at most 22 (exact as a double) and the scaled value is kept exactly as a
// sum of two doubles, so the rounding (ties to even) is that of the exact binary value, as
// printf's is; none where that scaling cannot be exact (zero, tiny or huge magnitudes, or a
// scale beyond 10^22).
struct SignificantDigits {
    uint64_t n;
    int exponent;
};

std::optional<SignificantDigits> round_to_significant(double mag, int digits) {
    static constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    static constexpr uint64_t kIntPow10[] = {1ull,
                                             10ull,
                                             100ull,
                                             1000ull,
                                             10000ull,
                                             100000ull,
                                             1000000ull,
                                             10000000ull,
                                             100000000ull,
                                             1000000000ull,
                                             10000000000ull,
                                             100000000000ull,
                                             1000000000000ull,
                                             10000000000000ull,
                                             100000000000000ull,
                                             1000000000000000ull};
    if (digits < 1 || digits > 15 || !(mag >= 1e-280 && mag < 1e300)) return std::nullopt;
    // floor(log10(2^b)) for the binary exponent b: the decimal exponent or one below it.
    const int binary = static_cast<int>((std::bit_cast<uint64_t>(mag) >> 52) & 0x7FF) - 1023;
    int exponent = (binary * 78913) >> 18;
    for (int tries = 0; tries < 3; ++tries) {
        const int k = digits - 1 - exponent;
        if (k > 22 || k < -22) return std::nullopt;
        // The scaled value is p + e exactly (for a division, e carries the sign of the remainder).
        double p, e;
        if (k >= 0) {
            exact_product(mag, kPow10[k], p, e);
        } else {
            p = mag / kPow10[-k];
            double hi, lo;
            exact_product(p, kPow10[-k], hi, lo);
            e = (mag - hi) - lo;  // the remainder, exact
        }
        const double whole = std::floor(p);
        const double fraction = p - whole;  // exact
        auto n = static_cast<uint64_t>(whole);
        if (fraction > 0.5 || (fraction == 0.5 && (e > 0 || (e == 0 && (n & 1))))) ++n;
        if (n < kIntPow10[digits - 1]) {
            --exponent;
            continue;
        }
        if (n > kIntPow10[digits]) {
            ++exponent;
            continue;
        }
        if (n == kIntPow10[digits]) {  // rounded up into the next decade
            n = kIntPow10[digits - 1];
            ++exponent;
        }
        return SignificantDigits{n, exponent};
    }
    return std::nullopt;
}

// Writes the exponent part of an exponent form at `w`: the letter, the sign and at least two
// digits; returns the bytes written (at most 6).
size_t put_exponent(char* w, char letter, int exponent) {
    w[0] = letter;
    w[1] = exponent < 0 ? '-' : '+';
    const unsigned magnitude = static_cast<unsigned>(exponent < 0 ? -exponent : exponent);
    if (magnitude < 100) {
        w[2] = static_cast<char>('0' + magnitude / 10);
        w[3] = static_cast<char>('0' + magnitude % 10);
        return 4;
    }
    w[2] = static_cast<char>('0' + magnitude / 100);
    w[3] = static_cast<char>('0' + magnitude / 10 % 10);
    w[4] = static_cast<char>('0' + magnitude % 10);
    return 5;
}

// The exponent form of rounded digits (at most 17): the first digit, the point and the others
// (the point kept without digits after it when `alternate`), then the exponent.
std::string exponent_form(std::string_view digits, int exponent, char letter, bool alternate) {
    char text[32];
    size_t w = 0;
    text[w++] = digits[0];
    if (digits.size() > 1 || alternate) text[w++] = '.';
    std::memcpy(text + w, digits.data() + 1, digits.size() - 1);
    w += digits.size() - 1;
    w += put_exponent(text + w, letter, exponent);
    return std::string(text, w);
}

std::string printf_form(double mag, char conv, int pr, bool alternate) {
    if (conv == 'f') {
        if (std::optional<std::string> s = scaled_fixed_form(mag, pr)) {
            if (alternate && pr == 0) *s += '.';
            return std::move(*s);
        }
    } else if (pr < 15) {
        if (std::optional<SignificantDigits> d = round_to_significant(mag, pr + 1)) {
            char buf[24];
            const std::string_view digits(buf, static_cast<size_t>(std::to_chars(buf, buf + sizeof buf, d->n).ptr - buf));
            return exponent_form(digits, d->exponent, conv == 'E' ? 'E' : 'e', alternate);
        }
    }
    // Exact decimal digits, as printf gives them; printf itself for the alternate form (a point
    // even without digits after it) and for the texts longer than the buffer.
    if (!alternate) {
        char buf[400];
        const std::chars_format form = conv == 'f' ? std::chars_format::fixed : std::chars_format::scientific;
        const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, mag, form, pr);
        if (r.ec == std::errc()) {
            std::string out(buf, r.ptr);
            if (conv == 'E')
                for (char& c : out)
                    if (c == 'e') c = 'E';
            return out;
        }
    }
    const char fmtbuf[6] = {'%', alternate ? '#' : '.', alternate ? '.' : '*', alternate ? '*' : conv,
                            alternate ? conv : '\0', 0};
    const int n = std::snprintf(nullptr, 0, fmtbuf, pr, mag);
    std::string out(static_cast<size_t>(n), '\0');
    std::snprintf(out.data(), out.size() + 1, fmtbuf, pr, mag);
    return out;
}

// The general form of `p` significant digits rounded from a value, its first digit's decimal
// exponent `x`: the exponent form below 10^-4 and from 10^threshold on, else the fixed form;
// trailing zeros (and a point left bare) dropped unless `alternate`.
std::string general_from_digits(std::string_view digits, int x, int threshold, bool alternate, bool upper,
                                bool add_dot_0) {
    if (x < -4 || x >= threshold) {
        std::string_view mantissa = digits;
        if (!alternate)
            while (mantissa.size() > 1 && mantissa.back() == '0') mantissa.remove_suffix(1);
        return exponent_form(mantissa, x, upper ? 'E' : 'e', alternate);
    }
    // At most 15 digits, "0." and three zeros before them, or ".0" after them.
    char text[32];
    size_t w = 0;
    std::string_view fraction;
    if (x >= 0) {
        std::memcpy(text, digits.data(), static_cast<size_t>(x) + 1);
        w = static_cast<size_t>(x) + 1;
        fraction = digits.substr(static_cast<size_t>(x) + 1);
    } else {
        text[w++] = '0';
        fraction = digits;
    }
    if (!alternate)
        while (!fraction.empty() && fraction.back() == '0') fraction.remove_suffix(1);
    if (!fraction.empty() || alternate) {
        text[w++] = '.';
        if (x < 0) {
            std::memset(text + w, '0', static_cast<size_t>(-x - 1));
            w += static_cast<size_t>(-x - 1);
        }
        std::memcpy(text + w, fraction.data(), fraction.size());
        w += fraction.size();
    } else if (add_dot_0) {
        text[w++] = '.';
        text[w++] = '0';
    }
    return std::string(text, w);
}

// The general form ('g') of a finite `mag` with `precision` significant digits. With
// `add_dot_0` (no presentation type) the exponent form starts one digit earlier and a fixed form
// keeps at least one digit after the point.
std::string general_form(double mag, int precision, bool alternate, bool upper, bool add_dot_0) {
    const int p = precision == 0 ? 1 : precision;
    const int threshold = add_dot_0 ? p - 1 : p;
    if (std::optional<SignificantDigits> d = round_to_significant(mag, p)) {
        char buf[24];
        const std::string_view digits(buf, static_cast<size_t>(std::to_chars(buf, buf + sizeof buf, d->n).ptr - buf));
        return general_from_digits(digits, d->exponent, threshold, alternate, upper, add_dot_0);
    }
    const std::string sci = printf_form(mag, 'e', p - 1, false);
    const int x = std::atoi(sci.c_str() + sci.find('e') + 1);
    std::string out;
    if (x < -4 || x >= threshold) {
        out = printf_form(mag, upper ? 'E' : 'e', p - 1, alternate);
        if (!alternate) {
            const size_t e = out.find_first_of("eE");
            std::string mant = out.substr(0, e);
            if (mant.find('.') != std::string::npos) {
                while (mant.back() == '0') mant.pop_back();
                if (mant.back() == '.') mant.pop_back();
            }
            out = mant + out.substr(e);
        }
    } else {
        out = printf_form(mag, 'f', p - 1 - x, alternate);
        if (!alternate && out.find('.') != std::string::npos) {
            while (out.back() == '0') out.pop_back();
            if (out.back() == '.') out.pop_back();
        }
        if (add_dot_0 && out.find('.') == std::string::npos) out += ".0";
    }
    return out;
}

// The digits of a float under a float presentation (no sign).
std::string float_body(double mag, PresentationType p, std::optional<uint64_t> precision, bool alternate) {
    const int prec = static_cast<int>(precision.value_or(6));
    const bool upper = p == PresentationType::E || p == PresentationType::F || p == PresentationType::G;
    if (!std::isfinite(mag)) {
        const std::string_view percent = p == PresentationType::Percent ? "%" : "";
        return std::string(std::isinf(mag) ? (upper ? "INF" : "inf") : (upper ? "NAN" : "nan")) + std::string(percent);
    }
    switch (p) {
        case PresentationType::e:
        case PresentationType::E: return printf_form(mag, upper ? 'E' : 'e', prec, alternate);
        case PresentationType::f:
        case PresentationType::F: return printf_form(mag, 'f', prec, alternate);
        case PresentationType::Percent: return printf_form(mag, 'f', prec, alternate) + "%";
        case PresentationType::g:
        case PresentationType::G:
        case PresentationType::n: return general_form(mag, prec, alternate, upper, false);
        default: return std::string();
    }
}

std::expected<std::string, RunError> format_float(double value, const ParsedFormatSpec& spec) {
    const bool negative = std::signbit(value) && !(spec.coerce_negative_zero && value == 0.0) && !std::isnan(value);
    double mag = std::fabs(value);
    std::string body;
    if (!spec.presentation) {
        if (!std::isfinite(mag)) {
            body = std::isinf(mag) ? "inf" : "nan";
        } else if (!spec.precision) {
            body = types::float_repr_string(mag);
            if (spec.alternate && body.find('.') == std::string::npos) {
                const size_t e = body.find('e');
                body.insert(e == std::string::npos ? body.size() : e, ".");
            }
        } else {
            body = general_form(mag, static_cast<int>(*spec.precision), spec.alternate, false, true);
        }
    } else {
        const PresentationType p = *spec.presentation;
        if (p == PresentationType::Percent) mag *= 100;
        body = float_body(mag, p, spec.precision, spec.alternate);
    }
    // z: a value that rounds to zero loses its sign.
    bool shown_negative = negative;
    if (spec.coerce_negative_zero && shown_negative && std::isfinite(mag) &&
        body.find_first_not_of("0.eE+-%") == std::string::npos)
        shown_negative = false;
    // Split the integer digits (grouped) from the rest.
    size_t int_end = 0;
    while (int_end < body.size() && std::isdigit(static_cast<unsigned char>(body[int_end]))) ++int_end;
    if (!std::isfinite(mag)) {
        // Infinities and NaNs are zero-padded without separators.
        ParsedFormatSpec plain = spec;
        plain.grouping.reset();
        return layout_number(plain, negative, "", "", body);
    }
    return layout_number(spec, shown_negative, "", std::string_view(body).substr(0, int_end),
                         std::string_view(body).substr(int_end));
}

// A float's digits in the shortest form that reads back (the 'r' type of complex parts): repr's
// digits without the ".0" repr adds; with '#' the point is always written.
std::string shortest_body(double mag, bool alternate) {
    std::string body = types::float_repr_string(mag);
    if (body.ends_with(".0") && body.find('e') == std::string::npos) body.resize(body.size() - 2);
    if (alternate && body.find('.') == std::string::npos && std::isfinite(mag)) {
        const size_t e = body.find('e');
        body.insert(e == std::string::npos ? body.size() : e, ".");
    }
    return body;
}

std::expected<std::string, RunError> format_complex(double real, double imag, const ParsedFormatSpec& spec) {
    const bool bare = !spec.presentation;
    PresentationType type = spec.presentation.value_or(PresentationType::g);
    if (type == PresentationType::n) type = PresentationType::g;
    // Without a type: the shortest repr of each part, or 'g' at the given precision; the real part
    // is left out when it is +0.0, else the whole is parenthesised.
    const bool shortest = bare && !spec.precision;
    const bool skip_real = bare && real == 0.0 && !std::signbit(real);
    const bool parens = bare && !skip_real;
    auto part = [&](double x, std::optional<Sign> sign) {
        const bool negative = std::signbit(x) && !std::isnan(x);
        const double mag = std::fabs(x);
        std::string body;
        if (shortest) {
            body = shortest_body(mag, spec.alternate);
        } else {
            body = float_body(mag, type, spec.precision, spec.alternate);
        }
        if (spec.grouping && std::isfinite(mag)) {
            size_t int_end = 0;
            while (int_end < body.size() && std::isdigit(static_cast<unsigned char>(body[int_end]))) ++int_end;
            body = group_digits(std::string_view(body).substr(0, int_end), grouping_char(*spec.grouping), 3, 0) +
                   body.substr(int_end);
        }
        if (spec.fraction_grouping) {
            std::string grouped;
            append_fraction_grouped(grouped, body, spec.fraction_grouping);
            body = std::move(grouped);
        }
        bool minus = negative;
        if (minus && spec.coerce_negative_zero && body.find_first_not_of("0.eE+-%") == std::string::npos) minus = false;
        std::string out;
        if (minus) out += '-';
        else if (sign == Sign::Plus) out += '+';
        else if (sign == Sign::Space) out += ' ';
        return out + body;
    };
    std::string text;
    if (!skip_real) text = part(real, spec.sign);
    text += part(imag, skip_real ? spec.sign : std::optional<Sign>(Sign::Plus));
    text += 'j';
    if (parens) text = "(" + text + ")";
    ParsedFormatSpec s = spec;
    s.sign.reset();
    s.grouping.reset();
    s.fraction_grouping.reset();
    s.zero_pad = false;
    return layout_number(s, false, "", "", text);
}

// ---- strings ----------------------------------------------------------------------------------

std::string ascii_escape(std::string_view text) {
    std::string out;
    size_t pos = 0;
    while (pos < text.size()) {
        const unsigned char b = static_cast<unsigned char>(text[pos]);
        if (b < 0x80) {
            out.push_back(static_cast<char>(b));
            ++pos;
            continue;
        }
        const char32_t c = types::decode_utf8_valid(text, pos);
        if (c < 0x100) out += fmt::format("\\x{:02x}", static_cast<uint32_t>(c));
        else if (c < 0x10000) out += fmt::format("\\u{:04x}", static_cast<uint32_t>(c));
        else out += fmt::format("\\U{:08x}", static_cast<uint32_t>(c));
    }
    return out;
}

}  // namespace

std::string format_float_printf(double value, char letter, uint64_t precision, bool alternate) {
    PresentationType p = PresentationType::f;
    switch (letter) {
        case 'e': p = PresentationType::e; break;
        case 'E': p = PresentationType::E; break;
        case 'F': p = PresentationType::F; break;
        case 'g': p = PresentationType::g; break;
        case 'G': p = PresentationType::G; break;
        default: break;
    }
    std::string body = float_body(std::fabs(value), p, precision, alternate);
    if (std::signbit(value) && !std::isnan(value)) body.insert(body.begin(), '-');
    return body;
}

std::string ascii_escaped(std::string_view text) { return ascii_escape(text); }

std::expected<std::string, RunError> apply_conversion(VM& vm, const Value& value, ConversionKind conversion) {
    switch (conversion) {
        case ConversionKind::None:
        case ConversionKind::Str: return py_str_text(vm, value);
        case ConversionKind::Repr: return py_repr_text(vm, value);
        case ConversionKind::Ascii: {
            std::expected<std::string, RunError> r = py_repr_text(vm, value);
            if (!r) return r;
            return ascii_escape(*r);
        }
    }
    ORVIK_UNREACHABLE("a conversion is one of four kinds");
}

std::expected<void, RunError> check_str_spec(const ParsedFormatSpec& spec) {
    if (std::optional<RunError> e = check_grouping(spec, Kind::Str)) return std::unexpected(std::move(*e));
    if (spec.presentation && *spec.presentation != PresentationType::s)
        return std::unexpected(value_error(fmt::format("Unknown format code '{}' for object of type 'str'",
                                                       presentation_char(*spec.presentation))));
    if (spec.sign == Sign::Plus || spec.sign == Sign::Minus)
        return std::unexpected(value_error("Sign not allowed in string format specifier"));
    if (spec.sign == Sign::Space) return std::unexpected(value_error("Space not allowed in string format specifier"));
    if (spec.coerce_negative_zero)
        return std::unexpected(value_error("Negative zero coercion (z) not allowed in string format specifier"));
    if (spec.alternate) return std::unexpected(value_error("Alternate form (#) not allowed in string format specifier"));
    if (spec.align == Align::AfterSign)
        return std::unexpected(value_error("'=' alignment not allowed in string format specifier"));
    return {};
}

std::expected<std::string, RunError> format_str_spec(VM& vm, std::string_view text, const ParsedFormatSpec& spec) {
    if (spec.align == Align::AfterSign)
        return std::unexpected(value_error("'=' alignment not allowed in string format specifier"));
    ResourceTracker& tracker = vm.heap.tracker();
    std::string_view kept = text;
    uint64_t chars = 0;
    size_t pos = 0;
    const uint64_t limit = spec.precision.value_or(UINT64_MAX);
    while (pos < text.size() && chars < limit) {
        if ((chars & 63) == 63)
            if (std::optional<ResourceError> e = tracker.check_time()) return std::unexpected(resource_error_into_exception(*e));
        ++pos;
        while (pos < text.size() && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80) ++pos;
        ++chars;
    }
    kept = text.substr(0, pos);
    const uint64_t pad = spec.width > chars ? spec.width - chars : 0;
    const std::string fill = utf8(spec.fill);
    const uint64_t size = kept.size() + pad * fill.size();
    if (size > ResourceTracker::kLargeResultThreshold)
        if (std::optional<ResourceError> e = tracker.check_large_result(size))
            return std::unexpected(resource_error_into_exception(*e));
    std::string out;
    out.reserve(size);
    auto fills = [&](uint64_t n) -> std::optional<RunError> {
        for (uint64_t i = 0; i < n; ++i) {
            if ((i & 63) == 63)
                if (std::optional<ResourceError> e = tracker.check_time()) return resource_error_into_exception(*e);
            out += fill;
        }
        return std::nullopt;
    };
    const Align align = spec.align.value_or(Align::Left);
    uint64_t before = align == Align::Right ? pad : align == Align::Center ? pad / 2 : 0;
    if (std::optional<RunError> e = fills(before)) return std::unexpected(std::move(*e));
    out.append(kept);
    if (std::optional<RunError> e = fills(pad - before)) return std::unexpected(std::move(*e));
    return out;
}

std::expected<std::string, RunError> apply_format_spec(VM& vm, const Value& value, ConversionKind conversion,
                                                       const ParsedFormatSpec& spec) {
    if (conversion != ConversionKind::None) {
        std::expected<std::string, RunError> text = apply_conversion(vm, value, conversion);
        if (!text) return text;
        if (auto c = check_str_spec(spec); !c) return std::unexpected(std::move(c.error()));
        return format_str_spec(vm, *text, spec);
    }
    if (is_decimal_value(value)) return decimal_format_text(vm, value, format_spec_text(spec));
    Kind kind = kind_of(value);
    if (kind == Kind::Bool && spec == ParsedFormatSpec{}) return std::string(value.as_bool() ? "True" : "False");
    if (kind == Kind::Str) {
        if (auto c = check_str_spec(spec); !c) return std::unexpected(std::move(c.error()));
        return format_str_spec(vm, *str_value_text(value, vm.heap, vm.interns), spec);
    }
    const bool integral = kind == Kind::Bool || kind == Kind::Int;
    const bool floating = kind == Kind::Float || kind == Kind::Complex;
    auto type_name = [&] { return py_type_name(value, vm.heap, vm.interns); };
    if (std::optional<RunError> e = check_grouping(spec, kind)) return std::unexpected(std::move(*e));
    if (spec.fraction_grouping && spec.presentation == PresentationType::n)
        return std::unexpected(value_error(fmt::format("Cannot specify '{}' with 'n'.", grouping_char(*spec.fraction_grouping))));
    if (spec.precision && integral && (!spec.presentation || is_integer_presentation(*spec.presentation)))
        return std::unexpected(value_error("Precision not allowed in integer format specifier"));
    if (spec.presentation && !accepts(kind, *spec.presentation))
        return std::unexpected(value_error(fmt::format("Unknown format code '{}' for object of type '{}'",
                                                       presentation_char(*spec.presentation), type_name())));
    if (spec.coerce_negative_zero) {
        const bool allowed = (spec.presentation && is_float_presentation(*spec.presentation)) ||
                             ((!spec.presentation || spec.presentation == PresentationType::n) && floating);
        if (!allowed)
            return std::unexpected(value_error(fmt::format("Negative zero coercion (z) not allowed in {} format specifier",
                                                           integral ? "integer" : "string")));
    }
    if (spec.sign && spec.presentation == PresentationType::c)
        return std::unexpected(value_error("Sign not allowed with integer format specifier 'c'"));
    if (spec.alternate) {
        if (spec.presentation == PresentationType::c)
            return std::unexpected(value_error("Alternate form (#) not allowed with integer format specifier 'c'"));
        if (!spec.presentation && !integral && !floating)
            return std::unexpected(value_error("Alternate form (#) not allowed in string format specifier"));
    }
    if (kind == Kind::Complex) {
        if (spec.zero_pad || spec.fill == U'0')
            return std::unexpected(value_error("Zero padding is not allowed in complex format specifier"));
        if (spec.align == Align::AfterSign)
            return std::unexpected(value_error("'=' alignment flag is not allowed in complex format specifier"));
    }
    const bool float_like_presentation =
        (spec.presentation && is_float_presentation(*spec.presentation)) ||
        ((!spec.presentation || spec.presentation == PresentationType::n) && floating);
    if (spec.precision && *spec.precision >= 2'147'482'624 && float_like_presentation)
        return std::unexpected(value_error("precision too big"));
    if (spec.precision && float_like_presentation) {
        const bool kept_digits = (spec.presentation && (*spec.presentation == PresentationType::e ||
                                                        *spec.presentation == PresentationType::E ||
                                                        *spec.presentation == PresentationType::f ||
                                                        *spec.presentation == PresentationType::F ||
                                                        *spec.presentation == PresentationType::Percent)) ||
                                 spec.alternate;
        uint64_t m = *spec.precision;
        if (spec.fraction_grouping) m += (m - 1) / 3;
        uint64_t parts = 1;
        if (kind == Kind::Float) parts = std::isfinite(value.as_float()) ? 1 : 0;
        if (kind == Kind::Complex) {
            const Complex& c = value.entry()->data<Complex>();
            parts = (std::isfinite(c.real) ? 1 : 0) + (std::isfinite(c.imag) ? 1 : 0);
        }
        const uint64_t estimate = m * parts;
        if (kept_digits && estimate >= 100'001)
            if (std::optional<ResourceError> e = vm.heap.tracker().check_memory(estimate))
                return std::unexpected(resource_error_into_exception(*e));
    }
    // The padding alone can be the whole result: charge it before any of it is built.
    const uint64_t padded = spec.width > UINT64_MAX / 4 ? UINT64_MAX : spec.width * utf8(spec.fill).size();
    if (padded > ResourceTracker::kLargeResultThreshold)
        if (std::optional<ResourceError> e = vm.heap.tracker().check_large_result(padded))
            return std::unexpected(resource_error_into_exception(*e));
    if (integral) {
        if (spec.presentation && is_float_presentation(*spec.presentation)) {
            double d = 0;
            if (value.is(ValueKind::Bool)) d = value.as_bool() ? 1 : 0;
            else if (value.is_int()) d = static_cast<double>(value.as_int());
            else {
                std::optional<types::BigInt> big = to_bigint(value, vm.heap, vm.interns);
                std::optional<double> converted = big ? bigint_to_f64(*big) : std::nullopt;
                if (!converted || !std::isfinite(*converted))
                    return std::unexpected(RunError::exc(ExcType::OverflowError, "int too large to convert to float"));
                d = *converted;
            }
            return format_float(d, spec);
        }
        return format_int(vm, value, spec);
    }
    if (kind == Kind::Float) return format_float(value.as_float(), spec);
    if (kind == Kind::Complex) {
        const Complex& c = value.entry()->data<Complex>();
        return format_complex(c.real, c.imag, spec);
    }
    if (spec.presentation)
        return std::unexpected(value_error(fmt::format("Unknown format code '{}' for object of type '{}'",
                                                       presentation_char(*spec.presentation), type_name())));
    std::expected<std::string, RunError> text = py_str_text(vm, value);
    if (!text) return text;
    return format_str_spec(vm, *text, spec);
}

RunError format_spec_error(const FormatSpecError& error, std::string_view spec_text, std::string_view type_name) {
    switch (error.kind) {
        case FormatSpecError::Kind::Invalid:
            return value_error(fmt::format("Invalid format specifier '{}' for object of type '{}'", spec_text, type_name));
        case FormatSpecError::Kind::Overflow: return value_error("Too many decimal digits in format string");
        case FormatSpecError::Kind::MissingPrecision: return value_error("Format specifier missing precision");
        case FormatSpecError::Kind::UnknownCode:
            return value_error(fmt::format("Unknown format code '{}' for object of type '{}'", utf8(error.code), type_name));
        case FormatSpecError::Kind::Message: return value_error(error.message);
    }
    ORVIK_UNREACHABLE("a format spec error is one of five kinds");
}

std::expected<std::string, RunError> format_with_spec(VM& vm, const Value& value, ConversionKind conversion,
                                                      std::optional<std::string_view> spec_text) {
    if (conversion != ConversionKind::None) {
        std::expected<std::string, RunError> text = apply_conversion(vm, value, conversion);
        if (!text || !spec_text) return text;
        std::expected<ParsedFormatSpec, FormatSpecError> spec = parse_format_spec(*spec_text);
        if (!spec) return std::unexpected(format_spec_error(spec.error(), *spec_text, "str"));
        if (auto c = check_str_spec(*spec); !c) return std::unexpected(std::move(c.error()));
        return format_str_spec(vm, *text, *spec);
    }
    if (!spec_text || spec_text->empty()) return py_str_text(vm, value);
    if (is_decimal_value(value)) return decimal_format_text(vm, value, *spec_text);
    // The spec of a date, datetime or time is its strftime format.
    if (value.is_ref()) {
        const HeapKind k = value.entry()->kind();
        if (k == HeapKind::Date || k == HeapKind::DateTime || k == HeapKind::Time) return temporal_strftime(vm, value, *spec_text);
    }
    std::expected<ParsedFormatSpec, FormatSpecError> spec = parse_format_spec(*spec_text);
    if (!spec) return std::unexpected(format_spec_error(spec.error(), *spec_text, py_type_name(value, vm.heap, vm.interns)));
    return apply_format_spec(vm, value, ConversionKind::None, *spec);
}

}  // namespace orvik
