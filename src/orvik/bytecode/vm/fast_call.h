// The dispatch loop's short road for the commonest calls and returns: a compiled function called
// with exactly its positional parameters, a method of an instance's class called the same way,
// the plain return to the Python frame that called it, and the reads and writes of an instance's
// own attributes.
//
// They run without leaving the loop's registers where they can, and only ever take the road
// when nothing on it can fail or need more than the general path would do: everything else
// (keywords, defaults to fill, cells, coroutines, frozen helpers, a recursion limit reached, a
// frame list or operand stack that would have to grow, initializer and native frames, name
// contexts, handled exceptions to unwind, attributes not yet held) answers false and goes the
// general way, which raises the errors and charges the memory. What the short road leaves
// behind (the frame record, the depth count, the released values) is exactly what the general
// path leaves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "orvik/bytecode/vm/vm.h"
#include "orvik/heap/heap.h"
#include "orvik/intern/interns.h"
#include "orvik/intern/storage.h"
#include "orvik/types/class.h"
#include "orvik/types/function.h"
#include "orvik/types/hash_entries.h"

namespace orvik {

// Whether a frame of the shape `shape` can start at stack index `base` on the short road: the
// recursion limit is not reached and neither the frame list nor the operand stack has to grow
// (the general path charges such growth against the memory limit first).
inline bool fast_frame_fits(const VM& vm, const FastCallShape& shape, size_t base) {
    if (vm.frame.idle || vm.depth >= vm.heap.tracker().recursion_limit()) [[unlikely]]
        return false;
    if (vm.frames.size() == vm.frames.capacity()) [[unlikely]]
        return false;
    const size_t room = base + shape.locals_count + shape.code->max_stack + VM::kStackMargin;
    return room <= vm.stack.capacity() && base <= UINT32_MAX && vm.exception_stack.size() <= UINT32_MAX;
}

// The frame of a call of `function` (a plain compiled function whose shape is `shape`, checked
// by `fast_frame_fits`) whose `given` arguments already lie in the stack slots from index `base`
// on: they become its first local slots, the other slots start unbound. The caller's next
// position `caller_ip` goes into the caller's saved record: the loop does not write it into the
// running frame first, where the record's copy would read it back at once (a 4-byte store under
// a 16-byte load, which the store buffer cannot serve).
inline void push_fast_frame(VM& vm, FunctionId function, const FastCallShape& shape, size_t base, size_t given,
                            uint32_t caller_ip) {
    Value* const slots = vm.stack.data() + base;
    for (size_t i = given; i < shape.locals_count; ++i) slots[i] = Value::undefined();
    vm.stack.set_size(base + shape.locals_count);
    vm.frames.push_back(vm.frame);
    vm.frames.back().ip = caller_ip;
    CallFrame& f = vm.frame;
    f.function_id = function;
    f.call_offset = vm.instruction_ip;
    f.import_from_module.reset();
    f.code = shape.code;
    f.ip = 0;
    f.name_context = nullptr;
    f.stack_base = static_cast<uint32_t>(base);
    f.exception_stack_base = static_cast<uint32_t>(vm.exception_stack.size());
    f.locals_count = shape.locals_count;
    f.returns_to_native = false;
    f.idle = false;
    f.is_initializer = false;
    f.frozen = false;
    ++vm.depth;
}

// The compiled function a callee value stands for on the short road: an immediate function, or
// a function object that carries only defaults (no globals of its own).
inline std::optional<FunctionId> fast_callee_function(Value callee) {
    if (callee.is(ValueKind::DefFunction)) return callee.function_id();
    if (!callee.is_ref()) return std::nullopt;
    const Function* f = callee.entry()->data_if<Function>();
    if (f == nullptr || f->binding) return std::nullopt;
    return f->function;
}

// `CallFunction n` on the short road: the callee below the n arguments is a compiled function
// taking exactly n positional values. The loop has written the stack height and the
// instruction's position back, not the running frame's ip: that is `caller_ip`.
inline bool try_fast_call(VM& vm, size_t n, uint32_t caller_ip) {
    const size_t size = vm.stack.size();
    if (size < n + 1) [[unlikely]]
        return false;
    const size_t c = size - n - 1;
    Value* const slots = vm.stack.data() + c;
    const Value callee = slots[0];
    const std::optional<FunctionId> function = fast_callee_function(callee);
    if (!function) return false;
    const FastCallShape& shape = vm.fast_call_shape(*function);
    if (!shape.fast || shape.positional != n || !fast_frame_fits(vm, shape, c)) return false;
    // The arguments move down over the callee (a plain copy for the few of a usual call).
    Value* const args = slots + 1;
    switch (n) {
        case 0:
            break;
        case 1:
            slots[0] = args[0];
            break;
        case 2:
            slots[0] = args[0];
            slots[1] = args[1];
            break;
        default:
            for (size_t i = 0; i < n; ++i) slots[i] = args[i];
            break;
    }
    push_fast_frame(vm, *function, shape, c, n, caller_ip);
    // The function object is no longer needed (a frame keeps no count on it).
    if (callee.is_ref()) vm.heap.release_entry(callee.entry());
    return true;
}

// `CallAttr name n` on the short road, out of line (fast_call.cpp): the receiver below the n
// arguments is an instance without an own attribute `name`, whose class finds `name` to be a
// compiled function taking the instance and the n values. The receiver becomes the first
// local slot as it stands, so no bound method is made. `caller_ip` as for `try_fast_call`.
bool try_fast_method_call(VM& vm, StringId name, size_t n, uint32_t caller_ip);

// `LoadAttr name` on the short road, on the loop's own stack pointer (nothing here moves the
// stack): the object in `*top` is an instance holding `name` as an own attribute under the
// interned name; the attribute replaces it.
inline bool try_fast_load_attr(VM& vm, Value* top, StringId name) {
    if (!top->is_ref()) return false;
    HeapEntry* const object = top->entry();
    const Instance* inst = object->data_if<Instance>();
    if (inst == nullptr) return false;
    const Value key = Value::intern_string(name);
    for (const DictEntry& e : inst->attrs.entries) {
        if (!same_bits(e.key, key)) continue;
        *top = clone_value(e.value, vm.heap);
        vm.heap.release_entry(object);
        return true;
    }
    return false;
}

// The hashes of the names whose attribute operations never take the short road.
inline const uint64_t kDunderClassHash = string_hash("__class__");

// `StoreAttr name` on the short road, on the loop's stack pointer `sp` (the object at sp[-1],
// the value at sp[-2]; the caller drops both on success): the object is an instance that already
// holds `name` as an own attribute under the interned name; the value replaces the old one.
inline bool try_fast_store_attr(VM& vm, Value* sp, StringId name) {
    const Value object = sp[-1];
    if (!object.is_ref()) return false;
    Instance* inst = object.entry()->data_if<Instance>();
    if (inst == nullptr) return false;
    const Value key = Value::intern_string(name);
    for (DictEntry& e : inst->attrs.entries) {
        if (!same_bits(e.key, key)) continue;
        // A store to `__class__` changes the class, whatever the instance holds: the general
        // road's (the entry's hash tells every other name apart without its text).
        if (e.hash == kDunderClassHash) [[unlikely]]
            return false;
        const Value old = e.value;
        e.value = sp[-2];
        vm.heap.release(old);
        vm.heap.release_entry(object.entry());
        return true;
    }
    return false;
}

// `ReturnValue` on the short road: the running frame is a plain call's frame returning to the
// Python frame below it. Its locals and operands are released from the top down, the caller
// resumes and gets `v` pushed. False (nothing changed) for every other return.
inline bool try_fast_return(VM& vm, Value v) {
    const CallFrame& f = vm.frame;
    if (vm.frames.empty() || f.is_initializer || f.returns_to_native || f.frozen || f.idle ||
        f.name_context != nullptr || vm.exception_stack.size() != f.exception_stack_base ||
        vm.frames.back().idle) [[unlikely]]
        return false;
    const size_t base = f.stack_base;
    if (vm.stack.size() < base) [[unlikely]]
        return false;
    for (size_t s = vm.stack.size(); s > base;) {
        const Value x = vm.stack.data()[--s];
        vm.stack.set_size(s);
        if (x.is_ref()) vm.heap.release_entry(x.entry());
    }
    vm.frame = vm.frames.back();
    vm.frames.pop_back();
    vm.instruction_ip = vm.frame.ip;
    --vm.depth;
    vm.stack.push(v);
    return true;
}

}  // namespace orvik
