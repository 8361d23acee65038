// The methods and attributes of Decimal objects, the operators and comparisons with a decimal
// operand, and the conversions to int and float, round() included.
#include <fmt/format.h>

#include "orvik/args/arg_errors.h"
#include "orvik/args/bind_native.h"
#include "orvik/bytecode/vm/loop_services.h"
#include "orvik/bytecode/vm/vm.h"
#include "orvik/errors/exception_private.h"
#include "orvik/heap/heap.h"
#include "orvik/heap/release.h"
#include "orvik/modules/decimal/decimal_context.h"
#include "orvik/modules/decimal/decimal_math.h"
#include "orvik/modules/decimal/decimal_objects.h"
#include "orvik/numbers/int_ops.h"
#include "orvik/objects/builtin_type.h"
#include "orvik/types/str_value.h"
#include "orvik/types/tuple.h"

namespace orvik {

using decimal::Decimal;
using decimal::DecimalBinaryOp;
using decimal::Rounding;
namespace cond = decimal::cond;
using DecUnary = decimal::UnaryOp;

namespace {

const Decimal& receiver_of(const Value& v) {
    if (!is_decimal_value(v)) ORVIK_UNREACHABLE("decimal id points at a different object");
    return v.entry()->data<Decimal>();
}

// A unary or binary answer as a value.
Value answer_value(decimal::UnaryAnswer&& a, Heap& heap) {
    if (Decimal* d = std::get_if<Decimal>(&a)) return alloc_decimal(std::move(*d), heap);
    if (bool* b = std::get_if<bool>(&a)) return Value::boolean(*b);
    return str_value_from_slice(std::get<std::string>(a), heap);
}

Value binary_answer_value(decimal::BinaryAnswer&& a, Heap& heap) {
    if (Decimal* d = std::get_if<Decimal>(&a)) return alloc_decimal(std::move(*d), heap);
    if (bool* b = std::get_if<bool>(&a)) return Value::boolean(*b);
    auto& pair = std::get<std::pair<Decimal, Decimal>>(a);
    const Value items[2] = {alloc_decimal(std::move(pair.first), heap), alloc_decimal(std::move(pair.second), heap)};
    return allocate_tuple(items, heap);
}

}  // namespace

// ---- conversions ------------------------------------------------------------------------------

ValueResult decimal_to_int(VM& vm, const Decimal& d, Rounding rounding) {
    if (d.is_nan()) return std::unexpected(RunError::exc(ExcType::ValueError, "cannot convert NaN to integer"));
    if (d.is_infinite()) return std::unexpected(RunError::exc(ExcType::OverflowError, "cannot convert Infinity to integer"));
    decimal::OpContext op{decimal::Context{}, &vm.heap.tracker(), 0};
    decimal::DecResult r = Decimal::rescale(d, 0, rounding, op);
    if (!r) return std::unexpected(resource_error_into_exception(r.error()));
    types::BigInt n = r->coeff.to_big_integer();
    if (d.sign) mpz_neg(n.raw(), n.raw());
    return from_bigint(std::move(n), vm.heap);
}

std::expected<double, RunError> decimal_to_float(const Decimal& d) {
    std::optional<double> f = d.to_f64();
    if (!f) return std::unexpected(RunError::exc(ExcType::ValueError, "cannot convert signaling NaN to float"));
    return *f;
}

ValueResult decimal_round(VM& vm, Value self, std::optional<Value> ndigits) {
    if (!ndigits || ndigits->is_none()) return decimal_to_int(vm, receiver_of(self), Rounding::HalfEven);
    int64_t n = 0;
    if (ndigits->is(ValueKind::Bool)) n = ndigits->as_bool() ? 1 : 0;
    else if (ndigits->is_int()) n = ndigits->as_int();
    else if (ndigits->is(ValueKind::InternLongInt) || (ndigits->is_ref() && ndigits->entry()->kind() == HeapKind::LongInt))
        return std::unexpected(RunError::exc(ExcType::OverflowError, "Python int too large to convert to C ssize_t"));
    else
        return std::unexpected(RunError::exc(ExcType::TypeError, "optional arg must be an integer"));
    const HeapId context = decimal_current_context(vm.heap);
    decimal::OpContext op = op_context(vm.heap, context);
    const Decimal target = Decimal::finite(false, decimal::Coeff(1), n == INT64_MIN ? INT64_MAX : -n);
    return finish_decimal(vm, context, op, Decimal::quantize(receiver_of(self), target, std::nullopt, op));
}

// ---- operators --------------------------------------------------------------------------------

OpOutcome decimal_binary(VM& vm, BinaryOp op, Value self, Value other, bool reflected) {
    switch (op) {
        case BinaryOp::Add: case BinaryOp::Sub: case BinaryOp::Mul: case BinaryOp::Div:
        case BinaryOp::FloorDiv: case BinaryOp::Mod: case BinaryOp::Pow: break;
        default: return std::optional<Value>();
    }
    std::expected<std::optional<DecimalOperand>, RunError> operand = decimal_operand(vm, other);
    if (!operand) return std::unexpected(std::move(operand.error()));
    if (!*operand) return std::optional<Value>();
    const HeapId context = decimal_current_context(vm.heap);
    decimal::OpContext ctx = op_context(vm.heap, context);
    const Decimal& mine = receiver_of(self);
    const Decimal& a = reflected ? (*operand)->get() : mine;
    const Decimal& b = reflected ? mine : (*operand)->get();
    decimal::DecResult r = [&]() -> decimal::DecResult {
        switch (op) {
            case BinaryOp::Add: return Decimal::add(a, b, ctx);
            case BinaryOp::Sub: return Decimal::subtract(a, b, ctx);
            case BinaryOp::Mul: return Decimal::multiply(a, b, ctx);
            case BinaryOp::Div: return Decimal::divide(a, b, ctx);
            case BinaryOp::FloorDiv: return Decimal::divide_int(a, b, ctx);
            case BinaryOp::Mod: return Decimal::remainder(a, b, ctx);
            default: return decimal::decimal_power(a, b, nullptr, ctx);
        }
    }();
    ValueResult v = finish_decimal(vm, context, ctx, std::move(r));
    if (!v) return std::unexpected(std::move(v.error()));
    return std::optional<Value>(*v);
}

OpOutcome decimal_pow_modulo(VM& vm, Value self, Value other, Value modulus, bool reflected) {
    std::expected<std::optional<DecimalOperand>, RunError> operand = decimal_operand(vm, other);
    if (!operand) return std::unexpected(std::move(operand.error()));
    if (!*operand) return std::optional<Value>();
    std::expected<std::optional<DecimalOperand>, RunError> m = decimal_operand(vm, modulus);
    if (!m) return std::unexpected(std::move(m.error()));
    if (!*m) return std::optional<Value>();
    const HeapId context = decimal_current_context(vm.heap);
    decimal::OpContext ctx = op_context(vm.heap, context);
    const Decimal& mine = receiver_of(self);
    const Decimal& a = reflected ? (*operand)->get() : mine;
    const Decimal& b = reflected ? mine : (*operand)->get();
    ValueResult v = finish_decimal(vm, context, ctx, decimal::decimal_power(a, b, &(*m)->get(), ctx));
    if (!v) return std::unexpected(std::move(v.error()));
    return std::optional<Value>(*v);
}

OpOutcome decimal_divmod(VM& vm, Value self, Value other, bool reflected) {
    std::expected<std::optional<DecimalOperand>, RunError> operand = decimal_operand(vm, other);
    if (!operand) return std::unexpected(std::move(operand.error()));
    if (!*operand) return std::optional<Value>();
    const HeapId context = decimal_current_context(vm.heap);
    decimal::OpContext ctx = op_context(vm.heap, context);
    const Decimal& mine = receiver_of(self);
    const Decimal& a = reflected ? (*operand)->get() : mine;
    const Decimal& b = reflected ? mine : (*operand)->get();
    auto r = Decimal::divmod(a, b, ctx);
    if (!r) return std::unexpected(resource_error_into_exception(r.error()));
    if (std::optional<RunError> e = decimal_signal(vm.heap, context, ctx.status)) return std::unexpected(std::move(*e));
    return std::optional<Value>(binary_answer_value(std::move(*r), vm.heap));
}

namespace {

ValueResult current_unary(VM& vm, DecUnary code, const Decimal& a) {
    const HeapId context = decimal_current_context(vm.heap);
    decimal::OpContext ctx = op_context(vm.heap, context);
    decimal::Checked<decimal::UnaryAnswer> r = decimal::apply_unary_op(code, a, ctx);
    if (!r) return std::unexpected(resource_error_into_exception(r.error()));
    if (std::optional<RunError> e = decimal_signal(vm.heap, context, ctx.status)) return std::unexpected(std::move(*e));
    return answer_value(std::move(*r), vm.heap);
}

}  // namespace

OpOutcome decimal_unary(VM& vm, UnaryOp op, Value self) {
    if (op == UnaryOp::Invert) return std::optional<Value>();
    ValueResult v = current_unary(vm, op == UnaryOp::Neg ? DecUnary::Minus : DecUnary::Plus, receiver_of(self));
    if (!v) return std::unexpected(std::move(v.error()));
    return std::optional<Value>(*v);
}

ValueResult decimal_abs(VM& vm, Value self) { return current_unary(vm, DecUnary::Abs, receiver_of(self)); }

std::optional<std::expected<bool, RunError>> decimal_eq(VM& vm, Value self, Value other) {
    std::expected<ComparisonOperand, RunError> o = comparison_operand(vm, other, true);
    if (!o) return std::expected<bool, RunError>(std::unexpected(std::move(o.error())));
    if (o->kind == ComparisonOperand::Kind::NotComparable) return std::nullopt;
    const HeapId context = decimal_current_context(vm.heap);
    decimal::OpContext ctx = op_context(vm.heap, context);
    const Decimal& a = receiver_of(self);
    const Decimal& b = o->value.get();
    bool equal = false;
    if (!decimal::check_nans(a, &b, ctx)) equal = Decimal::cmp_numeric(a, b) == 0;
    if (o->kind == ComparisonOperand::Kind::Float) {
        HeapEntry& e = vm.heap.read_ptr(context);
        e.data<DecimalContext>().flags |= cond::FloatOperation;
    }
    if (std::optional<RunError> e = decimal_signal(vm.heap, context, ctx.status))
        return std::expected<bool, RunError>(std::unexpected(std::move(*e)));
    return std::expected<bool, RunError>(equal);
}

std::optional<std::expected<std::partial_ordering, RunError>> decimal_order(VM& vm, Value self, Value other, bool reflected) {
    using Out = std::expected<std::partial_ordering, RunError>;
    std::expected<ComparisonOperand, RunError> o = comparison_operand(vm, other, false);
    if (!o) return Out(std::unexpected(std::move(o.error())));
    if (o->kind == ComparisonOperand::Kind::NotComparable) return std::nullopt;
    const HeapId context = decimal_current_context(vm.heap);
    decimal::OpContext ctx = op_context(vm.heap, context);
    if (o->kind == ComparisonOperand::Kind::Float) ctx.raise(cond::FloatOperation);
    const Decimal& a = receiver_of(self);
    const Decimal& b = o->value.get();
    std::partial_ordering order = std::partial_ordering::unordered;
    if (!decimal::compare_check_nans(a, b, ctx)) {
        const int c = Decimal::cmp_numeric(a, b);
        const int shown = reflected ? -c : c;
        order = shown < 0 ? std::partial_ordering::less : shown > 0 ? std::partial_ordering::greater : std::partial_ordering::equivalent;
    }
    if (std::optional<RunError> e = decimal_signal(vm.heap, context, ctx.status)) return Out(std::unexpected(std::move(*e)));
    return Out(order);
}

// ---- attributes -------------------------------------------------------------------------------

std::optional<Value> decimal_getattr(VM& vm, Value receiver, std::string_view name) {
    if (name == "real") return vm.heap.new_ref(receiver.heap_id());
    if (name == "imag") return alloc_decimal(Decimal(), vm.heap);
    return std::nullopt;
}

std::expected<void, RunError> decimal_setattr(VM& vm, Value, std::string_view name, Value value) {
    vm.heap.release(value);
    if (name == "real" || name == "imag") return std::unexpected(attribute_error_not_writable(name, "decimal.Decimal"));
    return std::unexpected(attribute_error_no_dict("decimal.Decimal", name));
}

// ---- methods ----------------------------------------------------------------------------------

namespace {

enum class Shape : uint8_t { NoArgs, ContextOnly, TwoOperand, Fma, Quantize, ToIntegral, DeepCopy, Format, Round };

struct MethodEntry {
    std::string_view name;
    Shape shape;
    uint8_t code;  // the unary or binary operation, or the zero-argument method's own number
};

enum class Own : uint8_t {
    Adjusted, AsIntegerRatio, AsTuple, Self, CopyAbs, CopyNegate, IsCanonical, IsFinite, IsInfinite, IsNan,
    IsQnan, IsSigned, IsSnan, IsZero, Radix, Reduce, Complex, Float, Int, Floor, Ceil
};

constexpr uint8_t u(DecUnary c) { return static_cast<uint8_t>(c); }
constexpr uint8_t b(DecimalBinaryOp c) { return static_cast<uint8_t>(c); }
constexpr uint8_t o(Own c) { return static_cast<uint8_t>(c); }

constexpr MethodEntry kMethods[63] = {
    {"adjusted", Shape::NoArgs, o(Own::Adjusted)},
    {"as_integer_ratio", Shape::NoArgs, o(Own::AsIntegerRatio)},
    {"as_tuple", Shape::NoArgs, o(Own::AsTuple)},
    {"canonical", Shape::NoArgs, o(Own::Self)},
    {"compare", Shape::TwoOperand, b(DecimalBinaryOp::Compare)},
    {"compare_signal", Shape::TwoOperand, b(DecimalBinaryOp::CompareSignal)},
    {"compare_total", Shape::TwoOperand, b(DecimalBinaryOp::CompareTotal)},
    {"compare_total_mag", Shape::TwoOperand, b(DecimalBinaryOp::CompareTotalMag)},
    {"conjugate", Shape::NoArgs, o(Own::Self)},
    {"copy_abs", Shape::NoArgs, o(Own::CopyAbs)},
    {"copy_negate", Shape::NoArgs, o(Own::CopyNegate)},
    {"copy_sign", Shape::TwoOperand, b(DecimalBinaryOp::CopySign)},
    {"exp", Shape::ContextOnly, u(DecUnary::Exp)},
    {"fma", Shape::Fma, 0},
    {"is_canonical", Shape::NoArgs, o(Own::IsCanonical)},
    {"is_finite", Shape::NoArgs, o(Own::IsFinite)},
    {"is_infinite", Shape::NoArgs, o(Own::IsInfinite)},
    {"is_nan", Shape::NoArgs, o(Own::IsNan)},
    {"is_normal", Shape::ContextOnly, u(DecUnary::IsNormal)},
    {"is_qnan", Shape::NoArgs, o(Own::IsQnan)},
    {"is_signed", Shape::NoArgs, o(Own::IsSigned)},
    {"is_snan", Shape::NoArgs, o(Own::IsSnan)},
    {"is_subnormal", Shape::ContextOnly, u(DecUnary::IsSubnormal)},
    {"is_zero", Shape::NoArgs, o(Own::IsZero)},
    {"ln", Shape::ContextOnly, u(DecUnary::Ln)},
    {"log10", Shape::ContextOnly, u(DecUnary::Log10)},
    {"logb", Shape::ContextOnly, u(DecUnary::Logb)},
    {"logical_and", Shape::TwoOperand, b(DecimalBinaryOp::LogicalAnd)},
    {"logical_invert", Shape::ContextOnly, u(DecUnary::LogicalInvert)},
    {"logical_or", Shape::TwoOperand, b(DecimalBinaryOp::LogicalOr)},
    {"logical_xor", Shape::TwoOperand, b(DecimalBinaryOp::LogicalXor)},
    {"max", Shape::TwoOperand, b(DecimalBinaryOp::Max)},
    {"max_mag", Shape::TwoOperand, b(DecimalBinaryOp::MaxMag)},
    {"min", Shape::TwoOperand, b(DecimalBinaryOp::Min)},
    {"min_mag", Shape::TwoOperand, b(DecimalBinaryOp::MinMag)},
    {"next_minus", Shape::ContextOnly, u(DecUnary::NextMinus)},
    {"next_plus", Shape::ContextOnly, u(DecUnary::NextPlus)},
    {"next_toward", Shape::TwoOperand, b(DecimalBinaryOp::NextToward)},
    {"normalize", Shape::ContextOnly, u(DecUnary::Normalize)},
    {"number_class", Shape::ContextOnly, u(DecUnary::NumberClass)},
    {"quantize", Shape::Quantize, 0},
    {"radix", Shape::NoArgs, o(Own::Radix)},
    {"remainder_near", Shape::TwoOperand, b(DecimalBinaryOp::RemainderNear)},
    {"rotate", Shape::TwoOperand, b(DecimalBinaryOp::Rotate)},
    {"same_quantum", Shape::TwoOperand, b(DecimalBinaryOp::SameQuantum)},
    {"scaleb", Shape::TwoOperand, b(DecimalBinaryOp::Scaleb)},
    {"shift", Shape::TwoOperand, b(DecimalBinaryOp::Shift)},
    {"sqrt", Shape::ContextOnly, u(DecUnary::Sqrt)},
    {"to_eng_string", Shape::ContextOnly, u(DecUnary::ToEngString)},
    {"to_integral", Shape::ToIntegral, 0},
    {"to_integral_exact", Shape::ToIntegral, 1},
    {"to_integral_value", Shape::ToIntegral, 0},
    {"__copy__", Shape::NoArgs, o(Own::Self)},
    {"__deepcopy__", Shape::DeepCopy, 0},
    {"__reduce__", Shape::NoArgs, o(Own::Reduce)},
    {"__format__", Shape::Format, 0},
    {"__round__", Shape::Round, 0},
    {"__complex__", Shape::NoArgs, o(Own::Complex)},
    {"__float__", Shape::NoArgs, o(Own::Float)},
    {"__int__", Shape::NoArgs, o(Own::Int)},
    {"__trunc__", Shape::NoArgs, o(Own::Int)},
    {"__floor__", Shape::NoArgs, o(Own::Floor)},
    {"__ceil__", Shape::NoArgs, o(Own::Ceil)},
};

const MethodEntry* find_method(std::string_view name) {
    for (const MethodEntry& m : kMethods)
        if (m.name == name) return &m;
    return nullptr;
}

using P = NativeParam;

const NativeSignature& context_only_signature() {
    static const NativeSignature s =
        NativeSignature::make("function", ArgErrorStyle::AnonymousDeferred, {P::positional("context", false)});
    return s;
}
const NativeSignature& two_operand_signature() {
    static const NativeSignature s = NativeSignature::make(
        "function", ArgErrorStyle::AnonymousDeferred, {P::positional("other", true), P::positional("context", false)});
    return s;
}
const NativeSignature& fma_signature() {
    static const NativeSignature s = NativeSignature::make(
        "function", ArgErrorStyle::AnonymousDeferred,
        {P::positional("other", true), P::positional("third", true), P::positional("context", false)});
    return s;
}
const NativeSignature& quantize_signature() {
    static const NativeSignature s = NativeSignature::make(
        "function", ArgErrorStyle::AnonymousDeferred,
        {P::positional("exp", true), P::positional("rounding", false), P::positional("context", false)});
    return s;
}
const NativeSignature& to_integral_signature() {
    static const NativeSignature s = NativeSignature::make(
        "function", ArgErrorStyle::AnonymousDeferred, {P::positional("rounding", false), P::positional("context", false)});
    return s;
}

// The bound values of a method's parameters, owned until the guard goes.
struct Bound {
    NativeArgValues values{};
    Heap* heap = nullptr;
    ~Bound() {
        for (std::optional<Value>& v : values)
            if (v) heap->release(*v);
    }
    std::optional<Value> get(size_t i) const { return values[i]; }
};

std::expected<void, RunError> bind(const NativeSignature& s, ArgValues&& args, VM& vm, Bound& out) {
    out.heap = &vm.heap;
    std::expected<NativeArgValues, RunError> bound = bind_native_values(s, std::move(args), vm);
    if (!bound) return std::unexpected(std::move(bound.error()));
    out.values = std::move(*bound);
    for (size_t i = 0; i < s.params.size(); ++i)
        if (s.params[i].required && !out.values[i]) return std::unexpected(missing_argument_error(s, i));
    return {};
}

std::expected<std::optional<Rounding>, RunError> rounding_arg(VM& vm, std::optional<Value> v) {
    if (!v || v->is_none()) return std::optional<Rounding>();
    std::expected<Rounding, RunError> r = decimal::parse_rounding_arg(str_operand_text(vm, *v));
    if (!r) return std::unexpected(std::move(r.error()));
    return std::optional<Rounding>(*r);
}

ValueResult as_integer_ratio(VM& vm, const Decimal& d) {
    if (d.is_infinite()) return std::unexpected(RunError::exc(ExcType::OverflowError, "cannot convert Infinity to integer ratio"));
    if (d.is_nan()) return std::unexpected(RunError::exc(ExcType::ValueError, "cannot convert NaN to integer ratio"));
    if (d.is_zero()) {
        const Value items[2] = {Value::integer(0), Value::integer(1)};
        return allocate_tuple(items, vm.heap);
    }
    decimal::OpContext op{decimal::Context{}, &vm.heap.tracker(), 0};
    types::BigInt n = d.coeff.to_big_integer();
    types::BigInt den(1);
    if (d.exp >= 0) {
        if (auto e = decimal::check_digit_budget(op, static_cast<uint64_t>(d.exp) + 1))
            return std::unexpected(resource_error_into_exception(*e));
        mpz_t p;
        mpz_init(p);
        mpz_ui_pow_ui(p, 10, static_cast<unsigned long>(d.exp));
        mpz_mul(n.raw(), n.raw(), p);
        mpz_clear(p);
    } else {
        const uint64_t k = 0 - static_cast<uint64_t>(d.exp);
        uint64_t d5 = k;
        while (d5 > 0 && mpz_divisible_ui_p(n.raw(), 5)) {
            mpz_divexact_ui(n.raw(), n.raw(), 5);
            --d5;
        }
        const uint64_t zeros = mpz_scan1(n.raw(), 0);
        const uint64_t shift = std::min(zeros, k);
        mpz_tdiv_q_2exp(n.raw(), n.raw(), shift);
        const uint64_t d2 = k - shift;
        if (auto e = decimal::check_digit_budget(op, d2 / 3 + d5 + 1)) return std::unexpected(resource_error_into_exception(*e));
        mpz_ui_pow_ui(den.raw(), 5, static_cast<unsigned long>(d5));
        mpz_mul_2exp(den.raw(), den.raw(), d2);
    }
    if (d.sign) mpz_neg(n.raw(), n.raw());
    const Value items[2] = {from_bigint(std::move(n), vm.heap), from_bigint(std::move(den), vm.heap)};
    return allocate_tuple(items, vm.heap);
}

Value as_tuple(VM& vm, const Decimal& d) {
    std::vector<Value> digits;
    if (!(d.is_nan() && d.coeff.is_zero())) {
        for (char c : d.coeff.digit_text()) digits.push_back(Value::integer(c - '0'));
    }
    Value exponent;
    switch (d.special) {
        case decimal::Special::Finite: exponent = Value::integer(d.exp); break;
        case decimal::Special::Infinite: exponent = str_value_from_slice("F", vm.heap); break;
        case decimal::Special::QuietNan: exponent = str_value_from_slice("n", vm.heap); break;
        case decimal::Special::SignalingNan: exponent = str_value_from_slice("N", vm.heap); break;
    }
    if (d.is_infinite()) digits.assign(1, Value::integer(0));
    std::vector<Value> items{Value::integer(d.sign ? 1 : 0), allocate_tuple(digits, vm.heap), exponent};
    std::vector<StringId> fields{vm.interns.intern("sign"), vm.interns.intern("digits"), vm.interns.intern("exponent")};
    return vm.heap.allocate_value(NamedTuple::from_parts(RcStr("DecimalTuple"), std::move(fields), std::move(items), vm.heap));
}

ValueResult own_method(VM& vm, Value self, Own which, const std::string& qualified, ArgValues&& args) {
    if (auto checked = std::move(args).check_no_args(qualified, vm.heap); !checked)
        return std::unexpected(std::move(checked.error()));
    const Decimal& d = receiver_of(self);
    switch (which) {
        case Own::Adjusted: return Value::integer(d.is_finite() ? d.adjusted() : 0);
        case Own::AsIntegerRatio: return as_integer_ratio(vm, d);
        case Own::AsTuple: return as_tuple(vm, d);
        case Own::Self: return vm.heap.new_ref(self.heap_id());
        case Own::CopyAbs: {
            Decimal c = d;
            c.sign = false;
            return alloc_decimal(std::move(c), vm.heap);
        }
        case Own::CopyNegate: {
            Decimal c = d;
            c.sign = !c.sign;
            return alloc_decimal(std::move(c), vm.heap);
        }
        case Own::IsCanonical: return Value::boolean(true);
        case Own::IsFinite: return Value::boolean(d.is_finite());
        case Own::IsInfinite: return Value::boolean(d.is_infinite());
        case Own::IsNan: return Value::boolean(d.is_nan());
        case Own::IsQnan: return Value::boolean(d.is_qnan());
        case Own::IsSigned: return Value::boolean(d.sign);
        case Own::IsSnan: return Value::boolean(d.is_snan());
        case Own::IsZero: return Value::boolean(d.is_zero());
        case Own::Radix: return alloc_decimal(Decimal::finite(false, decimal::Coeff(10), 0), vm.heap);
        case Own::Reduce: {
            const Value text = str_value_from_slice(decimal::decimal_to_string(d, false, true), vm.heap);
            const Value items[2] = {builtin_type_value(Type::Decimal), allocate_tuple(std::span<const Value>(&text, 1), vm.heap)};
            return allocate_tuple(items, vm.heap);
        }
        case Own::Complex: {
            std::expected<double, RunError> f = decimal_to_float(d);
            if (!f) return std::unexpected(std::move(f.error()));
            return vm.heap.allocate_value(Complex{*f, 0.0});
        }
        case Own::Float: {
            std::expected<double, RunError> f = decimal_to_float(d);
            if (!f) return std::unexpected(std::move(f.error()));
            return Value::floating(*f);
        }
        case Own::Int: return decimal_to_int(vm, d, Rounding::Down);
        case Own::Floor: return decimal_to_int(vm, d, Rounding::Floor);
        case Own::Ceil: return decimal_to_int(vm, d, Rounding::Ceiling);
    }
    ORVIK_UNREACHABLE("not a zero-argument method");
}

ValueResult call_method(VM& vm, Value self, const MethodEntry& m, ArgValues&& args) {
    Heap& heap = vm.heap;
    switch (m.shape) {
        case Shape::NoArgs:
            return own_method(vm, self, static_cast<Own>(m.code), fmt::format("Decimal.{}", m.name), std::move(args));
        case Shape::ContextOnly: {
            Bound bound;
            if (auto r = bind(context_only_signature(), std::move(args), vm, bound); !r) return std::unexpected(std::move(r.error()));
            std::expected<HeapId, RunError> context = resolve_context_arg(vm, bound.get(0));
            if (!context) return std::unexpected(std::move(context.error()));
            decimal::OpContext ctx = op_context(heap, *context);
            decimal::Checked<decimal::UnaryAnswer> r = decimal::apply_unary_op(static_cast<DecUnary>(m.code), receiver_of(self), ctx);
            if (!r) return std::unexpected(resource_error_into_exception(r.error()));
            if (std::optional<RunError> e = decimal_signal(heap, *context, ctx.status)) return std::unexpected(std::move(*e));
            return answer_value(std::move(*r), heap);
        }
        case Shape::TwoOperand: {
            Bound bound;
            if (auto r = bind(two_operand_signature(), std::move(args), vm, bound); !r) return std::unexpected(std::move(r.error()));
            std::expected<HeapId, RunError> context = resolve_context_arg(vm, bound.get(1));
            if (!context) return std::unexpected(std::move(context.error()));
            std::expected<DecimalOperand, RunError> other = decimal_method_arg(vm, *bound.get(0));
            if (!other) return std::unexpected(std::move(other.error()));
            decimal::OpContext ctx = op_context(heap, *context);
            auto r = decimal::decimal_binary_op(static_cast<DecimalBinaryOp>(m.code), receiver_of(self), other->get(), ctx);
            if (!r) return std::unexpected(resource_error_into_exception(r.error()));
            if (std::optional<RunError> e = decimal_signal(heap, *context, ctx.status)) return std::unexpected(std::move(*e));
            return binary_answer_value(std::move(*r), heap);
        }
        case Shape::Fma: {
            Bound bound;
            if (auto r = bind(fma_signature(), std::move(args), vm, bound); !r) return std::unexpected(std::move(r.error()));
            std::expected<HeapId, RunError> context = resolve_context_arg(vm, bound.get(2));
            if (!context) return std::unexpected(std::move(context.error()));
            std::expected<DecimalOperand, RunError> other = decimal_method_arg(vm, *bound.get(0));
            if (!other) return std::unexpected(std::move(other.error()));
            std::expected<DecimalOperand, RunError> third = decimal_method_arg(vm, *bound.get(1));
            if (!third) return std::unexpected(std::move(third.error()));
            decimal::OpContext ctx = op_context(heap, *context);
            return finish_decimal(vm, *context, ctx, Decimal::fma(receiver_of(self), other->get(), third->get(), ctx));
        }
        case Shape::Quantize: {
            Bound bound;
            if (auto r = bind(quantize_signature(), std::move(args), vm, bound); !r) return std::unexpected(std::move(r.error()));
            std::expected<std::optional<Rounding>, RunError> rounding = rounding_arg(vm, bound.get(1));
            if (!rounding) return std::unexpected(std::move(rounding.error()));
            std::expected<HeapId, RunError> context = resolve_context_arg(vm, bound.get(2));
            if (!context) return std::unexpected(std::move(context.error()));
            std::expected<DecimalOperand, RunError> exp = decimal_method_arg(vm, *bound.get(0));
            if (!exp) return std::unexpected(std::move(exp.error()));
            decimal::OpContext ctx = op_context(heap, *context);
            return finish_decimal(vm, *context, ctx, Decimal::quantize(receiver_of(self), exp->get(), *rounding, ctx));
        }
        case Shape::ToIntegral: {
            Bound bound;
            if (auto r = bind(to_integral_signature(), std::move(args), vm, bound); !r) return std::unexpected(std::move(r.error()));
            std::expected<std::optional<Rounding>, RunError> rounding = rounding_arg(vm, bound.get(0));
            if (!rounding) return std::unexpected(std::move(rounding.error()));
            std::expected<HeapId, RunError> context = resolve_context_arg(vm, bound.get(1));
            if (!context) return std::unexpected(std::move(context.error()));
            decimal::OpContext ctx = op_context(heap, *context);
            return finish_decimal(vm, *context, ctx,
                                  m.code ? Decimal::to_integral_exact(receiver_of(self), *rounding, ctx)
                                         : Decimal::to_integral_value(receiver_of(self), *rounding, ctx));
        }
        case Shape::DeepCopy: {
            if (!std::holds_alternative<args::One>(args.form)) {
                const size_t given = args.has_keywords() ? 0 : args.positional_count();
                drop_with_heap(std::move(args), heap);
                return std::unexpected(type_error_arg_count("Decimal.__deepcopy__", 1, given));
            }
            drop_with_heap(std::move(args), heap);
            return heap.new_ref(self.heap_id());
        }
        case Shape::Format: {
            const size_t given = args.positional_count();
            if (given == 0 && !args.has_keywords()) {
                drop_with_heap(std::move(args), heap);
                return std::unexpected(RunError::exc(ExcType::TypeError, "function takes at least 1 argument (0 given)"));
            }
            if (given > 2 || args.has_keywords()) {
                drop_with_heap(std::move(args), heap);
                if (given == 0) return std::unexpected(RunError::exc(ExcType::TypeError, "function takes at least 1 argument (0 given)"));
                return std::unexpected(RunError::exc(ExcType::TypeError, fmt::format("function takes at most 2 arguments ({} given)", given)));
            }
            std::expected<PositionalArgs, RunError> positional = std::move(args).positional_only("__format__", heap);
            if (!positional) return std::unexpected(std::move(positional.error()));
            HeapGuard<Value> spec(positional->take(), heap);
            if (!positional->empty()) {
                HeapGuard<Value> override_arg(positional->take(), heap);
                if (!override_arg->is_ref() || override_arg->entry()->kind() != HeapKind::Dict)
                    return std::unexpected(RunError::exc(ExcType::TypeError, "optional argument must be a dict"));
            }
            std::optional<std::string_view> text = str_operand_text(vm, spec.get());
            if (!text) return std::unexpected(RunError::exc(ExcType::TypeError, "format arg must be str"));
            std::expected<std::string, RunError> out = decimal_format_text(vm, self, *text);
            if (!out) return std::unexpected(std::move(out.error()));
            return str_value_from_slice(*out, heap);
        }
        case Shape::Round: {
            const size_t given = args.positional_count();
            if (args.has_keywords() || given > 1) {
                drop_with_heap(std::move(args), heap);
                return std::unexpected(RunError::exc(ExcType::TypeError, fmt::format("function takes at most 1 argument ({} given)", given)));
            }
            std::optional<Value> ndigits;
            if (given == 1) {
                ndigits = std::get<args::One>(args.form).a;
                args.form = args::Empty{};
            }
            HeapGuard<Value> held(ndigits.value_or(Value::none()), heap);
            return decimal_round(vm, self, ndigits);
        }
    }
    ORVIK_UNREACHABLE("not a special-signature method");
}

}  // namespace

CallOutcome decimal_call_method(VM& vm, Value receiver, std::string_view name, ArgValues&& args) {
    const MethodEntry* m = find_method(name);
    if (!m) {
        drop_with_heap(std::move(args), vm.heap);
        return std::unexpected(attribute_error_no_attribute("decimal.Decimal", name));
    }
    ValueResult r = call_method(vm, receiver, *m, std::move(args));
    if (!r) return std::unexpected(std::move(r.error()));
    return CallResult(*r);
}

}  // namespace orvik
