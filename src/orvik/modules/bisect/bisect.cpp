// The bisect module: binary search and sorted insertion on any indexable sequence, with
// Python's `<` on the items (lists and tuples compared item by item here, under the recursion
// limit), an optional key function, and hi=None or -1 meaning the sequence's length.
#include "orvik/modules/bisect/bisect.h"

#include <fmt/format.h>

#include "orvik/args/bind_native.h"
#include "orvik/builtins/builtins.h"
#include "orvik/bytecode/vm/dunder.h"
#include "orvik/bytecode/vm/loop_services.h"
#include "orvik/bytecode/vm/native_calls.h"
#include "orvik/bytecode/vm/sync_call.h"
#include "orvik/errors/exception_private.h"
#include "orvik/heap/heap.h"
#include "orvik/heap/release.h"
#include "orvik/modules/module_functions.h"
#include "orvik/numbers/index_conversion.h"
#include "orvik/objects/dispatch.h"
#include "orvik/objects/items.h"
#include "orvik/operators/operators.h"
#include "orvik/runtime/loop_limits.h"
#include "orvik/types/list.h"
#include "orvik/types/tuple.h"

namespace orvik {

namespace {

// The items of a list or a tuple (a named tuple counts as a tuple), borrowed; none otherwise.
std::optional<std::span<const Value>> sequence_items(const Value& v, bool& is_list) {
    if (!v.is_ref()) return std::nullopt;
    HeapEntry* e = v.entry();
    if (e->kind() == HeapKind::List) {
        is_list = true;
        return std::span<const Value>(e->data<List>().items);
    }
    if (e->kind() == HeapKind::Tuple) {
        is_list = false;
        return std::span<const Value>(e->data<Tuple>().items());
    }
    if (e->kind() == HeapKind::NamedTuple) {
        is_list = false;
        return std::span<const Value>(e->data<NamedTuple>().items);
    }
    return std::nullopt;
}

// The check bisect makes of its sequence: dicts are not sequences, and any value that is not an
// indexable builtin sequence (list, tuple, str, bytes, range, deque) is refused, instances of
// classes included.
std::optional<RunError> sequence_error(VM& vm, const Value& a) {
    if (a.is_ref()) {
        switch (a.entry()->kind()) {
            case HeapKind::Dict:  // defaultdict and Counter too
                return type_error(value_type_name(vm, a) + " is not a sequence");
            case HeapKind::List: case HeapKind::Tuple: case HeapKind::NamedTuple: case HeapKind::Str:
            case HeapKind::Bytes: case HeapKind::Range: case HeapKind::Deque:
                return std::nullopt;
            default: break;
        }
    } else if (a.is(ValueKind::InternString) || a.is(ValueKind::InlineString) || a.is(ValueKind::InternBytes)) {
        return std::nullopt;
    }
    return type_error(fmt::format("'{}' object does not support indexing", value_type_name(vm, a)));
}

}  // namespace

std::expected<bool, RunError> bisect_less_than(VM& vm, Value a, Value b) {
    bool a_list = false, b_list = false;
    std::optional<std::span<const Value>> xs = sequence_items(a, a_list);
    std::optional<std::span<const Value>> ys = sequence_items(b, b_list);
    if (!xs || !ys || a_list != b_list) return compare_ordering(vm, CmpOp::Lt, a, b);
    if (auto e = vm.heap.tracker().check_recursion(vm.data_depth)) return std::unexpected(resource_error_into_exception(*e));
    ++vm.data_depth;
    struct Depth {
        VM& vm;
        ~Depth() { --vm.data_depth; }
    } depth{vm};
    // The operands are held by the caller; their items are re-read on every step, since an
    // item's __eq__ may change the containers.
    for (size_t i = 0;; ++i) {
        xs = sequence_items(a, a_list);
        ys = sequence_items(b, b_list);
        if (i >= xs->size() || i >= ys->size()) return xs->size() < ys->size();
        if (i % 64 == 63)
            if (auto e = time_limit_error(vm)) return std::unexpected(std::move(*e));
        HeapGuard<Value> ai(clone_value((*xs)[i], vm.heap), vm.heap);
        HeapGuard<Value> bi(clone_value((*ys)[i], vm.heap), vm.heap);
        if (is_identical(ai.get(), bi.get())) continue;
        auto eq = py_eq(vm, ai.get(), bi.get());
        if (!eq) return std::unexpected(std::move(eq.error()));
        HeapGuard<Value> eq_value(*eq, vm.heap);
        auto truth = value_truth(vm, eq_value.get());
        if (!truth) return std::unexpected(std::move(truth.error()));
        if (*truth) continue;
        return bisect_less_than(vm, ai.get(), bi.get());
    }
}

namespace {

std::expected<Value, RunError> apply_key(VM& vm, const Value& key, const Value& item) {
    return call_guarded(vm, key, ArgValues::one(clone_value(item, vm.heap)));
}

ValueResult bisect_call(VM& vm, BisectFunction function, ArgValues&& args) {
    using P = NativeParam;
    static constexpr std::string_view kNames[] = {"bisect_left", "bisect_right", "insort_left", "insort_right"};
    static const NativeSignature kSignatures[4] = {
#define ORVIK_BISECT_SIGNATURE(i)                                                                                 \
    NativeSignature::make(kNames[i], ArgErrorStyle::Builtin,                                                       \
                          {P::positional("a", false), P::positional("x", false), P::positional("lo", false),        \
                           P::positional("hi", false), P::keyword_only("key")})
        ORVIK_BISECT_SIGNATURE(0), ORVIK_BISECT_SIGNATURE(1), ORVIK_BISECT_SIGNATURE(2), ORVIK_BISECT_SIGNATURE(3)
#undef ORVIK_BISECT_SIGNATURE
    };
    const auto index = static_cast<size_t>(function);
    const bool right = index & 1;
    const bool insort = index >= 2;
    std::vector<Value> values(5, Value::absent());
    if (args.positional_count() == 2 && !args.has_keywords()) {
        auto sources = std::move(args).into_sources();
        values[0] = sources.positional.take();
        values[1] = sources.positional.take();
    } else if (args.positional_count() > 4) {
        const size_t given = args.positional_count();
        drop_with_heap(std::move(args), vm.heap);
        return std::unexpected(type_error(fmt::format("{}() takes at most 4 positional arguments ({} given)",
                                                      kNames[index], given)));
    } else {
        const NativeSignature& sig = kSignatures[index];
        auto bound = bind_native_values(sig, std::move(args), vm);
        if (!bound) return std::unexpected(std::move(bound.error()));
        for (size_t i = 0; i < 5; ++i)
            if ((*bound)[i]) values[i] = *(*bound)[i];
        if (!values[0].is_present() || !values[1].is_present()) {
            const size_t missing = values[0].is_present() ? 1 : 0;
            release_value_vec(std::move(values), vm.heap);
            // The wording of the C-level functions: the binder leaves a and x optional for it.
            return std::unexpected(type_error(fmt::format("{}() missing required argument '{}' (pos {})", sig.name,
                                                          sig.params[missing].name, missing + 1)));
        }
    }
    HeapGuard<std::vector<Value>> held(std::move(values), vm.heap);
    const Value a = held.get()[0], x = held.get()[1], lo_v = held.get()[2], hi_v = held.get()[3];
    const Value key = held.get()[4].is_present() ? held.get()[4] : Value::none();

    int64_t lo = 0;
    if (lo_v.is_present()) {
        auto l = py_index(lo_v, vm.heap, vm.interns, instance_index_hook(vm),
                          [](const types::BigInt&) -> std::expected<int64_t, RunError> {
                              return std::unexpected(RunError::exc(ExcType::OverflowError,
                                                                   "Python int too large to convert to C ssize_t"));
                          });
        if (!l) return std::unexpected(std::move(l.error()));
        lo = *l;
    }
    int64_t hi = -1;
    if (hi_v.is_present() && !hi_v.is_none()) {
        auto h = py_index_impl(hi_v, vm.heap, instance_index_hook(vm));
        if (!h) return std::unexpected(std::move(h.error()));
        if (!*h) return std::unexpected(type_error("argument should be integer or None, not '" + value_type_name(vm, hi_v) + "'"));
        HeapGuard<Value> hv(**h, vm.heap);
        if (hv->is(ValueKind::Bool)) hi = hv->as_bool();
        else if (hv->is_int()) hi = hv->as_int();
        else
            return std::unexpected(RunError::exc(ExcType::OverflowError, "cannot fit '" + value_type_name(vm, hi_v) +
                                                                              "' into an index-sized integer"));
    }
    HeapGuard<Value> k(Value::none(), vm.heap);
    if (insort && !key.is_none()) {
        auto kx = apply_key(vm, key, x);
        if (!kx) return std::unexpected(std::move(kx.error()));
        k.get() = *kx;
    } else {
        k.get() = clone_value(x, vm.heap);
    }
    if (lo < 0) return std::unexpected(RunError::exc(ExcType::ValueError, "lo must be non-negative"));
    if (hi == -1) {
        auto n = py_len(vm, a);
        if (!n) return std::unexpected(std::move(n.error()));
        if (*n > static_cast<uint64_t>(INT64_MAX))
            return std::unexpected(RunError::exc(ExcType::OverflowError, "Python int too large to convert to C ssize_t"));
        hi = static_cast<int64_t>(*n);
    }
    if (auto e = sequence_error(vm, a)) return std::unexpected(std::move(*e));
    for (uint8_t step = 0; lo < hi; ++step) {
        if ((step & 63) == 63)
            if (auto e = time_limit_error(vm)) return std::unexpected(std::move(*e));
        const int64_t mid = lo + (hi - lo) / 2;
        auto got = py_getitem(vm, a, Value::integer(mid));
        if (!got) return std::unexpected(std::move(got.error()));
        HeapGuard<Value> item(*got, vm.heap);
        if (!key.is_none()) {
            auto keyed = apply_key(vm, key, item.get());
            if (!keyed) return std::unexpected(std::move(keyed.error()));
            vm.release(std::exchange(item.get(), *keyed));
        }
        if (!right) {
            auto lt = bisect_less_than(vm, item.get(), k.get());
            if (!lt) return std::unexpected(std::move(lt.error()));
            if (*lt) lo = mid + 1;
            else hi = mid;
        } else {
            auto lt = bisect_less_than(vm, k.get(), item.get());
            if (!lt) return std::unexpected(std::move(lt.error()));
            if (*lt) hi = mid;
            else lo = mid + 1;
        }
    }
    if (!insort) return Value::integer(lo);
    CallOutcome inserted =
        py_call_attr(vm, a, StrKey::owned("insert"), ArgValues::two(Value::integer(lo), clone_value(x, vm.heap)));
    auto result = call_sync(vm, std::move(inserted));
    if (!result) return std::unexpected(std::move(result.error()));
    vm.release(*result);
    return Value::none();
}

}  // namespace

ValueResult dispatch_bisect(VM& vm, uint32_t function, ArgValues&& args) {
    return bisect_call(vm, static_cast<BisectFunction>(function), std::move(args));
}

}  // namespace orvik
