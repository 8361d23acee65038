// Decimal text: parsing exactly as written, the exact value of a float, and the scientific and
// engineering forms.
#include <cstring>

#include <fmt/format.h>

#include "orvik/modules/decimal/decimal_number.h"
#include "ucd/ucd.h"

namespace orvik::decimal {

namespace {

// Decodes one UTF-8 scalar at p (the text is valid UTF-8); advances p.
char32_t next_scalar(std::string_view s, size_t& p) {
    const auto b0 = static_cast<unsigned char>(s[p]);
    if (b0 < 0x80) {
        ++p;
        return b0;
    }
    const int len = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : 2;
    char32_t c = b0 & (0x3F >> (len - 1));
    for (int i = 1; i < len && p + static_cast<size_t>(i) < s.size(); ++i) c = (c << 6) | (static_cast<unsigned char>(s[p + static_cast<size_t>(i)]) & 0x3F);
    p += static_cast<size_t>(len);
    return c;
}

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

bool all_digits(std::string_view s) {
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

std::string_view drop_leading_zeros(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && s[i] == '0') ++i;
    return s.substr(i);
}

DecimalParse failed(Conditions c) {
    DecimalParse r;
    r.kind = DecimalParse::Kind::Failed;
    r.condition = c;
    return r;
}

DecimalParse too_many(uint64_t n) {
    DecimalParse r;
    r.kind = DecimalParse::Kind::TooManyDigits;
    r.digit_count = n;
    return r;
}

}  // namespace

std::optional<std::string> coefficient_digit_limit_message(uint64_t digits) {
    if (digits <= COEFF_DIGIT_LIMIT) return std::nullopt;
    return fmt::format("Exceeds the limit ({} digits) for a Decimal coefficient: value has {} digits", COEFF_DIGIT_LIMIT, digits);
}

DecimalParse parse_decimal_str(std::string_view text) {
    const ucd::UnicodeData& db = ucd::latest();
    // Trim White_Space at both ends.
    size_t begin = 0;
    size_t end = text.size();
    for (size_t p = 0; p < text.size();) {
        const size_t at = p;
        if (!db.is_white_space(next_scalar(text, p))) break;
        begin = p;
        (void)at;
    }
    while (end > begin) {
        size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
        size_t p = start;
        if (!db.is_white_space(next_scalar(text, p))) break;
        end = start;
    }
    const std::string_view body = text.substr(begin, end - begin);
    // Drop underscores and map every Nd digit to its ASCII digit; ASCII letters lower-cased.
    std::string s;
    s.reserve(body.size());
    bool ascii = true;
    for (char ch : body) ascii &= static_cast<unsigned char>(ch) < 0x80;
    if (ascii) {
        for (char ch : body) {
            if (ch == '_') continue;
            s += ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch;
        }
    } else {
        for (size_t p = 0; p < body.size();) {
            const char32_t c = next_scalar(body, p);
            if (c == '_') continue;
            if (c >= 0x80 && db.general_category(c) == ucd::GeneralCategory::Nd) {
                char32_t first = c;
                while (first > 0 && !(first - 1 >= 0xD800 && first - 1 <= 0xDFFF) &&
                       db.general_category(first - 1) == ucd::GeneralCategory::Nd)
                    --first;
                s += static_cast<char>('0' + (c - first) % 10);
            } else if (c >= 'A' && c <= 'Z') {
                s += static_cast<char>(c - 'A' + 'a');
            } else {
                append_utf8(s, c);
            }
        }
    }
    std::string_view rest = s;
    bool sign = false;
    if (!rest.empty() && (rest[0] == '+' || rest[0] == '-')) {
        sign = rest[0] == '-';
        rest.remove_prefix(1);
    }
    if (rest == "inf" || rest == "infinity") {
        DecimalParse r;
        r.value = Decimal::infinity(sign);
        return r;
    }
    const bool snan = rest.size() >= 4 && rest.starts_with("snan");
    if (snan || (rest.size() >= 3 && rest.starts_with("nan"))) {
        const std::string_view payload = rest.substr(snan ? 4 : 3);
        if (!all_digits(payload)) return failed(cond::ConversionSyntax);
        const std::string_view digits = drop_leading_zeros(payload);
        if (digits.size() > COEFF_DIGIT_LIMIT) return too_many(digits.size());
        DecimalParse r;
        r.value.special = snan ? Special::SignalingNan : Special::QuietNan;
        r.value.sign = sign;
        r.value.coeff = Coeff::from_digit_text(digits);
        return r;
    }
    const size_t e_at = rest.find('e');
    const std::string_view mantissa = rest.substr(0, e_at);
    const size_t dot = mantissa.find('.');
    const std::string_view int_digits = mantissa.substr(0, dot);
    const std::string_view frac_digits = dot == std::string_view::npos ? std::string_view() : mantissa.substr(dot + 1);
    if (int_digits.empty() && frac_digits.empty()) return failed(cond::ConversionSyntax);
    if (!all_digits(int_digits) || !all_digits(frac_digits)) return failed(cond::ConversionSyntax);
    __int128 exponent = 0;
    if (e_at != std::string_view::npos) {
        std::string_view e = rest.substr(e_at + 1);
        bool negative = false;
        if (!e.empty() && (e[0] == '+' || e[0] == '-')) {
            negative = e[0] == '-';
            e.remove_prefix(1);
        }
        if (e.empty() || !all_digits(e)) return failed(cond::ConversionSyntax);
        e = drop_leading_zeros(e);
        if (e.size() > 30) {
            exponent = (static_cast<__int128>(1) << 125) - 1;
        } else {
            for (char c : e) exponent = exponent * 10 + (c - '0');
        }
        if (negative) exponent = -exponent;
    }
    std::string joined;
    std::string_view digits;
    if (frac_digits.empty()) {
        digits = drop_leading_zeros(int_digits);
    } else {
        joined.reserve(int_digits.size() + frac_digits.size());
        joined.append(int_digits);
        joined.append(frac_digits);
        digits = drop_leading_zeros(joined);
    }
    const uint64_t count = digits.empty() ? 1 : digits.size();
    if (count > COEFF_DIGIT_LIMIT) return too_many(count);
    const __int128 exp = exponent - static_cast<__int128>(frac_digits.size());
    if (exp < MIN_ETINY || exp + static_cast<__int128>(count) - 1 > MAX_EMAX) return failed(cond::InvalidOperation);
    DecimalParse r;
    r.value.sign = sign;
    r.value.exp = static_cast<int64_t>(exp);
    r.value.coeff = Coeff::from_digit_text(digits);
    return r;
}

Decimal decimal_from_f64(double x) {
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    const bool sign = bits >> 63;
    const auto biased = static_cast<int>((bits >> 52) & 0x7FF);
    const uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
    if (biased == 0x7FF) {
        if (fraction != 0) {
            Decimal d = Decimal::nan();
            d.sign = sign;
            return d;
        }
        return Decimal::infinity(sign);
    }
    uint64_t m = biased ? fraction | (uint64_t{1} << 52) : fraction;
    int binary_exp = biased ? biased - 1075 : -1074;
    if (m == 0) return Decimal::finite(sign, Coeff(), 0);
    types::BigInt value;
    int64_t exp = 0;
    if (binary_exp >= 0) {
        mpz_set_ui(value.raw(), m);
        mpz_mul_2exp(value.raw(), value.raw(), static_cast<mp_bitcnt_t>(binary_exp));
    } else {
        int k = -binary_exp;
        while (k > 0 && (m & 1) == 0) {
            m >>= 1;
            --k;
        }
        mpz_ui_pow_ui(value.raw(), 5, static_cast<unsigned long>(k));
        mpz_mul_ui(value.raw(), value.raw(), m);
        exp = -k;
    }
    return Decimal::finite(sign, Coeff::from_big_integer(value), exp);
}

std::string decimal_to_string(const Decimal& d, bool engineering, bool capitals) {
    std::string out;
    if (d.sign) out += '-';
    if (d.is_infinite()) return out + "Infinity";
    if (d.is_nan()) {
        out += d.is_snan() ? "sNaN" : "NaN";
        if (!d.coeff.is_zero()) d.coeff.write_digits(out);
        return out;
    }
    std::string digits;
    digits.reserve(static_cast<size_t>(d.coeff.digits()) + 9);
    d.coeff.write_digits(digits);
    const auto n = static_cast<int64_t>(digits.size());
    const int64_t left = d.exp + n;
    auto floor_mod3 = [](int64_t v) { return ((v % 3) + 3) % 3; };
    int64_t dot;
    if (d.exp <= 0 && left >= -5) dot = left;
    else if (!engineering) dot = 1;
    else if (d.coeff.is_zero()) dot = floor_mod3(left + 1) - 1;
    else dot = floor_mod3(left - 1) + 1;
    out.reserve(out.size() + digits.size() + 8);
    if (dot <= 0) {
        out += "0.";
        out.append(static_cast<size_t>(-dot), '0');
        out += digits;
    } else if (dot < n) {
        out.append(digits, 0, static_cast<size_t>(dot));
        out += '.';
        out.append(digits, static_cast<size_t>(dot));
    } else {
        out += digits;
        out.append(static_cast<size_t>(dot - n), '0');
    }
    if (left != dot) {
        out += capitals ? 'E' : 'e';
        const int64_t e = left - dot;
        if (e >= 0) out += '+';
        out += fmt::format("{}", e);
    }
    return out;
}

}  // namespace orvik::decimal
