// The methods of sets and frozensets, reached by name from method calls. The operations that
// take any iterable build a set of its items first and then combine through the set operators.
#include <fmt/format.h>

#include "orvik/args/arg_errors.h"
#include "orvik/bytecode/vm/vm.h"
#include "orvik/containers/dict_ops.h"
#include "orvik/containers/iteration.h"
#include "orvik/containers/method_args.h"
#include "orvik/containers/set_ops.h"
#include "orvik/errors/exception_private.h"
#include "orvik/heap/heap.h"
#include "orvik/heap/release.h"
#include "orvik/intern/interns.h"
#include "orvik/operators/operators.h"
#include "orvik/operators/operators_arms.h"
#include "orvik/runtime/resource.h"
#include "orvik/types/set.h"

namespace orvik {

namespace {

bool is_frozen(const Value& v) { return v.entry()->kind() == HeapKind::FrozenSet; }

SetStorage& storage_of(const Value& v) {
    HeapEntry* e = v.entry();
    if (e->kind() == HeapKind::FrozenSet) return e->data<FrozenSet>().table;
    return e->data<Set>().table;
}

bool is_set_value(const Value& v) {
    return v.is_ref() && (v.entry()->kind() == HeapKind::Set || v.entry()->kind() == HeapKind::FrozenSet);
}

// A new set of the items of `iterable` (borrowed); a set or frozenset is shared as it is.
std::expected<Value, RunError> as_set(VM& vm, const Value& iterable) {
    if (is_set_value(iterable)) return clone_value(iterable, vm.heap);
    auto items = collect_iterable(vm, iterable);
    if (!items) return std::unexpected(std::move(items.error()));
    HeapGuard<std::vector<Value>> held(std::move(*items), vm.heap);
    HeapGuard<Value> out(vm.heap.allocate_value(Set{}), vm.heap);
    for (Value& v : held.get()) {
        auto added = set_add_value(out->entry()->data<Set>().table, std::exchange(v, Value::none()), vm);
        if (!added) return std::unexpected(std::move(added.error()));
    }
    return out.take();
}

// The positional arguments of a method that takes any number of iterables.
std::expected<std::vector<Value>, RunError> iterables_of(ArgValues&& args, std::string_view name, Heap& heap) {
    auto positional = std::move(args).positional_only(name, heap);
    if (!positional) return std::unexpected(std::move(positional.error()));
    std::vector<Value> out;
    while (!positional->empty()) out.push_back(positional->take());
    return out;
}

// self OP other for one iterable `other` (borrowed): a new set of the receiver's kind.
std::expected<Value, RunError> combine_with(VM& vm, BinaryOp op, const Value& self, const Value& other) {
    auto other_set = as_set(vm, other);
    if (!other_set) return std::unexpected(std::move(other_set.error()));
    HeapGuard<Value> held(*other_set, vm.heap);
    OpOutcome r = set_forward(vm, op, self, held.get());
    if (!r) return std::unexpected(std::move(r.error()));
    if (!*r) ORVIK_UNREACHABLE("set operator of two sets");
    return **r;
}

// The in-place form on a set receiver.
std::expected<void, RunError> combine_into(VM& vm, BinaryOp op, const Value& self, const Value& other) {
    auto other_set = as_set(vm, other);
    if (!other_set) return std::unexpected(std::move(other_set.error()));
    HeapGuard<Value> held(*other_set, vm.heap);
    Value target = self;
    auto r = set_inplace(vm, op, target, held.get());
    if (!r) return std::unexpected(std::move(r.error()));
    return {};
}

std::expected<Value, RunError> copy_set(VM& vm, const Value& self) {
    HeapGuard<Value> out(vm.heap.allocate_value(Set{}), vm.heap);
    if (auto r = combine_into(vm, BinaryOp::Or, out.get(), self); !r) return std::unexpected(std::move(r.error()));
    if (!is_frozen(self)) return out.take();
    SetStorage table = std::move(out->entry()->data<Set>().table);
    return vm.heap.allocate_value(FrozenSet{std::move(table)});
}

}  // namespace

std::expected<Value, RunError> call_set_method(const Value& self, VM& vm, const StrKey& key, ArgValues&& args) {
    Heap& heap = vm.heap;
    HeapView guard = heap.view(self);
    const std::string_view name = key.as_str(vm.interns);
    const bool frozen = is_frozen(self);
    const std::string_view type_name = frozen ? "frozenset" : "set";
    const std::string qualified = fmt::format("{}.{}", type_name, name);

    // Methods of both kinds.
    if (name == "union" || name == "intersection" || name == "difference" || name == "symmetric_difference") {
        const BinaryOp op = name == "union"          ? BinaryOp::Or
                            : name == "intersection" ? BinaryOp::And
                            : name == "difference"   ? BinaryOp::Sub
                                                     : BinaryOp::Xor;
        if (op == BinaryOp::Xor) {
            auto other = take_one_arg(std::move(args), qualified, heap);
            if (!other) return std::unexpected(std::move(other.error()));
            HeapGuard<Value> held(*other, heap);
            return combine_with(vm, op, self, held.get());
        }
        auto others = iterables_of(std::move(args), qualified, heap);
        if (!others) return std::unexpected(std::move(others.error()));
        HeapGuard<std::vector<Value>> held(std::move(*others), heap);
        HeapGuard<Value> result(Value::none(), heap);
        auto first = copy_set(vm, self);
        if (!first) return std::unexpected(std::move(first.error()));
        result.get() = *first;
        for (const Value& other : held.get()) {
            auto next = combine_with(vm, op, result.get(), other);
            if (!next) return std::unexpected(std::move(next.error()));
            heap.release(std::exchange(result.get(), *next));
        }
        return result.take();
    }
    if (name == "issubset" || name == "issuperset" || name == "isdisjoint") {
        auto other = take_one_arg(std::move(args), qualified, heap);
        if (!other) return std::unexpected(std::move(other.error()));
        HeapGuard<Value> held(*other, heap);
        auto other_set = as_set(vm, held.get());
        if (!other_set) return std::unexpected(std::move(other_set.error()));
        HeapGuard<Value> as(*other_set, heap);
        if (name == "isdisjoint") {
            auto common = combine_with(vm, BinaryOp::And, self, as.get());
            if (!common) return std::unexpected(std::move(common.error()));
            const bool empty = storage_of(*common).empty();
            heap.release(*common);
            return Value::boolean(empty);
        }
        auto r = set_order(vm, name == "issubset" ? CmpOp::LtE : CmpOp::GtE, self, as.get());
        if (!r) ORVIK_UNREACHABLE("set order of two sets");
        if (!*r) return std::unexpected(std::move(r->error()));
        return Value::boolean(**r);
    }
    if (name == "copy") {
        if (auto r = std::move(args).check_no_args(qualified, heap); !r) return std::unexpected(std::move(r.error()));
        if (frozen) return clone_value(self, heap);
        return copy_set(vm, self);
    }
    if (!frozen) {
        if (name == "add" || name == "remove" || name == "discard") {
            auto element = take_one_arg(std::move(args), qualified, heap);
            if (!element) return std::unexpected(std::move(element.error()));
            if (name == "add") {
                auto added = set_add_value(storage_of(self), *element, vm);
                if (!added) return std::unexpected(std::move(added.error()));
                return Value::none();
            }
            HeapGuard<Value> held(*element, heap);
            auto removed = set_remove_value(storage_of(self), held.get(), vm);
            if (!removed) return std::unexpected(std::move(removed.error()));
            if (!*removed && name == "remove") {
                return std::unexpected(dict_missing_key_error(held.get(), vm));
            }
            return Value::none();
        }
        if (name == "pop") {
            if (auto r = std::move(args).check_no_args("set.pop", heap); !r) return std::unexpected(std::move(r.error()));
            SetStorage& table = storage_of(self);
            if (table.empty()) return std::unexpected(RunError::exc(ExcType::KeyError, "'pop from an empty set'"));
            uint64_t position = 0;
            while (table.entries[position].removed()) ++position;
            return table.remove_at(position).value;
        }
        if (name == "clear") {
            if (auto r = std::move(args).check_no_args("set.clear", heap); !r) return std::unexpected(std::move(r.error()));
            std::vector<SetEntry> old = storage_of(self).take_entries();
            for (const SetEntry& s : old) {
                if (!s.removed()) heap.release(s.value);
            }
            return Value::none();
        }
        if (name == "update" || name == "intersection_update" || name == "difference_update" ||
            name == "symmetric_difference_update") {
            const BinaryOp op = name == "update"                ? BinaryOp::Or
                                : name == "intersection_update" ? BinaryOp::And
                                : name == "difference_update"   ? BinaryOp::Sub
                                                                : BinaryOp::Xor;
            std::vector<Value> others;
            if (op == BinaryOp::Xor) {
                auto other = take_one_arg(std::move(args), qualified, heap);
                if (!other) return std::unexpected(std::move(other.error()));
                others.push_back(*other);
            } else {
                auto taken = iterables_of(std::move(args), qualified, heap);
                if (!taken) return std::unexpected(std::move(taken.error()));
                others = std::move(*taken);
            }
            HeapGuard<std::vector<Value>> held(std::move(others), heap);
            for (const Value& other : held.get()) {
                if (auto r = combine_into(vm, op, self, other); !r) return std::unexpected(std::move(r.error()));
            }
            return Value::none();
        }
    }
    drop_with_heap(std::move(args), heap);
    return std::unexpected(attribute_error_no_attribute(type_name, name));
}

}  // namespace orvik
