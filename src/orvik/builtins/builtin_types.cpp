// The calls of builtin types: str(), range(), type(), the containers, the exception types and the
// library types; the constructors of types still to come are refused as not available.
#include <fmt/format.h>

#include "orvik/modules/csv/csv_objects.h"
#include "orvik/containers/deque_ops.h"
#include "orvik/builtins/builtins.h"
#include "orvik/builtins/frozen_helpers.h"
#include "orvik/builtins/iteration.h"
#include "orvik/builtins/range.h"
#include "orvik/bytecode/vm/dunder.h"
#include "orvik/bytecode/vm/loop_services.h"
#include "orvik/bytecode/vm/native_calls.h"
#include "orvik/containers/dict_ops.h"
#include "orvik/containers/iteration.h"
#include "orvik/containers/method_args.h"
#include "orvik/containers/set_ops.h"
#include "orvik/errors/exception_private.h"
#include "orvik/heap/heap.h"
#include "orvik/heap/release.h"
#include "orvik/modules/annotations/forward_ref.h"
#include "orvik/modules/datetime/datetime_module.h"
#include "orvik/modules/collections/counter.h"
#include "orvik/modules/decimal/decimal_py.h"
#include "orvik/modules/functools/partial.h"
#include "orvik/modules/itertools/itertools.h"
#include "orvik/modules/hashlib/hash_object.h"
#include "orvik/modules/module_functions.h"
#include "orvik/modules/pathlib/path_object.h"
#include "orvik/modules/random/random_module.h"
#include "orvik/numbers/index_conversion.h"
#include "orvik/numbers/int_constructors.h"
#include "orvik/objects/union.h"
#include "orvik/operators/operators.h"
#include "orvik/repr/repr.h"
#include "orvik/runtime/runtime_routines.h"
#include "orvik/strings/py_str.h"
#include "orvik/strings/str_construct.h"
#include "orvik/types/dict.h"
#include "orvik/types/list.h"
#include "orvik/types/set.h"
#include "orvik/types/str_value.h"
#include "orvik/types/tuple.h"
#include "orvik/value/value_view.h"

namespace orvik {

namespace {

CallOutcome outcome_of(std::expected<Value, RunError> r) {
    if (!r) return std::unexpected(std::move(r.error()));
    return CallResult(*r);
}

CallOutcome call_str(VM& vm, ArgValues&& args) {
    if (args.is_empty()) return CallResult(Value::intern_string(kEmptyStringId));
    if (auto* one = std::get_if<args::One>(&args.form)) {
        const Value x = one->a;
        std::expected<Value, RunError> r = py_str(vm, x);
        vm.heap.release(x);
        return outcome_of(std::move(r));
    }
    return outcome_of(str_new(vm, std::move(args)));
}

// list() and tuple(), empty or of an iterable's items.
CallOutcome call_sequence(VM& vm, Type type, ArgValues&& args) {
    const std::string_view name = type_name(type);
    std::expected<PositionalArgs, RunError> positional = std::move(args).positional_only(name, vm.heap);
    if (!positional) return std::unexpected(std::move(positional.error()));
    std::vector<Value> given;
    extend_values_from_positional(given, std::move(*positional));
    HeapGuard<std::vector<Value>> held(std::move(given), vm.heap);
    if (held->size() > 1) return std::unexpected(type_error_at_most_args(name, 1, held->size()));
    std::vector<Value> items;
    // A tuple is immutable: tuple(t) is t itself (a named tuple still becomes a plain tuple).
    if (type == Type::Tuple && held->size() == 1) {
        const Value only = held.get()[0];
        if (only.is_ref() && only.entry()->kind() == HeapKind::Tuple) return CallResult(clone_value(only, vm.heap));
    }
    if (held->size() == 1) {
        std::expected<std::vector<Value>, RunError> collected = collect_iterable(vm, held.get()[0]);
        if (!collected) return std::unexpected(std::move(collected.error()));
        items = std::move(*collected);
    }
    if (type == Type::Tuple) return CallResult(allocate_tuple(items, vm.heap));
    List list;
    for (const Value& v : items) list.contains_refs |= v.is_ref();
    list.items = std::move(items);
    return CallResult(vm.heap.allocate_value(std::move(list)));
}

// iter(object): the object's iterator; iter(callable, sentinel): a callable iterator.
CallOutcome call_iter(VM& vm, ArgValues&& args) {
    if (auto* one = std::get_if<args::One>(&args.form)) {
        const Value x = one->a;
        if (x.is_ref() && x.entry()->kind() == HeapKind::Instance) {
            // A user __iter__ runs as Python code, through the iteration helper.
            const Value helper_args[3] = {
                x, Value::module_function(static_cast<uint8_t>(FunctionModule::Frozen), static_cast<uint32_t>(FrozenFunction::GetIter)),
                Value::module_function(static_cast<uint8_t>(FunctionModule::Frozen),
                                       static_cast<uint32_t>(FrozenFunction::ValidateIterator))};
            return setup_frozen_call(vm, FrozenFunctionKind::BuiltinsIter, helper_args);
        }
        std::expected<Value, RunError> r = iterator_of(vm, x);
        vm.heap.release(x);
        return outcome_of(std::move(r));
    }
    if (auto* two = std::get_if<args::Two>(&args.form)) {
        const Value callable = two->a, sentinel = two->b;
        std::expected<Value, RunError> r = builtin_iter_sentinel(vm, callable, sentinel);
        vm.heap.release(callable);
        vm.heap.release(sentinel);
        return outcome_of(std::move(r));
    }
    const size_t given = args.positional_count();
    const bool keywords = args.has_keywords();
    drop_with_heap(std::move(args), vm.heap);
    if (keywords) return std::unexpected(type_error_no_kwargs("iter"));
    if (given == 0) return std::unexpected(type_error_at_least_args("iter", 1, 0));
    return std::unexpected(type_error_at_most_args("iter", 2, given));
}

IndexHookFn float_hook(VM& vm) {
    return [&vm](const Value& v) -> std::expected<std::optional<Value>, RunError> {
        if (v.is_ref() && v.entry()->kind() == HeapKind::Instance) return call_instance_dunder_int(vm, v, "__index__");
        return std::optional<Value>();
    };
}

// float(x=0.0, /)
CallOutcome call_float(VM& vm, ArgValues&& args) {
    if (args.is_empty()) return CallResult(Value::floating(0.0));
    if (!std::holds_alternative<args::One>(args.form)) {
        // Keywords are not counted: float(x=1) reports 0 arguments.
        const size_t given = args.positional_count();
        drop_with_heap(std::move(args), vm.heap);
        return std::unexpected(type_error_at_most_args("float", 1, given));
    }
    HeapGuard<Value> held_x(std::get<args::One>(std::exchange(args.form, args::Empty{})).a, vm.heap);
    const Value x = held_x.get();
    if (value_py_type(x, vm.heap, vm.interns) == TypeRef::of(Type::Bytes)) {
        // ASCII bytes are read as the text they spell.
        const std::string_view bytes = bytes_operand_text(vm, x).value_or("");
        bool ascii = true;
        for (unsigned char c : bytes) ascii &= c < 0x80;
        if (ascii)
            if (std::optional<double> d = parse_float_text(bytes)) return CallResult(Value::floating(*d));
        std::expected<Value, RunError> shown = py_repr(vm, x);
        if (!shown) return std::unexpected(std::move(shown.error()));
        HeapGuard<Value> held(*shown, vm.heap);
        return std::unexpected(RunError::exc(
            ExcType::ValueError, fmt::format("could not convert string to float: {}", str_value_text(*shown, vm.heap, vm.interns).value_or(""))));
    }
    if (std::optional<std::string_view> text = str_value_text(x, vm.heap, vm.interns)) {
        if (std::optional<double> d = parse_float_text(*text)) return CallResult(Value::floating(*d));
        std::expected<Value, RunError> shown = py_repr(vm, x);
        if (!shown) return std::unexpected(std::move(shown.error()));
        HeapGuard<Value> held(*shown, vm.heap);
        return std::unexpected(RunError::exc(
            ExcType::ValueError, fmt::format("could not convert string to float: {}", str_value_text(*shown, vm.heap, vm.interns).value_or(""))));
    }
    if (is_decimal_value(x)) {
        std::expected<double, RunError> f = decimal_to_float(x.entry()->data<Decimal>());
        if (!f) return std::unexpected(std::move(f.error()));
        return CallResult(Value::floating(*f));
    }
    if (x.is_ref() && x.entry()->kind() == HeapKind::Instance) {
        DunderResult f = call_instance_dunder(vm, x, "__float__", ArgValues{});
        if (!f) return std::unexpected(std::move(f.error()));
        if (*f) {
            HeapGuard<Value> held(**f, vm.heap);
            if (!held->is_float())
                return std::unexpected(RunError::exc(ExcType::TypeError, fmt::format("{}.__float__ returned non-float (type {})",
                                                                                     value_type_name(vm, x), value_type_name(vm, held.get()))));
            return CallResult(held.get());
        }
    }
    std::expected<std::optional<double>, RunError> d = py_float_operand(x, vm.heap, vm.interns, float_hook(vm));
    if (!d) return std::unexpected(std::move(d.error()));
    if (!*d)
        return std::unexpected(RunError::exc(ExcType::TypeError, fmt::format("float() argument must be a string or a real number, not '{}'",
                                                                             value_type_name(vm, x))));
    return CallResult(Value::floating(**d));
}

// set(iterable=(), /) and frozenset(iterable=(), /): keywords count as no argument in the
// count error; frozenset(f) of a frozenset is f itself.
CallOutcome call_set(VM& vm, Type type, ArgValues&& args) {
    const bool frozen = type == Type::FrozenSet;
    std::expected<std::optional<Value>, RunError> given = take_at_most_one(std::move(args), frozen ? "frozenset" : "set", vm.heap);
    if (!given) return std::unexpected(std::move(given.error()));
    if (!*given) return CallResult(frozen ? vm.heap.allocate_value(FrozenSet{}) : vm.heap.allocate_value(Set{}));
    HeapGuard<Value> iterable(**given, vm.heap);
    if (frozen && iterable->is_ref() && iterable->entry()->kind() == HeapKind::FrozenSet) return CallResult(iterable.take());
    std::expected<SetStorage, RunError> table = set_from_iterable(vm, iterable.get(), SetHashMode::SetElement);
    if (!table) return std::unexpected(std::move(table.error()));
    if (frozen) return CallResult(vm.heap.allocate_value(FrozenSet{std::move(*table)}));
    return CallResult(vm.heap.allocate_value(Set{std::move(*table)}));
}

// dict(mapping_or_iterable=(), /, **kwargs)
CallOutcome call_dict(VM& vm, ArgValues&& args) {
    Heap& heap = vm.heap;
    ArgValues::Sources sources = std::move(args).into_sources();
    HeapGuard<PositionalArgs> positional(std::move(sources.positional), heap);
    HeapGuard<KwargsValues> keywords(std::move(sources.keywords), heap);
    if (positional->size() > 1) return std::unexpected(type_error_at_most_args("dict", 1, positional->size()));
    HeapGuard<Value> result(heap.allocate_value(Dict{}), heap);
    Dict& dict = result->entry()->data<Dict>();
    auto store = [&](Value key, Value value) -> std::expected<void, RunError> {
        auto r = dict_set_item(dict, key, value, vm);
        if (!r) return std::unexpected(std::move(r.error()));
        if (*r) heap.release(**r);
        return {};
    };
    if (!positional->empty()) {
        const Value source = positional->remaining()[0];
        if (source.is_ref() && source.entry()->kind() == HeapKind::Dict) {
            std::expected<std::vector<ValuePair>, RunError> pairs = dict_clone_pairs(source.entry()->data<Dict>(), heap);
            if (!pairs) return std::unexpected(std::move(pairs.error()));
            HeapGuard<std::vector<ValuePair>> held(std::move(*pairs), heap);
            for (ValuePair& pair : held.get()) {
                const Value key = std::exchange(pair.first, Value::none());
                const Value value = std::exchange(pair.second, Value::none());
                if (auto r = store(key, value); !r) return std::unexpected(std::move(r.error()));
            }
        } else {
            std::expected<std::vector<Value>, RunError> items = collect_items(vm, source);
            if (!items) return std::unexpected(std::move(items.error()));
            HeapGuard<std::vector<Value>> held(std::move(*items), heap);
            for (size_t i = 0; i < held->size(); ++i) {
                std::expected<std::vector<Value>, RunError> pair = collect_items(vm, held.get()[i]);
                if (!pair) {
                    if (pair.error().is_catchable() && pair.error().exc_type() == ExcType::TypeError)
                        return std::unexpected(RunError::exc(
                            ExcType::TypeError, fmt::format("cannot convert dictionary update sequence element #{} to a sequence", i)));
                    return std::unexpected(std::move(pair.error()));
                }
                HeapGuard<std::vector<Value>> two(std::move(*pair), heap);
                if (two->size() != 2)
                    return std::unexpected(RunError::exc(
                        ExcType::ValueError,
                        fmt::format("dictionary update sequence element #{} has length {}; 2 is required", i, two->size())));
                std::vector<Value> kv = two.take();
                if (auto r = store(kv[0], kv[1]); !r) return std::unexpected(std::move(r.error()));
            }
        }
    }
    HeapGuard<KwargsIter> named(KwargsIter(keywords.take()), heap);
    while (auto kw = named->next())
        if (auto r = store(kw->first, kw->second); !r) return std::unexpected(std::move(r.error()));
    return CallResult(result.take());
}

CallOutcome call_exception(VM& vm, ExcType type, ArgValues&& args) {
    std::expected<PositionalArgs, RunError> positional = std::move(args).positional_only(types::exc_type_name(type), vm.heap);
    if (!positional) return std::unexpected(std::move(positional.error()));
    std::vector<Value> values;
    extend_values_from_positional(values, std::move(*positional));
    HeapGuard<std::vector<Value>> held(std::move(values), vm.heap);
    const ValueTextFn text_of = [&vm](const Value& v, bool repr) { return repr ? py_repr_text(vm, v) : py_str_text(vm, v); };
    return outcome_of(call_exception_type(type, held.get(), vm.heap, vm.interns, text_of));
}

}  // namespace

CallOutcome call_builtin_type(VM& vm, Type type, ArgValues&& args) {
    if (std::optional<ExcType> e = type_exc_type(type)) return call_exception(vm, *e, std::move(args));
    switch (type) {
        case Type::Str:
            return call_str(vm, std::move(args));
        case Type::Int:
            return outcome_of(builtin_int(vm, std::move(args)));
        case Type::Bool:
            return outcome_of(builtin_bool(vm, std::move(args)));
        case Type::Range:
            return outcome_of(call_range(vm, std::move(args)));
        case Type::Slice:
            return outcome_of(call_slice(vm, std::move(args)));
        case Type::Type:
            return outcome_of(builtin_type(vm, std::move(args)));
        case Type::List:
        case Type::Tuple:
            return call_sequence(vm, type, std::move(args));
        case Type::Iterator:
            return call_iter(vm, std::move(args));
        case Type::Float:
            return call_float(vm, std::move(args));
        case Type::Set:
        case Type::FrozenSet:
            return call_set(vm, type, std::move(args));
        case Type::Dict:
            return call_dict(vm, std::move(args));
        case Type::Map:
            return builtin_map(vm, std::move(args));
        case Type::Filter:
            return builtin_filter(vm, std::move(args));
        case Type::Complex:
            return outcome_of(builtin_complex(vm, std::move(args)));
        case Type::Bytes:
            return outcome_of(builtin_bytes(vm, std::move(args)));
        case Type::ForwardRef:
            return forward_ref_new(vm, std::move(args));
        case Type::Partial:
            return outcome_of(partial_new(vm, std::move(args)));
        case Type::DefaultDict:
            return outcome_of(defaultdict_new(vm, std::move(args)));
        case Type::Counter:
            return outcome_of(counter_new(vm, std::move(args)));
        case Type::ItertoolsCount:
        case Type::ItertoolsRepeat:
        case Type::ItertoolsPairwise:
        case Type::ItertoolsCompress:
        case Type::ItertoolsIslice:
        case Type::ItertoolsChain:
        case Type::ItertoolsCycle:
        case Type::ItertoolsTakeWhile:
        case Type::ItertoolsDropWhile:
        case Type::ItertoolsFilterFalse:
        case Type::ItertoolsStarMap:
        case Type::ItertoolsAccumulate:
        case Type::ItertoolsBatched:
        case Type::ItertoolsZipLongest:
        case Type::ItertoolsCombinations:
        case Type::ItertoolsCombinationsWithReplacement:
        case Type::ItertoolsPermutations:
        case Type::ItertoolsProduct:
        case Type::ItertoolsGroupBy:
        case Type::ItertoolsGrouper:
        case Type::ItertoolsTee:
        case Type::ItertoolsTeeDataObject:
            return outcome_of(construct_itertools_type(vm, type, std::move(args)));
        case Type::Blake2b:
        case Type::Blake2s:
            return outcome_of(blake2_type_call(vm, type, std::move(args)));
        case Type::Random:
            return random_new(vm, std::move(args));
        case Type::Path:
            return path_new(vm, std::move(args));
        case Type::CsvDialect:
        case Type::CsvDictReader:
        case Type::CsvDictWriter:
            return csv_type_call(vm, type, std::move(args));
        case Type::Deque:
            return outcome_of(deque_new(vm, std::move(args)));
        case Type::Union:
            drop_with_heap(std::move(args), vm.heap);
            return std::unexpected(union_new_error());
        case Type::Date:
        case Type::DateTime:
        case Type::Time:
        case Type::TimeDelta:
        case Type::TimeZone:
            return datetime_type_call(vm, type, std::move(args));
        case Type::Decimal:
            return outcome_of(decimal_new(vm, std::move(args)));
        case Type::DecimalContext:
            return outcome_of(context_new(vm, std::move(args)));
        default:
            drop_with_heap(std::move(args), vm.heap);
            // The types without a constructor: iterators, views, functions, modules, files, ...
            return std::unexpected(type_error_cannot_create(type_name(type)));
    }
}

}  // namespace orvik
