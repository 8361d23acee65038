// The bracketed signal lists of a decimal context's repr ("flags=[...]", "traps=[...]").
#pragma once

#include <cstdint>
#include <string_view>

#include "orvik/repr/repr_sink.h"

namespace orvik {

// The 13 signal conditions of a decimal context, one bit each.
namespace decimal_condition {
inline constexpr uint32_t kClamped = 1u << 0;
inline constexpr uint32_t kConversionSyntax = 1u << 1;
inline constexpr uint32_t kDivisionByZero = 1u << 2;
inline constexpr uint32_t kDivisionImpossible = 1u << 3;
inline constexpr uint32_t kDivisionUndefined = 1u << 4;
inline constexpr uint32_t kInexact = 1u << 5;
inline constexpr uint32_t kInvalidContext = 1u << 6;
inline constexpr uint32_t kInvalidOperation = 1u << 7;
inline constexpr uint32_t kFloatOperation = 1u << 8;
inline constexpr uint32_t kOverflow = 1u << 9;
inline constexpr uint32_t kRounded = 1u << 10;
inline constexpr uint32_t kSubnormal = 1u << 11;
inline constexpr uint32_t kUnderflow = 1u << 12;
// The conditions Python groups under InvalidOperation.
inline constexpr uint32_t kInvalidOperationGroup =
    kConversionSyntax | kDivisionImpossible | kDivisionUndefined | kInvalidContext | kInvalidOperation;
}  // namespace decimal_condition

// The name printed for the condition of bit `bit` (0 to 12): its signal class without the
// "decimal." prefix.
std::string_view decimal_signal_name(unsigned bit);

// Appends "[" + the names of the set conditions in bit order, separated by ", ", + "]"; the
// InvalidOperation group is named once, at its lowest set bit. Returns the sink's status.
template <class Sink>
bool write_signal_list(uint32_t conditions, Sink& out) {
    if (!sink_write(out, "[")) return false;
    bool first = true;
    bool group_written = false;
    for (unsigned bit = 0; bit <= 12; ++bit) {
        const uint32_t mask = 1u << bit;
        if (!(conditions & mask)) continue;
        if (mask & decimal_condition::kInvalidOperationGroup) {
            if (group_written) continue;
            group_written = true;
        }
        if (!first && !sink_write(out, ", ")) return false;
        first = false;
        if (!sink_write(out, decimal_signal_name(bit))) return false;
    }
    return sink_write(out, "]");
}

}  // namespace orvik
