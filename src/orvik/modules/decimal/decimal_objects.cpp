// Contexts on the heap, decimal construction and operand conversion, the module functions,
// localcontext() managers, hashes and texts.
#include "orvik/modules/decimal/decimal_objects.h"

#include <bit>
#include <cmath>

#include <fmt/format.h>

#include "orvik/args/arg_errors.h"
#include "orvik/args/bind_native.h"
#include "orvik/bytecode/vm/loop_services.h"
#include "orvik/bytecode/vm/vm.h"
#include "orvik/containers/dict_ops.h"
#include "orvik/containers/list_ops.h"
#include "orvik/errors/exception_private.h"
#include "orvik/heap/heap.h"
#include "orvik/heap/release.h"
#include "orvik/modules/decimal/decimal_context.h"
#include "orvik/modules/decimal/decimal_math.h"
#include "orvik/modules/module_functions.h"
#include "orvik/numbers/int_ops.h"
#include "orvik/objects/builtin_type.h"
#include "orvik/runtime/identity.h"
#include "orvik/value/value_hash.h"
#include "orvik/types/dict.h"
#include "orvik/types/list.h"
#include "orvik/types/str_value.h"
#include "orvik/types/tuple.h"
#include "orvik_types/format.h"

namespace orvik {

using decimal::Conditions;
using decimal::Context;
using decimal::Decimal;
using decimal::Rounding;
namespace cond = decimal::cond;

// ---- contexts ---------------------------------------------------------------------------------

namespace {

Value new_context_value(const Context& record, Heap& heap) {
    DecimalContext c;
    static_cast<Context&>(c) = record;
    return heap.allocate_value(std::move(c));
}

DecimalContext& context_object(Heap& heap, HeapId id) {
    HeapEntry& e = heap.read_ptr(id);
    if (e.kind() != HeapKind::DecimalContext) ORVIK_UNREACHABLE("decimal context id points at a different object");
    return e.data<DecimalContext>();
}

}  // namespace

HeapId decimal_template_id(Heap& heap, size_t slot) {
    std::optional<HeapId>& cached = heap.decimal_contexts()[slot];
    if (!cached) {
        const Context record = slot == 1   ? decimal::default_context()
                               : slot == 2 ? decimal::basic_context()
                                           : decimal::extended_context();
        cached = new_context_value(record, heap).heap_id();
    }
    return *cached;
}

HeapId decimal_current_context(Heap& heap) {
    std::optional<HeapId>& current = heap.decimal_contexts()[0];
    if (!current) {
        Context record = decimal_context_record(heap, decimal_template_id(heap, 1));
        record.flags = 0;
        current = new_context_value(record, heap).heap_id();
    }
    return *current;
}

void decimal_install_context(Heap& heap, HeapId id) {
    DecimalContexts& slots = heap.decimal_contexts();
    HeapId installed = id;
    if (slots[1] == id || slots[2] == id || slots[3] == id) {
        Context record = decimal_context_record(heap, id);
        record.flags = 0;
        installed = new_context_value(record, heap).heap_id();
    } else {
        heap.inc_ref(id);
    }
    const std::optional<HeapId> previous = slots[0];
    slots[0] = installed;
    if (previous) heap.dec_ref(*previous);
}

Context decimal_context_record(Heap& heap, HeapId id) { return context_object(heap, id); }

std::optional<RunError> decimal_signal(Heap& heap, HeapId context, Conditions status) {
    if (status == 0) return std::nullopt;
    std::optional<decimal::TrappedSignal> trapped = decimal::raise_conditions(context_object(heap, context), status);
    if (!trapped) return std::nullopt;
    return RunError::exc(trapped->type, std::move(trapped->message));
}

Value alloc_decimal(Decimal d, Heap& heap) { return heap.allocate_value(std::move(d)); }

decimal::OpContext op_context(Heap& heap, HeapId context) {
    return decimal::OpContext{decimal_context_record(heap, context), &heap.tracker(), 0};
}

std::expected<HeapId, RunError> resolve_context_arg(VM& vm, std::optional<Value> arg) {
    if (!arg || arg->is_none()) return decimal_current_context(vm.heap);
    if (arg->is_ref() && arg->entry()->kind() == HeapKind::DecimalContext) return arg->heap_id();
    return std::unexpected(RunError::exc(ExcType::TypeError, "optional argument must be a context"));
}

ValueResult finish_decimal(VM& vm, HeapId context, decimal::OpContext& op, decimal::DecResult&& result) {
    if (!result) return std::unexpected(resource_error_into_exception(result.error()));
    if (std::optional<RunError> e = decimal_signal(vm.heap, context, op.status)) return std::unexpected(std::move(*e));
    return alloc_decimal(std::move(*result), vm.heap);
}

// ---- signals ----------------------------------------------------------------------------------

namespace {

constexpr ExcType kSignalTypes[9] = {ExcType::DecimalInvalidOperation, ExcType::DecimalFloatOperation,
                                     ExcType::DecimalDivisionByZero,    ExcType::DecimalOverflow,
                                     ExcType::DecimalUnderflow,         ExcType::DecimalSubnormal,
                                     ExcType::DecimalInexact,           ExcType::DecimalRounded,
                                     ExcType::DecimalClamped};
constexpr std::string_view kSignalNames[9] = {"InvalidOperation", "FloatOperation", "DivisionByZero",
                                              "Overflow",         "Underflow",      "Subnormal",
                                              "Inexact",          "Rounded",        "Clamped"};

}  // namespace

std::optional<int> signal_index(const Value& key) {
    std::optional<Type> type = as_builtin_type(key);
    if (!type) return std::nullopt;
    std::optional<ExcType> exc = type_exc_type(*type);
    if (!exc) return std::nullopt;
    for (int i = 0; i < 9; ++i)
        if (kSignalTypes[i] == *exc) return i;
    return std::nullopt;
}

Value signal_class_value(int index) { return builtin_type_value(exc_type_builtin_type(kSignalTypes[index])); }

RunError key_error_text(std::string_view text) {
    std::string shown;
    types::StringSink sink(shown);
    (void)types::repr_str(text, sink);
    return RunError::exc(ExcType::KeyError, std::move(shown));
}

RunError invalid_signal_key_error() {
    return key_error_text(
        "valid values for signals are:\n  [InvalidOperation, FloatOperation, DivisionByZero,\n"
        "   Overflow, Underflow, Subnormal, Inexact, Rounded,\n   Clamped]");
}

Conditions signal_dict_set(Heap& heap, const DecimalSignalDict& view) {
    const Context record = decimal_context_record(heap, view.context);
    return view.traps ? record.traps : record.flags;
}

void set_context_signal(Heap& heap, HeapId context, bool traps, int index, bool on) {
    DecimalContext& c = context_object(heap, context);
    Conditions& set = traps ? c.traps : c.flags;
    const Conditions mask = decimal::kSignalMasks[index];
    set = on ? static_cast<Conditions>(set | mask) : static_cast<Conditions>(set & ~mask);
}

namespace {

RunError not_a_signal_dict() { return RunError::exc(ExcType::TypeError, "argument must be a signal dict"); }

}  // namespace

std::expected<Conditions, RunError> signal_set_from_mapping(VM& vm, Value v) {
    if (v.is_ref() && v.entry()->kind() == HeapKind::DecimalSignalDict)
        return signal_dict_set(vm.heap, v.entry()->data<DecimalSignalDict>());
    if (!v.is_ref() || v.entry()->kind() != HeapKind::Dict) return std::unexpected(not_a_signal_dict());
    const Dict& dict = v.entry()->data<Dict>();
    if (dict.table.live_count() != 9) return std::unexpected(key_error_text("invalid signal dict"));
    std::expected<std::vector<ValuePair>, RunError> pairs = dict_clone_pairs(dict, vm.heap);
    if (!pairs) return std::unexpected(std::move(pairs.error()));
    HeapGuard<std::vector<ValuePair>> held(std::move(*pairs), vm.heap);
    Conditions set = 0;
    unsigned named = 0;
    for (const ValuePair& pair : held.get()) {
        std::optional<int> index = signal_index(pair.first);
        if (!index) return std::unexpected(key_error_text("invalid signal dict"));
        std::expected<bool, RunError> truth = value_truth(vm, pair.second);
        if (!truth) return std::unexpected(std::move(truth.error()));
        named |= 1u << *index;
        if (*truth) set |= decimal::kSignalMasks[*index];
    }
    if (named != 0x1FF) return std::unexpected(key_error_text("invalid signal dict"));
    return set;
}

std::expected<Conditions, RunError> signal_set_from_value(VM& vm, Value v) {
    if (!v.is_ref()) return std::unexpected(not_a_signal_dict());
    if (v.entry()->kind() == HeapKind::List) {
        Conditions set = 0;
        for (const Value& item : v.entry()->data<List>().items) {
            std::optional<int> index = signal_index(item);
            if (!index) return std::unexpected(invalid_signal_key_error());
            set |= decimal::kSignalMasks[*index];
        }
        return set;
    }
    return signal_set_from_mapping(vm, v);
}

// ---- context settings -------------------------------------------------------------------------

std::optional<RunError> check_context_value(VM& vm, int index, Value v, Context& target) {
    if (index == 1) {
        std::expected<Rounding, RunError> r = decimal::parse_rounding_arg(str_operand_text(vm, v));
        if (!r) return std::move(r.error());
        target.rounding = *r;
        return std::nullopt;
    }
    decimal::AttributeInteger n{decimal::AttributeInteger::Kind::NotInteger, 0};
    if (v.is(ValueKind::Bool)) {
        n = {decimal::AttributeInteger::Kind::Small, v.as_bool() ? 1 : 0};
    } else if (v.is_int()) {
        n = {decimal::AttributeInteger::Kind::Small, v.as_int()};
    } else if (v.is(ValueKind::InternLongInt) || (v.is_ref() && v.entry()->kind() == HeapKind::LongInt)) {
        n.kind = decimal::AttributeInteger::Kind::TooLarge;
    }
    return decimal::check_context_integer(index, n, target);
}

std::optional<RunError> apply_context_settings(VM& vm, std::span<std::optional<Value>> settings, Context& target) {
    for (size_t i = 0; i < settings.size() && i < 8; ++i) {
        if (!settings[i] || settings[i]->is_none()) continue;
        const Value v = *settings[i];
        if (i >= 6) {
            std::expected<Conditions, RunError> set = signal_set_from_value(vm, v);
            if (!set) return std::move(set.error());
            (i == 6 ? target.flags : target.traps) = *set;
            continue;
        }
        if (std::optional<RunError> e = check_context_value(vm, static_cast<int>(i), v, target)) return e;
    }
    return std::nullopt;
}

namespace {

void release_all(std::span<std::optional<Value>> values, Heap& heap) {
    for (std::optional<Value>& v : values)
        if (v) heap.release(*std::exchange(v, std::nullopt));
}

}  // namespace

ValueResult context_new(VM& vm, ArgValues&& args) {
    using P = NativeParam;
    static const NativeSignature signature = NativeSignature::make(
        "Context", ArgErrorStyle::AnonymousDeferred,
        {P::positional("prec", false), P::positional("rounding", false), P::positional("Emin", false),
         P::positional("Emax", false), P::positional("capitals", false), P::positional("clamp", false),
         P::positional("flags", false), P::positional("traps", false)});
    std::expected<NativeArgValues, RunError> bound = bind_native_values(signature, std::move(args), vm);
    if (!bound) return std::unexpected(std::move(bound.error()));
    Context record = decimal_context_record(vm.heap, decimal_template_id(vm.heap, 1));
    record.flags = 0;
    std::optional<RunError> e = apply_context_settings(vm, std::span(bound->data(), 8), record);
    release_all(std::span(bound->data(), 8), vm.heap);
    if (e) return std::unexpected(std::move(*e));
    return new_context_value(record, vm.heap);
}

// ---- operands ---------------------------------------------------------------------------------

namespace {

bool is_big_int(const Value& v) {
    return v.is(ValueKind::InternLongInt) || (v.is_ref() && v.entry()->kind() == HeapKind::LongInt);
}

Decimal small_int_decimal(int64_t n) {
    const uint64_t magnitude = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
    return Decimal::finite(n < 0, decimal::Coeff::from_u128(magnitude), 0);
}

}  // namespace

std::expected<std::optional<Decimal>, RunError> int_decimal(VM& vm, const Value& v) {
    if (v.is(ValueKind::Bool)) return small_int_decimal(v.as_bool() ? 1 : 0);
    if (v.is_int()) return small_int_decimal(v.as_int());
    if (!is_big_int(v)) return std::optional<Decimal>();
    std::optional<types::BigInt> big = to_bigint(v, vm.heap, vm.interns);
    std::expected<DecimalCoefficient, RunError> words = decimal_coefficient_from_bigint(*big);
    if (!words) return std::unexpected(std::move(words.error()));
    decimal::Coeff c;
    for (uint64_t w : words->words) c.push_back(w);
    c.normalize();
    return Decimal::finite(words->negative, std::move(c), 0);
}

std::expected<std::optional<DecimalOperand>, RunError> decimal_operand(VM& vm, const Value& v) {
    if (is_decimal_value(v)) {
        DecimalOperand o;
        o.borrowed = &v.entry()->data<Decimal>();
        return o;
    }
    std::expected<std::optional<Decimal>, RunError> n = int_decimal(vm, v);
    if (!n) return std::unexpected(std::move(n.error()));
    if (!*n) return std::optional<DecimalOperand>();
    DecimalOperand o;
    o.owned = std::move(**n);
    return o;
}

RunError unsupported_conversion(VM& vm, const Value& v) {
    return RunError::exc(ExcType::TypeError,
                         fmt::format("conversion from {} to Decimal is not supported", value_type_name(vm, v)));
}

std::expected<DecimalOperand, RunError> decimal_method_arg(VM& vm, const Value& v) {
    std::expected<std::optional<DecimalOperand>, RunError> o = decimal_operand(vm, v);
    if (!o) return std::unexpected(std::move(o.error()));
    if (!*o) return std::unexpected(unsupported_conversion(vm, v));
    return std::move(**o);
}

std::expected<ComparisonOperand, RunError> comparison_operand(VM& vm, const Value& v, bool allow_complex) {
    std::expected<std::optional<DecimalOperand>, RunError> o = decimal_operand(vm, v);
    if (!o) return std::unexpected(std::move(o.error()));
    ComparisonOperand out;
    if (*o) {
        out.kind = ComparisonOperand::Kind::Number;
        out.value = std::move(**o);
        return out;
    }
    if (v.is_float()) {
        out.kind = ComparisonOperand::Kind::Float;
        out.value.owned = decimal::decimal_from_f64(v.as_float());
        return out;
    }
    if (allow_complex && v.is_ref() && v.entry()->kind() == HeapKind::Complex) {
        const Complex& z = v.entry()->data<Complex>();
        if (z.imag == 0.0) {
            out.kind = ComparisonOperand::Kind::Float;
            out.value.owned = decimal::decimal_from_f64(z.real);
            return out;
        }
    }
    return out;
}

std::expected<Decimal, RunError> decimal_from_number_arg(VM& vm, const Value& v) {
    if (v.is_float()) return decimal::decimal_from_f64(v.as_float());
    std::expected<std::optional<Decimal>, RunError> n = int_decimal(vm, v);
    if (!n) return std::unexpected(std::move(n.error()));
    if (!*n) return std::unexpected(RunError::exc(ExcType::TypeError, "argument must be int or float"));
    return std::move(**n);
}

// ---- construction -----------------------------------------------------------------------------

namespace {

// The items of a list, tuple or named tuple.
std::optional<std::span<const Value>> sequence_items(const Value& v) {
    if (!v.is_ref()) return std::nullopt;
    HeapEntry* e = v.entry();
    switch (e->kind()) {
        case HeapKind::List: return std::span<const Value>(e->data<List>().items);
        case HeapKind::Tuple: return e->data<Tuple>().items();
        case HeapKind::NamedTuple: return std::span<const Value>(e->data<NamedTuple>().items);
        default: return std::nullopt;
    }
}

std::expected<Decimal, RunError> decimal_from_tuple(VM& vm, std::span<const Value> items, HeapId context) {
    if (items.size() != 3) return std::unexpected(value_error("argument must be a sequence of length 3"));
    const Value sign_v = items[0], digits_v = items[1], exp_v = items[2];
    bool sign = false;
    if (sign_v.is(ValueKind::Bool)) {
        sign = sign_v.as_bool();
    } else if (sign_v.is_int() && (sign_v.as_int() == 0 || sign_v.as_int() == 1)) {
        sign = sign_v.as_int() == 1;
    } else {
        return std::unexpected(value_error("sign must be an integer with the value 0 or 1"));
    }
    std::optional<std::span<const Value>> digits = sequence_items(digits_v);
    if (!digits) return std::unexpected(value_error("coefficient must be a tuple of digits"));
    std::string text;
    for (const Value& d : *digits) {
        int64_t n = -1;
        if (d.is(ValueKind::Bool)) n = d.as_bool() ? 1 : 0;
        else if (d.is_int()) n = d.as_int();
        if (n < 0 || n > 9) return std::unexpected(value_error("coefficient must be a tuple of digits"));
        if (text.empty() && n == 0) continue;
        text.push_back(static_cast<char>('0' + n));
    }
    if (std::optional<std::string> limit = decimal::coefficient_digit_limit_message(text.size()))
        return std::unexpected(value_error(*limit));
    if (std::optional<std::string_view> e = str_operand_text(vm, exp_v)) {
        Decimal d;
        d.sign = sign;
        if (*e == "F") {
            d.special = decimal::Special::Infinite;
        } else if (*e == "n" || *e == "N") {
            d.special = *e == "n" ? decimal::Special::QuietNan : decimal::Special::SignalingNan;
            d.coeff = decimal::Coeff::from_digit_text(text.empty() ? "0" : text);
        } else {
            return std::unexpected(value_error("string argument in the third position must be 'F', 'n' or 'N'"));
        }
        return d;
    }
    int64_t exp = 0;
    if (exp_v.is(ValueKind::Bool)) exp = exp_v.as_bool() ? 1 : 0;
    else if (exp_v.is_int()) exp = exp_v.as_int();
    else if (is_big_int(exp_v))
        return std::unexpected(RunError::exc(ExcType::OverflowError, "Python int too large to convert to C ssize_t"));
    else
        return std::unexpected(value_error("exponent must be an integer"));
    if (text.empty()) text = "0";
    const int64_t n = static_cast<int64_t>(text.size());
    if (exp < decimal::MIN_ETINY || static_cast<__int128>(exp) + n - 1 > decimal::MAX_EMAX) {
        if (std::optional<RunError> err = decimal_signal(vm.heap, context, cond::InvalidOperation))
            return std::unexpected(std::move(*err));
        return Decimal::nan();
    }
    return Decimal::finite(sign, decimal::Coeff::from_digit_text(text), exp);
}

}  // namespace

std::expected<Decimal, RunError> decimal_from_value(VM& vm, const Value& v, HeapId context) {
    if (is_decimal_value(v)) return Decimal(v.entry()->data<Decimal>());
    if (std::optional<std::string_view> text = str_operand_text(vm, v)) {
        decimal::DecimalParse parsed = decimal::parse_decimal_str(*text);
        switch (parsed.kind) {
            case decimal::DecimalParse::Kind::Number: return std::move(parsed.value);
            case decimal::DecimalParse::Kind::TooManyDigits:
                return std::unexpected(value_error(*decimal::coefficient_digit_limit_message(parsed.digit_count)));
            case decimal::DecimalParse::Kind::Failed:
                if (std::optional<RunError> e = decimal_signal(vm.heap, context, parsed.condition))
                    return std::unexpected(std::move(*e));
                return Decimal::nan();
        }
    }
    if (v.is_float()) {
        Decimal d = decimal::decimal_from_f64(v.as_float());
        if (std::optional<RunError> e = decimal_signal(vm.heap, context, cond::FloatOperation))
            return std::unexpected(std::move(*e));
        return d;
    }
    std::expected<std::optional<Decimal>, RunError> n = int_decimal(vm, v);
    if (!n) return std::unexpected(std::move(n.error()));
    if (*n) return std::move(**n);
    if (std::optional<std::span<const Value>> items = sequence_items(v)) return decimal_from_tuple(vm, *items, context);
    return std::unexpected(unsupported_conversion(vm, v));
}

ValueResult decimal_new(VM& vm, ArgValues&& args) {
    using P = NativeParam;
    static const NativeSignature signature =
        NativeSignature::make("Decimal", ArgErrorStyle::AnonymousDeferred, {P::positional("value", false), P::positional("context", false)});
    std::expected<NativeArgValues, RunError> bound = bind_native_values(signature, std::move(args), vm);
    if (!bound) return std::unexpected(std::move(bound.error()));
    HeapGuard<Value> value((*bound)[0].value_or(Value::absent()), vm.heap);
    HeapGuard<Value> context_arg((*bound)[1].value_or(Value::none()), vm.heap);
    std::expected<HeapId, RunError> context = resolve_context_arg(vm, context_arg.get());
    if (!context) return std::unexpected(std::move(context.error()));
    if (!(*bound)[0]) return alloc_decimal(Decimal(), vm.heap);
    if (is_decimal_value(value.get())) return value.take();
    std::expected<Decimal, RunError> d = decimal_from_value(vm, value.get(), *context);
    if (!d) return std::unexpected(std::move(d.error()));
    return alloc_decimal(std::move(*d), vm.heap);
}

DecimalClassCall decimal_class_method(VM& vm, std::string_view name, ArgValues&& args) {
    const bool from_float = name == "from_float";
    if (!from_float && name != "from_number") return DecimalClassCall{std::nullopt, std::move(args)};
    const std::string qualified = from_float ? "Decimal.from_float" : "Decimal.from_number";
    if (!std::holds_alternative<args::One>(args.form)) {
        const size_t given = args.positional_count();
        drop_with_heap(std::move(args), vm.heap);
        return DecimalClassCall{ValueResult(std::unexpected(type_error_arg_count(qualified, 1, given))), ArgValues()};
    }
    HeapGuard<Value> arg(std::get<args::One>(args.form).a, vm.heap);
    args.form = args::Empty{};
    if (!from_float && is_decimal_value(arg.get())) return DecimalClassCall{ValueResult(arg.take()), ArgValues()};
    if (!from_float && !arg->is_float() && !arg->is_int() && !arg->is(ValueKind::Bool) && !is_big_int(arg.get()))
        return DecimalClassCall{ValueResult(std::unexpected(RunError::exc(
                                    ExcType::TypeError, fmt::format("conversion from {} to Decimal is not supported",
                                                                    value_type_name(vm, arg.get()))))),
                                ArgValues()};
    std::expected<Decimal, RunError> d = decimal_from_number_arg(vm, arg.get());
    if (!d) return DecimalClassCall{ValueResult(std::unexpected(std::move(d.error()))), ArgValues()};
    return DecimalClassCall{ValueResult(alloc_decimal(std::move(*d), vm.heap)), ArgValues()};
}

// ---- module functions -------------------------------------------------------------------------

namespace {

ValueResult getcontext(VM& vm, ArgValues&& args) {
    if (auto checked = std::move(args).check_no_args("_decimal.getcontext", vm.heap); !checked)
        return std::unexpected(std::move(checked.error()));
    return vm.heap.new_ref(decimal_current_context(vm.heap));
}

std::expected<Value, RunError> take_exactly_one(VM& vm, ArgValues&& args, std::string_view name) {
    if (!std::holds_alternative<args::One>(args.form)) {
        const size_t given = args.positional_count();
        drop_with_heap(std::move(args), vm.heap);
        return std::unexpected(type_error_arg_count(name, 1, given));
    }
    const Value v = std::get<args::One>(args.form).a;
    args.form = args::Empty{};
    return v;
}

ValueResult setcontext(VM& vm, ArgValues&& args) {
    std::expected<Value, RunError> arg = take_exactly_one(vm, std::move(args), "_decimal.setcontext");
    if (!arg) return std::unexpected(std::move(arg.error()));
    HeapGuard<Value> context(*arg, vm.heap);
    if (!context->is_ref() || context->entry()->kind() != HeapKind::DecimalContext)
        return std::unexpected(RunError::exc(ExcType::TypeError, "argument must be a context"));
    decimal_install_context(vm.heap, context->heap_id());
    return Value::none();
}

ValueResult localcontext(VM& vm, ArgValues&& args) {
    using P = NativeParam;
    static const NativeSignature signature = NativeSignature::make(
        "localcontext", ArgErrorStyle::AnonymousDeferred,
        {P::positional("ctx", false), P::keyword_only("prec"), P::keyword_only("rounding"), P::keyword_only("Emin"),
         P::keyword_only("Emax"), P::keyword_only("capitals"), P::keyword_only("clamp"), P::keyword_only("flags"),
         P::keyword_only("traps")});
    std::expected<NativeArgValues, RunError> bound = bind_native_values(signature, std::move(args), vm);
    if (!bound) return std::unexpected(std::move(bound.error()));
    HeapGuard<Value> ctx((*bound)[0].value_or(Value::none()), vm.heap);
    (*bound)[0].reset();
    const std::span<std::optional<Value>> settings(bound->data() + 1, 8);
    std::expected<HeapId, RunError> base = resolve_context_arg(vm, ctx.get());
    if (!base) {
        release_all(settings, vm.heap);
        return std::unexpected(std::move(base.error()));
    }
    Context record = decimal_context_record(vm.heap, *base);
    std::optional<RunError> e = apply_context_settings(vm, settings, record);
    release_all(settings, vm.heap);
    if (e) return std::unexpected(std::move(*e));
    const Value local = new_context_value(record, vm.heap);
    return vm.heap.allocate_value(DecimalContextManager{local.heap_id(), std::nullopt});
}

ValueResult ieee_context(VM& vm, ArgValues&& args) {
    std::expected<Value, RunError> arg = take_exactly_one(vm, std::move(args), "IEEEContext");
    if (!arg) return std::unexpected(std::move(arg.error()));
    HeapGuard<Value> held(*arg, vm.heap);
    int64_t bits = 0;
    if (held->is(ValueKind::Bool)) bits = held->as_bool() ? 1 : 0;
    else if (held->is_int()) bits = held->as_int();
    else return std::unexpected(RunError::exc(ExcType::TypeError, "an integer is required"));
    if (bits < 1 || bits > 512 || bits % 32 != 0)
        return std::unexpected(RunError::exc(ExcType::ValueError, "argument must be a multiple of 32, with a maximum of 512"));
    Context record;
    record.prec = 9 * bits / 32 - 2;
    record.emax = int64_t{3} << (bits / 16 + 3);
    record.emin = 1 - record.emax;
    record.rounding = Rounding::HalfEven;
    record.capitals = true;
    record.clamp = true;
    record.flags = 0;
    record.traps = 0;
    return new_context_value(record, vm.heap);
}

}  // namespace

ValueResult dispatch_decimal(VM& vm, uint32_t function, ArgValues&& args) {
    switch (static_cast<DecimalFunction>(function)) {
        case DecimalFunction::Getcontext: return getcontext(vm, std::move(args));
        case DecimalFunction::Setcontext: return setcontext(vm, std::move(args));
        case DecimalFunction::Localcontext: return localcontext(vm, std::move(args));
        case DecimalFunction::IeeeContext: return ieee_context(vm, std::move(args));
    }
    drop_with_heap(std::move(args), vm.heap);
    ORVIK_UNREACHABLE("decimal function id {}", function);
}

// ---- localcontext managers --------------------------------------------------------------------

CallOutcome decimal_context_manager_enter(VM& vm, Value manager) {
    DecimalContextManager& m = manager.entry()->data<DecimalContextManager>();
    const HeapId current = decimal_current_context(vm.heap);
    vm.heap.inc_ref(current);
    const std::optional<HeapId> previous = std::exchange(m.saved, current);
    if (previous) vm.heap.dec_ref(*previous);
    const HeapId local = manager.entry()->data<DecimalContextManager>().local;
    decimal_install_context(vm.heap, local);
    return CallResult(vm.heap.new_ref(local));
}

CallOutcome decimal_context_manager_exit(VM& vm, Value manager) {
    const std::optional<HeapId> saved = std::exchange(manager.entry()->data<DecimalContextManager>().saved, std::nullopt);
    if (saved) {
        decimal_install_context(vm.heap, *saved);
        vm.heap.dec_ref(*saved);
    }
    return CallResult(Value::none());
}

CallOutcome decimal_context_manager_method(VM& vm, Value manager, std::string_view name, ArgValues&& args) {
    if (name == "__enter__") {
        if (auto checked = std::move(args).check_no_args("__enter__", vm.heap); !checked)
            return std::unexpected(std::move(checked.error()));
        return decimal_context_manager_enter(vm, manager);
    }
    drop_with_heap(std::move(args), vm.heap);
    if (name == "__exit__") return decimal_context_manager_exit(vm, manager);
    return std::unexpected(attribute_error_no_attribute("decimal.ContextManager", name));
}

// ---- texts ------------------------------------------------------------------------------------

std::string decimal_str_text(Heap& heap, const Decimal& d) {
    return decimal::decimal_to_string(d, false, decimal_context_record(heap, decimal_current_context(heap)).capitals);
}

std::string decimal_repr_text(Heap& heap, const Decimal& d) { return "Decimal('" + decimal_str_text(heap, d) + "')"; }

namespace {

void append_signal_list(Conditions set, std::string& out) {
    out += '[';
    bool first = true;
    bool group_written = false;
    for (unsigned bit = 0; bit <= 12; ++bit) {
        const Conditions mask = static_cast<Conditions>(1u << bit);
        if (!(set & mask)) continue;
        if (mask & decimal_condition::kInvalidOperationGroup) {
            if (group_written) continue;
            group_written = true;
        }
        if (!first) out += ", ";
        first = false;
        out += decimal_signal_name(bit);
    }
    out += ']';
}

}  // namespace

std::string context_repr_text(const Context& c) {
    std::string out = fmt::format("Context(prec={}, rounding={}, Emin={}, Emax={}, capitals={}, clamp={}, flags=", c.prec,
                                  decimal::kRoundingNames[static_cast<int>(c.rounding)], c.emin, c.emax,
                                  c.capitals ? 1 : 0, c.clamp ? 1 : 0);
    append_signal_list(c.flags, out);
    out += ", traps=";
    append_signal_list(c.traps, out);
    out += ')';
    return out;
}

std::string signal_dict_repr_text(Heap& heap, const DecimalSignalDict& view) {
    const Conditions set = signal_dict_set(heap, view);
    std::string out = "{";
    for (int i = 0; i < 9; ++i) {
        if (i) out += ", ";
        out += "<class 'decimal.";
        out += kSignalNames[i];
        out += "'>:";
        out += (set & decimal::kSignalMasks[i]) ? "True" : "False";
    }
    out += '}';
    return out;
}

std::expected<std::string, RunError> decimal_format_text(VM& vm, Value self, std::string_view spec) {
    decimal::OpContext op = op_context(vm.heap, decimal_current_context(vm.heap));
    std::expected<std::string, decimal::FormatError> text = decimal::format_decimal(self.entry()->data<Decimal>(), spec, op);
    if (text) return std::move(*text);
    if (const auto* refusal = std::get_if<decimal::FormatRefusal>(&text.error()))
        return std::unexpected(RunError::exc(refusal->type, refusal->message));
    return std::unexpected(resource_error_into_exception(std::get<ResourceError>(text.error())));
}

// ---- hashes -----------------------------------------------------------------------------------

namespace {

// Whether c / 10^k (c not ending in 0, k >= 1) is a binary fraction q / 2^k, and its float when
// q < 2^53.
std::optional<double> binary_fraction(const decimal::Coeff& c, uint64_t k, bool sign) {
    if (k > 1074 || c[0] % 10 != 5) return std::nullopt;
    const auto digits = static_cast<uint64_t>(c.digits());
    const uint64_t d5 = k * 69897 / 100000;
    if (digits < d5 || digits > d5 + 18) return std::nullopt;
    std::optional<uint64_t> q;
    if (k <= 55 && c.size() <= 3) {
        // In 128 bits, when c fits.
        unsigned __int128 wide = 0;
        bool fits = true;
        for (size_t i = c.size(); i-- > 0 && fits;) {
            unsigned __int128 next;
            fits = !__builtin_mul_overflow(wide, static_cast<unsigned __int128>(decimal::RADIX), &next) &&
                   !__builtin_add_overflow(next, static_cast<unsigned __int128>(c[i]), &wide);
        }
        if (fits) {
            unsigned __int128 five = 1, base = 5;
            for (uint64_t e = k; e; e >>= 1) {
                if (e & 1) five *= base;
                base *= base;
            }
            if (wide % five != 0) return std::nullopt;
            const unsigned __int128 quotient = wide / five;
            if (quotient >> 64) return std::nullopt;
            q = static_cast<uint64_t>(quotient);
        }
    }
    if (!q) {
        const types::BigInt n = c.to_big_integer();
        types::BigInt five, quotient, remainder;
        mpz_ui_pow_ui(five.raw(), 5, k);
        mpz_tdiv_qr(quotient.raw(), remainder.raw(), n.raw(), five.raw());
        if (mpz_sgn(remainder.raw()) != 0 || mpz_sizeinbase(quotient.raw(), 2) > 64) return std::nullopt;
        q = mpz_getlimbn(quotient.raw(), 0);
    }
    if (*q >= uint64_t{1} << 53) return std::nullopt;
    const double x = std::ldexp(static_cast<double>(*q), -static_cast<int>(k));
    return sign ? -x : x;
}

}  // namespace

std::expected<uint64_t, RunError> decimal_hash(const Decimal& d, HeapId id) {
    switch (d.special) {
        case decimal::Special::SignalingNan:
            return std::unexpected(RunError::exc(ExcType::TypeError, "Cannot hash a signaling NaN value"));
        case decimal::Special::QuietNan: return identity_hash(id);
        case decimal::Special::Infinite: return float_hash(d.sign ? -HUGE_VAL : HUGE_VAL);
        case decimal::Special::Finite: break;
    }
    if (d.coeff.is_zero()) return int_hash(0);
    // Normalised: the coefficient without its trailing zero digits, the exponent raised by them.
    const int64_t zeros = d.coeff.trailing_zeros();
    const decimal::Coeff c = zeros == 0 ? d.coeff : decimal::Coeff::shr_digits(d.coeff, zeros).quotient;
    const int64_t e = d.exp + zeros;
    const int64_t digits = c.digits();
    if (e >= 0 && e <= 5000 - digits) {
        // An integer: as the int of that value.
        types::BigInt n = c.to_big_integer();
        if (e > 0) {
            types::BigInt power;
            mpz_ui_pow_ui(power.raw(), 10, static_cast<unsigned long>(e));
            mpz_mul(n.raw(), n.raw(), power.raw());
        }
        if (d.sign) mpz_neg(n.raw(), n.raw());
        return hash_long_int(n);
    }
    if (e < 0) {
        if (std::optional<double> x = binary_fraction(c, 0 - static_cast<uint64_t>(e), d.sign)) return float_hash(*x);
    }
    // Neither an int nor a float holds the value: a fold of its words and exponent.
    uint64_t h = static_cast<uint64_t>(e) ^ (static_cast<uint64_t>(d.sign) << 63);
    for (size_t i = 0; i < c.size(); ++i) h = (std::rotl(h, 29) ^ c[i]) * 0x9e3779b97f4a7c15ULL;
    return ~(h == static_cast<uint64_t>(-1) ? static_cast<uint64_t>(-2) : h);
}

}  // namespace orvik
