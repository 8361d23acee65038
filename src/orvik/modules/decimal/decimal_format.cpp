// Decimal.__format__: the specification's parse, rounding on the coefficient words with a
// 128-bit exponent (so that adding 2 for '%' or negating a precision cannot overflow), the split
// into integer part, fraction and exponent, grouping, zero padding and alignment.
#include <algorithm>
#include <vector>

#include "orvik/modules/decimal/decimal_math.h"
#include "orvik/modules/decimal/round_rule.h"

namespace orvik::decimal {

namespace {

using i128 = __int128;

struct FormatSpec {
    std::string fill = " ";
    char align = '>';
    char sign = '-';
    bool no_neg_zero = false;
    bool alternate = false;
    bool zero_pad = false;
    int64_t width = 0;
    std::string int_separator;
    std::optional<int64_t> precision;
    std::optional<char> frac_separator;
    char type = 0;
    bool grouping_enabled = true;
};

struct WideDecimal {
    bool sign = false;
    Coeff coeff;
    i128 exp = 0;
};

using Fail = std::unexpected<FormatError>;

Fail invalid_spec() { return Fail(FormatRefusal{types::ExcType::ValueError, "invalid format string"}); }
Fail resource(const ResourceError& e) { return Fail(FormatError{e}); }

// The characters of a UTF-8 text, each as its bytes.
std::vector<std::string_view> characters(std::string_view text) {
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        size_t n = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        n = std::min(n, text.size() - i);
        out.push_back(text.substr(i, n));
        i += n;
    }
    return out;
}

bool is_char(const std::vector<std::string_view>& cs, size_t i, std::string_view set) {
    return i < cs.size() && cs[i].size() == 1 && set.find(cs[i][0]) != std::string_view::npos;
}

// A run of ASCII digits as a signed 64-bit count (none for an empty run).
std::expected<std::optional<int64_t>, FormatError> parse_format_count(const std::vector<std::string_view>& cs, size_t& i) {
    bool any = false;
    bool overflow = false;
    int64_t value = 0;
    while (is_char(cs, i, "0123456789")) {
        const int d = cs[i][0] - '0';
        any = true;
        if (value > (INT64_MAX - d) / 10) overflow = true;
        else if (!overflow) value = value * 10 + d;
        ++i;
    }
    if (overflow) return Fail(FormatRefusal{types::ExcType::OverflowError, "cannot fit 'int' into an index-sized integer"});
    if (!any) return std::optional<int64_t>();
    return std::optional<int64_t>(value);
}

std::expected<FormatSpec, FormatError> parse_spec(std::string_view text, bool capitals) {
    const std::vector<std::string_view> cs = characters(text);
    FormatSpec s;
    size_t i = 0;
    bool explicit_align = false;
    if (cs.size() >= 2 && is_char(cs, 1, "<=>^")) {
        s.fill = std::string(cs[0]);
        s.align = cs[1][0];
        explicit_align = true;
        i = 2;
    } else if (is_char(cs, 0, "<=>^")) {
        s.align = cs[0][0];
        explicit_align = true;
        i = 1;
    }
    if (is_char(cs, i, "+- ")) s.sign = cs[i++][0];
    if (is_char(cs, i, "z")) s.no_neg_zero = true, ++i;
    if (is_char(cs, i, "#")) s.alternate = true, ++i;
    if (is_char(cs, i, "0")) s.zero_pad = true, ++i;
    auto width = parse_format_count(cs, i);
    if (!width) return std::unexpected(width.error());
    s.width = width->value_or(0);
    if (is_char(cs, i, ",_")) s.int_separator = std::string(cs[i++]);
    if (is_char(cs, i, ".") && (is_char(cs, i + 1, "0123456789") || is_char(cs, i + 1, ",_"))) {
        ++i;
        auto precision = parse_format_count(cs, i);
        if (!precision) return std::unexpected(precision.error());
        s.precision = *precision;
        if (is_char(cs, i, ",_")) s.frac_separator = cs[i++][0];
    }
    if (is_char(cs, i, "eEfFgGn%")) s.type = cs[i++][0];
    if (i != cs.size()) return invalid_spec();
    if (s.zero_pad && explicit_align) return invalid_spec();
    if (s.type == 'n' && !s.int_separator.empty()) return invalid_spec();
    if (s.precision == 0 && (s.type == 'g' || s.type == 'G' || s.type == 'n' || s.type == 0)) s.precision = 1;
    if (s.type == 'n') {
        s.type = 'g';
        s.grouping_enabled = false;
    } else if (s.type == 0) {
        s.type = capitals ? 'G' : 'g';
    }
    return s;
}


// The digits a padding of n zeros asks for, refused when it cannot be built.
std::optional<ResourceError> check_zeros(OpContext& op, i128 digits) {
    if (digits <= 0) return std::nullopt;
    return check_digit_budget(op, digits > static_cast<i128>(UINT64_MAX) ? UINT64_MAX : static_cast<uint64_t>(digits));
}

std::expected<void, ResourceError> wide_rescale(WideDecimal& w, i128 t, Rounding rounding, OpContext& op) {
    if (w.coeff.is_zero()) {
        w.exp = t;
        return {};
    }
    if (t > w.exp) {
        const i128 digits = w.coeff.digits();
        const int64_t n = t - w.exp > digits + 1 ? static_cast<int64_t>(digits + 1) : static_cast<int64_t>(t - w.exp);
        ShiftOut s = Coeff::shr_digits(w.coeff, n);
        if (rounds_up(rounding, w.sign, s.quotient, s.round_digit, s.sticky)) Coeff::increment(s.quotient);
        w.coeff = std::move(s.quotient);
    } else if (t < w.exp) {
        const i128 pad = w.exp - t;
        if (auto e = check_zeros(op, pad + w.coeff.digits())) return std::unexpected(*e);
        w.coeff = Coeff::shl_digits(w.coeff, static_cast<int64_t>(pad));
    }
    w.exp = t;
    return {};
}

std::expected<void, ResourceError> wide_round_to_digits(WideDecimal& w, i128 n, Rounding rounding, OpContext& op) {
    if (w.coeff.is_zero()) return {};
    const i128 adjusted = w.exp + w.coeff.digits() - 1;
    if (auto r = wide_rescale(w, w.exp + w.coeff.digits() - n, rounding, op); !r) return r;
    const i128 now = w.exp + w.coeff.digits() - 1;
    if (now != adjusted) return wide_rescale(w, now - n + 1, rounding, op);
    return {};
}

std::string i128_text(i128 v) {
    if (v == 0) return "0";
    const bool neg = v < 0;
    unsigned __int128 m = neg ? -static_cast<unsigned __int128>(v) : static_cast<unsigned __int128>(v);
    std::string s;
    while (m) {
        s.push_back(static_cast<char>('0' + static_cast<int>(m % 10)));
        m /= 10;
    }
    if (neg) s.push_back('-');
    std::reverse(s.begin(), s.end());
    return s;
}

// The integer digits with separators every three from the right, zero-padded on the left to at
// least min_width characters (one more zero when a separator would come first).
std::expected<std::string, ResourceError> insert_group_separators(const std::string& digits, const FormatSpec& s, i128 min_width,
                                                                  OpContext& op) {
    const i128 len = static_cast<i128>(digits.size());
    if (!s.grouping_enabled || s.int_separator.empty()) {
        if (min_width <= len) return digits;
        if (auto e = check_zeros(op, min_width)) return std::unexpected(*e);
        return std::string(static_cast<size_t>(min_width - len), '0') + digits;
    }
    const i128 sep = static_cast<i128>(s.int_separator.size());
    const i128 from_len = len > 3 ? (len - 1) / 3 : 0;
    const i128 from_width = min_width > 3 ? (min_width + sep - 1) / (3 + sep) : 0;
    const i128 separators = std::max(from_len, from_width);
    const i128 lead = std::max({min_width - (3 + sep) * separators, len - 3 * separators, static_cast<i128>(1)});
    const i128 total_digits = lead + 3 * separators;
    if (auto e = check_zeros(op, total_digits + sep * separators)) return std::unexpected(*e);
    const std::string padded = std::string(static_cast<size_t>(total_digits - len), '0') + digits;
    std::string out;
    out.reserve(static_cast<size_t>(total_digits + sep * separators));
    out.append(padded, 0, static_cast<size_t>(lead));
    for (size_t i = static_cast<size_t>(lead); i < padded.size(); i += 3) {
        if (((i - static_cast<size_t>(lead)) & 0xFFFF) == 0xFFFF)
            if (auto e = check_resources(op)) return std::unexpected(*e);
        out += s.int_separator;
        out.append(padded, i, 3);
    }
    return out;
}

// Sign and body padded to the width with the fill by the alignment.
std::expected<std::string, ResourceError> format_align(const std::string& sign, const std::string& body, const FormatSpec& s,
                                                       OpContext& op) {
    const i128 shown = static_cast<i128>(sign.size() + body.size());
    const i128 padding = s.width - shown;
    if (padding <= 0) return sign + body;
    if (auto e = check_zeros(op, padding * static_cast<i128>(s.fill.size()))) return std::unexpected(*e);
    auto fills = [&](i128 n) {
        std::string f;
        f.reserve(static_cast<size_t>(n) * s.fill.size());
        for (i128 k = 0; k < n; ++k) f += s.fill;
        return f;
    };
    switch (s.align) {
        case '<': return sign + body + fills(padding);
        case '=': return sign + fills(padding) + body;
        case '^': return fills(padding / 2) + sign + body + fills(padding - padding / 2);
        default: return fills(padding) + sign + body;
    }
}

std::string sign_text(bool minus, const FormatSpec& s) {
    if (minus) return "-";
    if (s.sign == ' ') return " ";
    if (s.sign == '+') return "+";
    return "";
}

}  // namespace

std::expected<std::string, FormatError> format_decimal(const Decimal& d, std::string_view spec_text, OpContext& op) {
    auto parsed = parse_spec(spec_text, op.ctx.capitals);
    if (!parsed) return std::unexpected(parsed.error());
    const FormatSpec& s = *parsed;
    if (d.is_special()) {
        Decimal unsigned_d = d;
        unsigned_d.sign = false;
        std::string body = decimal_to_string(unsigned_d, false, op.ctx.capitals);
        if (s.type == '%') body += '%';
        auto out = format_align(sign_text(d.sign, s), body, s, op);
        if (!out) return resource(out.error());
        return *out;
    }
    WideDecimal w{d.sign, d.coeff, d.exp};
    const char type = s.type;
    const bool fixed = type == 'f' || type == 'F' || type == '%';
    const bool sci = type == 'e' || type == 'E';
    if (type == '%') w.exp += 2;
    const Rounding rounding = op.ctx.rounding;
    if (s.precision) {
        const i128 p = *s.precision;
        std::expected<void, ResourceError> r;
        if (fixed) r = wide_rescale(w, -p, rounding, op);
        else if (sci) r = wide_round_to_digits(w, p + 1, rounding, op);
        else if (w.coeff.digits() > p) r = wide_round_to_digits(w, p, rounding, op);
        if (!r) return resource(r.error());
    }
    if (fixed && w.coeff.is_zero() && w.exp > 0) w.exp = 0;
    const bool minus = w.sign && !(s.no_neg_zero && w.coeff.is_zero());
    if (auto e = check_zeros(op, w.coeff.digits())) return resource(*e);
    const std::string digits = w.coeff.digit_text();
    const i128 len = static_cast<i128>(digits.size());
    const i128 left = len + w.exp;
    i128 dot;
    if (sci) dot = s.precision && w.coeff.is_zero() ? 1 - static_cast<i128>(*s.precision) : 1;
    else if (fixed) dot = left;
    else dot = w.exp <= 0 && left > -6 ? left : 1;
    std::string int_part;
    std::string fraction;
    if (dot < 0) {
        if (auto e = check_zeros(op, -dot + len)) return resource(*e);
        int_part = "0";
        fraction = std::string(static_cast<size_t>(-dot), '0') + digits;
    } else if (dot > len) {
        if (auto e = check_zeros(op, dot)) return resource(*e);
        int_part = digits + std::string(static_cast<size_t>(dot - len), '0');
    } else {
        int_part = dot == 0 ? "0" : digits.substr(0, static_cast<size_t>(dot));
        fraction = digits.substr(static_cast<size_t>(dot));
    }
    const i128 shown_exp = left - dot;
    const std::string sign = sign_text(minus, s);
    std::string tail;
    if (!fraction.empty() || s.alternate) {
        tail += '.';
        if (s.frac_separator) {
            for (size_t i = 0; i < fraction.size(); i += 3) {
                if (i) tail += *s.frac_separator;
                tail.append(fraction, i, 3);
            }
        } else {
            tail += fraction;
        }
    }
    if (shown_exp != 0 || sci) {
        tail += type == 'E' || type == 'G' ? 'E' : 'e';
        if (shown_exp >= 0) tail += '+';
        tail += i128_text(shown_exp);
    }
    if (type == '%') tail += '%';
    const i128 min_width = s.zero_pad ? static_cast<i128>(s.width) - static_cast<i128>(tail.size() + sign.size()) : 0;
    auto grouped = insert_group_separators(int_part, s, min_width, op);
    if (!grouped) return resource(grouped.error());
    auto out = format_align(sign, *grouped + tail, s, op);
    if (!out) return resource(out.error());
    return *out;
}

}  // namespace orvik::decimal
