#include "orvik/containers/direct_methods.h"

#include "orvik/bytecode/vm/vm.h"
#include "orvik/containers/bits_keys.h"
#include "orvik/containers/dict_methods.h"
#include "orvik/containers/list_ops.h"
#include "orvik/containers/set_ops.h"
#include "orvik/heap/heap.h"
#include "orvik/modules/re/re_pattern.h"
#include "orvik/intern/interns.h"
#include "orvik/runtime/static_strings.h"

namespace orvik {

namespace {

// The set method `name` stands for among add, discard and remove.
std::optional<SetElementMethod> set_traffic_method(const Interns& interns, StringId name) {
    switch (interns.string_entry(name).static_id()) {
        case sid(StaticStrings::Add): return SetElementMethod::Add;
        case sid(StaticStrings::Discard): return SetElementMethod::Discard;
        case sid(StaticStrings::Remove): return SetElementMethod::Remove;
        default: return std::nullopt;
    }
}

// The dict method `name` stands for among get, pop and setdefault.
std::optional<DictKeyMethod> dict_traffic_method(const Interns& interns, StringId name) {
    switch (interns.string_entry(name).static_id()) {
        case sid(StaticStrings::Get): return DictKeyMethod::Get;
        case sid(StaticStrings::Pop): return DictKeyMethod::Pop;
        case sid(StaticStrings::Setdefault): return DictKeyMethod::SetDefault;
        default: return std::nullopt;
    }
}

// A set method with an int or inline-str element, the element and the receiver still on the
// stack: done (true) when the table decides it without the general road.
bool bits_set_method(SetStorage& table, SetElementMethod method, const Value& element) {
    if (method == SetElementMethod::Add) return bits_set_add(table, element).has_value();
    const std::optional<bool> removed = bits_set_discard(table, element);
    // remove's KeyError is the general road's.
    return removed && (*removed || method == SetElementMethod::Discard);
}

// get, pop or setdefault with an int or inline-str key (the key, the receiver and the `n` - 1
// fallback values still on the stack, references held there): the result (a new reference)
// when the table decides it without the general road, which then takes over the fallback's
// reference when it returns it (`*took_fallback`).
std::optional<Value> bits_dict_method(Heap& heap, Dict& dict, DictKeyMethod method, const Value& key,
                                      const Value* fallback, bool* took_fallback) {
    *took_fallback = false;
    if (method == DictKeyMethod::Pop) {
        const BitsLookup found = probe_same_bits(dict.table, key, bits_key_hash(key));
        if (found.outcome == BitsLookup::Found) return dict.table.remove_at(found.position).value;
        if (found.outcome == BitsLookup::Absent && fallback != nullptr) {
            *took_fallback = true;
            return *fallback;
        }
        return std::nullopt;  // undecided, or the KeyError
    }
    if (method == DictKeyMethod::Get) {
        const std::optional<Value*> slot = bits_dict_find(dict.table, key);
        if (!slot) return std::nullopt;
        if (*slot != nullptr) return clone_value(**slot, heap);
        if (fallback == nullptr) return Value::none();
        *took_fallback = true;
        return *fallback;
    }
    // setdefault: nothing runs between the probe and the append.
    const uint64_t hash = bits_key_hash(key);
    const BitsLookup found = probe_same_bits(dict.table, key, hash);
    if (found.outcome == BitsLookup::Found) return clone_value(dict.table.live_entry(found.position).value, heap);
    if (found.outcome == BitsLookup::Undecided) return std::nullopt;
    const Value stored = fallback != nullptr ? *fallback : Value::none();
    if (!push_if_room(dict.table, DictEntry{key, stored, hash})) return std::nullopt;
    if (stored.is_ref()) dict.contains_refs = true;
    *took_fallback = true;  // the table holds the stack's reference; the result is a new one
    return clone_value(stored, heap);
}

}  // namespace

bool container_method_in_place(Heap& heap, const Interns& interns, const Value* args, StringId name, size_t n,
                               Value* result) {
    if (n == 0 || n > 2 || name.index() <= kEmptyStringId.index() || !is_bits_key(args[0])) return false;
    HeapEntry* const receiver = args[-1].entry();
    if (receiver->kind() == HeapKind::Set) {
        if (n != 1) return false;
        const std::optional<SetElementMethod> method = set_traffic_method(interns, name);
        if (!method || !bits_set_method(receiver->data<Set>().table, *method, args[0])) return false;
        *result = Value::none();
        return true;
    }
    if (receiver->kind() != HeapKind::Dict) return false;
    const std::optional<DictKeyMethod> method = dict_traffic_method(interns, name);
    if (!method) return false;
    bool took_fallback = false;
    std::optional<Value> done =
        bits_dict_method(heap, receiver->data<Dict>(), *method, args[0], n == 2 ? &args[1] : nullptr, &took_fallback);
    if (!done) return false;
    if (n == 2 && !took_fallback) heap.release(args[1]);
    *result = *done;
    return true;
}

std::optional<std::expected<Value, RunError>> call_container_method_direct(VM& vm, StringId name, size_t n) {
    if (n > 2 || name.index() <= kEmptyStringId.index() || vm.stack.size() < n + 1) return std::nullopt;
    const Value receiver = vm.stack[vm.stack.size() - n - 1];
    if (!receiver.is_ref()) return std::nullopt;
    const HeapKind kind = receiver.entry()->kind();
    if (kind == HeapKind::List) {
        if (n != 1 || vm.interns.string_entry(name).static_id() != sid(StaticStrings::Append)) return std::nullopt;
        const Value item = vm.pop();
        vm.pop();  // the receiver, held by `receiver` until the call ends
        std::expected<void, RunError> appended = list_append(receiver.entry()->data<List>(), item, vm.heap);
        vm.heap.release(receiver);
        if (!appended) return std::unexpected(std::move(appended.error()));
        return Value::none();
    }
    if (kind == HeapKind::Set || kind == HeapKind::Dict) {
        Value result;
        if (container_method_in_place(vm.heap, vm.interns, vm.stack.data() + (vm.stack.size() - n), name, n, &result)) {
            vm.stack.set_size(vm.stack.size() - n - 1);  // the arguments' references are dealt with
            vm.heap.release(receiver);
            return result;
        }
    }
    if (kind == HeapKind::Set) {
        if (n != 1) return std::nullopt;
        const std::optional<SetElementMethod> method = set_traffic_method(vm.interns, name);
        if (!method) return std::nullopt;
        const Value element = vm.pop();
        vm.pop();  // the receiver, held by `receiver` until the call ends
        std::expected<Value, RunError> result = set_element_method(vm, receiver, *method, element);
        vm.heap.release(receiver);
        return result;
    }
    if (kind == HeapKind::ReMatch) {
        const Value* args = vm.stack.data() + (vm.stack.size() - n);
        std::optional<std::expected<Value, RunError>> result =
            call_match_method_direct(vm, receiver, vm.interns.string_entry(name).static_id(), std::span(args, n));
        if (!result) return std::nullopt;
        for (size_t k = 0; k < n; ++k) vm.heap.release(vm.pop());
        vm.pop();  // the receiver, held by `receiver` until the call ends
        vm.heap.release(receiver);
        return result;
    }
    if (kind == HeapKind::Dict && n > 0) {
        const std::optional<DictKeyMethod> method = dict_traffic_method(vm.interns, name);
        if (!method) return std::nullopt;
        std::optional<Value> fallback;
        if (n == 2) fallback = vm.pop();
        const Value key = vm.pop();
        vm.pop();  // the receiver, held by `receiver` until the call ends
        std::expected<Value, RunError> result = dict_key_method(vm, receiver, *method, key, fallback);
        vm.heap.release(receiver);
        return result;
    }
    return std::nullopt;
}

}  // namespace orvik
