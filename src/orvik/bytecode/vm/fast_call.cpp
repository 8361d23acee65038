#include "orvik/bytecode/vm/fast_call.h"

#include <array>
#include <cstring>

#include "orvik/heap/class_generation.h"
#include "orvik/intern/interns.h"
#include "orvik/modules/dataclasses/dataclasses.h"
#include "orvik/objects/class_object.h"
#include "orvik/objects/instance.h"
#include "orvik/objects/str_table.h"
#include "orvik/types/str_value.h"

namespace orvik {

namespace {

const uint64_t kNewHash = string_hash("__new__");
const uint64_t kInitSubclassHash = string_hash("__init_subclass__");

// What a method call found along an instance's class order: the compiled function the name
// gave for that class, while the class generation is the one it was found under. The name is
// kept by its text (and hash), not its id: a run's interned strings may be replaced under the
// same heap, so an id alone does not name one text for the cache's whole life.
struct MethodCacheEntry {
    static constexpr size_t kMaxName = 38;
    uint64_t generation = 0;  // 0: never filled (the generation starts at 1)
    const Heap* heap = nullptr;
    uint64_t name_hash = 0;
    uint32_t cls = 0;
    FunctionId function;
    uint8_t name_length = 0;
    char name[kMaxName] = {};

    bool holds(uint64_t gen, const Heap& h, HeapId c, uint64_t hash, std::string_view text) const {
        return generation == gen && heap == &h && cls == c.value && name_hash == hash && name_length == text.size() &&
               std::memcmp(name, text.data(), text.size()) == 0;
    }
};

constexpr size_t kMethodCacheSize = 256;
thread_local std::array<MethodCacheEntry, kMethodCacheSize> t_method_cache;

MethodCacheEntry& method_cache_slot(HeapId cls, uint64_t name_hash) {
    const uint64_t mixed = (uint64_t{cls.value} * 0x9E3779B97F4A7C15ull) ^ name_hash;
    return t_method_cache[(mixed >> 24) % kMethodCacheSize];
}

// The compiled function `name` finds along the order of the class `cls` (no cache), when it is
// one the short road can call.
std::optional<FunctionId> find_method_function(VM& vm, HeapId cls, StringId name) {
    const Class* c = vm.heap.read_ptr(cls).data_if<Class>();
    if (c == nullptr) return std::nullopt;
    const std::optional<Value> found = lookup_in_class_mro(vm, *c, name);
    if (!found) return std::nullopt;
    return fast_callee_function(*found);
}

// What calling a class and storing into its instances need to know of it, for the class
// generation it was worked out under: whether an attribute store on an instance is plain (no
// generated frozen `__setattr__` refuses it), and the compiled `__init__` a call may run
// directly (the class finds no `__new__` along its order, so the instance is a plain one). The
// names asked are fixed texts, so the entry is keyed by the class alone.
struct ClassFactsEntry {
    uint64_t generation = 0;  // 0: never filled
    const Heap* heap = nullptr;
    uint32_t cls = 0;
    bool plain_stores = false;
    bool direct_init = false;
    FunctionId init;
    Value init_value;  // the class attribute, borrowed while the generation holds
};

constexpr size_t kClassFactsSize = 64;
thread_local std::array<ClassFactsEntry, kClassFactsSize> t_class_facts;

[[gnu::noinline]] void fill_class_facts(VM& vm, HeapId cls, uint64_t generation, ClassFactsEntry& slot) {
    slot.generation = generation;
    slot.heap = &vm.heap;
    slot.cls = cls.value;
    slot.plain_stores = !class_refuses_assignment(vm, cls);
    slot.direct_init = false;
    if (!lookup_class_attr_id(vm, cls, new_key()))
        if (const std::optional<Value> init = lookup_class_attr_id(vm, cls, init_key()))
            if (const std::optional<FunctionId> function = fast_callee_function(*init)) {
                slot.direct_init = true;
                slot.init = *function;
                slot.init_value = *init;
            }
}

const ClassFactsEntry& class_facts(VM& vm, HeapId cls) {
    const uint64_t generation = class_generation();
    ClassFactsEntry& slot = t_class_facts[((uint64_t{cls.value} * 0x9E3779B97F4A7C15ull) >> 40) % kClassFactsSize];
    if (slot.generation != generation || slot.heap != &vm.heap || slot.cls != cls.value) [[unlikely]]
        fill_class_facts(vm, cls, generation, slot);
    return slot;
}

bool is_class(Value v) { return v.is_ref() && v.entry()->kind_byte == static_cast<uint8_t>(Class::kKind); }

}  // namespace

const FastCallShape* try_fast_instantiate(VM& vm, Value* sp, size_t n, uint32_t call_offset, uint32_t caller_ip) {
    if (static_cast<size_t>(sp - vm.stack.data()) < n + 1) [[unlikely]]
        return nullptr;
    Value* const slots = sp - n - 1;
    const Value callee = slots[0];
    if (!is_class(callee)) return nullptr;
    const HeapId cls = callee.heap_id();
    const ClassFactsEntry& facts = class_facts(vm, cls);
    if (!facts.direct_init) return nullptr;
    const FunctionId init = facts.init;
    const Value init_value = facts.init_value;
    const FastCallShape* shape = fast_shape_for(vm, init, n + 1);
    if (shape == nullptr) return nullptr;
    const size_t base = static_cast<size_t>(slots - vm.stack.data()) + 1;
    if (!fast_frame_fits(vm, *shape, base)) return nullptr;
    // The steps of the general road, in its order: the instance takes a count on its class, the
    // initializer is held through the call, and the class value called is released last.
    HeapEntry* const class_entry = callee.entry();
    ++class_entry->refcount;
    Instance made;
    made.class_id = cls;
    const Value instance = vm.heap.allocate_value(std::move(made));
    for (size_t i = n; i > 0; --i) slots[i + 1] = slots[i];
    ++instance.entry()->refcount;
    slots[0] = instance;  // the call's result once the initializer has returned None
    slots[1] = instance;  // the initializer's first local
    push_fast_frame(vm, init, *shape, base, n + 1, call_offset, caller_ip);
    vm.frame.is_initializer = true;
    if (init_value.is_ref()) {
        HeapEntry* const held = init_value.entry();
        ++held->refcount;
        vm.heap.release_entry(held);
    }
    vm.heap.release_entry(class_entry);
    return shape;
}

bool find_instance_stores_plain(VM& vm, const Instance& inst) {
    if (vm.heap.read_ptr(inst.class_id).kind_byte != static_cast<uint8_t>(Class::kKind) ||
        !class_facts(vm, inst.class_id).plain_stores)
        return false;
    t_plain_store_class = PlainStoreClass{class_generation(), &vm.heap, inst.class_id.value};
    return true;
}

bool try_fast_store_new_attr(VM& vm, Value* sp, StringId name) {
    const Value object = sp[-1];
    Instance& inst = object.entry()->data<Instance>();
    const uint64_t hash = interned_str_hash(name, vm.interns);
    if (hash == kDunderClassHash) [[unlikely]]
        return false;
    // A key of the same hash may be the same text in another form: the general road's.
    bool clash = false;
    inst.attrs.for_each_hash_match(hash, [&](uint64_t, const DictEntry& e) { return clash = !e.removed(); });
    if (clash) return false;
    append_instance_attribute(vm, inst, Value::intern_string(name), hash, sp[-2]);
    vm.heap.release_entry(object.entry());
    return true;
}

const FastCallShape* try_fast_call_outside(VM& vm, Value* sp, size_t n, uint32_t call_offset, uint32_t caller_ip) {
    Value* const slots = sp - n - 1;
    const Value callee = slots[0];
    const std::optional<FunctionId> function = fast_callee_function(callee);
    if (!function) return nullptr;
    const FastCallShape* shape = fast_call_into<false>(vm, slots, n, *function, call_offset, caller_ip);
    // The function object is no longer needed (a frame keeps no count on it).
    if (shape != nullptr && callee.is_ref()) vm.heap.release_entry(callee.entry());
    return shape;
}

const FastCallShape* try_fast_method_call(VM& vm, StringId name, size_t n, uint32_t caller_ip) {
    const size_t size = vm.stack.size();
    if (size < n + 1) [[unlikely]]
        return nullptr;
    const size_t c = size - n - 1;
    const Value receiver = vm.stack.data()[c];
    if (!receiver.is_ref()) return nullptr;
    const Instance* inst = receiver.entry()->data_if<Instance>();
    if (inst == nullptr) return nullptr;
    // An own attribute of the same text (whatever form its key has) is called as it stands: that
    // is the general road's.
    std::string_view text;
    uint64_t hash;
    if (name.value > kEmptyStringId.value) [[likely]] {
        const InternEntry& entry = vm.interns.string_entry(name);
        text = entry.text();
        hash = entry.hash();
    } else {
        text = vm.string_text(name);
        hash = string_hash(text);
    }
    // `__new__` is not bound and `__init_subclass__` binds the class.
    if (hash == kNewHash || hash == kInitSubclassHash) [[unlikely]]
        return nullptr;
    for (const DictEntry& e : inst->attrs.entries())
        if (e.hash == hash && !e.removed()) return nullptr;
    // The class lookup, through the cache while no class has changed since it was filled.
    const uint64_t generation = class_generation();
    MethodCacheEntry& slot = method_cache_slot(inst->class_id, hash);
    FunctionId function;
    if (slot.holds(generation, vm.heap, inst->class_id, hash, text)) [[likely]] {
        function = slot.function;
    } else {
        const std::optional<FunctionId> found = find_method_function(vm, inst->class_id, name);
        if (!found) return nullptr;
        function = *found;
        if (text.size() <= MethodCacheEntry::kMaxName) {
            slot.generation = generation;
            slot.heap = &vm.heap;
            slot.name_hash = hash;
            slot.cls = inst->class_id.value;
            slot.function = function;
            slot.name_length = static_cast<uint8_t>(text.size());
            std::memcpy(slot.name, text.data(), text.size());
        }
    }
    const FastCallShape& shape = vm.fast_call_shape(function);
    if (!shape.fast || shape.positional != n + 1 || !fast_frame_fits(vm, shape, c)) return nullptr;
    // The receiver's count moves into the frame's first slot.
    push_fast_frame(vm, function, shape, c, n + 1, vm.instruction_ip, caller_ip);
    return &shape;
}

}  // namespace orvik
