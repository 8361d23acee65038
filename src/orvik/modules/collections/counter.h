// collections.Counter and collections.defaultdict: their constructors, the Counter's counting
// methods and multiset operators, and the missing key of a defaultdict.
//
// A Counter is a dict with the Counter flavour and a defaultdict one with the default-factory
// flavour (types/dict.h); everything else they do is the dict's. Counts are ordinary values: every
// addition, subtraction and comparison is the interpreter's own operator, with user dunders.
// No walk iterates a live table while it runs such code: it works on a snapshot of the pairs, and
// a store always looks its key up again.
#pragma once

#include <expected>
#include <optional>
#include <string_view>
#include <vector>

#include "orvik/args/arg_values.h"
#include "orvik/errors/run_error.h"
#include "orvik/operators/operators.h"
#include "orvik/value/value.h"

namespace orvik {

class VM;

// Counter(iterable=None, /, **kwds) and defaultdict(default_factory=None, /, *args, **kwargs):
// `args` consumed on every path.
std::expected<Value, RunError> counter_new(VM& vm, ArgValues&& args);
std::expected<Value, RunError> defaultdict_new(VM& vm, ArgValues&& args);

// The Counter-only methods update, subtract, total, most_common and elements of `counter` (a
// Counter, borrowed); none for any other name (the arguments are handed back untouched).
std::optional<std::expected<Value, RunError>> call_counter_method(VM& vm, const Value& counter, std::string_view name,
                                                                  ArgValues& args);

// The value of a key a dict does not hold (`dict` borrowed): a defaultdict's factory result,
// stored under the key; KeyError for any other dict.
std::expected<Value, RunError> dict_missing_key(VM& vm, const Value& dict, const Value& key);

// a + b, a - b, a | b, a & b of two Counters (borrowed): a new Counter; none when the operands
// are not both Counters or the operator is another one.
OpOutcome counter_binary(VM& vm, BinaryOp op, Value a, Value b);
// +a and -a of a Counter: a new Counter; none for any other operand or operator.
OpOutcome counter_unary(VM& vm, UnaryOp op, Value a);
// a += b, a -= b, a |= b, a &= b with `a` a Counter: changed in place (true); false otherwise.
std::expected<bool, RunError> counter_inplace(VM& vm, BinaryOp op, Value a, Value b);
// The order in which a Counter's repr lists its counts (borrowed, in insertion order): positions
// by count descending, equal counts in insertion order, through the counts' `<`; insertion order
// when the counts cannot be ordered (a TypeError); any other error is returned.
std::expected<std::vector<size_t>, RunError> counter_repr_order(VM& vm, const std::vector<Value>& counts);
// a < b, a <= b, a > b, a >= b of two Counters (borrowed): the counts of every key of either
// operand, a missing key counting as 0, compared by the builtin ordering; TypeError "'<=' (or
// '>=') not supported between instances of '{}' and '{}'" for a pair it does not order. None
// when the operands are not both Counters.
std::optional<std::expected<bool, RunError>> counter_compare(VM& vm, CmpOp op, Value a, Value b);

}  // namespace orvik
