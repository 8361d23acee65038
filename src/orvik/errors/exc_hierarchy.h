// Where each exception type stands in the exception hierarchy: its direct bases, in CPython's
// order, and the subclass test over them. The types and their names are
// `orvik::types::ExcType` (orvik_types/names.h).
#pragma once

#include <array>
#include <cstdint>

#include "orvik_types/names.h"

namespace orvik {

using types::ExcType;
using types::kExcTypeCount;

namespace detail {

struct ExcTypeBases {
    ExcType member;
    uint8_t count;
    std::array<ExcType, 3> bases;
};

// In member order.
// clang-format off
inline constexpr ExcTypeBases kExcTypeBases[] = {
    {ExcType::Exception, 1, {ExcType::BaseException}},
    {ExcType::BaseException, 0, {}},
    {ExcType::SystemExit, 1, {ExcType::BaseException}},
    {ExcType::KeyboardInterrupt, 1, {ExcType::BaseException}},
    {ExcType::ArithmeticError, 1, {ExcType::Exception}},
    {ExcType::OverflowError, 1, {ExcType::ArithmeticError}},
    {ExcType::ZeroDivisionError, 1, {ExcType::ArithmeticError}},
    {ExcType::LookupError, 1, {ExcType::Exception}},
    {ExcType::IndexError, 1, {ExcType::LookupError}},
    {ExcType::KeyError, 1, {ExcType::LookupError}},
    {ExcType::RuntimeError, 1, {ExcType::Exception}},
    {ExcType::NotImplementedError, 1, {ExcType::RuntimeError}},
    {ExcType::RecursionError, 1, {ExcType::RuntimeError}},
    {ExcType::AttributeError, 1, {ExcType::Exception}},
    {ExcType::FrozenInstanceError, 1, {ExcType::AttributeError}},
    {ExcType::NameError, 1, {ExcType::Exception}},
    {ExcType::UnboundLocalError, 1, {ExcType::NameError}},
    {ExcType::ValueError, 1, {ExcType::Exception}},
    {ExcType::UnicodeDecodeError, 1, {ExcType::ValueError}},
    {ExcType::UnicodeEncodeError, 1, {ExcType::ValueError}},
    {ExcType::JsonDecodeError, 1, {ExcType::ValueError}},
    {ExcType::TomlDecodeError, 1, {ExcType::ValueError}},
    {ExcType::ImportError, 1, {ExcType::Exception}},
    {ExcType::ModuleNotFoundError, 1, {ExcType::ImportError}},
    {ExcType::OSError, 1, {ExcType::Exception}},
    {ExcType::FileNotFoundError, 1, {ExcType::OSError}},
    {ExcType::FileExistsError, 1, {ExcType::OSError}},
    {ExcType::IsADirectoryError, 1, {ExcType::OSError}},
    {ExcType::NotADirectoryError, 1, {ExcType::OSError}},
    {ExcType::PermissionError, 1, {ExcType::OSError}},
    {ExcType::UnsupportedOperation, 2, {ExcType::OSError, ExcType::ValueError}},
    {ExcType::TimeoutError, 1, {ExcType::OSError}},
    {ExcType::AssertionError, 1, {ExcType::Exception}},
    {ExcType::MemoryError, 1, {ExcType::Exception}},
    {ExcType::StopIteration, 1, {ExcType::Exception}},
    {ExcType::SyntaxError, 1, {ExcType::Exception}},
    {ExcType::TypeError, 1, {ExcType::Exception}},
    {ExcType::RePatternError, 1, {ExcType::Exception}},
    {ExcType::BinasciiError, 1, {ExcType::ValueError}},
    {ExcType::BinasciiIncomplete, 1, {ExcType::Exception}},
    {ExcType::StatisticsError, 1, {ExcType::ValueError}},
    {ExcType::CsvError, 1, {ExcType::Exception}},
    {ExcType::DecimalException, 1, {ExcType::ArithmeticError}},
    {ExcType::DecimalClamped, 1, {ExcType::DecimalException}},
    {ExcType::DecimalInvalidOperation, 1, {ExcType::DecimalException}},
    {ExcType::DecimalConversionSyntax, 1, {ExcType::DecimalInvalidOperation}},
    {ExcType::DecimalDivisionByZero, 2, {ExcType::DecimalException, ExcType::ZeroDivisionError}},
    {ExcType::DecimalDivisionImpossible, 1, {ExcType::DecimalInvalidOperation}},
    {ExcType::DecimalDivisionUndefined, 2, {ExcType::DecimalInvalidOperation, ExcType::ZeroDivisionError}},
    {ExcType::DecimalInexact, 1, {ExcType::DecimalException}},
    {ExcType::DecimalInvalidContext, 1, {ExcType::DecimalInvalidOperation}},
    {ExcType::DecimalRounded, 1, {ExcType::DecimalException}},
    {ExcType::DecimalSubnormal, 1, {ExcType::DecimalException}},
    {ExcType::DecimalOverflow, 2, {ExcType::DecimalInexact, ExcType::DecimalRounded}},
    {ExcType::DecimalUnderflow, 3, {ExcType::DecimalInexact, ExcType::DecimalRounded, ExcType::DecimalSubnormal}},
    {ExcType::DecimalFloatOperation, 2, {ExcType::DecimalException, ExcType::TypeError}},
    {ExcType::InvalidStateError, 1, {ExcType::Exception}},
};
// clang-format on
static_assert(std::size(kExcTypeBases) == kExcTypeCount);
static_assert(kExcTypeCount <= 64, "ancestor sets are 64-bit masks");

constexpr bool exc_bases_in_member_order() {
    for (size_t i = 0; i < kExcTypeCount; ++i) {
        if (static_cast<size_t>(kExcTypeBases[i].member) != i) return false;
    }
    return true;
}
static_assert(exc_bases_in_member_order());

// The table is acyclic: a type's ancestors are itself and its bases' ancestors.
constexpr uint64_t exc_ancestors(size_t t, unsigned depth = 0) {
    uint64_t mask = uint64_t{1} << t;
    if (depth > kExcTypeCount) return mask;
    for (unsigned i = 0; i < kExcTypeBases[t].count; ++i) {
        mask |= exc_ancestors(static_cast<size_t>(kExcTypeBases[t].bases[i]), depth + 1);
    }
    return mask;
}

inline constexpr std::array<uint64_t, kExcTypeCount> kExcTypeAncestors = [] {
    std::array<uint64_t, kExcTypeCount> out{};
    for (size_t t = 0; t < kExcTypeCount; ++t) out[t] = exc_ancestors(t);
    return out;
}();

}  // namespace detail

// Whether `sub` is `base` or derives from it.
constexpr bool exc_type_is_subclass(ExcType sub, ExcType base) {
    return (detail::kExcTypeAncestors[static_cast<size_t>(sub)] >> static_cast<size_t>(base)) & 1;
}

}  // namespace orvik
