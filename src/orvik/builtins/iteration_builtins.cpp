// The builtins that consume or wrap iterables: all, any, sum, enumerate, zip, reversed, min, max,
// sorted, map, filter, and iter(callable, sentinel) and next(iterator, default).
#include <cmath>

#include <fmt/format.h>

#include "orvik/args/bind_native.h"
#include "orvik/builtins/builtins.h"
#include "orvik/builtins/frozen_helpers.h"
#include "orvik/builtins/iteration.h"
#include "orvik/bytecode/vm/loop_services.h"
#include "orvik/bytecode/vm/sync_call.h"
#include "orvik/containers/list_ops.h"
#include "orvik/errors/exception_private.h"
#include "orvik/heap/heap.h"
#include "orvik/modules/module_functions.h"
#include "orvik/numbers/float_ops.h"
#include "orvik/numbers/int_ops.h"
#include "orvik/operators/operators.h"
#include "orvik/types/iterators.h"
#include "orvik/types/list.h"
#include "orvik/types/numbers.h"
#include "orvik/types/str_value.h"
#include "orvik/types/tuple.h"
#include "orvik/value/value_view.h"

namespace orvik {

namespace {

using Item = std::expected<std::optional<Value>, RunError>;

// The positional values and keywords of a call, each released unless taken.
struct Split {
    HeapGuard<PositionalArgs> positional;
    HeapGuard<std::vector<std::pair<Value, Value>>> keywords;
};

Split split_args(VM& vm, ArgValues&& args) {
    ArgValues::Sources sources = std::move(args).into_sources();
    std::vector<std::pair<Value, Value>> pairs;
    KwargsIter it(std::move(sources.keywords));
    while (auto kw = it.next()) pairs.push_back(*kw);
    return Split{HeapGuard<PositionalArgs>(std::move(sources.positional), vm.heap),
                 HeapGuard<std::vector<std::pair<Value, Value>>>(std::move(pairs), vm.heap)};
}

std::optional<std::string_view> keyword_text(VM& vm, const Value& key) { return str_value_text(key, vm.heap, vm.interns); }

// all() and any(): the first item whose truth is `decisive` ends the loop.
BuiltinResult all_or_any(VM& vm, Value iterable, bool decisive) {
    std::expected<Drain, RunError> drain = Drain::of(vm, iterable);
    if (!drain) return error_of(drain);
    for (;;) {
        Item item = drain->next();
        if (!item) return error_of(item);
        if (!*item) return Value::boolean(!decisive);
        HeapGuard<Value> held(**item, vm.heap);
        std::expected<bool, RunError> truth = value_truth(vm, held.get());
        if (!truth) return error_of(truth);
        if (*truth == decisive) return Value::boolean(decisive);
    }
}

// ---- sum ---------------------------------------------------------------------------------------

// The running total of sum(): floats and complex numbers are added in place with compensation;
// every other addition goes through `+`.
class SumTotal {
public:
    SumTotal(VM& vm, Value start) : vm_(vm), total_(start, vm.heap) { init_from_total(); }

    std::expected<void, RunError> add(Value item_value) {
        // An int total and an int or bool item add in place while the sum fits 64 bits.
        if (state_ == State::Int && total_->is_int() && (item_value.is_int() || item_value.is(ValueKind::Bool))) {
            const int64_t x = item_value.is_int() ? item_value.as_int() : int64_t{item_value.as_bool()};
            int64_t sum = 0;
            if (!__builtin_add_overflow(total_->as_int(), x, &sum)) {
                total_.get() = Value::integer(sum);
                return {};
            }
        }
        HeapGuard<Value> item(item_value, vm_.heap);
        if (state_ == State::Float || state_ == State::Complex) {
            std::expected<bool, RunError> fast = fast_add(item.get());
            if (!fast) return error_of(fast);
            if (*fast) return {};
        }
        materialise();
        const bool int_item = item->is_int() || item->is(ValueKind::Bool);
        OperatorResult sum = binary_op_reflected(vm_, BinaryOp::Add, total_.get(), item.get());
        if (!sum) return error_of(sum);
        vm_.heap.release(std::exchange(total_.get(), *sum));
        switch (state_) {
            case State::Int:
                if (!(int_item && total_->is_int())) init_from_total();
                break;
            case State::Float:
                if (is_complex(total_.get())) {
                    init_from_total();
                } else {
                    state_ = State::Generic;
                }
                break;
            default:
                state_ = State::Generic;
        }
        return {};
    }

    // Adds items[from, to) while the total is an int and they are ints or bools whose sum fits
    // 64 bits; returns the position of the first item left for add(). Immediates only: nothing
    // is counted or released, and no code runs.
    size_t add_int_run(std::span<const Value> items, size_t from, size_t to) {
        if (state_ != State::Int || !total_->is_int()) return from;
        int64_t sum = total_->as_int();
        const Value* const first = items.data() + from;
        const Value* const last = items.data() + to;
        const Value* p = first;
        for (; p != last; ++p) {
            int64_t x = 0;
            if (p->is_int()) {
                x = p->as_int();
            } else if (p->is(ValueKind::Bool)) {
                x = int64_t{p->as_bool()};
            } else {
                break;
            }
            int64_t next = 0;
            if (__builtin_add_overflow(sum, x, &next)) break;
            sum = next;
        }
        total_.get() = Value::integer(sum);
        return from + static_cast<size_t>(p - first);
    }

    Value finish() {
        materialise();
        return total_.take();
    }

private:
    enum class State : uint8_t { Int, Float, Complex, Generic };

    static bool is_complex(Value v) { return v.is_ref() && v.entry()->kind() == HeapKind::Complex; }

    void init_from_total() {
        const Value t = total_.get();
        if (t.is_int()) {
            state_ = State::Int;
        } else if (t.is_float()) {
            state_ = State::Float;
            real_ = t.as_float();
            real_c_ = 0.0;
        } else if (is_complex(t)) {
            state_ = State::Complex;
            const Complex& c = t.entry()->data<Complex>();
            real_ = c.real;
            imag_ = c.imag;
            real_c_ = imag_c_ = 0.0;
        } else {
            state_ = State::Generic;
        }
    }

    static void add_part(double& total, double& compensation, double x) {
        const double s = total + x;
        if (std::fabs(x) <= std::fabs(total)) {
            compensation += (total - s) + x;
        } else {
            compensation += (x - s) + total;
        }
        total = s;
    }

    static double part(double total, double compensation) {
        return compensation != 0.0 && std::isfinite(compensation) ? total + compensation : total;
    }

    std::expected<bool, RunError> fast_add(Value item) {
        if (is_complex(item)) {
            if (state_ != State::Complex) return false;
            const Complex& c = item.entry()->data<Complex>();
            add_part(real_, real_c_, c.real);
            add_part(imag_, imag_c_, c.imag);
            return true;
        }
        if (!(item.is(ValueKind::Bool) || item.is_int() || item.is_float() || item.is(ValueKind::InternLongInt) ||
              (item.is_ref() && item.entry()->kind() == HeapKind::LongInt)))
            return false;
        auto x = operand_as_float(item, vm_.heap, vm_.interns);
        if (!x) return std::unexpected(RunError::exc(std::move(x.error())));
        if (!*x) return false;
        add_part(real_, real_c_, **x);
        return true;
    }

    void materialise() {
        if (state_ == State::Float) {
            vm_.heap.release(std::exchange(total_.get(), Value::floating(part(real_, real_c_))));
        } else if (state_ == State::Complex) {
            const Value c = vm_.heap.allocate_value(Complex{part(real_, real_c_), part(imag_, imag_c_)});
            vm_.heap.release(std::exchange(total_.get(), c));
        }
    }

    VM& vm_;
    HeapGuard<Value> total_;
    State state_ = State::Generic;
    double real_ = 0.0, real_c_ = 0.0, imag_ = 0.0, imag_c_ = 0.0;
};

// ---- min and max ---------------------------------------------------------------------------------

BuiltinResult min_max(VM& vm, ArgValues&& args, bool is_max) {
    using P = NativeParam;
    static const NativeSignature max_signature = NativeSignature::make(
        "max", ArgErrorStyle::Builtin, {P::keyword_only("key"), P::keyword_only("default")}, NativeFlags{.accepts_var_args = true});
    static const NativeSignature min_signature = NativeSignature::make(
        "min", ArgErrorStyle::Builtin, {P::keyword_only("key"), P::keyword_only("default")}, NativeFlags{.accepts_var_args = true});
    const NativeSignature& signature = is_max ? max_signature : min_signature;
    const std::string_view name = is_max ? "max" : "min";
    Heap& heap = vm.heap;
    HeapGuard<ArgSlots> slots(ArgSlots(signature), heap);
    if (!args.is_empty())
        if (auto bound = bind_native_args(signature, slots.get(), std::move(args), vm); !bound) return error_of(bound);
    if (auto e = slots->take_error()) return std::unexpected(std::move(*e));
    HeapGuard<Value> key(slots->take(0).value_or(Value::none()), heap);
    std::optional<Value> default_value = slots->take(1);
    HeapGuard<Value> fallback(default_value.value_or(Value::none()), heap);
    HeapGuard<std::vector<Value>> positional(std::move(slots->var_args), heap);
    if (positional->empty())
        return std::unexpected(RunError::exc(ExcType::TypeError, fmt::format("{} expected at least 1 argument, got 0", name)));

    // The key of a value (borrowed); a new reference.
    auto key_of = [&](Value v) -> std::expected<Value, RunError> {
        if (key->is_none()) return clone_value(v, heap);
        return call_guarded(vm, key.get(), ArgValues::one(clone_value(v, heap)));
    };
    const CmpOp op = is_max ? CmpOp::Gt : CmpOp::Lt;

    std::optional<Drain> drain;
    size_t next_argument = 1;
    HeapGuard<Value> best(Value::none(), heap);
    if (positional->size() == 1) {
        std::expected<Drain, RunError> made = Drain::of(vm, positional.get()[0]);
        if (!made) return error_of(made);
        drain.emplace(std::move(*made));
        Item first = drain->next();
        if (!first) return error_of(first);
        if (!*first) {
            if (default_value) return fallback.take();
            return std::unexpected(RunError::exc(ExcType::ValueError, fmt::format("{}() iterable argument is empty", name)));
        }
        best.get() = **first;
    } else {
        if (default_value)
            return std::unexpected(RunError::exc(
                ExcType::TypeError, fmt::format("Cannot specify a default for {}() with multiple positional arguments", name)));
        best.get() = clone_value(positional.get()[0], heap);
    }
    std::expected<Value, RunError> first_key = key_of(best.get());
    if (!first_key) return error_of(first_key);
    HeapGuard<Value> best_key(*first_key, heap);
    for (;;) {
        HeapGuard<Value> candidate(Value::none(), heap);
        if (drain) {
            Item item = drain->next();
            if (!item) return error_of(item);
            if (!*item) break;
            candidate.get() = **item;
        } else {
            if (next_argument == positional->size()) break;
            candidate.get() = clone_value(positional.get()[next_argument++], heap);
        }
        std::expected<Value, RunError> k = key_of(candidate.get());
        if (!k) return error_of(k);
        HeapGuard<Value> candidate_key(*k, heap);
        std::expected<bool, RunError> wins = compare_ordering(vm, op, candidate_key.get(), best_key.get());
        if (!wins) return error_of(wins);
        if (*wins) {
            heap.release(std::exchange(best.get(), candidate.take()));
            heap.release(std::exchange(best_key.get(), candidate_key.take()));
        }
    }
    return best.take();
}

// ---- enumerate -------------------------------------------------------------------------------------

BuiltinResult enumerate_of(VM& vm, ArgValues&& args) {
    Heap& heap = vm.heap;
    Split split = split_args(vm, std::move(args));
    const size_t given = split.positional->size() + split.keywords->size();
    if (given > 2)
        return std::unexpected(RunError::exc(ExcType::TypeError, fmt::format("enumerate() takes at most 2 arguments ({} given)", given)));
    if (given == 0)
        return std::unexpected(RunError::exc(ExcType::TypeError, "enumerate() missing required argument 'iterable'"));
    std::optional<Value> iterable, start;
    if (split.positional->size() >= 1) iterable = split.positional->remaining()[0];
    if (split.positional->size() == 2) start = split.positional->remaining()[1];
    for (const auto& [key, value] : split.keywords.get()) {
        const std::optional<std::string_view> text = keyword_text(vm, key);
        if (!text) return std::unexpected(RunError::exc(ExcType::TypeError, "keywords must be strings"));
        const bool is_iterable_name = *text == "iterable" && split.positional->empty();
        const bool is_start_name = *text == "start" && (split.positional->size() == 1 || split.keywords->size() == 2);
        if (is_iterable_name && !iterable) {
            iterable = value;
        } else if (is_start_name && !start) {
            start = value;
        } else {
            return std::unexpected(
                RunError::exc(ExcType::TypeError, fmt::format("'{}' is an invalid keyword argument for enumerate()", *text)));
        }
    }
    if (!iterable) return std::unexpected(RunError::exc(ExcType::TypeError, "enumerate() missing required argument 'iterable'"));
    std::expected<Drain, RunError> drain = Drain::of(vm, *iterable);
    if (!drain) return error_of(drain);
    int64_t counter = 0;
    if (start) {
        if (start->is(ValueKind::Bool)) {
            counter = start->as_bool() ? 1 : 0;
        } else if (start->is_int()) {
            counter = start->as_int();
        } else {
            return std::unexpected(type_error_not_integer(value_type_name(vm, *start)));
        }
    }
    HeapGuard<std::vector<Value>> out(std::vector<Value>{}, heap);
    // Past the 64-bit range the counter goes on as a big integer.
    __int128 count = counter;
    for (;;) {
        Item item = drain->next();
        if (!item) return error_of(item);
        if (!*item) break;
        // The result vector's growth is checked against the memory limit before it happens.
        if (out->size() == out->capacity()) {
            if (auto grown = check_value_vec_growth(heap, out->size(), out->capacity(), **item); !grown) {
                return std::unexpected(std::move(grown.error()));
            }
        }
        const Value index = count <= INT64_MAX ? Value::integer(static_cast<int64_t>(count)) : from_wide_int(count, heap);
        const Value pair[2] = {index, **item};
        out->push_back(allocate_tuple(pair, heap));
        ++count;
    }
    return allocate_list(out.take(), heap);
}

// `*iterables, strict=False` of zip() and map(), bound: the positional values and strict's truth.
struct IterablesAndStrict {
    HeapGuard<std::vector<Value>> iterables;
    bool strict = false;
};

std::expected<IterablesAndStrict, RunError> bind_iterables_strict(VM& vm, const NativeSignature& signature, ArgValues&& args) {
    Heap& heap = vm.heap;
    HeapGuard<ArgSlots> slots(ArgSlots(signature), heap);
    if (!args.is_empty())
        if (auto bound = bind_native_args(signature, slots.get(), std::move(args), vm); !bound) return error_of(bound);
    if (auto e = slots->take_error()) return std::unexpected(std::move(*e));
    bool strict = false;
    if (std::optional<Value> s = slots->take(0)) {
        HeapGuard<Value> held(*s, heap);
        std::expected<bool, RunError> truth = value_truth(vm, held.get());
        if (!truth) return error_of(truth);
        strict = *truth;
    }
    return IterablesAndStrict{HeapGuard<std::vector<Value>>(std::move(slots->var_args), heap), strict};
}

// ---- zip ------------------------------------------------------------------------------------------

BuiltinResult zip_of(VM& vm, ArgValues&& args) {
    using P = NativeParam;
    static const NativeSignature signature =
        NativeSignature::make("zip", ArgErrorStyle::Builtin, {P::keyword_only("strict")}, NativeFlags{.accepts_var_args = true});
    Heap& heap = vm.heap;
    std::expected<IterablesAndStrict, RunError> bound = bind_iterables_strict(vm, signature, std::move(args));
    if (!bound) return error_of(bound);
    const bool strict = bound->strict;
    HeapGuard<std::vector<Value>>& iterables = bound->iterables;
    std::vector<Drain> drains;
    drains.reserve(iterables->size());
    for (const Value& iterable : iterables.get()) {
        std::expected<Drain, RunError> d = Drain::of(vm, iterable);
        if (!d) return error_of(d);
        drains.push_back(std::move(*d));
    }
    HeapGuard<std::vector<Value>> out(std::vector<Value>{}, heap);
    if (drains.empty()) return allocate_list(out.take(), heap);
    for (;;) {
        HeapGuard<std::vector<Value>> row(std::vector<Value>{}, heap);
        for (size_t i = 0; i < drains.size(); ++i) {
            Item item = drains[i].next();
            if (!item) return error_of(item);
            if (*item) {
                row->push_back(**item);
                continue;
            }
            if (strict && i > 0) return std::unexpected(length_mismatch_error("zip", i + 1, i, false));
            if (strict) {
                for (size_t j = 1; j < drains.size(); ++j) {
                    Item extra = drains[j].next();
                    if (!extra) return error_of(extra);
                    if (*extra) {
                        heap.release(**extra);
                        return std::unexpected(length_mismatch_error("zip", j + 1, j, true));
                    }
                }
            }
            return allocate_list(out.take(), heap);
        }
        std::vector<Value> items = row.take();
        const Value tuple = allocate_tuple(items, heap);
        // The result vector's growth is checked against the memory limit before it happens.
        if (out->size() == out->capacity()) {
            if (auto grown = check_value_vec_growth(heap, out->size(), out->capacity(), tuple); !grown) {
                return std::unexpected(std::move(grown.error()));
            }
        }
        out->push_back(tuple);
    }
}

// ---- reversed --------------------------------------------------------------------------------------

bool is_reversible(VM& vm, Value v) {
    if (str_value_text(v, vm.heap, vm.interns) || v.is(ValueKind::InternBytes)) return true;
    if (!v.is_ref()) return false;
    switch (v.entry()->kind()) {
        case HeapKind::Bytes:
        case HeapKind::List:
        case HeapKind::Tuple:
        case HeapKind::NamedTuple:
        case HeapKind::Deque:
        case HeapKind::Dict:
        case HeapKind::DictKeysView:
        case HeapKind::DictValuesView:
        case HeapKind::DictItemsView:
        case HeapKind::Range:
            return true;
        default:
            return false;
    }
}

BuiltinResult reversed_of(VM& vm, Value sequence) {
    if (!is_reversible(vm, sequence)) return std::unexpected(type_error_not_reversible(value_type_name(vm, sequence)));
    std::expected<std::vector<Value>, RunError> items = collect_items(vm, sequence);
    if (!items) return error_of(items);
    std::reverse(items->begin(), items->end());
    return allocate_list(std::move(*items), vm.heap);
}

// ---- map and filter ----------------------------------------------------------------------------------

CallOutcome map_of(VM& vm, ArgValues&& args) {
    using P = NativeParam;
    static const NativeSignature signature =
        NativeSignature::make("map", ArgErrorStyle::Builtin, {P::keyword_only("strict")}, NativeFlags{.accepts_var_args = true});
    Heap& heap = vm.heap;
    if (const size_t keywords = args.keyword_count(); keywords > 1) {
        drop_with_heap(std::move(args), heap);
        return std::unexpected(
            RunError::exc(ExcType::TypeError, fmt::format("map() takes at most 1 keyword argument ({} given)", keywords)));
    }
    std::expected<IterablesAndStrict, RunError> bound = bind_iterables_strict(vm, signature, std::move(args));
    if (!bound) return error_of(bound);
    const bool strict = bound->strict;
    HeapGuard<std::vector<Value>>& positional = bound->iterables;
    if (positional->size() < 2) return std::unexpected(RunError::exc(ExcType::TypeError, "map() must have at least two arguments."));
    bool native = true;
    for (size_t i = 1; i < positional->size(); ++i) native &= is_native_iterable(vm, positional.get()[i]);
    if (!native) {
        // A user __iter__ runs as Python code: the map helper makes the iterators.
        std::vector<Value> iterables(positional->begin() + 1, positional->end());
        std::vector<Value> taken = positional.take();
        const Value helper_args[5] = {taken[0], allocate_list(std::move(iterables), heap), Value::boolean(strict),
                                      builtin_type_value(Type::Iterator), frozen_operation(FrozenFunction::BuildMap)};
        return setup_frozen_call(vm, FrozenFunctionKind::BuiltinsMap, helper_args);
    }
    HeapGuard<std::vector<Value>> iterators(std::vector<Value>{}, heap);
    for (size_t i = 1; i < positional->size(); ++i) {
        std::expected<Value, RunError> it = iterator_of(vm, positional.get()[i]);
        if (!it) return error_of(it);
        iterators->push_back(*it);
    }
    MapFilter m;
    m.strict = strict;
    m.function = clone_value(positional.get()[0], heap);
    m.iterator = allocate_list(iterators.take(), heap);
    return CallResult(heap.allocate_value(std::move(m)));
}

CallOutcome filter_of(VM& vm, ArgValues&& args) {
    Heap& heap = vm.heap;
    if (args.has_keywords()) {
        drop_with_heap(std::move(args), heap);
        return std::unexpected(type_error_no_kwargs("filter"));
    }
    auto* two = std::get_if<args::Two>(&args.form);
    if (!two) {
        const size_t given = args.positional_count();
        drop_with_heap(std::move(args), heap);
        return std::unexpected(type_error_arg_count("filter", 2, given));
    }
    if (!is_native_iterable(vm, two->b)) {
        // A user __iter__ runs as Python code: the filter helper makes the iterator.
        const Value helper_args[4] = {two->a, two->b, builtin_type_value(Type::Iterator),
                                      frozen_operation(FrozenFunction::BuildFilter)};
        args.form = args::Empty{};
        return setup_frozen_call(vm, FrozenFunctionKind::BuiltinsFilter, helper_args);
    }
    HeapGuard<Value> function(two->a, heap);
    HeapGuard<Value> iterable(two->b, heap);
    args.form = args::Empty{};
    std::expected<Value, RunError> it = iterator_of(vm, iterable.get());
    if (!it) return error_of(it);
    MapFilter f;
    f.is_filter = true;
    f.function = function.take();
    f.iterator = *it;
    return CallResult(heap.allocate_value(std::move(f)));
}

}  // namespace

BuiltinResult builtin_all(VM& vm, Value iterable) { return all_or_any(vm, iterable, false); }
BuiltinResult builtin_any(VM& vm, Value iterable) { return all_or_any(vm, iterable, true); }

BuiltinResult builtin_sum(VM& vm, ArgValues&& args) {
    using P = NativeParam;
    static const NativeSignature signature = NativeSignature::make(
        "sum", ArgErrorStyle::Builtin, {P::positional_only("iterable", true), P::positional("start", false)});
    Heap& heap = vm.heap;
    HeapGuard<ArgSlots> slots(ArgSlots(signature), heap);
    if (auto bound = bind_native_args(signature, slots.get(), std::move(args), vm); !bound) return error_of(bound);
    if (!slots->has(0)) return std::unexpected(missing_argument_error(signature, 0));
    if (auto e = slots->take_error()) return std::unexpected(std::move(*e));
    HeapGuard<Value> iterable(*slots->take(0), heap);
    HeapGuard<Value> start(slots->take(1).value_or(Value::integer(0)), heap);
    std::expected<Drain, RunError> drain = Drain::of(vm, iterable.get());
    if (!drain) return error_of(drain);
    if (str_value_text(start.get(), heap, vm.interns))
        return std::unexpected(RunError::exc(ExcType::TypeError, "sum() can't sum strings [use ''.join(seq) instead]"));
    if (value_py_type(start.get(), heap, vm.interns) == TypeRef::of(Type::Bytes))
        return std::unexpected(RunError::exc(ExcType::TypeError, "sum() can't sum bytes [use b''.join(seq) instead]"));
    SumTotal total(vm, start.take());
    if (is_kind(iterable.get(), HeapKind::List) || is_kind(iterable.get(), HeapKind::Tuple)) {
        // A list or tuple is walked by position, its length read at every step (an item's
        // __add__ may change the list), with the limits checked as native iteration checks them.
        for (uint64_t i = 0;;) {
            if (i % 64 == 63) {
                if (auto e = heap.tracker().check_memory()) return std::unexpected(resource_error_into_exception(*e));
                if (auto e = heap.tracker().check_time()) return std::unexpected(resource_error_into_exception(*e));
            }
            HeapEntry* const e = iterable->entry();
            const std::span<const Value> items =
                e->kind() == HeapKind::List ? std::span<const Value>(e->data<List>().items) : e->data<Tuple>().items();
            if (i >= items.size()) return total.finish();
            // A run of small ints up to the next limit check, then one item the general way.
            const size_t run_end = std::min<size_t>(items.size(), i | 63);
            if (i < run_end) {
                i = total.add_int_run(items, i, run_end);
                if (i == run_end) continue;
            }
            if (auto added = total.add(clone_value(items[i], heap)); !added) return error_of(added);
            ++i;
        }
    }
    for (;;) {
        Item item = drain->next();
        if (!item) return error_of(item);
        if (!*item) return total.finish();
        if (auto added = total.add(**item); !added) return error_of(added);
    }
}

BuiltinResult builtin_enumerate(VM& vm, ArgValues&& args) { return enumerate_of(vm, std::move(args)); }
BuiltinResult builtin_zip(VM& vm, ArgValues&& args) { return zip_of(vm, std::move(args)); }

BuiltinResult builtin_reversed(VM& vm, ArgValues&& args) {
    using P = NativeParam;
    static const NativeSignature signature =
        NativeSignature::make("reversed", ArgErrorStyle::PositionalExpected, {P::positional_only("sequence", true)});
    HeapGuard<ArgSlots> slots(ArgSlots(signature), vm.heap);
    if (auto bound = bind_native_args(signature, slots.get(), std::move(args), vm); !bound) return error_of(bound);
    if (!slots->has(0)) return std::unexpected(missing_argument_error(signature, 0));
    HeapGuard<Value> sequence(*slots->take(0), vm.heap);
    return reversed_of(vm, sequence.get());
}

BuiltinResult builtin_min(VM& vm, ArgValues&& args) { return min_max(vm, std::move(args), false); }
BuiltinResult builtin_max(VM& vm, ArgValues&& args) { return min_max(vm, std::move(args), true); }

BuiltinResult builtin_sorted(VM& vm, ArgValues&& args) {
    Heap& heap = vm.heap;
    ArgValues::Sources sources = std::move(args).into_sources();
    HeapGuard<PositionalArgs> positional(std::move(sources.positional), heap);
    HeapGuard<KwargsValues> keywords(std::move(sources.keywords), heap);
    if (positional->size() != 1)
        return std::unexpected(RunError::exc(ExcType::TypeError, fmt::format("sorted expected 1 argument, got {}", positional->size())));
    std::expected<std::vector<Value>, RunError> items = collect_items(vm, positional->remaining()[0]);
    if (!items) return error_of(items);
    HeapGuard<Value> list(allocate_list(std::move(*items), heap), heap);
    ArgValues sort_args = keywords->empty() ? ArgValues{} : ArgValues(args::Kwargs{keywords.take()});
    std::expected<Value, RunError> sorted =
        call_list_method(list.get(), vm, StrKey::interned(vm.interns.intern_static(sid(StaticStrings::Sort))), std::move(sort_args));
    if (!sorted) return error_of(sorted);
    return list.take();
}

CallOutcome builtin_map(VM& vm, ArgValues&& args) { return map_of(vm, std::move(args)); }
CallOutcome builtin_filter(VM& vm, ArgValues&& args) { return filter_of(vm, std::move(args)); }

BuiltinResult builtin_iter_sentinel(VM& vm, Value callable, Value sentinel) {
    if (!value_is_callable(vm, callable)) return std::unexpected(RunError::exc(ExcType::TypeError, "iter(v, w): v must be callable"));
    return vm.heap.allocate_value(CallableIterator{clone_value(callable, vm.heap), clone_value(sentinel, vm.heap), false});
}

}  // namespace orvik
