// Container building, items and attributes, and the collection updates.
#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "orvik/bytecode/vm/call.h"
#include "orvik/bytecode/vm/dunder.h"
#include "orvik/bytecode/vm/exceptions.h"
#include "orvik/bytecode/vm/loop_services.h"
#include "orvik/bytecode/vm/loop_services_core.h"
#include "orvik/bytecode/vm/native_calls.h"
#include "orvik/bytecode/vm/operand_errors.h"
#include "orvik/containers/bits_keys.h"
#include "orvik/containers/dict_ops.h"
#include "orvik/containers/direct_methods.h"
#include "orvik/containers/iteration.h"
#include "orvik/containers/set_ops.h"
#include "orvik/containers/value_protocols.h"
#include "orvik/errors/exception_private.h"
#include "orvik/heap/heap.h"
#include "orvik/heap/release.h"
#include "orvik/modules/imports/module_object.h"
#include "orvik/modules/module_functions.h"
#include "orvik/numbers/index_conversion.h"
#include "orvik/objects/class_object.h"
#include "orvik/objects/dispatch.h"
#include "orvik/objects/getattr.h"
#include "orvik/objects/host_objects.h"
#include "orvik/objects/instance.h"
#include "orvik/objects/items.h"
#include "orvik/operators/operators.h"
#include "orvik/runtime/resource.h"
#include "orvik/strings/str_methods.h"
#include "orvik/types/class.h"
#include "orvik/types/exception.h"
#include "orvik/types/function.h"
#include "orvik/types/list.h"
#include "orvik/types/module.h"
#include "orvik/types/range.h"
#include "orvik/types/set.h"
#include "orvik/types/tuple.h"
#include "orvik_platform/panic.h"

namespace orvik {

namespace {

LoopStep fail_resource(VM& vm, ResourceError error) {
    return fail(vm, resource_error_into_exception(std::move(error)));
}

// The value `depth` places below the top (after the opcode's own pops).
Value& at_depth(VM& vm, size_t depth) {
    if (depth >= vm.stack.size()) platform::panic("stack underflow");
    return vm.stack.peek(depth);
}

// Stores (key, value) (both consumed), releasing a replaced value.
std::expected<void, RunError> store_dict_item(VM& vm, Dict& dict, Value key, Value value) {
    auto stored = dict_set_item(dict, key, value, vm);
    if (!stored) return std::unexpected(std::move(stored.error()));
    if (*stored) vm.release(**stored);
    return {};
}

// Adds `v` (consumed; released when an equal member is present).
std::expected<void, RunError> add_set_member(VM& vm, Set& set, Value v) {
    auto added = set_add_value(set.table, v, vm);
    if (!added) return std::unexpected(std::move(added.error()));
    return {};
}

}  // namespace

LoopStep build_list(VM& vm, uint16_t n) {
    List list;
    list.extend_values(pop_values(vm, n));
    vm.push(vm.heap.allocate_value(std::move(list)));
    return LoopStep::Continue;
}

LoopStep build_tuple(VM& vm, uint16_t n) {
    std::vector<Value> items = pop_values(vm, n);
    vm.push(allocate_tuple(items, vm.heap));
    return LoopStep::Continue;
}

LoopStep build_dict(VM& vm, uint16_t n) {
    HeapGuard<std::vector<Value>> pairs(pop_values(vm, size_t{n} * 2), vm.heap);
    const ResourceTracker& tracker = vm.heap.tracker();
    if (n >= 1563 && tracker.limits.max_memory) {
        if (auto e = tracker.check_memory(uint64_t{64} * n)) return fail_resource(vm, std::move(*e));
    }
    HeapGuard<Value> result(vm.heap.allocate_value(Dict{}), vm.heap);
    Dict& dict = result->entry()->data<Dict>();
    dict.table.entries.reserve(n);
    std::vector<Value>& values = pairs.get();
    for (size_t i = 0; i < n; ++i) {
        const Value key = std::exchange(values[2 * i], Value::none());
        const Value value = std::exchange(values[2 * i + 1], Value::none());
        if (auto r = store_dict_item(vm, dict, key, value); !r) return fail(vm, std::move(r.error()));
    }
    vm.push(result.take());
    return LoopStep::Continue;
}

LoopStep build_set(VM& vm, uint16_t n) {
    HeapGuard<std::vector<Value>> values(pop_values(vm, n), vm.heap);
    HeapGuard<Value> result(vm.heap.allocate_value(Set{}), vm.heap);
    Set& set = result->entry()->data<Set>();
    for (Value& v : values.get()) {
        if (auto r = add_set_member(vm, set, std::exchange(v, Value::none())); !r) return fail(vm, std::move(r.error()));
    }
    vm.push(result.take());
    return LoopStep::Continue;
}

LoopStep build_slice(VM& vm) {
    HeapGuard<Value> step(vm.pop(), vm.heap);
    HeapGuard<Value> stop(vm.pop(), vm.heap);
    HeapGuard<Value> start(vm.pop(), vm.heap);
    auto slice = slice_from_bounds(vm, start.get(), stop.get(), step.get());
    if (!slice) return fail(vm, std::move(slice.error()));
    vm.push(*slice);
    return LoopStep::Continue;
}

LoopStep list_extend(VM& vm) {
    HeapGuard<Value> iterable(vm.pop(), vm.heap);
    HeapGuard<Value> list(vm.pop(), vm.heap);
    const Value source = iterable.get();
    if (!is_iterable(vm, source)) {
        if (is_kind(source, HeapKind::Instance)) return fail(vm, type_error_not_iterable(value_type_name(vm, source)));
        return fail(vm, RunError::exc(ExcType::TypeError, fmt::format("Value after * must be an iterable, not {}",
                                                                      value_type_name(vm, source))));
    }
    if (!is_kind(list.get(), HeapKind::List)) return fail(vm, RunError::internal("ListExtend: expected list on stack"));
    auto items = collect_iterable(vm, source);
    if (!items) return fail(vm, std::move(items.error()));
    list->entry()->data<List>().extend_values(std::move(*items));
    vm.push(list.take());
    return LoopStep::Continue;
}

LoopStep list_to_tuple(VM& vm) {
    const Value v = vm.pop();
    if (!v.is_ref()) return fail(vm, RunError::internal("ListToTuple: expected list ref"));
    HeapGuard<Value> list(v, vm.heap);
    if (!is_kind(v, HeapKind::List)) return fail(vm, RunError::internal("ListToTuple: expected list"));
    std::vector<Value> items;
    for (const Value& item : v.entry()->data<List>().items) items.push_back(share(item));
    vm.push(allocate_tuple(items, vm.heap));
    return LoopStep::Continue;
}

LoopStep list_append(VM& vm, uint8_t depth) {
    const Value v = vm.pop();
    const Value target = at_depth(vm, depth);
    if (!target.is_ref()) {
        vm.release(v);
        return fail(vm, RunError::internal("ListAppend: expected list ref on stack"));
    }
    if (target.entry()->kind() != HeapKind::List) {
        vm.release(v);
        return fail(vm, RunError::internal("ListAppend: expected list on heap"));
    }
    List& list = target.entry()->data<List>();
    if (list.items.size() == list.items.capacity()) {
        if (auto e = vm.heap.tracker().check_vector_growth(list.items.capacity(), list.items.size() + 1)) {
            vm.release(v);
            return fail_resource(vm, std::move(*e));
        }
    }
    list.contains_refs |= v.is_ref();
    list.items.push_back(v);
    return LoopStep::Continue;
}

LoopStep set_add(VM& vm, uint8_t depth) {
    const Value v = vm.pop();
    const Value target = at_depth(vm, depth);
    if (!target.is_ref()) {
        vm.release(v);
        return fail(vm, RunError::internal("SetAdd: expected set ref on stack"));
    }
    if (target.entry()->kind() != HeapKind::Set) {
        vm.release(v);
        return fail(vm, RunError::internal("SetAdd: expected set on heap"));
    }
    if (auto r = add_set_member(vm, target.entry()->data<Set>(), v); !r) return fail(vm, std::move(r.error()));
    return LoopStep::Continue;
}

LoopStep dict_set_item(VM& vm, uint8_t depth) {
    const Value value = vm.pop();
    const Value key = vm.pop();
    const Value target = at_depth(vm, depth);
    if (!target.is_ref() || target.entry()->kind() != HeapKind::Dict) {
        vm.release(key);
        vm.release(value);
        return fail(vm, RunError::internal(target.is_ref() ? "DictSetItem: expected dict on heap"
                                                           : "DictSetItem: expected dict ref on stack"));
    }
    if (auto r = store_dict_item(vm, target.entry()->data<Dict>(), key, value); !r) {
        return fail(vm, std::move(r.error()));
    }
    return LoopStep::Continue;
}

LoopStep dict_update(VM& vm, uint8_t depth) {
    HeapGuard<Value> source(vm.pop(), vm.heap);
    const Value target = at_depth(vm, depth);
    if (!target.is_ref()) platform::panic("DictUpdate: target is always a Ref — compiler invariant");
    if (target.entry()->kind() != HeapKind::Dict) {
        platform::panic("DictUpdate: heap entry is always a Dict — compiler invariant");
    }
    if (!is_kind(source.get(), HeapKind::Dict)) {
        return fail(vm, type_error_not_mapping(value_type_name(vm, source.get())));
    }
    // A snapshot of the source's entries first: the target may be the source.
    HeapGuard<std::vector<Value>> pairs(std::vector<Value>{}, vm.heap);
    for (const DictEntry& e : source->entry()->data<Dict>().table.entries) {
        if (e.removed()) continue;
        pairs.get().push_back(share(e.key));
        pairs.get().push_back(share(e.value));
    }
    Dict& dict = target.entry()->data<Dict>();
    std::vector<Value>& values = pairs.get();
    for (size_t i = 0; i < values.size(); i += 2) {
        const Value key = std::exchange(values[i], Value::none());
        const Value value = std::exchange(values[i + 1], Value::none());
        if (auto r = store_dict_item(vm, dict, key, value); !r) return fail(vm, std::move(r.error()));
    }
    return LoopStep::Continue;
}

LoopStep set_extend(VM& vm, uint8_t depth) {
    HeapGuard<Value> iterable(vm.pop(), vm.heap);
    const Value target = at_depth(vm, depth);
    if (!target.is_ref()) platform::panic("SetExtend: target is always a Ref — compiler invariant");
    if (target.entry()->kind() != HeapKind::Set) platform::panic("SetExtend: heap entry is always a Set — compiler invariant");
    if (!is_iterable(vm, iterable.get())) {
        return fail(vm, type_error_not_iterable(value_type_name(vm, iterable.get())));
    }
    auto items = collect_iterable(vm, iterable.get());
    if (!items) return fail(vm, std::move(items.error()));
    HeapGuard<std::vector<Value>> held(std::move(*items), vm.heap);
    Set& set = target.entry()->data<Set>();
    for (Value& v : held.get()) {
        if (auto r = add_set_member(vm, set, std::exchange(v, Value::none())); !r) return fail(vm, std::move(r.error()));
    }
    return LoopStep::Continue;
}

// ---- items and attributes -------------------------------------------------------------------------

LoopStep binary_subscr(VM& vm) {
    HeapGuard<Value> key(vm.pop(), vm.heap);
    HeapGuard<Value> container(vm.pop(), vm.heap);
    // A dict is asked at once (the general subscription reaches it after the str, bytes and type
    // forms).
    auto r = container->is_ref() && container->entry()->kind() == HeapKind::Dict
                 ? dict_getitem(container.get(), key.get(), vm)
                 : py_getitem(vm, container.get(), key.get());
    // A dict's missing key comes with its exception object, whose args hold the key itself.
    if (!r) return fail(vm, std::move(r.error()));
    vm.push(*r);
    return LoopStep::Continue;
}

namespace {

// The three bounds on top of the stack as a slice when each one is None or an int (nothing
// to convert, no code to run); they stay on the stack.
std::optional<Slice> plain_slice_on_top(VM& vm) { return plain_slice(vm.stack.data() + vm.stack.size() - 3); }

// The road of the other operands: the three bounds (released on every path) become a slice
// object in their place, and `subscript` (the service of BinarySubscr, StoreSubscr or
// DeleteSubscr) takes it; a bound that does not convert fails the instruction, the `below`
// operands under the bounds released.
LoopStep with_slice_object(VM& vm, int below, LoopStep (*subscript)(VM&)) {
    std::expected<Value, RunError> slice = [&] {
        HeapGuard<Value> step(vm.pop(), vm.heap);
        HeapGuard<Value> stop(vm.pop(), vm.heap);
        HeapGuard<Value> start(vm.pop(), vm.heap);
        return slice_from_bounds(vm, start.get(), stop.get(), step.get());
    }();
    if (!slice) {
        for (int i = 0; i < below; ++i) vm.heap.release(vm.pop());
        return fail(vm, std::move(slice.error()));
    }
    vm.push(*slice);
    return subscript(vm);
}

bool is_list(const Value& v) { return v.is_ref() && v.entry()->kind() == HeapKind::List; }

}  // namespace

LoopStep binary_slice(VM& vm) {
    if (std::optional<Slice> plain = plain_slice_on_top(vm)) {
        const Value container = vm.stack.data()[vm.stack.size() - 4];
        if (std::optional<std::expected<Value, RunError>> r = sequence_slice(vm, container, *plain)) {
            // Ints and None hold no references: only the container is released.
            vm.stack.set_size(vm.stack.size() - 4);
            vm.heap.release(container);
            if (!*r) return fail(vm, std::move(r->error()));
            vm.push(**r);
            return LoopStep::Continue;
        }
    }
    return with_slice_object(vm, 1, binary_subscr);
}

LoopStep store_slice(VM& vm) {
    if (std::optional<Slice> plain = plain_slice_on_top(vm)) {
        const Value container = vm.stack.data()[vm.stack.size() - 4];
        if (is_list(container)) {
            const Value value = vm.stack.data()[vm.stack.size() - 5];
            vm.stack.set_size(vm.stack.size() - 5);
            auto r = list_slice_store(vm, container, *plain, value);
            vm.heap.release(value);
            vm.heap.release(container);
            if (!r) return fail(vm, std::move(r.error()));
            return LoopStep::Continue;
        }
    }
    return with_slice_object(vm, 2, store_subscr);
}

LoopStep delete_slice(VM& vm) {
    if (std::optional<Slice> plain = plain_slice_on_top(vm)) {
        const Value container = vm.stack.data()[vm.stack.size() - 4];
        if (is_list(container)) {
            vm.stack.set_size(vm.stack.size() - 4);
            auto r = list_slice_del(vm, container, *plain);
            vm.heap.release(container);
            if (!r) return fail(vm, std::move(r.error()));
            return LoopStep::Continue;
        }
    }
    return with_slice_object(vm, 1, delete_subscr);
}

int bits_membership(const Value& container, const Value& item) {
    if (!container.is_ref() || !is_bits_key(item)) return -1;
    HeapEntry* const e = container.entry();
    std::optional<bool> found;
    switch (e->kind()) {
        case HeapKind::Dict: found = bits_contains(e->data<Dict>().table, item); break;
        case HeapKind::Set: found = bits_contains(e->data<Set>().table, item); break;
        case HeapKind::FrozenSet: found = bits_contains(e->data<FrozenSet>().table, item); break;
        default: return -1;
    }
    return found ? int{*found} : -1;
}

int membership_step(VM& vm) {
    const Value container = vm.pop();
    const Value item = vm.pop();
    std::optional<std::expected<bool, RunError>> found = container_contains(vm, container, item);
    if (!found) found = py_contains(vm, container, item);
    vm.heap.release(item);
    vm.heap.release(container);
    if (!*found) {
        vm.loop_error.emplace(std::move(found->error()));
        return -1;
    }
    return **found ? 1 : 0;
}

namespace {

// The attribute `name` of a builtin module (one without a source file) when it is an immediate
// value (the module's functions and float constants), through a small per-thread cache. A
// builtin module's attributes are fixed when it is made (code cannot set them), so an entry keyed
// by the module's and the attribute's texts holds for any run; it is found by the addresses of
// the interned texts and confirmed by the texts themselves, which the entry holds in place
// ("module.attribute" of up to 47 bytes; longer ones are looked up every time).
std::optional<Value> builtin_module_immediate(VM& vm, const Module& module, StringId name) {
    const std::string_view module_text = module.name.text(vm.interns);
    const std::string_view attr_text = vm.string_text(name);
    struct Entry {
        std::array<char, 47> text{};
        uint8_t module_size = 0;
        uint8_t size = 0xFF;  // none filled
        Value value;
    };
    thread_local std::array<Entry, 64> cache;
    const size_t size = module_text.size() + attr_text.size();
    const auto lookup = [&]() -> std::optional<Value> {
        std::optional<Value> found = module_getattr(vm, module, attr_text);
        if (found && found->is_ref()) {
            vm.heap.release(*found);
            return std::nullopt;
        }
        return found;
    };
    if (size > 47) return lookup();
    const uintptr_t key = (reinterpret_cast<uintptr_t>(attr_text.data()) >> 3) ^
                          (reinterpret_cast<uintptr_t>(module_text.data()) >> 4) ^ attr_text.size();
    Entry& e = cache[key & 63];
    if (e.size == size && e.module_size == module_text.size() &&
        std::string_view(e.text.data(), module_text.size()) == module_text &&
        std::string_view(e.text.data() + module_text.size(), attr_text.size()) == attr_text)
        return e.value;
    std::optional<Value> found = lookup();
    if (!found) return std::nullopt;
    std::copy(module_text.begin(), module_text.end(), e.text.begin());
    std::copy(attr_text.begin(), attr_text.end(), e.text.begin() + static_cast<ptrdiff_t>(module_text.size()));
    e.module_size = static_cast<uint8_t>(module_text.size());
    e.size = static_cast<uint8_t>(size);
    e.value = *found;
    return found;
}

// A call of a builtin module's function (`math.sqrt(x)`) without the general attribute call:
// the function comes from the cache above; a math function of one argument is dispatched at
// once. None when the receiver or the attribute is of another kind.
std::optional<LoopStep> call_builtin_module_function(VM& vm, StringId name, size_t n) {
    if (vm.stack.size() < n + 1) return std::nullopt;
    const Value receiver = vm.stack.data()[vm.stack.size() - n - 1];
    if (!receiver.is_ref() || receiver.entry()->kind() != HeapKind::Module) return std::nullopt;
    const Module& module = receiver.entry()->data<Module>();
    if (module.file) return std::nullopt;
    const std::optional<Value> callee = builtin_module_immediate(vm, module, name);
    if (!callee || !callee->is(ValueKind::ModuleFunction)) return std::nullopt;
    ArgValues args = pop_call_args(vm, n);
    vm.heap.release(vm.pop());
    if (n == 1 && callee->module_id() == static_cast<uint8_t>(FunctionModule::Math)) {
        std::expected<Value, RunError> r = dispatch_math(vm, callee->module_function_id(), std::move(args));
        if (!r) return fail(vm, std::move(r.error()));
        vm.push(*r);
        return LoopStep::Continue;
    }
    return apply_call_outcome(vm, call_value(vm, *callee, std::move(args)));
}

// A method of a str receiver (`line.strip()`): straight to the str method table, without the
// general attribute call. None when the receiver is not a str.
std::optional<LoopStep> call_str_receiver_method(VM& vm, StringId name, size_t n) {
    if (vm.stack.size() < n + 1) return std::nullopt;
    const Value receiver = vm.stack.data()[vm.stack.size() - n - 1];
    const ValueKind kind = receiver.kind();
    if (kind != ValueKind::InternString && kind != ValueKind::InlineString &&
        !(kind == ValueKind::Ref && receiver.entry()->kind() == HeapKind::Str))
        return std::nullopt;
    ArgValues args = pop_call_args(vm, n);
    vm.pop();  // the receiver, held by `receiver` until the call ends
    std::expected<Value, RunError> r = [&] {
        std::optional<StrArg> self = StrArg::from_value(receiver, vm.heap);
        return call_str_method(vm, *self, StrKey::interned(name), std::move(args));
    }();
    vm.heap.release(receiver);
    if (!r) return fail(vm, std::move(r.error()));
    vm.push(*r);
    return LoopStep::Continue;
}

}  // namespace

LoopStep call_attr_step(VM& vm, StringId name, size_t n) {
    if (std::optional<LoopStep> step = call_str_receiver_method(vm, name, n)) return *step;
    if (std::optional<LoopStep> step = call_builtin_module_function(vm, name, n)) return *step;
    if (std::optional<std::expected<Value, RunError>> direct = call_container_method_direct(vm, name, n)) {
        if (!*direct) return fail(vm, std::move(direct->error()));
        vm.push(**direct);
        return LoopStep::Continue;
    }
    return apply_call_outcome(vm, call_attr_op(vm, name, n));
}

LoopStep call_container_attr_step(VM& vm, StringId name, size_t n) {
    if (std::optional<std::expected<Value, RunError>> direct = call_container_method_direct(vm, name, n)) {
        if (!*direct) return fail(vm, std::move(direct->error()));
        vm.push(**direct);
        return LoopStep::Continue;
    }
    return apply_call_outcome(vm, call_attr_op(vm, name, n));
}

LoopStep store_subscr(VM& vm) {
    const Value key = vm.pop();
    HeapGuard<Value> container(vm.pop(), vm.heap);
    const Value value = vm.pop();
    // A dict is asked at once, as by `binary_subscr`.
    auto r = container->is_ref() && container->entry()->kind() == HeapKind::Dict
                 ? dict_setitem(container.get(), key, value, vm)
                 : py_setitem(vm, container.get(), key, value);
    if (!r) return fail(vm, std::move(r.error()));
    return LoopStep::Continue;
}

LoopStep delete_subscr(VM& vm) {
    HeapGuard<Value> key(vm.pop(), vm.heap);
    HeapGuard<Value> container(vm.pop(), vm.heap);
    if (auto r = py_delitem(vm, container.get(), key.get()); !r) return fail(vm, std::move(r.error()));
    return LoopStep::Continue;
}

LoopStep load_attr(VM& vm, StringId name) {
    HeapGuard<Value> object(vm.pop(), vm.heap);
    if (is_host_object(object.get())) return apply_call_outcome(vm, host_object_getattr(vm, object.get(), name));
    auto r = py_getattr(vm, object.get(), name);
    if (!r) return fail(vm, std::move(r.error()));
    // A module attribute the host answers (os.environ): every load asks again.
    if (r->is(ValueKind::Property) && object.get().is_ref() && object.get().entry()->kind() == HeapKind::Module)
        return apply_call_result(vm, CallResult(call_result::OsCall{types::os::GetEnviron{}, std::nullopt}));
    vm.push(*r);
    return LoopStep::Continue;
}

LoopStep store_attr(VM& vm, StringId name) {
    HeapGuard<Value> object(vm.pop(), vm.heap);
    const Value value = vm.pop();
    if (auto r = py_setattr(vm, object.get(), name, value); !r) return fail(vm, std::move(r.error()));
    return LoopStep::Continue;
}

}  // namespace orvik
