#include "orvik/modules/decimal/decimal_context.h"

namespace orvik::decimal {

std::optional<int> context_attribute_index(std::string_view name) {
    static constexpr std::string_view kNames[8] = {"prec", "rounding", "Emin", "Emax", "capitals", "clamp", "flags", "traps"};
    for (int i = 0; i < 8; ++i)
        if (kNames[i] == name) return i;
    return std::nullopt;
}

std::optional<RunError> check_context_integer(int index, AttributeInteger value, Context& target) {
    using types::ExcType;
    if (value.kind == AttributeInteger::Kind::TooLarge)
        return RunError::exc(ExcType::OverflowError, "Python int too large to convert to C ssize_t");
    if (value.kind == AttributeInteger::Kind::NotInteger) return RunError::exc(ExcType::TypeError, "an integer is required");
    const int64_t v = value.value;
    switch (index) {
        case 0:
            if (v < 1 || v > MAX_PREC) return RunError::exc(ExcType::ValueError, "valid range for prec is [1, MAX_PREC]");
            target.prec = v;
            return std::nullopt;
        case 2:
            if (v < MIN_EMIN || v > 0) return RunError::exc(ExcType::ValueError, "valid range for Emin is [MIN_EMIN, 0]");
            target.emin = v;
            return std::nullopt;
        case 3:
            if (v < 0 || v > MAX_EMAX) return RunError::exc(ExcType::ValueError, "valid range for Emax is [0, MAX_EMAX]");
            target.emax = v;
            return std::nullopt;
        case 4:
            if (v != 0 && v != 1) return RunError::exc(ExcType::ValueError, "valid values for capitals are 0 or 1");
            target.capitals = v == 1;
            return std::nullopt;
        case 5:
            if (v != 0 && v != 1) return RunError::exc(ExcType::ValueError, "valid values for clamp are 0 or 1");
            target.clamp = v == 1;
            return std::nullopt;
        default:
            return RunError::internal("internal error: entered unreachable code: handled above or by the caller");
    }
}

std::expected<Rounding, RunError> parse_rounding_arg(std::optional<std::string_view> text) {
    if (text)
        if (std::optional<Rounding> r = rounding_from_name(*text)) return *r;
    return std::unexpected(RunError::exc(types::ExcType::TypeError,
                                         "valid values for rounding are:\n  [ROUND_CEILING, ROUND_FLOOR, ROUND_UP, ROUND_DOWN,\n"
                                         "   ROUND_HALF_UP, ROUND_HALF_DOWN, ROUND_HALF_EVEN,\n   ROUND_05UP]"));
}

}  // namespace orvik::decimal
