// What the files of the decimal module's Python surface share: operand conversions, the context
// argument, the signal views' helpers. Internal to the decimal folder; the rest of the
// interpreter uses decimal_py.h.
#pragma once

#include <expected>
#include <optional>
#include <span>

#include "orvik/modules/decimal/decimal_py.h"

namespace orvik {

// A number operand: a heap decimal read in place, or one built from an int or a bool.
struct DecimalOperand {
    const decimal::Decimal* borrowed = nullptr;
    decimal::Decimal owned;
    const decimal::Decimal& get() const { return borrowed ? *borrowed : owned; }
};

// The operand of a comparison: a number, a float (or the real part of a complex with a zero
// imaginary part), or nothing comparable.
struct ComparisonOperand {
    enum class Kind : uint8_t { NotComparable, Number, Float };
    Kind kind = Kind::NotComparable;
    DecimalOperand value;
};

// An int or bool exactly (the 4300-digit limit of big integers applies); none for other values.
std::expected<std::optional<decimal::Decimal>, RunError> int_decimal(VM& vm, const Value& v);
// A decimal, an int or a bool; none for other values.
std::expected<std::optional<DecimalOperand>, RunError> decimal_operand(VM& vm, const Value& v);
// The same, other values refused: TypeError "conversion from {} to Decimal is not supported".
std::expected<DecimalOperand, RunError> decimal_method_arg(VM& vm, const Value& v);
RunError unsupported_conversion(VM& vm, const Value& v);
std::expected<ComparisonOperand, RunError> comparison_operand(VM& vm, const Value& v, bool allow_complex);
// An int, bool or float exactly; TypeError "argument must be int or float" otherwise.
std::expected<decimal::Decimal, RunError> decimal_from_number_arg(VM& vm, const Value& v);
// What the constructor builds from a value (strings, numbers, tuples), conditions raised on
// `context`.
std::expected<decimal::Decimal, RunError> decimal_from_value(VM& vm, const Value& v, HeapId context);

// A `context` argument: absent or None is the current context; TypeError "optional argument
// must be a context" for anything but a context.
std::expected<HeapId, RunError> resolve_context_arg(VM& vm, std::optional<Value> arg);
// The operation record of a context: its record copied, the heap's tracker, no status.
decimal::OpContext op_context(Heap& heap, HeapId context);
// An operation's result: its resource error, the conditions raised on the context, or the new
// heap decimal.
ValueResult finish_decimal(VM& vm, HeapId context, decimal::OpContext& op, decimal::DecResult&& result);

// The index (0 to 8) of a signal class; none for any other value.
std::optional<int> signal_index(const Value& key);
Value signal_class_value(int index);
// KeyError whose text is `text` (shown quoted, as Python shows a KeyError's argument).
RunError key_error_text(std::string_view text);
// KeyError "valid values for signals are: ..." (147 bytes).
RunError invalid_signal_key_error();
// The flags or traps a view shows.
decimal::Conditions signal_dict_set(Heap& heap, const DecimalSignalDict& view);
void set_context_signal(Heap& heap, HeapId context, bool traps, int index, bool on);
// The value of a flags or traps setting: a list of signal classes, a view, or a dict naming all
// nine signals.
std::expected<decimal::Conditions, RunError> signal_set_from_value(VM& vm, Value v);
std::expected<decimal::Conditions, RunError> signal_set_from_mapping(VM& vm, Value v);
// An integer attribute (index 0, 2 to 5) or the rounding (1) checked and stored in `target`.
std::optional<RunError> check_context_value(VM& vm, int index, Value v, decimal::Context& target);

}  // namespace orvik
