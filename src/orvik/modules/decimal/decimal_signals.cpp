#include "orvik/modules/decimal/decimal_signals.h"

#include "orvik_platform/panic.h"

namespace orvik {

namespace {
// The qualified names of the nine signal classes.
constexpr std::string_view kInvalidOperation = "decimal.InvalidOperation";
constexpr std::string_view kFloatOperation = "decimal.FloatOperation";
constexpr std::string_view kDivisionByZero = "decimal.DivisionByZero";
constexpr std::string_view kOverflow = "decimal.Overflow";
constexpr std::string_view kUnderflow = "decimal.Underflow";
constexpr std::string_view kSubnormal = "decimal.Subnormal";
constexpr std::string_view kInexact = "decimal.Inexact";
constexpr std::string_view kRounded = "decimal.Rounded";
constexpr std::string_view kClamped = "decimal.Clamped";

constexpr std::string_view kByBit[13] = {
    kClamped,          kInvalidOperation, kDivisionByZero, kInvalidOperation, kInvalidOperation,
    kInexact,          kInvalidOperation, kInvalidOperation, kFloatOperation,  kOverflow,
    kRounded,          kSubnormal,        kUnderflow,
};
}  // namespace

std::string_view decimal_signal_name(unsigned bit) {
    ORVIK_ASSERT(bit <= 12);
    std::string_view name = kByBit[bit];
    constexpr std::string_view prefix = "decimal.";
    if (name.starts_with(prefix)) name.remove_prefix(prefix.size());
    return name;
}

}  // namespace orvik
