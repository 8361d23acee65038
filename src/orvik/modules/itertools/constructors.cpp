// The constructors of the itertools types and the module functions tee and chain.from_iterable.
// Every constructor owns its arguments: what does not end up in the new object is released on
// every path. Only combinations, combinations_with_replacement, permutations and product consume
// their input (into pools); the others at most obtain iterators.
#include <fmt/format.h>

#include "orvik/args/bind_native.h"
#include "orvik/bytecode/vm/dunder.h"
#include "orvik/bytecode/vm/native_calls.h"
#include "orvik/containers/iteration.h"
#include "orvik/errors/exception_private.h"
#include "orvik/heap/heap.h"
#include "orvik/heap/release.h"
#include "orvik/modules/itertools/itertools.h"
#include "orvik/modules/module_functions.h"
#include "orvik/numbers/index_conversion.h"
#include "orvik/operators/operators.h"
#include "orvik/types/itertools.h"
#include "orvik/types/tuple.h"

namespace orvik {

using namespace itertools;

namespace {

using P = NativeParam;
using Made = std::expected<Value, RunError>;

Value make(VM& vm, Itertools::State state) { return vm.heap.allocate_value(Itertools{std::move(state)}); }

// An owned argument, released unless taken.
struct Arg : HeapGuard<Value> {
    Arg(VM& vm, std::optional<Value> v) : HeapGuard<Value>(v.value_or(Value::absent()), vm.heap) {}
    bool given() const { return get().is_present(); }
};

// The call's arguments bound to `s`, by parameter: a missing required argument is reported
// before the binder's deferred errors (an unknown or repeated keyword).
std::expected<NativeArgValues, RunError> bind(VM& vm, const NativeSignature& s, ArgValues&& args) {
    HeapGuard<ArgSlots> slots(ArgSlots(s), vm.heap);
    if (auto bound = bind_native_args(s, slots.get(), std::move(args), vm); !bound)
        return std::unexpected(std::move(bound.error()));
    for (size_t i = 0; i < s.params.size(); ++i)
        if (s.params[i].required && !slots->has(i)) return std::unexpected(missing_argument_error(s, i));
    if (auto e = slots->take_error()) return std::unexpected(std::move(*e));
    NativeArgValues values{};
    for (size_t i = 0; i < s.params.size(); ++i) values[i] = slots->take(i);
    return values;
}

// An integer argument: a bool as 0 or 1, anything else through the index conversion (OverflowError
// beyond the signed 64-bit range).
std::expected<int64_t, RunError> int_argument(VM& vm, Value v) {
    if (v.is(ValueKind::Bool)) return v.as_bool() ? 1 : 0;
    return py_index(v, vm.heap, vm.interns, instance_index_hook(vm),
                    [](const types::BigInt&) -> std::expected<int64_t, RunError> {
                        return std::unexpected(overflow_error_ssize_t());
                    });
}

// The iterator of an argument (consumed).
std::expected<Value, RunError> iterator_of_owned(VM& vm, Value iterable) {
    HeapGuard<Value> held(iterable, vm.heap);
    return py_iter(vm, held.get());
}

bool exact_number(Value v) {
    switch (v.kind()) {
        case ValueKind::Bool:
        case ValueKind::Int:
        case ValueKind::Float:
        case ValueKind::InternLongInt: return true;
        case ValueKind::Ref: return v.entry()->kind() == HeapKind::LongInt || v.entry()->kind() == HeapKind::Complex;
        default: return false;
    }
}

Value bool_as_int(Value v) { return v.is(ValueKind::Bool) ? Value::integer(v.as_bool() ? 1 : 0) : v; }

Made new_count(VM& vm, ArgValues&& args) {
    static const NativeSignature s = NativeSignature::make(
        "count", ArgErrorStyle::NamedDeferred, {P::positional("start", false), P::positional("step", false)});
    auto bound = bind(vm, s, std::move(args));
    if (!bound) return std::unexpected(std::move(bound.error()));
    Arg start(vm, (*bound)[0]), step(vm, (*bound)[1]);
    const Value first = start.given() ? start.get() : Value::integer(0);
    const Value stride = step.given() ? step.get() : Value::integer(1);
    if (!exact_number(first) || !exact_number(stride))
        return std::unexpected(RunError::exc(ExcType::TypeError, "a number is required"));
    start.take();
    step.take();
    return make(vm, Count{bool_as_int(first), bool_as_int(stride)});
}

Made new_repeat(VM& vm, ArgValues&& args) {
    static const NativeSignature s = NativeSignature::make(
        "repeat", ArgErrorStyle::NamedDeferred, {P::positional("object", true), P::positional("times", false)});
    auto bound = bind(vm, s, std::move(args));
    if (!bound) return std::unexpected(std::move(bound.error()));
    Arg object(vm, (*bound)[0]), times(vm, (*bound)[1]);
    if (!object.given()) ORVIK_UNREACHABLE("required FromArgs slot checked before build");
    std::optional<uint64_t> remaining;
    if (times.given()) {
        std::expected<int64_t, RunError> n = int_argument(vm, times.get());
        if (!n) return std::unexpected(std::move(n.error()));
        remaining = *n > 0 ? static_cast<uint64_t>(*n) : 0;
    }
    return make(vm, Repeat{object.take(), remaining});
}

// The signature of a callable taking (callable, iterable, /), in the positional wording.
const NativeSignature& predicate_signature(std::string_view name) {
    static const NativeSignature takewhile = NativeSignature::make(
        "takewhile", ArgErrorStyle::PositionalExpected,
        {P::positional_only("predicate", true), P::positional_only("iterable", true)});
    static const NativeSignature dropwhile = NativeSignature::make(
        "dropwhile", ArgErrorStyle::PositionalExpected,
        {P::positional_only("predicate", true), P::positional_only("iterable", true)});
    static const NativeSignature filterfalse = NativeSignature::make(
        "filterfalse", ArgErrorStyle::PositionalExpected,
        {P::positional_only("function", true), P::positional_only("iterable", true)});
    static const NativeSignature starmap = NativeSignature::make(
        "starmap", ArgErrorStyle::PositionalExpected,
        {P::positional_only("function", true), P::positional_only("iterable", true)});
    if (name == "takewhile") return takewhile;
    if (name == "dropwhile") return dropwhile;
    if (name == "filterfalse") return filterfalse;
    return starmap;
}

// The callable (unchecked) and the iterator of the iterable, both owned by the caller.
std::expected<std::pair<Value, Value>, RunError> callable_and_iterator(VM& vm, Value callable, Value iterable) {
    HeapGuard<Value> held(callable, vm.heap);
    std::expected<Value, RunError> it = iterator_of_owned(vm, iterable);
    if (!it) return std::unexpected(std::move(it.error()));
    return std::pair<Value, Value>{held.take(), *it};
}

Made new_predicate_kind(VM& vm, Type type, ArgValues&& args) {
    std::string_view name = type == Type::ItertoolsTakeWhile   ? "takewhile"
                            : type == Type::ItertoolsDropWhile ? "dropwhile"
                            : type == Type::ItertoolsFilterFalse ? "filterfalse"
                                                                 : "starmap";
    auto bound = bind(vm, predicate_signature(name), std::move(args));
    if (!bound) return std::unexpected(std::move(bound.error()));
    auto pair = callable_and_iterator(vm, *(*bound)[0], *(*bound)[1]);
    if (!pair) return std::unexpected(std::move(pair.error()));
    auto [callable, iterator] = *pair;
    switch (type) {
        case Type::ItertoolsTakeWhile: return make(vm, TakeWhile{callable, iterator});
        case Type::ItertoolsDropWhile: return make(vm, DropWhile{callable, iterator, true});
        case Type::ItertoolsFilterFalse: return make(vm, FilterFalse{callable, iterator});
        default: return make(vm, StarMap{callable, iterator});
    }
}

Made new_single_iterable(VM& vm, Type type, ArgValues&& args) {
    static const NativeSignature pairwise =
        NativeSignature::make("pairwise", ArgErrorStyle::PositionalExpected, {P::positional_only("iterable", true)});
    static const NativeSignature cycle =
        NativeSignature::make("cycle", ArgErrorStyle::PositionalExpected, {P::positional_only("iterable", true)});
    auto bound = bind(vm, type == Type::ItertoolsPairwise ? pairwise : cycle, std::move(args));
    if (!bound) return std::unexpected(std::move(bound.error()));
    std::expected<Value, RunError> it = iterator_of_owned(vm, *(*bound)[0]);
    if (!it) return std::unexpected(std::move(it.error()));
    if (type == Type::ItertoolsPairwise) return make(vm, Pairwise{*it, Value::absent()});
    return make(vm, Cycle{*it, {}, 0});
}

Made new_compress(VM& vm, ArgValues&& args) {
    static const NativeSignature s = NativeSignature::make(
        "compress", ArgErrorStyle::NamedDeferred, {P::positional("data", true), P::positional("selectors", true)});
    auto bound = bind(vm, s, std::move(args));
    if (!bound) return std::unexpected(std::move(bound.error()));
    Arg selectors(vm, (*bound)[1]);
    std::expected<Value, RunError> data = iterator_of_owned(vm, *(*bound)[0]);
    if (!data) return std::unexpected(std::move(data.error()));
    HeapGuard<Value> held_data(*data, vm.heap);
    std::expected<Value, RunError> sel = iterator_of_owned(vm, selectors.take());
    if (!sel) return std::unexpected(std::move(sel.error()));
    return make(vm, Compress{held_data.take(), *sel, false});
}

// An islice index: None (no value), a bool, or an index of 0 to sys.maxsize; every other value
// and every catchable conversion error is the ValueError `invalid` names (a resource error passes
// through).
RunError islice_error(int which) {
    static constexpr const char* kTexts[] = {
        "Stop argument for islice() must be None or an integer: 0 <= x <= sys.maxsize.",
        "Indices for islice() must be None or an integer: 0 <= x <= sys.maxsize.",
        "Step for islice() must be a positive integer or None.",
    };
    return RunError::exc(ExcType::ValueError, kTexts[which]);
}
constexpr int kStopError = 0, kIndicesError = 1, kStepError = 2;

std::expected<std::optional<uint64_t>, RunError> islice_index(VM& vm, Value v, int invalid) {
    if (v.is_none()) return std::nullopt;
    std::expected<int64_t, RunError> n = int_argument(vm, v);
    if (!n) {
        if (!n.error().is_catchable()) return std::unexpected(std::move(n.error()));
        return std::unexpected(islice_error(invalid));
    }
    if (*n < 0) return std::unexpected(islice_error(invalid));
    return static_cast<uint64_t>(*n);
}

Made new_islice(VM& vm, ArgValues&& args) {
    static const NativeSignature s = NativeSignature::make(
        "islice", ArgErrorStyle::PositionalExpected,
        {P::positional_only("iterable", true), P::positional_only("first", true), P::positional_only("second", false),
         P::positional_only("third", false)});
    auto bound = bind(vm, s, std::move(args));
    if (!bound) return std::unexpected(std::move(bound.error()));
    Arg iterable(vm, (*bound)[0]), first(vm, (*bound)[1]), second(vm, (*bound)[2]), third(vm, (*bound)[3]);
    uint64_t start = 0;
    std::optional<uint64_t> stop;
    if (!second.given()) {
        auto s1 = islice_index(vm, first.get(), kStopError);
        if (!s1) return std::unexpected(std::move(s1.error()));
        stop = *s1;
    } else {
        auto a = islice_index(vm, first.get(), kIndicesError);
        if (!a) return std::unexpected(std::move(a.error()));
        start = a->value_or(0);
        auto b = islice_index(vm, second.get(), kIndicesError);
        if (!b) return std::unexpected(std::move(b.error()));
        stop = *b;
    }
    uint64_t step = 1;
    if (third.given() && !third.get().is_none()) {
        auto c = islice_index(vm, third.get(), kStepError);
        if (!c) return std::unexpected(std::move(c.error()));
        if (**c == 0) return std::unexpected(islice_error(kStepError));
        step = **c;
    }
    std::expected<Value, RunError> it = iterator_of_owned(vm, iterable.take());
    if (!it) return std::unexpected(std::move(it.error()));
    return make(vm, Islice{*it, 0, start, stop, step});
}

Made new_chain(VM& vm, ArgValues&& args) {
    std::expected<PositionalArgs, RunError> positional = std::move(args).positional_only("chain", vm.heap);
    if (!positional) return std::unexpected(std::move(positional.error()));
    std::vector<Value> iterables;
    extend_values_from_positional(iterables, std::move(*positional));
    Itertools::State state(std::in_place_type<Chain>);
    std::get<ChainArgs>(std::get<Chain>(state).sources).iterables = std::move(iterables);
    return make(vm, std::move(state));
}

Made new_accumulate(VM& vm, ArgValues&& args) {
    static const NativeSignature s = NativeSignature::make(
        "accumulate", ArgErrorStyle::NamedDeferred,
        {P::positional("iterable", true), P::positional("func", false), P::keyword_only("initial")});
    auto bound = bind(vm, s, std::move(args));
    if (!bound) return std::unexpected(std::move(bound.error()));
    Arg initial(vm, (*bound)[2]);
    auto pair = callable_and_iterator(vm, (*bound)[1].value_or(Value::none()), *(*bound)[0]);
    if (!pair) return std::unexpected(std::move(pair.error()));
    const bool pending = initial.given() && !initial.get().is_none();
    const Value total = pending ? initial.take() : Value::absent();
    return make(vm, Accumulate{pair->second, pair->first, total, pending});
}

Made new_batched(VM& vm, ArgValues&& args) {
    static const NativeSignature s = NativeSignature::make(
        "batched", ArgErrorStyle::NamedDeferred,
        {P::positional("iterable", true), P::positional("n", true), P::keyword_only("strict")});
    auto bound = bind(vm, s, std::move(args));
    if (!bound) return std::unexpected(std::move(bound.error()));
    Arg iterable(vm, (*bound)[0]), n(vm, (*bound)[1]), strict(vm, (*bound)[2]);
    bool is_strict = false;
    if (strict.given()) {
        std::expected<bool, RunError> truth = value_truth(vm, strict.get());
        if (!truth) return std::unexpected(std::move(truth.error()));
        is_strict = *truth;
    }
    std::expected<int64_t, RunError> size = int_argument(vm, n.get());
    if (!size) return std::unexpected(std::move(size.error()));
    if (*size < 1) return std::unexpected(RunError::exc(ExcType::ValueError, "n must be at least one"));
    std::expected<Value, RunError> it = iterator_of_owned(vm, iterable.take());
    if (!it) return std::unexpected(std::move(it.error()));
    return make(vm, Batched{*it, static_cast<uint64_t>(*size), is_strict});
}

Made new_zip_longest(VM& vm, ArgValues&& args) {
    static const NativeSignature s = NativeSignature::make("zip_longest", ArgErrorStyle::Builtin,
                                                           {P::keyword_only("fillvalue")}, {.accepts_var_args = true});
    HeapGuard<ArgSlots> slots(ArgSlots(s), vm.heap);
    if (auto bound = bind_native_args(s, slots.get(), std::move(args), vm); !bound)
        return std::unexpected(std::move(bound.error()));
    if (auto e = slots->take_error()) return std::unexpected(std::move(*e));
    Arg fill(vm, slots->take(0));
    std::vector<Value> iterables = std::move(slots->var_args);
    slots->var_args.clear();
    HeapGuard<std::vector<Value>> rest(std::move(iterables), vm.heap);
    HeapGuard<std::vector<Value>> sources(std::vector<Value>{}, vm.heap);
    sources->reserve(rest->size());
    for (Value& iterable : rest.get()) {
        std::expected<Value, RunError> it = iterator_of_owned(vm, std::exchange(iterable, Value::none()));
        if (!it) return std::unexpected(std::move(it.error()));
        sources->push_back(*it);
    }
    const uint64_t active = sources->size();
    const Value fillvalue = fill.given() ? fill.take() : Value::none();
    return make(vm, ZipLongest{sources.take(), fillvalue, active});
}

Made new_groupby(VM& vm, ArgValues&& args) {
    static const NativeSignature s = NativeSignature::make(
        "groupby", ArgErrorStyle::NamedDeferred, {P::positional("iterable", true), P::positional("key", false)});
    auto bound = bind(vm, s, std::move(args));
    if (!bound) return std::unexpected(std::move(bound.error()));
    auto pair = callable_and_iterator(vm, (*bound)[1].value_or(Value::none()), *(*bound)[0]);
    if (!pair) return std::unexpected(std::move(pair.error()));
    GroupBy g;
    g.source = pair->second;
    g.keyfunc = pair->first;
    return make(vm, std::move(g));
}

// ---- the pool constructors and tee --------------------------------------------------------

// A pool: every item of the iterable (consumed).
std::expected<std::vector<Value>, RunError> pool_of(VM& vm, Value iterable) {
    HeapGuard<Value> held(iterable, vm.heap);
    return collect_iterable(vm, held.get());
}

RunError negative_r() { return RunError::exc(ExcType::ValueError, "r must be non-negative"); }

Made new_combinations(VM& vm, Value iterable, Value r_value, bool replacement) {
    HeapGuard<Value> held_iterable(iterable, vm.heap);
    std::expected<int64_t, RunError> r;
    {
        HeapGuard<Value> held_r(r_value, vm.heap);
        r = int_argument(vm, held_r.get());
    }
    if (!r) return std::unexpected(std::move(r.error()));
    std::expected<std::vector<Value>, RunError> pool = pool_of(vm, held_iterable.take());
    if (!pool) return std::unexpected(std::move(pool.error()));
    HeapGuard<std::vector<Value>> held_pool(std::move(*pool), vm.heap);
    if (*r < 0) return std::unexpected(negative_r());
    const auto count = static_cast<uint64_t>(*r);
    const uint64_t n = held_pool->size();
    Combinations c;
    c.replacement = replacement;
    if (!replacement) {
        if (count > n) {
            c.phase = Phase::Done;
        } else {
            c.indices.resize(count);
            for (uint64_t i = 0; i < count; ++i) c.indices[i] = i;
        }
    } else if (n == 0) {
        c.phase = count > 0 ? Phase::Done : Phase::Fresh;
    } else {
        if (count > static_cast<uint64_t>(INT64_MAX) / 8) return std::unexpected(RunError::exc(ExcType::MemoryError));
        if (auto e = itertools_memory_precheck(vm, count * 24)) return std::unexpected(std::move(*e));
        c.indices.assign(count, 0);
    }
    c.pool = held_pool.take();
    return make(vm, std::move(c));
}

Made new_combinations_call(VM& vm, Type type, ArgValues&& args) {
    static const NativeSignature plain = NativeSignature::make(
        "combinations", ArgErrorStyle::NamedDeferred, {P::positional("iterable", true), P::positional("r", true)});
    static const NativeSignature with = NativeSignature::make("combinations_with_replacement", ArgErrorStyle::NamedDeferred,
                                                              {P::positional("iterable", true), P::positional("r", true)});
    const bool replacement = type == Type::ItertoolsCombinationsWithReplacement;
    auto bound = bind(vm, replacement ? with : plain, std::move(args));
    if (!bound) return std::unexpected(std::move(bound.error()));
    return new_combinations(vm, *(*bound)[0], *(*bound)[1], replacement);
}

Made new_permutations(VM& vm, ArgValues&& args) {
    static const NativeSignature s = NativeSignature::make(
        "permutations", ArgErrorStyle::NamedDeferred, {P::positional("iterable", true), P::positional("r", false)});
    auto bound = bind(vm, s, std::move(args));
    if (!bound) return std::unexpected(std::move(bound.error()));
    Arg r_arg(vm, (*bound)[1]);
    std::expected<std::vector<Value>, RunError> pool = pool_of(vm, *(*bound)[0]);
    if (!pool) return std::unexpected(std::move(pool.error()));
    HeapGuard<std::vector<Value>> held_pool(std::move(*pool), vm.heap);
    const uint64_t n = held_pool->size();
    uint64_t r = n;
    if (r_arg.given() && !r_arg.get().is_none()) {
        const Value v = r_arg.get();
        const bool is_int = v.is(ValueKind::Bool) || v.is_int() || v.is(ValueKind::InternLongInt) ||
                            (v.is_ref() && v.entry()->kind() == HeapKind::LongInt);
        if (!is_int) return std::unexpected(RunError::exc(ExcType::TypeError, "Expected int as r"));
        std::expected<int64_t, RunError> given = int_argument(vm, v);
        if (!given) return std::unexpected(std::move(given.error()));
        if (*given < 0) return std::unexpected(negative_r());
        r = static_cast<uint64_t>(*given);
    }
    Permutations p;
    p.r = r;
    if (r > n) {
        p.phase = Phase::Done;
    } else {
        p.indices.resize(n);
        for (uint64_t i = 0; i < n; ++i) p.indices[i] = i;
        p.cycles.resize(r);
        for (uint64_t i = 0; i < r; ++i) p.cycles[i] = n - i;
    }
    p.pool = held_pool.take();
    return make(vm, std::move(p));
}

Made new_product(VM& vm, ArgValues&& args) {
    static const NativeSignature s = NativeSignature::make("product", ArgErrorStyle::Builtin, {P::keyword_only("repeat")},
                                                           {.accepts_var_args = true});
    HeapGuard<ArgSlots> slots(ArgSlots(s), vm.heap);
    if (auto bound = bind_native_args(s, slots.get(), std::move(args), vm); !bound)
        return std::unexpected(std::move(bound.error()));
    if (auto e = slots->take_error()) return std::unexpected(std::move(*e));
    Arg repeat_arg(vm, slots->take(0));
    HeapGuard<std::vector<Value>> iterables(std::exchange(slots->var_args, {}), vm.heap);
    int64_t repeat = 1;
    if (repeat_arg.given()) {
        std::expected<int64_t, RunError> n = int_argument(vm, repeat_arg.get());
        if (!n) return std::unexpected(std::move(n.error()));
        if (*n < 0) return std::unexpected(RunError::exc(ExcType::ValueError, "repeat argument cannot be negative"));
        repeat = *n;
    }
    const uint64_t count = iterables->size();
    uint64_t positions = 0;
    if (repeat > 0 && (__builtin_mul_overflow(count, static_cast<uint64_t>(repeat), &positions) ||
                       positions >= (uint64_t{1} << 60)))
        return std::unexpected(RunError::exc(ExcType::OverflowError, "repeat argument too large"));
    Product p;
    if (repeat > 0) {
        HeapGuard<std::vector<std::vector<Value>>> pools(std::vector<std::vector<Value>>{}, vm.heap);
        pools->reserve(count);
        for (Value& iterable : iterables.get()) {
            std::expected<std::vector<Value>, RunError> pool = pool_of(vm, std::exchange(iterable, Value::none()));
            if (!pool) return std::unexpected(std::move(pool.error()));
            pools->push_back(std::move(*pool));
        }
        bool any_empty = false;
        for (const std::vector<Value>& pool : pools.get()) any_empty = any_empty || pool.empty();
        if (!any_empty) {
            const uint64_t estimate = positions > UINT64_MAX / 24 ? UINT64_MAX : positions * 24;
            if (auto e = itertools_memory_precheck(vm, estimate)) return std::unexpected(std::move(*e));
        }
        p.pools = pools.take();
    }
    // The odometer's start: no positions produce one empty tuple, an empty pool nothing.
    bool any_empty = false;
    for (const std::vector<Value>& pool : p.pools) any_empty = any_empty || pool.empty();
    if (positions > 0 && any_empty) {
        p.phase = Phase::Done;
    } else {
        p.indices.assign(positions, 0);
        p.phase = Phase::Fresh;
    }
    return make(vm, std::move(p));
}

Made itertools_tee(VM& vm, ArgValues&& args) {
    static const NativeSignature s = NativeSignature::make(
        "tee", ArgErrorStyle::PositionalExpected, {P::positional_only("iterable", true), P::positional_only("n", false)},
        {.error_name = "itertools.tee"});
    auto bound = bind(vm, s, std::move(args));
    if (!bound) return std::unexpected(std::move(bound.error()));
    Arg iterable(vm, (*bound)[0]), n_arg(vm, (*bound)[1]);
    int64_t n = 2;
    if (n_arg.given()) {
        std::expected<int64_t, RunError> given = int_argument(vm, n_arg.get());
        if (!given) return std::unexpected(std::move(given.error()));
        if (*given < 0) return std::unexpected(RunError::exc(ExcType::ValueError, "n must be >= 0"));
        n = *given;
    }
    uint64_t estimate = 0;
    if (__builtin_mul_overflow(static_cast<uint64_t>(n), uint64_t{120}, &estimate))
        return std::unexpected(RunError::exc(ExcType::MemoryError));
    if (auto e = itertools_memory_precheck(vm, estimate)) return std::unexpected(std::move(*e));
    if (n == 0) return allocate_tuple({}, vm.heap);
    std::expected<Value, RunError> it = iterator_of_owned(vm, iterable.take());
    if (!it) return std::unexpected(std::move(it.error()));
    HeapGuard<Value> iterator(*it, vm.heap);
    std::vector<Value> tees;
    const Tee* given_tee = iterator->is_ref() && iterator->entry()->kind() == HeapKind::Itertools
                               ? std::get_if<Tee>(&iterator->entry()->data<Itertools>().state)
                               : nullptr;
    if (given_tee) {
        tees = make_tees(vm, given_tee->block, given_tee->index, static_cast<uint64_t>(n));
    } else {
        HeapGuard<Value> block(
            vm.heap.allocate_value(Itertools{TeeBlock{iterator.take(), {}, Value::absent(), false}}), vm.heap);
        tees = make_tees(vm, block.get(), 0, static_cast<uint64_t>(n));
    }
    return allocate_tuple(tees, vm.heap);
}

Made chain_from_iterable(VM& vm, ArgValues&& args) {
    std::expected<PositionalArgs, RunError> positional = std::move(args).positional_only("chain.from_iterable", vm.heap);
    if (!positional) return std::unexpected(std::move(positional.error()));
    if (positional->size() != 1) {
        const size_t given = positional->size();
        drop_with_heap(std::move(*positional), vm.heap);
        return std::unexpected(RunError::exc(
            ExcType::TypeError, fmt::format("chain.from_iterable() takes exactly one argument ({} given)", given)));
    }
    std::expected<Value, RunError> it = iterator_of_owned(vm, positional->take());
    if (!it) return std::unexpected(std::move(it.error()));
    Itertools::State state(std::in_place_type<Chain>);
    std::get<Chain>(state).sources.emplace<ChainOuter>(ChainOuter{*it});
    return make(vm, std::move(state));
}

}  // namespace

std::optional<RunError> itertools_memory_precheck(VM& vm, uint64_t estimate) {
    if (estimate <= ResourceTracker::kLargeResultThreshold) return std::nullopt;
    const ResourceTracker& tracker = vm.heap.tracker();
    if (!tracker.limits.max_memory) {
        if (estimate > kUnlimitedEstimateCeiling) return RunError::exc(ExcType::MemoryError);
        return std::nullopt;
    }
    if (auto e = tracker.check_memory(estimate)) return resource_error_into_exception(*e);
    return std::nullopt;
}

std::expected<Value, RunError> construct_itertools_type(VM& vm, Type type, ArgValues&& args) {
    switch (type) {
        case Type::ItertoolsCount: return new_count(vm, std::move(args));
        case Type::ItertoolsRepeat: return new_repeat(vm, std::move(args));
        case Type::ItertoolsPairwise:
        case Type::ItertoolsCycle: return new_single_iterable(vm, type, std::move(args));
        case Type::ItertoolsCompress: return new_compress(vm, std::move(args));
        case Type::ItertoolsIslice: return new_islice(vm, std::move(args));
        case Type::ItertoolsChain: return new_chain(vm, std::move(args));
        case Type::ItertoolsTakeWhile:
        case Type::ItertoolsDropWhile:
        case Type::ItertoolsFilterFalse:
        case Type::ItertoolsStarMap: return new_predicate_kind(vm, type, std::move(args));
        case Type::ItertoolsAccumulate: return new_accumulate(vm, std::move(args));
        case Type::ItertoolsBatched: return new_batched(vm, std::move(args));
        case Type::ItertoolsZipLongest: return new_zip_longest(vm, std::move(args));
        case Type::ItertoolsCombinations:
        case Type::ItertoolsCombinationsWithReplacement: return new_combinations_call(vm, type, std::move(args));
        case Type::ItertoolsPermutations: return new_permutations(vm, std::move(args));
        case Type::ItertoolsProduct: return new_product(vm, std::move(args));
        case Type::ItertoolsGroupBy: return new_groupby(vm, std::move(args));
        case Type::ItertoolsGrouper:
        case Type::ItertoolsTee:
        case Type::ItertoolsTeeDataObject:
            drop_with_heap(std::move(args), vm.heap);
            return std::unexpected(
                RunError::exc(ExcType::TypeError, fmt::format("cannot create '{}' instances", type_name(type))));
        default: ORVIK_UNREACHABLE("{} is not an itertools type", type_name(type));
    }
}

std::optional<Value> chain_type_attribute(std::string_view name) {
    if (name != "from_iterable") return std::nullopt;
    return Value::module_function(static_cast<uint8_t>(FunctionModule::Itertools),
                                  static_cast<uint32_t>(ItertoolsFunction::ChainFromIterable));
}

ValueResult dispatch_itertools(VM& vm, uint32_t function, ArgValues&& args) {
    switch (static_cast<ItertoolsFunction>(function)) {
        case ItertoolsFunction::Tee: return itertools_tee(vm, std::move(args));
        case ItertoolsFunction::ChainFromIterable: return chain_from_iterable(vm, std::move(args));
    }
    drop_with_heap(std::move(args), vm.heap);
    ORVIK_UNREACHABLE("itertools has two functions");
}

}  // namespace orvik
