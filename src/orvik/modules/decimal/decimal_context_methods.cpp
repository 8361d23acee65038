// The methods and attributes of Context objects and the flags and traps views.
#include <fmt/format.h>

#include "orvik/args/arg_errors.h"
#include "orvik/args/bind_native.h"
#include "orvik/bytecode/vm/loop_services.h"
#include "orvik/bytecode/vm/vm.h"
#include "orvik/containers/dict_ops.h"
#include "orvik/containers/iteration.h"
#include "orvik/containers/list_ops.h"
#include "orvik/errors/exception_private.h"
#include "orvik/heap/heap.h"
#include "orvik/heap/release.h"
#include "orvik/modules/decimal/decimal_context.h"
#include "orvik/modules/decimal/decimal_math.h"
#include "orvik/modules/decimal/decimal_objects.h"
#include "orvik/types/dict.h"
#include "orvik/types/str_value.h"
#include "orvik/types/tuple.h"

namespace orvik {

using decimal::Conditions;
using decimal::Context;
using decimal::Decimal;
using decimal::DecimalBinaryOp;
namespace cond = decimal::cond;
using DecUnary = decimal::UnaryOp;

namespace {

DecimalContext& context_of(const Value& v) { return v.entry()->data<DecimalContext>(); }

// The unary operations in code order, and the binary ones.
constexpr std::string_view kUnaryNames[33] = {
    "abs", "canonical", "copy_abs", "copy_decimal", "copy_negate", "exp", "is_canonical", "is_finite", "is_infinite",
    "is_nan", "is_normal", "is_qnan", "is_signed", "is_snan", "is_subnormal", "is_zero", "ln", "log10", "logb",
    "logical_invert", "minus", "next_minus", "next_plus", "normalize", "number_class", "plus", "sqrt",
    "to_eng_string", "to_integral", "to_integral_exact", "to_integral_value", "to_sci_string", "_apply"};
constexpr std::string_view kBinaryNames[26] = {
    "add", "compare", "compare_signal", "compare_total", "compare_total_mag", "copy_sign", "divide", "divide_int",
    "divmod", "logical_and", "logical_or", "logical_xor", "max", "max_mag", "min", "min_mag", "multiply",
    "next_toward", "quantize", "remainder", "remainder_near", "rotate", "same_quantum", "scaleb", "shift", "subtract"};

// The one positional argument of a Context method that takes exactly one and no keywords.
std::expected<Value, RunError> take_one_positional(ArgValues&& args, std::string_view qualified, Heap& heap) {
    if (args.has_keywords()) {
        drop_with_heap(std::move(args), heap);
        return std::unexpected(type_error_no_kwargs(qualified));
    }
    if (!std::holds_alternative<args::One>(args.form)) {
        const size_t given = args.positional_count();
        drop_with_heap(std::move(args), heap);
        return std::unexpected(type_error_arg_count(qualified, 1, given));
    }
    const Value v = std::get<args::One>(args.form).a;
    args.form = args::Empty{};
    return v;
}

template <size_t N>
std::optional<int> index_in(const std::string_view (&names)[N], std::string_view name) {
    for (size_t i = 0; i < N; ++i)
        if (names[i] == name) return static_cast<int>(i);
    return std::nullopt;
}

Value binary_result(decimal::BinaryAnswer&& a, Heap& heap) {
    if (Decimal* d = std::get_if<Decimal>(&a)) return alloc_decimal(std::move(*d), heap);
    if (bool* b = std::get_if<bool>(&a)) return Value::boolean(*b);
    auto& pair = std::get<std::pair<Decimal, Decimal>>(a);
    const Value items[2] = {alloc_decimal(std::move(pair.first), heap), alloc_decimal(std::move(pair.second), heap)};
    return allocate_tuple(items, heap);
}

Value unary_result(decimal::UnaryAnswer&& a, Heap& heap) {
    if (Decimal* d = std::get_if<Decimal>(&a)) return alloc_decimal(std::move(*d), heap);
    if (bool* b = std::get_if<bool>(&a)) return Value::boolean(*b);
    return str_value_from_slice(std::get<std::string>(a), heap);
}

// The positional values of a call that takes no keywords, all taken over by the vector.
std::expected<std::vector<Value>, RunError> positional_values(VM& vm, ArgValues&& args, std::string_view no_keywords_name) {
    if (args.has_keywords()) {
        drop_with_heap(std::move(args), vm.heap);
        return std::unexpected(type_error_no_kwargs(no_keywords_name));
    }
    std::expected<PositionalArgs, RunError> p = std::move(args).positional_only(no_keywords_name, vm.heap);
    if (!p) return std::unexpected(std::move(p.error()));
    std::vector<Value> out;
    while (!p->empty()) out.push_back(p->take());
    return out;
}

struct Values {
    std::vector<Value> items;
    Heap* heap;
    ~Values() {
        for (Value v : items) heap->release(v);
    }
};

// Context.create_decimal's last step: a NaN payload too long for the context becomes a plain
// NaN with ConversionSyntax; anything else is rounded to the context.
decimal::DecResult fit_to_context(Decimal x, decimal::OpContext& op) {
    if (x.is_nan() && !x.coeff.is_zero() && x.coeff.digits() > op.ctx.prec - (op.ctx.clamp ? 1 : 0)) {
        op.raise(cond::ConversionSyntax);
        return Decimal::nan();
    }
    return Decimal::finalize(std::move(x), op);
}

ValueResult context_method(VM& vm, Value self, std::string_view name, ArgValues&& args) {
    Heap& heap = vm.heap;
    const HeapId id = self.heap_id();
    if (std::optional<int> code = index_in(kUnaryNames, name)) {
        const std::string qualified = fmt::format("Context.{}", name);
        std::expected<Value, RunError> one = take_one_positional(std::move(args), qualified, heap);
        if (!one) return std::unexpected(std::move(one.error()));
        HeapGuard<Value> arg(*one, heap);
        if (*code == static_cast<int>(DecUnary::Canonical) && !is_decimal_value(arg.get()))
            return std::unexpected(RunError::exc(ExcType::TypeError, "argument must be a Decimal"));
        std::expected<DecimalOperand, RunError> a = decimal_method_arg(vm, arg.get());
        if (!a) return std::unexpected(std::move(a.error()));
        decimal::OpContext op = op_context(heap, id);
        decimal::Checked<decimal::UnaryAnswer> r = decimal::apply_unary_op(static_cast<DecUnary>(*code), a->get(), op);
        if (!r) return std::unexpected(resource_error_into_exception(r.error()));
        if (std::optional<RunError> e = decimal_signal(heap, id, op.status)) return std::unexpected(std::move(*e));
        return unary_result(std::move(*r), heap);
    }
    if (std::optional<int> code = index_in(kBinaryNames, name)) {
        std::expected<std::vector<Value>, RunError> given = positional_values(vm, std::move(args), name);
        if (!given) return std::unexpected(std::move(given.error()));
        Values held{std::move(*given), &heap};
        if (held.items.size() != 2)
            return std::unexpected(RunError::exc(
                ExcType::TypeError, fmt::format("function takes exactly 2 arguments ({} given)", held.items.size())));
        std::expected<DecimalOperand, RunError> a = decimal_method_arg(vm, held.items[0]);
        if (!a) return std::unexpected(std::move(a.error()));
        std::expected<DecimalOperand, RunError> b = decimal_method_arg(vm, held.items[1]);
        if (!b) return std::unexpected(std::move(b.error()));
        decimal::OpContext op = op_context(heap, id);
        auto r = decimal::decimal_binary_op(static_cast<DecimalBinaryOp>(*code), a->get(), b->get(), op);
        if (!r) return std::unexpected(resource_error_into_exception(r.error()));
        if (std::optional<RunError> e = decimal_signal(heap, id, op.status)) return std::unexpected(std::move(*e));
        return binary_result(std::move(*r), heap);
    }
    static constexpr std::string_view kNoArgs[7] = {"copy", "__copy__", "Etiny", "Etop", "clear_flags", "clear_traps", "radix"};
    if (std::optional<int> which = index_in(kNoArgs, name)) {
        if (auto checked = std::move(args).check_no_args(fmt::format("Context.{}", name), heap); !checked)
            return std::unexpected(std::move(checked.error()));
        DecimalContext& c = context_of(self);
        switch (*which) {
            case 0:
            case 1: return heap.allocate_value(DecimalContext(c));
            case 2: return Value::integer(c.etiny());
            case 3: return Value::integer(c.etop());
            case 4: c.flags = 0; return Value::none();
            case 5: c.traps = 0; return Value::none();
            default: return alloc_decimal(Decimal::finite(false, decimal::Coeff(10), 0), heap);
        }
    }
    if (name == "power") {
        using P = NativeParam;
        static const NativeSignature signature = NativeSignature::make(
            "function", ArgErrorStyle::AnonymousDeferred,
            {P::positional("a", true), P::positional("b", true), P::positional("modulo", false)});
        std::expected<NativeArgValues, RunError> bound = bind_native_values(signature, std::move(args), vm);
        if (!bound) return std::unexpected(std::move(bound.error()));
        Values held{{}, &heap};
        for (size_t i = 0; i < 3; ++i) held.items.push_back((*bound)[i].value_or(Value::none()));
        if (!(*bound)[0] || !(*bound)[1]) return std::unexpected(missing_argument_error(signature, (*bound)[0] ? 1 : 0));
        std::optional<DecimalOperand> modulo;
        if (!held.items[2].is_none()) {
            std::expected<DecimalOperand, RunError> m = decimal_method_arg(vm, held.items[2]);
            if (!m) return std::unexpected(std::move(m.error()));
            modulo = std::move(*m);
        }
        std::expected<DecimalOperand, RunError> a = decimal_method_arg(vm, held.items[0]);
        if (!a) return std::unexpected(std::move(a.error()));
        std::expected<DecimalOperand, RunError> b = decimal_method_arg(vm, held.items[1]);
        if (!b) return std::unexpected(std::move(b.error()));
        decimal::OpContext op = op_context(heap, id);
        return finish_decimal(vm, id, op, decimal::decimal_power(a->get(), b->get(), modulo ? &modulo->get() : nullptr, op));
    }
    if (name == "fma") {
        std::expected<std::vector<Value>, RunError> given = positional_values(vm, std::move(args), "fma");
        if (!given) return std::unexpected(std::move(given.error()));
        Values held{std::move(*given), &heap};
        if (held.items.size() != 3)
            return std::unexpected(RunError::exc(
                ExcType::TypeError, fmt::format("function takes exactly 3 arguments ({} given)", held.items.size())));
        std::expected<DecimalOperand, RunError> a = decimal_method_arg(vm, held.items[0]);
        if (!a) return std::unexpected(std::move(a.error()));
        std::expected<DecimalOperand, RunError> b = decimal_method_arg(vm, held.items[1]);
        if (!b) return std::unexpected(std::move(b.error()));
        std::expected<DecimalOperand, RunError> c = decimal_method_arg(vm, held.items[2]);
        if (!c) return std::unexpected(std::move(c.error()));
        decimal::OpContext op = op_context(heap, id);
        return finish_decimal(vm, id, op, Decimal::fma(a->get(), b->get(), c->get(), op));
    }
    if (name == "create_decimal") {
        if (args.has_keywords() || args.positional_count() > 1) {
            drop_with_heap(std::move(args), heap);
            return std::unexpected(RunError::exc(ExcType::TypeError, "function takes at most 1 argument (2 given)"));
        }
        Decimal x;
        if (std::holds_alternative<args::One>(args.form)) {
            HeapGuard<Value> arg(std::get<args::One>(args.form).a, heap);
            args.form = args::Empty{};
            std::expected<Decimal, RunError> d = decimal_from_value(vm, arg.get(), id);
            if (!d) return std::unexpected(std::move(d.error()));
            x = std::move(*d);
        }
        decimal::OpContext op = op_context(heap, id);
        return finish_decimal(vm, id, op, fit_to_context(std::move(x), op));
    }
    if (name == "create_decimal_from_float") {
        const std::string qualified = "Context.create_decimal_from_float";
        std::expected<Value, RunError> one = take_one_positional(std::move(args), qualified, heap);
        if (!one) return std::unexpected(std::move(one.error()));
        HeapGuard<Value> arg(*one, heap);
        std::expected<Decimal, RunError> d = decimal_from_number_arg(vm, arg.get());
        if (!d) return std::unexpected(std::move(d.error()));
        decimal::OpContext op = op_context(heap, id);
        return finish_decimal(vm, id, op, fit_to_context(std::move(*d), op));
    }
    drop_with_heap(std::move(args), heap);
    return std::unexpected(attribute_error_no_attribute("decimal.Context", name));
}

}  // namespace

CallOutcome context_call_method(VM& vm, Value receiver, std::string_view name, ArgValues&& args) {
    ValueResult r = context_method(vm, receiver, name, std::move(args));
    if (!r) return std::unexpected(std::move(r.error()));
    return CallResult(*r);
}

// ---- attributes -------------------------------------------------------------------------------

std::optional<Value> context_getattr(VM& vm, Value receiver, std::string_view name) {
    std::optional<int> index = decimal::context_attribute_index(name);
    if (!index) return std::nullopt;
    const DecimalContext& c = context_of(receiver);
    switch (*index) {
        case 0: return Value::integer(c.prec);
        case 1: return str_value_from_slice(decimal::kRoundingNames[static_cast<int>(c.rounding)], vm.heap);
        case 2: return Value::integer(c.emin);
        case 3: return Value::integer(c.emax);
        case 4: return Value::integer(c.capitals ? 1 : 0);
        case 5: return Value::integer(c.clamp ? 1 : 0);
        default:
            vm.heap.inc_ref(receiver.heap_id());
            return vm.heap.allocate_value(DecimalSignalDict{receiver.heap_id(), *index == 7});
    }
}

std::expected<void, RunError> context_setattr(VM& vm, Value receiver, std::string_view name, Value value) {
    HeapGuard<Value> held(value, vm.heap);
    std::optional<int> index = decimal::context_attribute_index(name);
    if (!index) return std::unexpected(attribute_error_no_attribute("decimal.Context", name));
    Context copy = context_of(receiver);
    if (*index >= 6) {
        std::expected<Conditions, RunError> set = signal_set_from_mapping(vm, value);
        if (!set) return std::unexpected(std::move(set.error()));
        (*index == 6 ? copy.flags : copy.traps) = *set;
    } else if (std::optional<RunError> e = check_context_value(vm, *index, value, copy)) {
        return std::unexpected(std::move(*e));
    }
    static_cast<Context&>(context_of(receiver)) = copy;
    return {};
}

// ---- flags and traps views --------------------------------------------------------------------

namespace {

const DecimalSignalDict& view_of(const Value& v) { return v.entry()->data<DecimalSignalDict>(); }

Value signal_list(VM& vm, const DecimalSignalDict& view, int form) {
    const Conditions set = signal_dict_set(vm.heap, view);
    std::vector<Value> items;
    for (int i = 0; i < 9; ++i) {
        const Value on = Value::boolean(set & decimal::kSignalMasks[i]);
        if (form == 0) items.push_back(signal_class_value(i));
        else if (form == 1) items.push_back(on);
        else {
            const Value pair[2] = {signal_class_value(i), on};
            items.push_back(allocate_tuple(pair, vm.heap));
        }
    }
    return allocate_list(std::move(items), vm.heap);
}

std::expected<Value, RunError> signal_dict_copy(VM& vm, const DecimalSignalDict& view) {
    const Conditions set = signal_dict_set(vm.heap, view);
    Dict dict = dict_with_capacity(9);
    for (int i = 0; i < 9; ++i) {
        auto r = dict_set_item(dict, signal_class_value(i), Value::boolean(set & decimal::kSignalMasks[i]), vm);
        if (!r) return std::unexpected(std::move(r.error()));
    }
    return vm.heap.allocate_value(std::move(dict));
}

std::expected<void, RunError> apply_signal_pair(VM& vm, const DecimalSignalDict& view, Value key, Value value) {
    std::optional<int> index = signal_index(key);
    if (!index) return std::unexpected(invalid_signal_key_error());
    std::expected<bool, RunError> truth = value_truth(vm, value);
    if (!truth) return std::unexpected(std::move(truth.error()));
    set_context_signal(vm.heap, view.context, view.traps, *index, *truth);
    return {};
}

std::expected<void, RunError> signal_dict_update(VM& vm, const DecimalSignalDict& view, Value arg) {
    Heap& heap = vm.heap;
    if (arg.is_ref() && arg.entry()->kind() == HeapKind::DecimalSignalDict) {
        const Conditions set = signal_dict_set(heap, view_of(arg));
        for (int i = 0; i < 9; ++i) set_context_signal(heap, view.context, view.traps, i, set & decimal::kSignalMasks[i]);
        return {};
    }
    if (arg.is_ref() && arg.entry()->kind() == HeapKind::Dict) {
        std::expected<std::vector<ValuePair>, RunError> pairs = dict_clone_pairs(arg.entry()->data<Dict>(), heap);
        if (!pairs) return std::unexpected(std::move(pairs.error()));
        HeapGuard<std::vector<ValuePair>> held(std::move(*pairs), heap);
        for (const ValuePair& p : held.get())
            if (auto r = apply_signal_pair(vm, view, p.first, p.second); !r) return r;
        return {};
    }
    std::expected<Value, RunError> it = py_iter(vm, arg);
    if (!it) return std::unexpected(std::move(it.error()));
    HeapGuard<Value> iterator(*it, heap);
    Values items{{}, &heap};
    while (true) {
        std::expected<std::optional<Value>, RunError> next = py_iter_next(vm, iterator.get());
        if (!next) return std::unexpected(std::move(next.error()));
        if (!*next) break;
        items.items.push_back(**next);
    }
    for (const Value& item : items.items) {
        std::expected<Value, RunError> inner = py_iter(vm, item);
        if (!inner) return std::unexpected(std::move(inner.error()));
        HeapGuard<Value> inner_it(*inner, heap);
        Values parts{{}, &heap};
        while (true) {
            std::expected<std::optional<Value>, RunError> next = py_iter_next(vm, inner_it.get());
            if (!next) return std::unexpected(std::move(next.error()));
            if (!*next) break;
            parts.items.push_back(**next);
        }
        if (parts.items.size() != 2) return std::unexpected(value_error_unpack_count(2, parts.items.size()));
        if (auto r = apply_signal_pair(vm, view, parts.items[0], parts.items[1]); !r) return r;
    }
    return {};
}

}  // namespace

Value signal_dict_keys(VM& vm, Value view) { return signal_list(vm, view_of(view), 0); }

ValueResult signal_dict_getitem(VM& vm, Value view, Value key) {
    std::optional<int> index = signal_index(key);
    if (!index) return std::unexpected(invalid_signal_key_error());
    return Value::boolean(signal_dict_set(vm.heap, view_of(view)) & decimal::kSignalMasks[*index]);
}

std::expected<void, RunError> signal_dict_setitem(VM& vm, Value view, Value key, Value value) {
    HeapGuard<Value> k(key, vm.heap);
    HeapGuard<Value> v(value, vm.heap);
    return apply_signal_pair(vm, view_of(view), key, value);
}

std::optional<std::expected<bool, RunError>> signal_dict_eq(VM& vm, Value view, Value other) {
    if (!other.is_ref()) return std::nullopt;
    const Conditions mine = signal_dict_set(vm.heap, view_of(view));
    Conditions theirs = 0;
    if (other.entry()->kind() == HeapKind::DecimalSignalDict) {
        theirs = signal_dict_set(vm.heap, view_of(other));
    } else if (other.entry()->kind() == HeapKind::Dict) {
        if (other.entry()->data<Dict>().table.live_count() == 0)
            return std::expected<bool, RunError>(std::unexpected(RunError::exc(ExcType::ValueError, "invalid signal dict")));
        std::expected<Conditions, RunError> set = signal_set_from_mapping(vm, other);
        if (!set) return std::expected<bool, RunError>(false);
        theirs = *set;
    } else {
        return std::nullopt;
    }
    for (int i = 0; i < 9; ++i)
        if (bool(mine & decimal::kSignalMasks[i]) != bool(theirs & decimal::kSignalMasks[i])) return std::expected<bool, RunError>(false);
    return std::expected<bool, RunError>(true);
}

CallOutcome signal_dict_call_method(VM& vm, Value receiver, std::string_view name, ArgValues&& args) {
    Heap& heap = vm.heap;
    const DecimalSignalDict& view = view_of(receiver);
    auto no_args = [&](ArgValues&& a) { return std::move(a).check_no_args(name, heap); };
    if (name == "keys" || name == "values" || name == "items") {
        if (auto checked = no_args(std::move(args)); !checked) return std::unexpected(std::move(checked.error()));
        return CallResult(signal_list(vm, view, name == "keys" ? 0 : name == "values" ? 1 : 2));
    }
    if (name == "copy") {
        if (auto checked = no_args(std::move(args)); !checked) return std::unexpected(std::move(checked.error()));
        std::expected<Value, RunError> d = signal_dict_copy(vm, view);
        if (!d) return std::unexpected(std::move(d.error()));
        return CallResult(*d);
    }
    if (name == "get") {
        std::expected<std::vector<Value>, RunError> given = positional_values(vm, std::move(args), "get");
        if (!given) return std::unexpected(std::move(given.error()));
        Values held{std::move(*given), &heap};
        if (held.items.empty() || held.items.size() > 2) {
            const size_t n = held.items.size();
            if (n == 0) return std::unexpected(type_error_at_least_args("get", 1, 0));
            return std::unexpected(type_error_at_most_args("get", 2, n));
        }
        if (std::optional<int> index = signal_index(held.items[0]))
            return CallResult(Value::boolean(signal_dict_set(heap, view) & decimal::kSignalMasks[*index]));
        if (held.items.size() == 2) {
            const Value fallback = held.items[1];
            held.items.pop_back();
            return CallResult(fallback);
        }
        return CallResult(Value::none());
    }
    if (name == "update") {
        if (args.has_keywords()) {
            drop_with_heap(std::move(args), heap);
            return std::unexpected(type_error_no_kwargs("update"));
        }
        std::expected<std::vector<Value>, RunError> given = positional_values(vm, std::move(args), "update");
        if (!given) return std::unexpected(std::move(given.error()));
        Values held{std::move(*given), &heap};
        if (held.items.size() > 1) return std::unexpected(type_error_at_most_args("update", 1, held.items.size()));
        if (held.items.size() == 1)
            if (auto r = signal_dict_update(vm, view, held.items[0]); !r) return std::unexpected(std::move(r.error()));
        return CallResult(Value::none());
    }
    drop_with_heap(std::move(args), heap);
    if (name == "pop" || name == "popitem" || name == "clear" || name == "__delitem__")
        return std::unexpected(RunError::exc(ExcType::ValueError, "signal keys cannot be deleted"));
    return std::unexpected(attribute_error_no_attribute("SignalDict", name));
}

}  // namespace orvik
