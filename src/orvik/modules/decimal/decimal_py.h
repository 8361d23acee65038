// The decimal module as Python code sees it: `Decimal` and `Context` objects on the heap, the
// current context, the flags and traps views, `localcontext()` managers, the module functions,
// and the entries through which the operators, builtins, hashing, repr and format reach them.
//
// Every operation computes on a copy of its context's record and then hands the conditions it
// raised to that context (`decimal_signal`): the flags take them all, a trapped one becomes the
// exception of its signal class.
#pragma once

#include <compare>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "orvik/args/arg_values.h"
#include "orvik/bytecode/vm/native_calls.h"
#include "orvik/errors/run_error.h"
#include "orvik/modules/decimal/decimal_number.h"
#include "orvik/operators/operators.h"
#include "orvik/types/numbers.h"
#include "orvik/value/value.h"

namespace orvik {

class VM;
class Heap;

inline bool is_decimal_value(const Value& v) { return v.is_ref() && v.entry()->kind() == HeapKind::Decimal; }

// ---- contexts ---------------------------------------------------------------------------------

// The template in slot 1 (DefaultContext), 2 (BasicContext) or 3 (ExtendedContext), made with
// its values on first use. No count is added.
HeapId decimal_template_id(Heap& heap, size_t slot);
// The current context, made from DefaultContext (without its flags) on first use. No count is
// added.
HeapId decimal_current_context(Heap& heap);
// Makes a context current: a template is installed as a fresh copy without flags.
void decimal_install_context(Heap& heap, HeapId id);
// A copy of the record of a context; another kind of object stops the worker.
decimal::Context decimal_context_record(Heap& heap, HeapId id);
// The conditions raised on a context: the flags take them, and the exception of the first
// trapped signal class is the answer when one is trapped.
std::optional<RunError> decimal_signal(Heap& heap, HeapId context, decimal::Conditions status);

// A new heap decimal holding `d`.
Value alloc_decimal(decimal::Decimal d, Heap& heap);

// ---- construction, class methods, module functions --------------------------------------------

ValueResult decimal_new(VM& vm, ArgValues&& args);
ValueResult context_new(VM& vm, ArgValues&& args);
// Decimal.from_float and Decimal.from_number; none (the arguments given back) for other names.
struct DecimalClassCall {
    std::optional<ValueResult> answer;
    ArgValues args;
};
DecimalClassCall decimal_class_method(VM& vm, std::string_view name, ArgValues&& args);

// The `with` steps of a localcontext() manager.
CallOutcome decimal_context_manager_enter(VM& vm, Value manager);
CallOutcome decimal_context_manager_exit(VM& vm, Value manager);
// Their methods called by name: `__enter__()` and `__exit__(...)` (whatever its arguments).
CallOutcome decimal_context_manager_method(VM& vm, Value manager, std::string_view name, ArgValues&& args);

// ---- methods and attributes -------------------------------------------------------------------

CallOutcome decimal_call_method(VM& vm, Value receiver, std::string_view name, ArgValues&& args);
CallOutcome context_call_method(VM& vm, Value receiver, std::string_view name, ArgValues&& args);
CallOutcome signal_dict_call_method(VM& vm, Value receiver, std::string_view name, ArgValues&& args);

// `real` and `imag` of a decimal; the eight attributes of a context; none for other names.
std::optional<Value> decimal_getattr(VM& vm, Value receiver, std::string_view name);
std::optional<Value> context_getattr(VM& vm, Value receiver, std::string_view name);
// Attribute assignment (the value is taken over and released on every path).
std::expected<void, RunError> decimal_setattr(VM& vm, Value receiver, std::string_view name, Value value);
std::expected<void, RunError> context_setattr(VM& vm, Value receiver, std::string_view name, Value value);

// view[key], view[key] = value (both taken over), view == other (none: not comparable).
ValueResult signal_dict_getitem(VM& vm, Value view, Value key);
std::expected<void, RunError> signal_dict_setitem(VM& vm, Value view, Value key, Value value);
std::optional<std::expected<bool, RunError>> signal_dict_eq(VM& vm, Value view, Value other);
// The nine signal classes in listing order, as a new list (iteration goes over it).
Value signal_dict_keys(VM& vm, Value view);

// ---- operators --------------------------------------------------------------------------------

// `self OP other` (`other OP self` when reflected), self a decimal; not supported for other
// operands and operators.
OpOutcome decimal_binary(VM& vm, BinaryOp op, Value self, Value other, bool reflected);
OpOutcome decimal_pow_modulo(VM& vm, Value self, Value other, Value modulus, bool reflected);
OpOutcome decimal_divmod(VM& vm, Value self, Value other, bool reflected);
OpOutcome decimal_unary(VM& vm, UnaryOp op, Value self);
ValueResult decimal_abs(VM& vm, Value self);
// self == other; none when other is no comparable number.
std::optional<std::expected<bool, RunError>> decimal_eq(VM& vm, Value self, Value other);
// The order of self against other (of other against self when reflected); none when other
// cannot be compared; unordered when a NaN takes part.
std::optional<std::expected<std::partial_ordering, RunError>> decimal_order(VM& vm, Value self, Value other, bool reflected);

// ---- conversions ------------------------------------------------------------------------------

ValueResult decimal_to_int(VM& vm, const decimal::Decimal& d, decimal::Rounding rounding);
// round(d) and round(d, ndigits).
ValueResult decimal_round(VM& vm, Value self, std::optional<Value> ndigits);
std::expected<double, RunError> decimal_to_float(const decimal::Decimal& d);
// str(d) under the current context's capitals.
std::string decimal_str_text(Heap& heap, const decimal::Decimal& d);
// format(d, spec) under the current context.
std::expected<std::string, RunError> decimal_format_text(VM& vm, Value self, std::string_view spec);

// The stored hash of a decimal (the complement of its Python-level hash): the hash of the equal
// int or float where there is one, so equal numbers hash alike; TypeError for a signalling NaN.
std::expected<uint64_t, RunError> decimal_hash(const decimal::Decimal& d, HeapId id);

// The reprs: "Decimal('1.5')", "Context(prec=28, ...)", "{<class 'decimal.InvalidOperation'>:True, ...}".
std::string decimal_repr_text(Heap& heap, const decimal::Decimal& d);
std::string context_repr_text(const decimal::Context& c);
std::string signal_dict_repr_text(Heap& heap, const DecimalSignalDict& view);

}  // namespace orvik
