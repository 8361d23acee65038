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

Value wrap(VM& vm, SetStorage&& table, bool frozen) {
    if (frozen) return vm.heap.allocate_value(FrozenSet{std::move(table)});
    return vm.heap.allocate_value(Set{std::move(table)});
}

std::optional<SetOp> algebra_method(std::string_view name) {
    if (name == "union") return SetOp::Union;
    if (name == "intersection") return SetOp::Intersection;
    if (name == "difference") return SetOp::Difference;
    if (name == "symmetric_difference") return SetOp::SymmetricDifference;
    return std::nullopt;
}

std::optional<SetRelation> relation_method(std::string_view name) {
    if (name == "issubset") return SetRelation::IsSubset;
    if (name == "issuperset") return SetRelation::IsSuperset;
    if (name == "isdisjoint") return SetRelation::IsDisjoint;
    return std::nullopt;
}

// update(other): the elements of a set or frozenset with their stored hashes, else of any
// iterable collected first; a set updated from itself is unchanged.
std::expected<void, RunError> update_from(VM& vm, const Value& self, const Value& other) {
    const bool set_like = other.is_ref() && (other.entry()->kind() == HeapKind::Set || other.entry()->kind() == HeapKind::FrozenSet);
    if (set_like && storage_of(other).empty()) return {};
    std::expected<SetStorage, RunError> source = set_from_iterable(vm, other, SetHashMode::SetElement);
    if (!source) return std::unexpected(std::move(source.error()));
    SetStorage taken = std::move(*source);
    std::expected<void, RunError> r = set_add_all(vm, storage_of(self), taken);
    release_set_storage(std::move(taken), vm.heap);
    return r;
}

}  // namespace

std::expected<Value, RunError> set_element_method(VM& vm, const Value& self, SetElementMethod method, Value element) {
    HeapView guard = vm.heap.view(self);
    if (method == SetElementMethod::Add) {
        auto added = set_add_value(storage_of(self), element, vm);
        if (!added) return std::unexpected(std::move(added.error()));
        return Value::none();
    }
    HeapGuard<Value> held(element, vm.heap);
    auto removed = set_remove_value(storage_of(self), held.get(), vm);
    if (!removed) return std::unexpected(std::move(removed.error()));
    if (!*removed && method == SetElementMethod::Remove) return std::unexpected(dict_missing_key_error(held.get(), vm));
    return Value::none();
}

std::expected<Value, RunError> call_set_method(const Value& self, VM& vm, const StrKey& key, ArgValues&& args) {
    Heap& heap = vm.heap;
    HeapView guard = heap.view(self);
    const std::string_view name = key.as_str(vm.interns);
    const bool frozen = is_frozen(self);
    const std::string_view type_name = frozen ? "frozenset" : "set";
    // The qualified name only appears in errors: it is made when one is raised.
    auto qualified = [&] { return fmt::format("{}.{}", type_name, name); };
    auto take_one = [&](ArgValues&& a) -> std::expected<Value, RunError> {
        if (auto* one = std::get_if<args::One>(&a.form)) {
            const Value v = one->a;
            a.form = args::Empty{};
            return v;
        }
        return take_one_arg(std::move(a), qualified(), heap);
    };

    // Methods of both kinds: exactly one argument.
    if (std::optional<SetOp> op = algebra_method(name)) {
        auto other = take_one(std::move(args));
        if (!other) return std::unexpected(std::move(other.error()));
        HeapGuard<Value> held(*other, heap);
        std::expected<SetStorage, RunError> result = set_algebra_with_iterable(vm, *op, storage_of(self), held.get());
        if (!result) return std::unexpected(std::move(result.error()));
        return wrap(vm, std::move(*result), frozen);
    }
    if (std::optional<SetRelation> relation = relation_method(name)) {
        auto other = take_one(std::move(args));
        if (!other) return std::unexpected(std::move(other.error()));
        HeapGuard<Value> held(*other, heap);
        std::expected<bool, RunError> r = set_relation_with_iterable(vm, *relation, storage_of(self), held.get());
        if (!r) return std::unexpected(std::move(r.error()));
        return Value::boolean(*r);
    }
    if (name == "copy") {
        if (auto r = std::move(args).check_no_args(qualified(), heap); !r) return std::unexpected(std::move(r.error()));
        if (frozen) return clone_value(self, heap);
        std::expected<SetStorage, RunError> copy = set_storage_clone(storage_of(self), vm);
        if (!copy) return std::unexpected(std::move(copy.error()));
        return wrap(vm, std::move(*copy), false);
    }
    if (!frozen) {
        if (name == "add" || name == "remove" || name == "discard") {
            auto element = take_one(std::move(args));
            if (!element) return std::unexpected(std::move(element.error()));
            const SetElementMethod method = name == "add"      ? SetElementMethod::Add
                                            : name == "remove" ? SetElementMethod::Remove
                                                               : SetElementMethod::Discard;
            return set_element_method(vm, self, method, *element);
        }
        if (name == "pop") {
            if (auto r = std::move(args).check_no_args("set.pop", heap); !r) return std::unexpected(std::move(r.error()));
            SetStorage& table = storage_of(self);
            if (table.empty()) return std::unexpected(RunError::exc(ExcType::KeyError, "'pop from an empty set'"));
            // The most recently added element still present.
            uint64_t position = table.entries.size();
            while (table.entries[position - 1].removed()) --position;
            return table.remove_at(position - 1).value;
        }
        if (name == "clear") {
            if (auto r = std::move(args).check_no_args("set.clear", heap); !r) return std::unexpected(std::move(r.error()));
            std::vector<SetEntry> old = storage_of(self).take_entries();
            for (const SetEntry& s : old) {
                if (!s.removed()) heap.release(s.value);
            }
            return Value::none();
        }
        if (name == "update") {
            auto other = take_one(std::move(args));
            if (!other) return std::unexpected(std::move(other.error()));
            HeapGuard<Value> held(*other, heap);
            if (auto r = update_from(vm, self, held.get()); !r) return std::unexpected(std::move(r.error()));
            return Value::none();
        }
    }
    drop_with_heap(std::move(args), heap);
    return std::unexpected(attribute_error_no_attribute(type_name, name));
}

}  // namespace orvik
