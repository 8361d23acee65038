// The source text of annotation expressions while annotations are evaluated for the
// forward-reference and string formats: names that cannot be resolved are forward references,
// and operators and calls over them build new forward references whose text is the expression
// (`Foo | None`, `Foo(1, x=2)`), parenthesised by precedence.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "orvik/errors/run_error.h"
#include "orvik/operators/operators.h"
#include "orvik/value/value.h"

namespace orvik {

class VM;

// Binding strength of an expression's text, loosest first.
enum class SourcePrecedence : uint8_t {
    Tuple = 0, Test, BitOr, BitXor, BitAnd, Shift, Arith, Term, Factor, Power, Await, Atom,
};

// Whether annotations are being stringified: the current frame or a suspended one evaluates
// names under the forward-reference mode of the annotate-call machinery.
bool stringification_active(const VM& vm);

// `fwd <op> other` (or, `reflected`, `other <op> fwd`) for a forward reference `fwd` (borrowed,
// as `other`): a new forward reference of the expression's text, or an error; none when `fwd`
// takes no part in operators (made by the constructor) or nothing is being stringified.
std::optional<std::expected<Value, RunError>> forward_ref_binary(VM& vm, Value fwd, Value other, BinaryOp op,
                                                                 bool reflected);

// `fwd[key]` while stringifying (both borrowed): a forward reference of the subscription's text
// (a tuple key its items' texts, a slice its bounds); none when `fwd` takes no part or nothing is
// stringified.
std::optional<std::expected<Value, RunError>> forward_ref_getitem(VM& vm, Value fwd, Value key);

// `-fwd`, `+fwd` or `~fwd` (the sign given as text) while stringifying (`fwd` borrowed): a forward
// reference of the text; none when `fwd` takes no part or nothing is stringified.
std::optional<Value> forward_ref_unary(VM& vm, Value fwd, std::string_view sign);

// `fwd.name` while stringifying (`fwd` borrowed): a forward reference of the text; none when `fwd`
// takes no part or nothing is stringified.
std::optional<Value> forward_ref_attribute(VM& vm, Value fwd, std::string_view name);

// `fwd.name(args...)` while stringifying: a forward reference of the call's text (the arguments
// consumed); none (the arguments untouched) when `fwd` takes no part or nothing is stringified.
std::optional<std::expected<Value, RunError>> forward_ref_method_call(VM& vm, Value fwd, std::string_view name,
                                                                      ArgValues& args);

// `fwd(args...)` while stringifying: a forward reference of the call's text (the arguments
// consumed); none (the arguments untouched) when `fwd` takes no part or nothing is stringified.
std::optional<std::expected<Value, RunError>> forward_ref_call(VM& vm, Value fwd, ArgValues& args);

// Appends the source text of `value` (borrowed), parenthesised when its own precedence is below
// `required`: a forward reference its text, a list, tuple, dict or set its items' texts, a type
// its name, anything else its repr. Takes a level of the call depth; the time and memory limits
// are checked every 64 items.
std::expected<void, RunError> write_source_text(VM& vm, Value value, SourcePrecedence required, std::string& out);
// The values' texts at `Test` precedence, separated by ", ".
std::expected<void, RunError> write_source_items(VM& vm, std::span<const Value> values, std::string& out);
// "(" positional texts, then ", name=value" for each keyword, ")" (borrowed).
std::expected<void, RunError> write_call_arguments(VM& vm, std::span<const Value> positional,
                                                   std::span<const std::pair<Value, Value>> keywords, std::string& out);

}  // namespace orvik
