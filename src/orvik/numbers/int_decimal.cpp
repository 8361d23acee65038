#include "orvik/numbers/int_decimal.h"

#include <charconv>

#include <fmt/format.h>

namespace orvik {

std::expected<std::string, SimpleException> long_int_to_decimal_str(const types::BigInt& value) {
    // mpz_sizeinbase is exact or one too large, so only values at the border are converted before
    // the check.
    const size_t estimate = mpz_sizeinbase(value.raw(), 10);
    std::string text;
    if (estimate <= kIntMaxStrDigits + 1) {
        text = value.to_decimal();
        const size_t digits = text.size() - (text.starts_with('-') ? 1 : 0);
        if (digits <= kIntMaxStrDigits) return text;
    }
    SimpleException e;
    e.exc_type = ExcType::ValueError;
    e.arg = fmt::format(
        "Exceeds the limit ({} digits) for integer string conversion; use sys.set_int_max_str_digits() to increase the "
        "limit",
        kIntMaxStrDigits);
    return std::unexpected(std::move(e));
}

std::expected<void, SimpleException> write_int_decimal(const IntArg& value, std::string& out, const Interns& interns) {
    if (const int64_t* i = std::get_if<int64_t>(&value)) {
        char buf[24];
        auto [end, ec] = std::to_chars(buf, buf + sizeof buf, *i);
        (void)ec;
        out.append(buf, end);
        return {};
    }
    const types::BigInt& big = std::holds_alternative<LongIntId>(value)
                                   ? interns.get_long_int(std::get<LongIntId>(value)).value
                                   : *std::get<const types::BigInt*>(value);
    auto text = long_int_to_decimal_str(big);
    if (!text) return std::unexpected(std::move(text.error()));
    out += *text;
    return {};
}

}  // namespace orvik
