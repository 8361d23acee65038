// The methods of tuples and named tuples: count and index.
#include <fmt/format.h>

#include "orvik/args/arg_errors.h"
#include "orvik/bytecode/vm/dunder.h"
#include "orvik/bytecode/vm/vm.h"
#include "orvik/containers/list_ops.h"
#include "orvik/containers/method_args.h"
#include "orvik/containers/named_tuple_ops.h"
#include "orvik/heap/heap.h"
#include "orvik/heap/release.h"
#include "orvik/intern/interns.h"
#include "orvik/numbers/index_conversion.h"
#include "orvik/operators/operators.h"
#include "orvik/runtime/resource.h"
#include "orvik/runtime/runtime_routines.h"
#include "orvik/types/tuple.h"

namespace orvik {

namespace {

std::span<const Value> items_of(const Value& v) {
    HeapEntry* e = v.entry();
    if (e->kind() == HeapKind::NamedTuple) return e->data<NamedTuple>().items;
    return e->data<Tuple>().items();
}

std::expected<int64_t, RunError> slice_bound(const Value& v, VM& vm) {
    auto n = py_index_saturating(v, vm.heap, vm.interns, instance_index_hook(vm));
    if (!n && n.error().is_catchable() && n.error().exc_type() == ExcType::TypeError) {
        return std::unexpected(
            RunError::exc(ExcType::TypeError, "slice indices must be integers or have an __index__ method"));
    }
    return n;
}

}  // namespace

std::expected<Value, RunError> call_tuple_method(const Value& tuple, VM& vm, const StrKey& key, ArgValues&& args) {
    Heap& heap = vm.heap;
    HeapView guard = heap.view(tuple);
    const std::string_view name = key.as_str(vm.interns);
    if (name == "count") {
        auto x = take_one_arg(std::move(args), "tuple.count", heap);
        if (!x) return std::unexpected(std::move(x.error()));
        HeapGuard<Value> held(*x, heap);
        int64_t count = 0;
        for (size_t i = 0; i < items_of(tuple).size(); ++i) {
            if ((i & 63) == 63) {
                if (auto violation = heap.tracker().check_time()) return std::unexpected(resource_error_into_exception(*violation));
            }
            HeapGuard<Value> element(clone_value(items_of(tuple)[i], heap), heap);
            auto equal = py_eq_bool(vm, element.get(), held.get());
            if (!equal) return std::unexpected(std::move(equal.error()));
            count += *equal;
        }
        return Value::integer(count);
    }
    if (name == "index") {
        auto positional = std::move(args).positional_only("tuple.index", heap);
        if (!positional) return std::unexpected(std::move(positional.error()));
        HeapGuard<PositionalArgs> values(std::move(*positional), heap);
        const size_t n = values->size();
        if (n == 0) return std::unexpected(type_error_at_least_args("index", 1, 0));
        if (n > 3) return std::unexpected(type_error_at_most_args("index", 3, n));
        HeapGuard<Value> x(values->take(), heap);
        const auto len = static_cast<int64_t>(items_of(tuple).size());
        auto normalise = [&](int64_t i) { return i < 0 ? std::max<int64_t>(i + len, 0) : std::min(i, len); };
        int64_t bounds[2] = {0, len};
        for (int64_t& bound : bounds) {
            if (values->empty()) break;
            HeapGuard<Value> b(values->take(), heap);
            auto v = slice_bound(b.get(), vm);
            if (!v) return std::unexpected(std::move(v.error()));
            bound = normalise(*v);
        }
        for (int64_t i = bounds[0]; i < bounds[1] && i < static_cast<int64_t>(items_of(tuple).size()); ++i) {
            HeapGuard<Value> element(clone_value(items_of(tuple)[static_cast<size_t>(i)], heap), heap);
            auto equal = py_eq_bool(vm, element.get(), x.get());
            if (!equal) return std::unexpected(std::move(equal.error()));
            if (*equal) return Value::integer(i);
        }
        return std::unexpected(RunError::exc(ExcType::ValueError, "tuple.index(x): x not in tuple"));
    }
    if (tuple.entry()->kind() == HeapKind::NamedTuple) {
        if (auto answered = call_named_tuple_method(vm, tuple, name, args)) return std::move(*answered);
    }
    drop_with_heap(std::move(args), heap);
    return std::unexpected(attribute_error_no_attribute(
        tuple.entry()->kind() == HeapKind::NamedTuple ? type_name_text(tuple, heap, vm.interns) : std::string("tuple"), name));
}

}  // namespace orvik
