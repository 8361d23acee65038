#include "orvik/operators/operators.h"

#include "orvik/modules/decimal/decimal_py.h"

#include <fmt/format.h>

#include <array>
#include <variant>

#include "orvik/builtins/iteration.h"
#include "orvik/bytecode/vm/data_depth.h"
#include "orvik/bytecode/vm/dunder.h"
#include "orvik/bytecode/vm/fast_call.h"
#include "orvik/bytecode/vm/loop_services.h"
#include "orvik/bytecode/vm/operand_errors.h"
#include "orvik/bytecode/vm/sync_call.h"
#include "orvik/containers/dict_ops.h"
#include "orvik/containers/equality.h"
#include "orvik/containers/iteration.h"
#include "orvik/containers/value_protocols.h"
#include "orvik/heap/class_generation.h"
#include "orvik/heap/heap_data.h"
#include "orvik/modules/datetime/datetime_module.h"
#include "orvik/modules/annotations/stringify.h"
#include "orvik/modules/pathlib/path_object.h"
#include "orvik/modules/collections/counter.h"
#include "orvik/objects/generic_alias.h"
#include "orvik/objects/union.h"
#include "orvik/operators/operators_arms.h"
#include "orvik/operators/same_class_order.h"
#include "orvik/runtime/runtime_routines.h"
#include "orvik/strings/percent_format.h"
#include "orvik/types/class.h"
#include "orvik/types/range.h"
#include "orvik/types/str.h"
#include "orvik/types/str_value.h"
#include "orvik/value/value_view.h"

namespace orvik {

namespace {

bool is_instance(Value v) { return v.is_ref() && v.entry()->kind() == HeapKind::Instance; }

HeapId class_of(Value instance) { return instance.entry()->data<Instance>().class_id; }

struct OpNames {
    std::string_view symbol, dunder, reflected, inplace;
};

constexpr OpNames kOpNames[kBinaryOpCount] = {
    {"+", "__add__", "__radd__", "+="},
    {"-", "__sub__", "__rsub__", "-="},
    {"*", "__mul__", "__rmul__", "*="},
    {"/", "__truediv__", "__rtruediv__", "/="},
    {"//", "__floordiv__", "__rfloordiv__", "//="},
    {"%", "__mod__", "__rmod__", "%="},
    {"** or pow()", "__pow__", "__rpow__", "**="},
    {"&", "__and__", "__rand__", "&="},
    {"|", "__or__", "__ror__", "|="},
    {"^", "__xor__", "__rxor__", "^="},
    {"<<", "__lshift__", "__rlshift__", "<<="},
    {">>", "__rshift__", "__rrshift__", ">>="},
    {"@", "__matmul__", "__rmatmul__", "@="},
};

const OpNames& names_of(BinaryOp op) { return kOpNames[static_cast<int>(op)]; }

bool has_answer(const OpOutcome& r) { return !r || r->has_value(); }

std::expected<bool, RunError> truth_of(VM& vm, Value v) { return value_truth(vm, v); }

// A special method's answer reduced to its truth (the value is released).
std::expected<std::optional<bool>, RunError> dunder_truth(VM& vm, OpOutcome r) {
    if (!r) return std::unexpected(std::move(r.error()));
    if (!r->has_value()) return std::optional<bool>();
    auto t = truth_of(vm, **r);
    vm.heap.release(**r);
    if (!t) return std::unexpected(std::move(t.error()));
    return std::optional<bool>(*t);
}

std::string type_name(VM& vm, Value v) { return value_type_name(vm, v); }

// The side of `op` with a modulus (pow with three arguments).
OpOutcome pow_forward(VM& vm, Value self, Value other, Value modulus) {
    if (is_decimal_value(self)) return decimal_pow_modulo(vm, self, other, modulus, false);
    if (auto a = number_of(vm, self)) {
        if (auto b = number_of(vm, other)) return number_pow_modulo(vm, *a, *b, modulus);
        return op_unsupported();
    }
    if (is_instance(self)) return call_instance_binary_dunder(vm, self, "__pow__", other, modulus);
    return op_unsupported();
}

OpOutcome pow_reflected(VM& vm, Value self, Value other, Value modulus) {
    if (is_decimal_value(self)) return decimal_pow_modulo(vm, self, other, modulus, true);
    if (auto a = number_of(vm, self)) {
        if (auto b = number_of(vm, other)) return number_pow_modulo(vm, *b, *a, modulus);
        return op_unsupported();
    }
    if (is_instance(self)) return call_instance_binary_dunder(vm, self, "__rpow__", other, modulus);
    return op_unsupported();
}

// The reflected protocol over any pair of sides.
// `reflected_name` is the right operand's special method (for the subclass rule); `repeats` marks
// `*`, where a builtin sequence meeting an instance asks the instance first.
template <class Forward, class Reflected>
OpOutcome reflected_protocol(VM& vm, std::string_view reflected_name, bool repeats, Value lhs, Value rhs, Forward&& forward,
                             Reflected&& reflected) {
    const bool subclass_first =
        lhs.is_ref() && rhs.is_ref() && prefers_reflected_dunder(lhs.entry(), rhs.entry(), reflected_name, vm);
    const bool sequence_first = repeats && is_instance(rhs) && is_repeatable_sequence(lhs);
    if (subclass_first || sequence_first) {
        OpOutcome r = reflected(rhs, lhs);
        if (has_answer(r)) return r;
        return forward(lhs, rhs);
    }
    OpOutcome r = forward(lhs, rhs);
    if (has_answer(r)) return r;
    // Two instances of one class: the reflected method is the same one that just declined.
    if (is_instance(lhs) && is_instance(rhs) && class_of(lhs) == class_of(rhs)) return op_unsupported();
    return reflected(rhs, lhs);
}

OperatorResult settle(VM& vm, BinaryOp op, Value lhs, Value rhs, OpOutcome r, std::string_view symbol = {}) {
    if (!r) return std::unexpected(std::move(r.error()));
    if (r->has_value()) return **r;
    return std::unexpected(binary_op_type_error(vm, op, lhs, rhs, symbol));
}

}  // namespace

std::expected<bool, RunError> value_truth(VM& vm, Value v) {
    switch (v.kind()) {
        case ValueKind::Bool: return v.as_bool();
        case ValueKind::Int: return v.as_int() != 0;
        case ValueKind::None: return false;
        default: return py_bool(vm, v);
    }
}

std::optional<std::string_view> str_operand_text(VM& vm, const Value& v) {
    if (v.is_ref() && v.entry()->kind() != HeapKind::Str) return std::nullopt;
    return str_value_text(v, vm.heap, vm.interns);
}

std::optional<std::string_view> bytes_operand_text(VM& vm, const Value& v) {
    if (v.is(ValueKind::InternBytes)) return std::string_view(vm.interns.get_bytes(v.bytes_id()).bytes);
    if (v.is_ref() && v.entry()->kind() == HeapKind::Bytes) return std::string_view(v.entry()->data<Bytes>().bytes);
    return std::nullopt;
}

std::string_view binary_op_symbol(BinaryOp op) { return names_of(op).symbol; }
std::string_view binary_op_dunder(BinaryOp op) { return names_of(op).dunder; }
std::string_view binary_op_reflected_dunder(BinaryOp op) { return names_of(op).reflected; }

namespace {

OpOutcome union_outcome(OperatorResult r) {
    if (!r) return std::unexpected(std::move(r.error()));
    return std::optional<Value>(*r);
}

// A dict's keys or items view, which takes part in the set operators.
bool is_set_like_view(Value v) {
    return v.is_ref() && (v.entry()->kind() == HeapKind::DictKeysView || v.entry()->kind() == HeapKind::DictItemsView);
}

}  // namespace

namespace {

// An operator over a forward reference while annotations are stringified: the expression's text.
std::optional<OpOutcome> forward_ref_side(VM& vm, BinaryOp op, Value self, Value other, bool reflected) {
    if (!self.is_ref() || self.entry()->kind() != HeapKind::ForwardRef) return std::nullopt;
    std::optional<std::expected<Value, RunError>> r = forward_ref_binary(vm, self, other, op, reflected);
    if (!r) return std::nullopt;
    if (!*r) return std::unexpected(std::move(r->error()));
    return OpOutcome(std::optional<Value>(**r));
}

}  // namespace

OpOutcome binary_forward(VM& vm, BinaryOp op, Value self, Value other) {
    if (is_decimal_value(self)) return decimal_binary(vm, op, self, other, false);
    if (auto a = number_of(vm, self)) {
        if (auto b = number_of(vm, other)) return number_binary(vm, op, *a, *b);
        return op_unsupported();
    }
    if (is_instance(self)) return call_instance_binary_dunder(vm, self, names_of(op).dunder, other);
    if (std::optional<OpOutcome> f = forward_ref_side(vm, op, self, other, false)) return std::move(*f);
    if (op == BinaryOp::Or)
        if (std::optional<OperatorResult> u = union_or(vm, self, other)) return union_outcome(std::move(*u));
    if (self.is_ref() && (self.entry()->kind() == HeapKind::Set || self.entry()->kind() == HeapKind::FrozenSet))
        return set_forward(vm, op, self, other);
    if (self.is_ref() && is_datetime_kind(self.entry()->kind())) {
        if (self.entry()->kind() == HeapKind::TimeDelta) {
            OpOutcome r = timedelta_binary(vm, op, self, other);
            if (!r || r->has_value()) return r;
        }
        return datetime_binary(vm, op, self, other);
    }
    if (op == BinaryOp::Div && path_object_text(self)) return path_truediv(vm, self, other);
    if (self.is_ref() && self.entry()->kind() == HeapKind::Dict) {
        OpOutcome counted = counter_binary(vm, op, self, other);
        if (!counted || counted->has_value()) return counted;
        if (op == BinaryOp::Or) return dict_or(self, other, vm);
    }
    if (is_set_like_view(self)) return view_binary(vm, op, self, other, true);
    return sequence_forward(vm, op, self, other);
}

OpOutcome binary_reflected(VM& vm, BinaryOp op, Value self, Value other) {
    if (is_decimal_value(self)) return decimal_binary(vm, op, self, other, true);
    if (auto a = number_of(vm, self)) {
        if (auto b = number_of(vm, other)) return number_binary(vm, op, *b, *a);
        return op_unsupported();
    }
    if (is_instance(self)) return call_instance_binary_dunder(vm, self, names_of(op).reflected, other);
    if (std::optional<OpOutcome> f = forward_ref_side(vm, op, self, other, true)) return std::move(*f);
    // The operands of `other | self` in source order.
    if (op == BinaryOp::Or)
        if (std::optional<OperatorResult> u = union_or(vm, other, self)) return union_outcome(std::move(*u));
    // k * td: the timedelta's reflected product.
    if (op == BinaryOp::Mul && self.is_ref() && self.entry()->kind() == HeapKind::TimeDelta)
        return timedelta_binary(vm, op, other, self);
    if (is_set_like_view(self)) return view_binary(vm, op, self, other, false);
    if (op == BinaryOp::Div && path_object_text(self)) return path_truediv(vm, other, self);
    return sequence_reflected(vm, op, self, other);
}

OpOutcome binary_op_outcome(VM& vm, BinaryOp op, Value lhs, Value rhs) {
    return reflected_protocol(
        vm, names_of(op).reflected, op == BinaryOp::Mul, lhs, rhs, [&](Value a, Value b) { return binary_forward(vm, op, a, b); },
        [&](Value a, Value b) { return binary_reflected(vm, op, a, b); });
}

OperatorResult binary_op_reflected(VM& vm, BinaryOp op, Value lhs, Value rhs) {
    return settle(vm, op, lhs, rhs, binary_op_outcome(vm, op, lhs, rhs));
}

RunError binary_op_type_error(VM& vm, BinaryOp op, Value lhs, Value rhs, std::string_view symbol) {
    const std::string left = type_name(vm, lhs), right = type_name(vm, rhs);
    if (op == BinaryOp::Add) {
        const bool is_str = lhs.is_inline_string() || lhs.is(ValueKind::InternString) ||
                            (lhs.is_ref() && lhs.entry()->kind() == HeapKind::Str);
        if (is_str || (lhs.is_ref() && (lhs.entry()->kind() == HeapKind::List || lhs.entry()->kind() == HeapKind::Tuple)))
            return RunError::exc(ExcType::TypeError,
                                 fmt::format("can only concatenate {} (not \"{}\") to {}", left, right, left));
        if (lhs.is_ref() && lhs.entry()->kind() == HeapKind::Deque)
            return RunError::exc(ExcType::TypeError, fmt::format("can only concatenate deque (not \"{}\") to deque", right));
    }
    if (op == BinaryOp::Mul) {
        if (is_repeatable_sequence(lhs))
            return RunError::exc(ExcType::TypeError, fmt::format("can't multiply sequence by non-int of type '{}'", right));
        if (is_repeatable_sequence(rhs))
            return RunError::exc(ExcType::TypeError, fmt::format("can't multiply sequence by non-int of type '{}'", left));
    }
    return RunError::exc(ExcType::TypeError,
                         fmt::format("unsupported operand type(s) for {}: '{}' and '{}'",
                                     symbol.empty() ? names_of(op).symbol : symbol, left, right));
}

OperatorResult py_pow(VM& vm, Value base, Value exp, std::optional<Value> modulus) {
    if (modulus && modulus->is_none()) modulus.reset();
    if (!modulus) return binary_op_reflected(vm, BinaryOp::Pow, base, exp);
    const Value m = *modulus;
    OpOutcome r = reflected_protocol(
        vm, "__rpow__", false, base, exp, [&](Value a, Value b) { return pow_forward(vm, a, b, m); },
        [&](Value a, Value b) { return pow_reflected(vm, a, b, m); });
    if (!r) return std::unexpected(std::move(r.error()));
    if (r->has_value()) return **r;
    if (m.is_float())
        return std::unexpected(RunError::exc(ExcType::TypeError, "pow() 3rd argument not allowed unless all arguments are integers"));
    const auto is_plain_number = [&](Value v) {
        auto n = number_of(vm, v);
        return n.has_value();
    };
    if (auto mn = number_of(vm, m); mn && mn->kind == Number::Kind::Complex && is_plain_number(base) && is_plain_number(exp))
        return std::unexpected(RunError::exc(ExcType::ValueError, "complex modulo"));
    return std::unexpected(RunError::exc(
        ExcType::TypeError, fmt::format("unsupported operand type(s) for ** or pow(): '{}', '{}', '{}'", type_name(vm, base),
                                        type_name(vm, exp), type_name(vm, m))));
}

OperatorResult py_divmod(VM& vm, Value a, Value b) {
    const auto forward = [&](Value self, Value other) -> OpOutcome {
        if (is_decimal_value(self)) return decimal_divmod(vm, self, other, false);
        if (auto x = number_of(vm, self)) {
            if (auto y = number_of(vm, other)) return number_divmod(vm, *x, *y);
            return op_unsupported();
        }
        if (is_instance(self)) return call_instance_binary_dunder(vm, self, "__divmod__", other);
        return timedelta_divmod(vm, self, other);
    };
    const auto reflected = [&](Value self, Value other) -> OpOutcome {
        if (is_decimal_value(self)) return decimal_divmod(vm, self, other, true);
        if (auto x = number_of(vm, self)) {
            if (auto y = number_of(vm, other)) return number_divmod(vm, *y, *x);
            return op_unsupported();
        }
        if (is_instance(self)) return call_instance_binary_dunder(vm, self, "__rdivmod__", other);
        return op_unsupported();
    };
    OpOutcome r = reflected_protocol(vm, "__rdivmod__", false, a, b, forward, reflected);
    if (!r) return std::unexpected(std::move(r.error()));
    if (r->has_value()) return **r;
    return std::unexpected(RunError::exc(ExcType::TypeError, fmt::format("unsupported operand type(s) for divmod(): '{}' and '{}'",
                                                                         type_name(vm, a), type_name(vm, b))));
}

OperatorResult py_abs(VM& vm, Value v) {
    if (is_decimal_value(v)) return decimal_abs(vm, v);
    if (auto n = number_of(vm, v)) return number_abs(vm, *n);
    if (v.is_ref() && v.entry()->kind() == HeapKind::TimeDelta) {
        OpOutcome r = timedelta_abs(vm, v);
        if (!r) return std::unexpected(std::move(r.error()));
        return **r;
    }
    if (is_instance(v)) {
        OpOutcome r = call_instance_dunder(vm, v, "__abs__", ArgValues());
        if (!r) return std::unexpected(std::move(r.error()));
        if (r->has_value()) return **r;
    }
    return std::unexpected(abs_operand_error(vm, v));
}

std::expected<bool, RunError> bool_argument(VM& vm, Value v) {
    auto t = truth_of(vm, v);
    vm.heap.release(v);
    return t;
}

std::expected<uint64_t, RunError> u64_argument(VM& vm, Value v) {
    auto n = number_of(vm, v);
    if (!n || !n->is_integer())
        return std::unexpected(RunError::exc(ExcType::TypeError,
                                             fmt::format("'{}' object cannot be interpreted as an integer", type_name(vm, v))));
    if (n->kind == Number::Kind::Small) {
        if (n->small < 0) return std::unexpected(RunError::exc(ExcType::OverflowError, "can't convert negative int to unsigned"));
        return static_cast<uint64_t>(n->small);
    }
    if (mpz_sgn(n->big->raw()) < 0)
        return std::unexpected(RunError::exc(ExcType::OverflowError, "can't convert negative int to unsigned"));
    if (mpz_sizeinbase(n->big->raw(), 2) > 64) return std::unexpected(RunError::exc(ExcType::OverflowError, "int too big to convert"));
    uint64_t out = 0;
    mpz_export(&out, nullptr, -1, sizeof out, 0, 0, n->big->raw());
    return out;
}

std::expected<bool, RunError> inplace_op(VM& vm, BinaryOp op, Value& lhs, Value rhs) {
    if (!lhs.is_ref()) return false;
    const HeapKind k = lhs.entry()->kind();
    if (k == HeapKind::Dict)
        if (auto counted = counter_inplace(vm, op, lhs, rhs); !counted || *counted) return counted;
    // A list or deque meets an instance: the instance's reflected method comes first.
    if ((op == BinaryOp::Add || op == BinaryOp::Mul) && (k == HeapKind::List || k == HeapKind::Deque) && is_instance(rhs)) {
        OpOutcome r = binary_reflected(vm, op, rhs, lhs);
        if (!r) return std::unexpected(std::move(r.error()));
        if (r->has_value()) {
            vm.heap.release(lhs);
            lhs = **r;
            return true;
        }
        if (op == BinaryOp::Mul)
            return std::unexpected(RunError::exc(
                ExcType::TypeError, fmt::format("can't multiply sequence by non-int of type '{}'", type_name(vm, rhs))));
    }
    switch (op) {
        case BinaryOp::Add:
        case BinaryOp::Mul: return sequence_inplace(vm, op, lhs, rhs);
        case BinaryOp::Or:
            if (k == HeapKind::Dict) {
                if (auto r = dict_update_value(lhs, rhs, vm); !r) return std::unexpected(std::move(r.error()));
                return true;
            }
            return set_inplace(vm, op, lhs, rhs);
        case BinaryOp::And:
        case BinaryOp::Sub:
        case BinaryOp::Xor: return set_inplace(vm, op, lhs, rhs);
        default: return false;
    }
}

OperatorResult inplace_binary_op(VM& vm, BinaryOp op, Value lhs, Value rhs) {
    switch (op) {
        case BinaryOp::Add:
        case BinaryOp::Sub:
        case BinaryOp::Mul:
        case BinaryOp::And:
        case BinaryOp::Or:
        case BinaryOp::Xor: {
            auto done = inplace_op(vm, op, lhs, rhs);
            if (!done) {
                vm.heap.release(lhs);
                return std::unexpected(std::move(done.error()));
            }
            if (*done) return lhs;
            break;
        }
        default: break;
    }
    // A refusal names the in-place operator ("-=", "**=").
    OperatorResult r = settle(vm, op, lhs, rhs, binary_op_outcome(vm, op, lhs, rhs), names_of(op).inplace);
    vm.heap.release(lhs);
    return r;
}

OpOutcome unary_outcome(VM& vm, UnaryOp op, Value operand) {
    if (is_decimal_value(operand)) return decimal_unary(vm, op, operand);
    if (auto n = number_of(vm, operand)) return number_unary(vm, op, *n);
    if (is_instance(operand)) {
        static constexpr std::string_view kNames[] = {"__neg__", "__pos__", "__invert__"};
        return call_instance_dunder(vm, operand, kNames[static_cast<int>(op)], ArgValues());
    }
    if (operand.is_ref() && operand.entry()->kind() == HeapKind::Dict) return counter_unary(vm, op, operand);
    if (operand.is_ref() && operand.entry()->kind() == HeapKind::ForwardRef) {
        static constexpr std::string_view kSigns[] = {"-", "+", "~"};
        return OpOutcome(forward_ref_unary(vm, operand, kSigns[static_cast<int>(op)]));
    }
    if (op == UnaryOp::Neg) return timedelta_neg(vm, operand);
    return timedelta_unary(vm, op, operand);
}

OperatorResult unary_op(VM& vm, UnaryOp op, Value operand) {
    OpOutcome r = unary_outcome(vm, op, operand);
    if (!r) return std::unexpected(std::move(r.error()));
    if (r->has_value()) return **r;
    static constexpr std::string_view kSymbols[] = {"-", "+", "~"};
    return std::unexpected(RunError::exc(ExcType::TypeError, fmt::format("bad operand type for unary {}: '{}'",
                                                                         kSymbols[static_cast<int>(op)], type_name(vm, operand))));
}

bool is_identical(Value a, Value b) {
    if (a.tag() != b.tag()) return false;
    switch (a.kind()) {
        case ValueKind::Undefined:
        case ValueKind::Ellipsis:
        case ValueKind::NotImplemented:
        case ValueKind::None:
        case ValueKind::Property: return true;
        case ValueKind::Bool: return a.as_bool() == b.as_bool();
        case ValueKind::Int:
        case ValueKind::Float: return a.as_int() == b.as_int();  // the 64 bits
        case ValueKind::InlineString: return a.inline_text() == b.inline_text();
        case ValueKind::InternString:
        case ValueKind::InternBytes:
        case ValueKind::InternLongInt:
        case ValueKind::DefFunction:
        case ValueKind::Marker: return a.string_id() == b.string_id();  // the 32-bit id
        case ValueKind::Builtin:
        case ValueKind::ModuleFunction:
            return a.builtin_variant() == b.builtin_variant() && a.builtin_id() == b.builtin_id();
        case ValueKind::Ref: return a.entry() == b.entry();
    }
    return false;
}

namespace {

// The answer of a type's own equality as the operator's result.
OperatorResult equality_result(std::expected<bool, RunError>&& eq) {
    if (!eq) return std::unexpected(std::move(eq.error()));
    return Value::boolean(*eq);
}

}  // namespace

OperatorResult eq_step(VM& vm, Value lhs, Value rhs) {
    if (is_instance(lhs)) {
        OpOutcome r = call_instance_binary_dunder(vm, lhs, "__eq__", rhs);
        if (!r) return std::unexpected(std::move(r.error()));
        if (r->has_value()) return **r;
        return is_identical(lhs, rhs) ? Value::boolean(true) : Value::not_implemented();
    }
    if (is_decimal_value(lhs)) {
        if (auto eq = decimal_eq(vm, lhs, rhs)) return equality_result(std::move(*eq));
        return Value::not_implemented();
    }
    if (auto a = number_of(vm, lhs)) {
        if (auto b = number_of(vm, rhs)) return Value::boolean(number_equal(*a, *b));
        return Value::not_implemented();
    }
    if (lhs.is_ref() && lhs.entry()->kind() == HeapKind::DecimalSignalDict)
        if (auto eq = signal_dict_eq(vm, lhs, rhs)) return equality_result(std::move(*eq));
    if (auto eq = sequence_equal(vm, lhs, rhs)) return equality_result(std::move(*eq));
    if (auto eq = set_equal(vm, lhs, rhs)) return equality_result(std::move(*eq));
    if (auto eq = container_equal(vm, lhs, rhs)) return equality_result(std::move(*eq));
    if (auto eq = generic_alias_eq(vm, lhs, rhs)) return equality_result(std::move(*eq));
    if (auto eq = union_eq(vm, lhs, rhs)) return equality_result(std::move(*eq));
    if (lhs.is_ref() && is_datetime_kind(lhs.entry()->kind()))
        if (std::optional<bool> eq = datetime_eq(vm.heap, lhs, rhs)) return Value::boolean(*eq);
    return Value::not_implemented();
}

namespace {

// Comparisons of containers recurse into their items: each level is one data-depth level.
RunError comparison_too_deep() {
    return RunError::exc(ExcType::RecursionError, "maximum recursion depth exceeded in comparison");
}

}  // namespace

OperatorResult py_eq(VM& vm, Value a, Value b) {
    if (a.is_int() && b.is_int()) return Value::boolean(a.as_int() == b.as_int());
    if (a.is(ValueKind::Bool) && b.is(ValueKind::Bool)) return Value::boolean(a.as_bool() == b.as_bool());
    DataDepthScope depth(vm);
    if (depth.at_limit()) return std::unexpected(comparison_too_deep());
    const bool swap = a.is_ref() && b.is_ref() && prefers_reflected_dunder(a.entry(), b.entry(), std::nullopt, vm);
    const Value first = swap ? b : a, second = swap ? a : b;
    auto r = eq_step(vm, first, second);
    if (!r || !r->is(ValueKind::NotImplemented)) return r;
    r = eq_step(vm, second, first);
    if (!r || !r->is(ValueKind::NotImplemented)) return r;
    return Value::boolean(is_identical(a, b));
}

std::expected<bool, RunError> py_eq_bool(VM& vm, Value a, Value b) {
    if (is_identical(a, b)) return true;
    auto r = py_eq(vm, a, b);
    if (!r) return std::unexpected(std::move(r.error()));
    auto t = truth_of(vm, *r);
    vm.heap.release(*r);
    return t;
}

namespace {

constexpr std::string_view kOrderSymbols[] = {"<", "<=", ">", ">="};
constexpr std::string_view kOrderDunders[] = {"__lt__", "__le__", "__gt__", "__ge__"};

CmpOp reflected_order(CmpOp op) {
    switch (op) {
        case CmpOp::Lt: return CmpOp::Gt;
        case CmpOp::LtE: return CmpOp::GtE;
        case CmpOp::Gt: return CmpOp::Lt;
        case CmpOp::GtE: return CmpOp::LtE;
        default: ORVIK_UNREACHABLE("cmp_ordering reached with a non-ordering operator");
    }
}

int order_index(CmpOp op) { return static_cast<int>(op) - static_cast<int>(CmpOp::Lt); }

bool order_holds(CmpOp op, std::partial_ordering o) {
    switch (op) {
        case CmpOp::Lt: return o == std::partial_ordering::less;
        case CmpOp::LtE: return o == std::partial_ordering::less || o == std::partial_ordering::equivalent;
        case CmpOp::Gt: return o == std::partial_ordering::greater;
        case CmpOp::GtE: return o == std::partial_ordering::greater || o == std::partial_ordering::equivalent;
        default: ORVIK_UNREACHABLE("cmp_ordering reached with a non-ordering operator");
    }
}

// One side of an ordering between instances: the dunder's result, or none (not defined, or
// NotImplemented).
OpOutcome rich_compare(VM& vm, Value lhs, Value rhs, CmpOp op) {
    if (!is_instance(lhs)) return std::optional<Value>();
    return call_instance_binary_dunder(vm, lhs, kOrderDunders[order_index(op)], rhs);
}

// An ordering between two values: the result of an instance's dunder as it returned it, or the
// truth of the builtin order.
using OrderOutcome = std::expected<std::variant<bool, Value>, RunError>;

// `left_done`, `right_done`: the left operand's own method, the right operand's reflected one,
// was called already and answered NotImplemented, or is known to be absent (two instances of one
// class, `same_class_call`).
OrderOutcome ordering_outcome(VM& vm, CmpOp op, Value lhs, Value rhs, bool left_done = false,
                              bool right_done = false) {
    DataDepthScope depth(vm);
    if (depth.at_limit()) return std::unexpected(comparison_too_deep());
    const CmpOp reflected = reflected_order(op);
    // A subclass that overrides the reflected method answers first (never between two instances
    // of one class, the commonest pair, which needs no class order read).
    const bool subclass_first = lhs.is_ref() && rhs.is_ref() &&
                                !(is_instance(lhs) && is_instance(rhs) && class_of(lhs) == class_of(rhs)) &&
                                prefers_reflected_dunder(lhs.entry(), rhs.entry(), kOrderDunders[order_index(reflected)], vm);
    if (subclass_first) {
        OpOutcome r = rich_compare(vm, rhs, lhs, reflected);
        if (!r) return std::unexpected(std::move(r.error()));
        if (*r) return **r;
    }
    OpOutcome r = left_done ? OpOutcome(std::optional<Value>()) : rich_compare(vm, lhs, rhs, op);
    if (!r) return std::unexpected(std::move(r.error()));
    if (*r) return **r;
    if (!subclass_first && !right_done) {
        r = rich_compare(vm, rhs, lhs, reflected);
        if (!r) return std::unexpected(std::move(r.error()));
        if (*r) return **r;
    }
    const bool decimal_left = is_decimal_value(lhs);
    if (decimal_left || is_decimal_value(rhs)) {
        auto o = decimal_left ? decimal_order(vm, lhs, rhs, false) : decimal_order(vm, rhs, lhs, true);
        if (o) {
            if (!*o) return std::unexpected(std::move(o->error()));
            return order_holds(op, **o);
        }
    } else if (auto a = number_of(vm, lhs)) {
        if (auto b = number_of(vm, rhs); b && a->kind != Number::Kind::Complex && b->kind != Number::Kind::Complex)
            return order_holds(op, number_order(*a, *b));
    } else if (auto p = path_order(lhs, rhs)) {
        return order_holds(op, *p);
    } else if (auto o = sequence_order(vm, lhs, rhs)) {
        if (!*o) return std::unexpected(std::move(o->error()));
        return order_holds(op, **o);
    } else if (auto subset = set_order(vm, op, lhs, rhs)) {
        if (!*subset) return std::unexpected(std::move(subset->error()));
        return **subset;
    } else if (auto o = datetime_order(vm.heap, lhs, rhs); o && *o != std::partial_ordering::unordered) {
        return order_holds(op, *o);
    } else if (auto counted = counter_compare(vm, op, lhs, rhs)) {
        if (!*counted) return std::unexpected(std::move(counted->error()));
        return **counted;
    }
    return std::unexpected(RunError::exc(
        ExcType::TypeError, fmt::format("'{}' not supported between instances of '{}' and '{}'",
                                        kOrderSymbols[order_index(op)], type_name(vm, lhs), type_name(vm, rhs))));
}

// How a class answers for one of its ordering methods: it has none (none of the classes it
// derives from defines it), it is a compiled function the short road of native calls takes, or
// it is something else, which the general road calls.
struct OrderMethod {
    enum class Form : uint8_t { Absent, Compiled, Other };
    Form form = Form::Other;
    FunctionId function;
};

// The method two instances of class `cls` are ordered by for `op`, from a per-thread cache kept
// while the class generation holds: no namespace has been written and no class freed since.
struct OrderMethodSlot {
    uint64_t generation = 0;  // 0: never filled (the generation starts at 1)
    const Heap* heap = nullptr;
    uint32_t cls = 0;
    int op = 0;
    OrderMethod method;
};
constexpr size_t kOrderMethodSlots = 64;
thread_local std::array<OrderMethodSlot, kOrderMethodSlots> t_order_methods;

OrderMethod order_method(VM& vm, HeapId cls, CmpOp op) {
    const uint64_t generation = class_generation();
    const int index = order_index(op);
    OrderMethodSlot& slot = t_order_methods[(size_t{cls.value} * 4 + static_cast<size_t>(index)) % kOrderMethodSlots];
    if (slot.generation == generation && slot.heap == &vm.heap && slot.cls == cls.value && slot.op == index) [[likely]]
        return slot.method;
    OrderMethod method;
    // The lookup `rich_compare` makes, so that an absent method here is one it would not call.
    if (const std::optional<Value> found = class_attr(vm, cls, kOrderDunders[index])) {
        if (const std::optional<FunctionId> function = fast_callee_function(*found)) {
            method.form = OrderMethod::Form::Compiled;
            method.function = *function;
        }
        vm.heap.release(*found);
    } else {
        method.form = OrderMethod::Form::Absent;
    }
    slot = OrderMethodSlot{generation, &vm.heap, cls.value, index, method};
    return method;
}

// Calls `function` on `first` and `second` under one level of data depth: its frame starts at
// once on the operand stack (no argument pack, no bound method), its value goes to `result` and an
// error to `error`. Refused, with nothing done, when the call cannot take the short road.
// A caller that keeps the function's shape and a frame record for it (`pair_frame_record`) passes
// them.
[[gnu::always_inline]] inline FastCall call_order_method(VM& vm, FunctionId function, const FastCallShape& shape,
                                                         const CallFrame* record, const Value& first,
                                                         const Value& second, Value& result,
                                                         std::optional<RunError>& error) {
    const uint64_t limit = vm.heap.tracker().recursion_limit();
    DataDepthScope depth(vm, limit);
    if (depth.at_limit()) [[unlikely]] {
        error.emplace(comparison_too_deep());
        return FastCall::Failed;
    }
    return call_compiled_pair_into(vm, function, shape, first, second, result, error, limit, record);
}

// The method's answer as `same_class_call` gives it; none when the call was refused.
std::optional<std::expected<Value, RunError>> order_method_answer(VM& vm, FunctionId function, Value first,
                                                                  Value second) {
    Value result;
    std::optional<RunError> error;
    switch (call_order_method(vm, function, vm.fast_call_shape(function), nullptr, first, second, result, error)) {
        case FastCall::Returned: return std::expected<Value, RunError>(result);
        case FastCall::Failed: return std::expected<Value, RunError>(std::unexpected(std::move(*error)));
        case FastCall::Refused: break;
    }
    return std::nullopt;
}

// The first call of an ordering between two instances of one class on the short road: the left
// operand's method for `op` when it is a compiled function, else, when its class has none, the
// reflected method on the right operand (`reflected`) when that is one. None, with nothing done,
// for any other pair or methods.
struct SameClassCall {
    std::expected<Value, RunError> value;
    bool reflected;
};
std::optional<SameClassCall> same_class_call(VM& vm, CmpOp op, Value lhs, Value rhs) {
    if (!lhs.is_ref() || !rhs.is_ref()) return std::nullopt;
    const Instance* l = lhs.entry()->data_if<Instance>();
    const Instance* r = rhs.entry()->data_if<Instance>();
    if (l == nullptr || r == nullptr || l->class_id != r->class_id) return std::nullopt;
    prefetch_attributes(*l);
    prefetch_attributes(*r);
    const OrderMethod own = order_method(vm, l->class_id, op);
    if (own.form == OrderMethod::Form::Compiled) [[likely]] {
        std::optional<std::expected<Value, RunError>> called = order_method_answer(vm, own.function, lhs, rhs);
        if (!called) return std::nullopt;
        return SameClassCall{std::move(*called), false};
    }
    if (own.form == OrderMethod::Form::Other) return std::nullopt;
    const OrderMethod mirrored = order_method(vm, l->class_id, reflected_order(op));
    if (mirrored.form != OrderMethod::Form::Compiled) return std::nullopt;
    std::optional<std::expected<Value, RunError>> called = order_method_answer(vm, mirrored.function, rhs, lhs);
    if (!called) return std::nullopt;
    return SameClassCall{std::move(*called), true};
}

// The truth of an ordering's outcome (a value it holds released).
std::expected<bool, RunError> outcome_truth(VM& vm, OrderOutcome&& o) {
    if (!o) return std::unexpected(std::move(o.error()));
    if (const bool* b = std::get_if<bool>(&*o)) return *b;
    const Value result = std::get<Value>(*o);
    if (result.is(ValueKind::Bool)) return result.as_bool();
    auto t = truth_of(vm, result);
    vm.heap.release(result);
    return t;
}

// The truth of what the first call of `same_class_call` answered (`reflected` as it says): a
// NotImplemented goes on where the general road would, any other answer is tested for truth (and
// released); an error is left in `error`.
OrderTruth answer_truth(VM& vm, CmpOp op, Value lhs, Value rhs, Value result, bool reflected,
                        std::optional<RunError>& error) {
    // A bool by its tag alone (no kind decoded).
    if (result.tag() == tag_of(ValueKind::Bool)) [[likely]]
        return result.as_bool() ? OrderTruth::True : OrderTruth::False;
    std::expected<bool, RunError> truth = result.is(ValueKind::NotImplemented)
                                              ? outcome_truth(vm, ordering_outcome(vm, op, lhs, rhs, true, reflected))
                                              : outcome_truth(vm, OrderOutcome(result));
    if (!truth) {
        error.emplace(std::move(truth.error()));
        return OrderTruth::Failed;
    }
    return *truth ? OrderTruth::True : OrderTruth::False;
}

}  // namespace

OrderTruth same_class_truth(VM& vm, CmpOp op, Value lhs, Value rhs, std::optional<RunError>& error) {
    std::optional<SameClassCall> called = same_class_call(vm, op, lhs, rhs);
    if (!called) return OrderTruth::NotTaken;
    if (!called->value) [[unlikely]] {
        error.emplace(std::move(called->value.error()));
        return OrderTruth::Failed;
    }
    return answer_truth(vm, op, lhs, rhs, *called->value, called->reflected, error);
}

OrderTruth SameClassOrdering::truth(VM& vm, Value lhs, Value rhs, std::optional<RunError>& error) {
    const Instance* l = &lhs.entry()->data<Instance>();
    const Instance* r = &rhs.entry()->data<Instance>();
    if (l->class_id != r->class_id) return OrderTruth::NotTaken;
    prefetch_attributes(*l);
    prefetch_attributes(*r);
    const uint64_t generation = class_generation();
    if (l->class_id.value != cls_ || generation != generation_) [[unlikely]] {
        const OrderMethod method = order_method(vm, l->class_id, op_);
        generation_ = generation;
        cls_ = l->class_id.value;
        compiled_ = false;
        function_ = method.function;
        if (method.form == OrderMethod::Form::Compiled) {
            // A method the short road cannot take two values into goes the general way, as a
            // refused call would.
            shape_ = vm.fast_call_shape(function_);
            compiled_ = shape_.fast && shape_.positional == 2;
            if (compiled_) record_ = pair_frame_record(function_, shape_);
        }
    }
    if (!compiled_) return same_class_truth(vm, op_, lhs, rhs, error);
    Value result;
    switch (call_order_method(vm, function_, shape_, &record_, lhs, rhs, result, error)) {
        case FastCall::Returned: break;
        case FastCall::Failed: return OrderTruth::Failed;
        case FastCall::Refused: return OrderTruth::NotTaken;
    }
    return answer_truth(vm, op_, lhs, rhs, result, false, error);
}

std::expected<bool, RunError> compare_ordering(VM& vm, CmpOp op, Value lhs, Value rhs) {
    if (lhs.is_int() && rhs.is_int()) return order_holds(op, lhs.as_int() <=> rhs.as_int());
    std::optional<RunError> error;
    switch (same_class_truth(vm, op, lhs, rhs, error)) {
        case OrderTruth::True: return true;
        case OrderTruth::False: return false;
        case OrderTruth::Failed: return std::unexpected(std::move(*error));
        case OrderTruth::NotTaken: break;
    }
    return outcome_truth(vm, ordering_outcome(vm, op, lhs, rhs));
}

OperatorResult ordering_value(VM& vm, CmpOp op, Value lhs, Value rhs) {
    if (lhs.is_int() && rhs.is_int()) return Value::boolean(order_holds(op, lhs.as_int() <=> rhs.as_int()));
    std::optional<SameClassCall> called = same_class_call(vm, op, lhs, rhs);
    if (called && (!called->value || !called->value->is(ValueKind::NotImplemented))) [[likely]]
        return std::move(called->value);
    OrderOutcome o = called ? ordering_outcome(vm, op, lhs, rhs, true, called->reflected) : ordering_outcome(vm, op, lhs, rhs);
    if (!o) return std::unexpected(std::move(o.error()));
    if (const bool* b = std::get_if<bool>(&*o)) return Value::boolean(*b);
    return std::get<Value>(*o);
}

std::expected<bool, RunError> py_contains(VM& vm, Value container, Value item) {
    if (auto r = sequence_contains(vm, container, item)) return std::move(*r);
    if (auto r = container_contains(vm, container, item)) return std::move(*r);
    if (container.is_ref() && container.entry()->kind() == HeapKind::Range) {
        const Range& range = container.entry()->data<Range>();
        auto n = number_of(vm, item);
        if (n && n->kind == Number::Kind::Small) {
            const int64_t x = n->small;
            if (range.step > 0 ? (x < range.start || x >= range.stop) : (x > range.start || x <= range.stop)) return false;
            const __int128 offset = static_cast<__int128>(x) - range.start;
            return offset % range.step == 0;
        }
        if (n && n->kind == Number::Kind::Big) return false;
        // Any other item: equal to one of the range's numbers.
        const int64_t step = range.step;
        for (int64_t v = range.start; step > 0 ? v < range.stop : v > range.stop; v += step) {
            auto eq = py_eq_bool(vm, Value::integer(v), item);
            if (!eq || *eq) return eq;
            if ((step > 0 && v > INT64_MAX - step) || (step < 0 && v < INT64_MIN - step)) break;
        }
        return false;
    }
    if (is_instance(container)) {
        // A class that sets __contains__ to None refuses membership tests outright.
        const HeapId cls = container.entry()->data<Instance>().class_id;
        if (std::optional<Value> own = lookup_class_attr(vm.heap, vm.interns, cls, "__contains__"); own && own->is_none())
            return std::unexpected(RunError::exc(
                ExcType::TypeError, fmt::format("'{}' object is not a container", type_name(vm, container))));
        auto r = dunder_truth(vm, call_instance_binary_dunder(vm, container, "__contains__", item));
        if (!r) return std::unexpected(std::move(r.error()));
        if (r->has_value()) return **r;
    }
    // No membership test of its own: an iterable is searched item by item (an identical item is
    // found whatever its __eq__ answers), natively stepped under the run's limits.
    if (is_iterable(vm, container)) {
        std::expected<Drain, RunError> drain = Drain::of(vm, container);
        if (!drain) return std::unexpected(std::move(drain.error()));
        for (;;) {
            std::expected<std::optional<Value>, RunError> element = drain->next();
            if (!element) return std::unexpected(std::move(element.error()));
            if (!*element) return false;
            HeapGuard<Value> held(**element, vm.heap);
            std::expected<bool, RunError> found = py_eq_bool(vm, item, held.get());
            if (!found || *found) return found;
        }
    }
    return std::unexpected(RunError::exc(ExcType::TypeError, fmt::format("argument of type '{}' is not a container or iterable",
                                                                         type_name(vm, container))));
}

// ---- the opcodes' slow paths ----

namespace {

bool finish_step(VM& vm, OperatorResult r) {
    if (!r) {
        vm.loop_error.emplace(std::move(r.error()));
        return false;
    }
    vm.stack.push(*r);
    return true;
}

}  // namespace

bool binary_op_step(VM& vm, BinaryOp op) {
    const Value rhs = vm.stack.pop();
    const Value lhs = vm.stack.pop();
    if (op == BinaryOp::Mod && !is_instance(rhs)) {
        // A str format answers every right operand that cannot reflect first (only an instance,
        // of a str subclass, could).
        if (std::optional<std::string_view> format = str_operand_text(vm, lhs)) {
            OperatorResult r = percent_format_str(vm, *format, rhs);
            vm.heap.release(lhs);
            vm.heap.release(rhs);
            return finish_step(vm, std::move(r));
        }
    }
    OperatorResult r = op == BinaryOp::Pow ? py_pow(vm, lhs, rhs, std::nullopt) : binary_op_reflected(vm, op, lhs, rhs);
    vm.heap.release(lhs);
    vm.heap.release(rhs);
    return finish_step(vm, std::move(r));
}

bool inplace_op_step(VM& vm, BinaryOp op) {
    const Value rhs = vm.stack.pop();
    const Value lhs = vm.stack.pop();
    OperatorResult r = inplace_binary_op(vm, op, lhs, rhs);
    vm.heap.release(rhs);
    return finish_step(vm, std::move(r));
}

bool compare_op_step(VM& vm, CmpOp op) {
    const Value rhs = vm.stack.pop();
    const Value lhs = vm.stack.pop();
    OperatorResult r = Value::none();
    switch (op) {
        case CmpOp::Eq: r = py_eq(vm, lhs, rhs); break;
        case CmpOp::NotEq: {
            auto eq = py_eq(vm, lhs, rhs);
            if (!eq) {
                r = std::unexpected(std::move(eq.error()));
                break;
            }
            auto t = truth_of(vm, *eq);
            vm.heap.release(*eq);
            if (!t) r = std::unexpected(std::move(t.error()));
            else r = Value::boolean(!*t);
            break;
        }
        case CmpOp::Lt:
        case CmpOp::LtE:
        case CmpOp::Gt:
        case CmpOp::GtE: {
            r = ordering_value(vm, op, lhs, rhs);
            break;
        }
        case CmpOp::Is: r = Value::boolean(is_identical(lhs, rhs)); break;
        case CmpOp::IsNot: r = Value::boolean(!is_identical(lhs, rhs)); break;
        case CmpOp::In:
        case CmpOp::NotIn: {
            auto c = py_contains(vm, rhs, lhs);
            if (!c) r = std::unexpected(std::move(c.error()));
            else r = Value::boolean(*c == (op == CmpOp::In));
            break;
        }
    }
    vm.heap.release(lhs);
    vm.heap.release(rhs);
    return finish_step(vm, std::move(r));
}

bool unary_op_step(VM& vm, UnaryOp op) {
    const Value v = vm.stack.pop();
    OperatorResult r = unary_op(vm, op, v);
    vm.heap.release(v);
    return finish_step(vm, std::move(r));
}

bool not_op_step(VM& vm) {
    const Value v = vm.stack.pop();
    auto t = truth_of(vm, v);
    vm.heap.release(v);
    if (!t) {
        vm.loop_error.emplace(std::move(t.error()));
        return false;
    }
    vm.stack.push(Value::boolean(!*t));
    return true;
}

}  // namespace orvik
