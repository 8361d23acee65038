// The datetime module's types as the interpreter's protocols reach them: the calls of the five
// types, their class attributes and class methods, instance attributes and methods, equality,
// ordering, hashes, the operators, str() and repr().
#pragma once

#include <compare>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "orvik/args/arg_values.h"
#include "orvik/bytecode/vm/call.h"
#include "orvik/errors/run_error.h"
#include "orvik/objects/builtin_type.h"
#include "orvik/operators/operators.h"
#include "orvik/value/value.h"

namespace orvik {

class VM;
class Heap;
class HeapEntry;

bool is_datetime_type(Type type);
bool is_datetime_kind(HeapKind kind);

// The calls of date, datetime, time, timedelta and timezone.
CallOutcome datetime_type_call(VM& vm, Type type, ArgValues&& args);
// `date.max`, `timezone.utc`, ...: none for a name the type does not answer.
std::optional<Value> datetime_class_attr(VM& vm, Type type, std::string_view name);
// `date.today()`, `datetime.fromisoformat(...)`, ...: no answer (and the arguments back) for a
// name the type does not answer.
struct DatetimeClassCall {
    std::optional<CallOutcome> answer;
    ArgValues args;
};
DatetimeClassCall datetime_class_method(VM& vm, Type type, std::string_view name, ArgValues&& args);

// A class method read as a value (`f = datetime.now`), called: the bound method's instance is
// the type, its function the marker of the method's name. `is_datetime_class_method` tells
// whether `type` has the class method `name` that such a bound method may name.
bool is_datetime_class_method(Type type, std::string_view name);
struct BoundMethod;
CallOutcome datetime_bound_class_method(VM& vm, const BoundMethod& method, ArgValues&& args);

// Instance attributes (`d.year`, `dt.tzinfo`, `td.days`): none when not one of them.
std::optional<Value> datetime_getattr(VM& vm, const Value& object, std::string_view name);
// Methods of the five kinds; an unknown name is the AttributeError of the type.
CallOutcome datetime_method(VM& vm, const Value& receiver, std::string_view name, ArgValues&& args);

// Equality of two values of which `a` is of a date or time kind: none when not handled.
std::optional<bool> datetime_eq(Heap& heap, const Value& a, const Value& b);
// Ordering: none when neither side is a kind of these types or the kinds differ; unordered for
// a naive value against an aware one.
std::optional<std::partial_ordering> datetime_order(Heap& heap, const Value& a, const Value& b);
// The Python-level hash of a value of one of the kinds.
int64_t datetime_hash(Heap& heap, HeapEntry* e);
bool datetime_truth(HeapEntry* e);

// The operators with a date, datetime or timedelta on either side (timedelta on the left: the
// sum with a date or datetime, the division family, abs and unary plus).
OpOutcome datetime_binary(VM& vm, BinaryOp op, Value a, Value b);
OpOutcome timedelta_divmod(VM& vm, Value a, Value b);
OpOutcome timedelta_unary(VM& vm, UnaryOp op, Value a);
OpOutcome timedelta_abs(VM& vm, Value a);

std::string datetime_repr_text(Heap& heap, HeapEntry* e);

// The strftime text of a date, datetime or time (the date 1900-01-01 for a time).
std::expected<std::string, RunError> temporal_strftime(VM& vm, const Value& v, std::string_view format);
std::string datetime_str_text(Heap& heap, HeapEntry* e);

}  // namespace orvik
