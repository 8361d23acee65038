#include "orvik/containers/set_ops.h"

#include "orvik/bytecode/vm/vm.h"
#include "orvik/containers/bits_keys.h"
#include "orvik/containers/hashing.h"
#include "orvik/containers/probe.h"
#include "orvik/heap/heap.h"

namespace orvik {

std::expected<bool, RunError> set_insert_hashed(SetStorage& set, Value element, uint64_t hash, VM& vm) {
    ProbeResult found = table_probe(set, element, hash, vm);
    if (!found) {
        vm.heap.release(element);
        return std::unexpected(std::move(found.error()));
    }
    if (*found) {
        vm.heap.release(element);
        return false;
    }
    if (auto violation = table_insert_check(vm.heap.tracker(), set.growth_estimate())) {
        vm.heap.release(element);
        return std::unexpected(resource_error_into_exception(*violation));
    }
    set.push_new(SetEntry{element, hash});
    return true;
}

std::expected<bool, RunError> set_add_value(SetStorage& set, Value element, VM& vm) {
    if (is_bits_key(element))
        if (std::optional<bool> added = bits_set_add(set, element)) return *added;
    std::expected<uint64_t, RunError> hash = py_hash_checked(element, vm, HashUse::SetElement);
    if (!hash) {
        vm.heap.release(element);
        return std::unexpected(std::move(hash.error()));
    }
    return set_insert_hashed(set, element, *hash, vm);
}

std::expected<bool, RunError> set_remove_value(SetStorage& set, const Value& element, VM& vm) {
    if (is_bits_key(element))
        if (std::optional<bool> removed = bits_set_discard(set, element)) return *removed;
    std::expected<uint64_t, RunError> hash = py_hash_checked(element, vm, HashUse::SetElement);
    if (!hash) return std::unexpected(std::move(hash.error()));
    ProbeResult found = table_probe(set, element, *hash, vm);
    if (!found) return std::unexpected(std::move(found.error()));
    if (!*found) return false;
    vm.heap.release(set.remove_at(**found).value);
    return true;
}

void release_set_storage(SetStorage&& set, Heap& heap) {
    SetStorage owned = std::move(set);
    for (const SetEntry& e : owned.take_entries()) {
        if (!e.removed()) heap.release(e.value);
    }
}

}  // namespace orvik
