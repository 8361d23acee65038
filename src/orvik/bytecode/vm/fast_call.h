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

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <type_traits>

#include "orvik/bytecode/vm/vm.h"
#include "orvik/errors/run_error.h"
#include "orvik/heap/class_generation.h"
#include "orvik/heap/heap.h"
#include "orvik/intern/interns.h"
#include "orvik/intern/storage.h"
#include "orvik/types/class.h"
#include "orvik/types/function.h"
#include "orvik/types/hash_entries.h"
#include "orvik_platform/panic.h"

namespace orvik {

// How `call_compiled_pair_into` ended: the value in `result`, the error in `error`, or refused
// with nothing done.
enum class FastCall : uint8_t { Returned, Failed, Refused };

// The loop of a synchronous call from native code, on the frame just pushed for it (marked
// `returns_to_native`): the value that frame returned, or nothing with the loop's exit left in
// `vm.loop_exit` (an error, or an exit the caller must refuse or settle). The frame's plain
// return ends the loop without an exit record, its value handed back in registers.
//
// The loop itself (dispatch.cpp) answers that value, or an absent one when it stopped on an exit.
// A caller that has checked the frame's room (`fast_frame_fits`) says so in `room_reserved`.
Value run_loop(VM& vm, bool room_reserved);
// Whether the loop's answer `returned` is a frame's value; else the loop stopped on the exit in
// `vm.loop_exit` (and answered an absent value, which builds with assertions check).
[[gnu::always_inline]] inline bool loop_returned(const VM& vm, [[maybe_unused]] Value returned) {
    const bool exited = vm.loop_exit.has_value();
#ifndef NDEBUG
    ORVIK_ASSERT(exited == returned.is_absent());
#endif
    return !exited;
}
[[gnu::always_inline]] inline std::optional<Value> run_nested_loop(VM& vm, bool room_reserved = false) {
    const Value returned = run_loop(vm, room_reserved);
    if (loop_returned(vm, returned)) [[likely]]
        return returned;
    return std::nullopt;
}

// What a nested run whose loop stopped on an exit (`run_nested_loop` gave nothing) ends with: a
// host lookup with a fallback is settled and the loop goes on, any other exit that needs the host
// is refused as an error raised where it stopped, until the frame returns or fails. Defined in
// sync_call.cpp.
std::expected<Value, RunError> finish_nested_run(VM& vm);

// The RecursionError of a native call refused when the native call budget is spent.
RunError native_call_budget_error();

// Whether a frame of the shape `shape` can start at stack index `base` on the short road: the
// recursion limit is not reached and neither the frame list nor the operand stack has to grow
// (the general path charges such growth against the memory limit first).
// `recursion_limit` is the tracker's, read once by a caller that tests it for another count too.
inline bool fast_frame_fits(const VM& vm, const FastCallShape& shape, size_t base, uint64_t recursion_limit) {
    if (vm.frame.idle || vm.depth >= recursion_limit) [[unlikely]]
        return false;
    if (vm.frames.size() == vm.frames.capacity()) [[unlikely]]
        return false;
    const size_t room = base + shape.locals_count + shape.code->max_stack + VM::kStackMargin;
    return room <= vm.stack.capacity() && base <= UINT32_MAX && vm.exception_stack.size() <= UINT32_MAX;
}
inline bool fast_frame_fits(const VM& vm, const FastCallShape& shape, size_t base) {
    return fast_frame_fits(vm, shape, base, vm.heap.tracker().recursion_limit());
}

// The frame of a call of `function` (a plain compiled function whose shape is `shape`, checked
// by `fast_frame_fits`) whose `given` arguments already lie in the stack slots from index `base`
// on: they become its first local slots, the other slots start unbound. `call_offset` is the
// calling instruction's position. The caller's next position `caller_ip` goes into the caller's
// saved record: the loop does not write it into the running frame first, where the record's copy
// would read it back at once (a 4-byte store under a 16-byte load, which the store buffer cannot
// serve).
[[gnu::always_inline]] inline void push_fast_frame(VM& vm, FunctionId function, const FastCallShape& shape,
                                                   size_t base, size_t given, uint32_t call_offset,
                                                   uint32_t caller_ip) {
    Value* const slots = vm.stack.data() + base;
    for (size_t i = given; i < shape.locals_count; ++i) slots[i] = Value::undefined();
    vm.stack.set_size(base + shape.locals_count);
    vm.frames.push_back(vm.frame);
    vm.frames.back().ip = caller_ip;
    vm.instruction_ip = call_offset;
    CallFrame& f = vm.frame;
    f.function_id = function;
    f.call_offset = call_offset;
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

// The frame record of a pair call of `function` (shape `shape`) as `push_fast_frame` would leave
// it, marked `returns_to_native`, but for its positions (the call offset, the stack bases): a
// native loop that calls one function many times keeps it and starts each frame as one copy.
inline CallFrame pair_frame_record(FunctionId function, const FastCallShape& shape) {
    CallFrame f;
    f.function_id = function;
    f.call_offset = 0;
    f.code = shape.code;
    f.locals_count = shape.locals_count;
    f.returns_to_native = true;
    return f;
}

// `push_fast_frame` of a pair call from a kept `record` (`pair_frame_record`): the two values
// already lie in the slots at `base`, the caller's next position is in the running frame and the
// running instruction is the call's.
[[gnu::always_inline]] inline void start_pair_frame(VM& vm, const CallFrame& record, size_t base) {
    Value* const slots = vm.stack.data() + base;
    for (size_t i = 2; i < record.locals_count; ++i) slots[i] = Value::undefined();
    vm.stack.set_size(base + record.locals_count);
    vm.frames.push_back(vm.frame);
    static_assert(std::is_trivially_copyable_v<CallFrame>);
    std::memcpy(static_cast<void*>(&vm.frame), &record, sizeof(CallFrame));
    *vm.frame.call_offset = vm.instruction_ip;
    vm.frame.stack_base = static_cast<uint32_t>(base);
    vm.frame.exception_stack_base = static_cast<uint32_t>(vm.exception_stack.size());
    ++vm.depth;
}

// `call_compiled_fast` (sync_call.h) for exactly two values (borrowed), inline for the native loops that
// call a short Python function once per pair (a sort's comparisons, the ordering operators): the
// values get counts of their own in the new frame's first two slots, and the frame runs in a
// nested loop under one unit of the native call budget. `recursion_limit` is the tracker's; the
// frame starts from `record` when the caller keeps one for `function`, which it made only for a
// shape that takes two values on the short road.
[[gnu::always_inline]] inline FastCall call_compiled_pair_into(VM& vm, FunctionId function, const FastCallShape& shape,
                                                               const Value& first, const Value& second, Value& result,
                                                               std::optional<RunError>& error,
                                                               uint64_t recursion_limit,
                                                               const CallFrame* record = nullptr) {
    const size_t base = vm.stack.size();
    if ((record == nullptr && (!shape.fast || shape.positional != 2)) ||
        !fast_frame_fits(vm, shape, base, recursion_limit)) [[unlikely]]
        return FastCall::Refused;
    if (vm.native_call_budget == 0) [[unlikely]] {
        error.emplace(native_call_budget_error());
        return FastCall::Failed;
    }
    Value* const slots = vm.stack.data() + base;
    // Both values are held by the caller (a list's items, the operands) through the call, so
    // their entries are live and the counts rise without the checks of `clone_value`.
    if (first.is_ref()) ++first.entry()->refcount;
    if (second.is_ref()) ++second.entry()->refcount;
    slots[0] = first;
    slots[1] = second;
    const uint32_t ip = vm.instruction_ip;
    --vm.native_call_budget;
    if (record != nullptr) {
        start_pair_frame(vm, *record, base);
    } else {
        push_fast_frame(vm, function, shape, base, 2, ip, vm.frame.ip);
        vm.frame.returns_to_native = true;
    }
    FastCall outcome = FastCall::Returned;
    if (const Value returned = run_loop(vm, true); loop_returned(vm, returned)) [[likely]] {
        result = returned;
    } else if (std::expected<Value, RunError> finished = finish_nested_run(vm)) {
        result = *finished;
    } else {
        error.emplace(std::move(finished.error()));
        outcome = FastCall::Failed;
    }
    ++vm.native_call_budget;
    vm.instruction_ip = ip;
    return outcome;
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

// The shape of `function` when a call with `n` positional values can take the short road,
// else nullptr. A function not yet worked out is worked out here and its first call goes the
// general way, so nothing stays live across the work.
[[gnu::always_inline]] inline const FastCallShape* fast_shape_for(VM& vm, FunctionId function, size_t n) {
    if (function.value < vm.fast_calls.size()) [[likely]] {
        const FastCallShape& shape = vm.fast_calls[function.value];
        if (shape.fast && shape.positional == n) [[likely]]
            return &shape;
        if (shape.known) return nullptr;
    }
    vm.fill_fast_call_shape(function);
    return nullptr;
}

// Calls of more arguments than this take the short road out of line (fast_call.cpp).
inline constexpr size_t kInlineArgs = 3;

// The short road of `CallFunction n` once the callee at `slots[0]` is known to stand for
// `function`: the n arguments above it move down over it and the frame starts there.
template <bool few>
[[gnu::always_inline]] inline const FastCallShape* fast_call_into(VM& vm, Value* slots, size_t n, FunctionId function,
                                                                  uint32_t call_offset, uint32_t caller_ip) {
    const FastCallShape* shape = fast_shape_for(vm, function, n);
    if (shape == nullptr) return nullptr;
    const size_t c = static_cast<size_t>(slots - vm.stack.data());
    if (!fast_frame_fits(vm, *shape, c)) return nullptr;
    // The arguments move down over the callee, in order (each lies above its new slot). Inside
    // the loop (`few`) there are at most `kInlineArgs`: a few plain copies, where the general
    // loop would become a library call the handler's values would have to be kept across.
    Value* const args = slots + 1;
    if constexpr (few) {
        static_assert(kInlineArgs == 3);
        if (n >= 1) slots[0] = args[0];
        if (n >= 2) slots[1] = args[1];
        if (n >= 3) slots[2] = args[2];
    } else {
        for (size_t i = 0; i < n; ++i) slots[i] = args[i];
    }
    push_fast_frame(vm, function, *shape, c, n, call_offset, caller_ip);
    return shape;
}


// `CallFunction n` on the short road out of line (fast_call.cpp), for a callee that is a
// function object (one that carries only defaults is called as its compiled function, and
// released) or a call of more than `kInlineArgs` values.
const FastCallShape* try_fast_call_outside(VM& vm, Value* sp, size_t n, uint32_t call_offset, uint32_t caller_ip);

// `CallFunction n` on the short road, on the loop's stack pointer `sp`: the callee below the n
// arguments is a compiled function taking exactly n positional values. The new frame's locals
// start at the callee's slot (`sp - n - 1`) and its whole room is already there, so the loop sets
// its registers from the shape returned without reading the frame back; nullptr (nothing
// changed) sends the call the general way. `call_offset` is the instruction's position,
// `caller_ip` the caller's next one.
[[gnu::always_inline]] inline const FastCallShape* try_fast_call(VM& vm, Value* sp, size_t n, uint32_t call_offset,
                                                                 uint32_t caller_ip) {
    if (static_cast<size_t>(sp - vm.stack.data()) < n + 1) [[unlikely]]
        return nullptr;
    Value* const slots = sp - n - 1;
    const Value callee = slots[0];
    if (callee.is(ValueKind::DefFunction) && n <= kInlineArgs) [[likely]]
        return fast_call_into<true>(vm, slots, n, callee.function_id(), call_offset, caller_ip);
    if (callee.is_ref() || callee.is(ValueKind::DefFunction))
        return try_fast_call_outside(vm, sp, n, call_offset, caller_ip);
    return nullptr;
}

// `CallFunction n` on the short road for a class called with n positional values, out of line
// (fast_call.cpp): a class whose instances come from the default `__new__` and whose `__init__`
// is a compiled function taking the instance and exactly the n values. The new instance replaces
// the class in its slot (the loop's result once the initializer returns), the arguments move up
// one slot, and the initializer's frame starts above the instance (at `sp - n`) with the
// instance as its first local, marked `is_initializer` so that its return checks the None and
// leaves the instance. Nullptr (nothing changed) sends the call the general way.
const FastCallShape* try_fast_instantiate(VM& vm, Value* sp, size_t n, uint32_t call_offset, uint32_t caller_ip);

// `CallAttr name n` on the short road, out of line (fast_call.cpp): the receiver below the n
// arguments is an instance without an own attribute `name`, whose class finds `name` to be a
// compiled function taking the instance and the n values. The receiver becomes the first
// local slot as it stands, so no bound method is made. The loop has written the stack height
// and the instruction's position back; the shape returned and `caller_ip` as for
// `try_fast_call`.
const FastCallShape* try_fast_method_call(VM& vm, StringId name, size_t n, uint32_t caller_ip);

// The own attribute `name` (under the interned name) of `object` when it is an instance that
// holds one, borrowed; else nullptr.
[[gnu::always_inline]] inline const Value* instance_own_attr(Value object, StringId name) {
    if (!object.is_ref()) return nullptr;
    const HeapEntry* const entry = object.entry();
    if (entry->kind_byte != static_cast<uint8_t>(Instance::kKind)) return nullptr;
    // The key's two words are compared against constants held in registers (a key built in a
    // Value would be stored and read back for each comparison).
    using Words = std::array<uint64_t, 2>;
    const Words key = std::bit_cast<Words>(Value::intern_string(name));
    for (const DictEntry& e : entry->data<Instance>().attrs.entries()) {
        const Words held = std::bit_cast<Words>(e.key);
        if (held[0] == key[0] && held[1] == key[1]) return &e.value;
    }
    return nullptr;
}

// `LoadAttr name` on the short road, on the loop's own stack pointer (nothing here moves the
// stack): the object in `*top` is an instance holding `name` as an own attribute under the
// interned name; the attribute replaces it.
inline bool try_fast_load_attr(VM& vm, Value* top, StringId name) {
    const Value* found = instance_own_attr(*top, name);
    if (found == nullptr) return false;
    HeapEntry* const object = top->entry();
    *top = clone_value(*found, vm.heap);
    vm.heap.release_entry(object);
    return true;
}

// The hashes of the names whose attribute operations never take the short road.
inline const uint64_t kDunderClassHash = string_hash("__class__");

// The class whose instances' attribute stores were last found plain, with the class generation
// and the heap it was found under: most stores in a row go to instances of one class.
struct PlainStoreClass {
    uint64_t generation = 0;  // 0: none (the generation starts at 1)
    const Heap* heap = nullptr;
    uint32_t cls = 0;
};
inline thread_local PlainStoreClass t_plain_store_class;

// `instance_stores_plain` past the last class (fast_call.cpp), which it records when plain.
bool find_instance_stores_plain(VM& vm, const Instance& inst);

// Whether an attribute store on the instance `inst` may take the short road: its class is a
// user class whose `__setattr__` is not the generated frozen one.
[[gnu::always_inline]] inline bool instance_stores_plain(VM& vm, const Instance& inst) {
    const PlainStoreClass& last = t_plain_store_class;
    if (last.cls == inst.class_id.value && last.generation == class_generation() && last.heap == &vm.heap) [[likely]]
        return true;
    return find_instance_stores_plain(vm, inst);
}

// `StoreAttr name` for an instance that holds no attribute of that text, out of line
// (fast_call.cpp), once `instance_stores_plain` has answered: the value is appended under the
// interned name, as the general road would.
bool try_fast_store_new_attr(VM& vm, Value* sp, StringId name);

// `StoreAttr name` on the short road, on the loop's stack pointer `sp` (the object at sp[-1],
// the value at sp[-2]; the caller drops both on success): the object is an instance of a class
// that leaves its stores plain, and it either holds `name` as an own attribute under the interned
// name, whose value the new one replaces, or nothing of that name yet (`try_fast_store_new_attr`).
inline bool try_fast_store_attr(VM& vm, Value* sp, StringId name) {
    const Value object = sp[-1];
    if (!object.is_ref()) return false;
    Instance* inst = object.entry()->data_if<Instance>();
    if (inst == nullptr || !instance_stores_plain(vm, *inst)) return false;
    const Value key = Value::intern_string(name);
    for (DictEntry& e : inst->attrs.entries()) {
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
    return try_fast_store_new_attr(vm, sp, name);
}

// Whether `ReturnValue` may take the short road: the running frame is a plain call's frame
// returning to the frame below it, with no handled exception of its own left. The loop then
// releases the frame's locals and operands from the top down and resumes the caller
// (`resume_fast_caller`): a Python caller runs on in the same loop, and a frame a native caller
// pushed (`returns_to_native`) ends the nested loop with its value.
//
// The frame's flags but `returns_to_native` are tested in one load, and the common height of the
// handled exceptions (none, in a frame that began with none) without working out the stack's
// length.
[[gnu::always_inline]] inline bool fast_return_allowed(const VM& vm) {
    const CallFrame& f = vm.frame;
    static_assert(std::is_standard_layout_v<CallFrame>);
    constexpr size_t kFlags = offsetof(CallFrame, returns_to_native);
    static_assert(offsetof(CallFrame, idle) == kFlags + 1 && offsetof(CallFrame, is_initializer) == kFlags + 2 &&
                  offsetof(CallFrame, frozen) == kFlags + 3 && sizeof(bool) == 1);
    uint32_t flags;
    std::memcpy(&flags, reinterpret_cast<const unsigned char*>(&f) + kFlags, sizeof flags);
    constexpr uint32_t kAllButNative = std::bit_cast<uint32_t>(std::array<uint8_t, 4>{0, 0xff, 0xff, 0xff});
    const size_t handled_base = f.exception_stack_base;
    const bool no_handled_left = handled_base == 0 ? vm.exception_stack.empty()
                                                   : vm.exception_stack.size() == handled_base;
    return !vm.frames.empty() && (flags & kAllButNative) == 0 && f.name_context == nullptr && no_handled_left &&
           !vm.frames.back().idle;
}

// The return's last step on the short road, once the returning frame's slots are released and
// the loop's stack pointer stands at its base: the caller's record becomes the running frame
// again and the depth count drops. The caller's code, next position and first local are
// returned from the record before it is copied, so the loop never reads them back from the
// copy.
struct ResumedCaller {
    const Code* code;
    uint32_t ip;
    uint32_t stack_base;
};
[[gnu::always_inline]] inline ResumedCaller resume_fast_caller(VM& vm) {
    const CallFrame& caller = vm.frames.back();
    const ResumedCaller resumed{caller.code, caller.ip, caller.stack_base};
    // The record is copied whole, padding included, in the same four 16-byte pieces the next
    // call's save reads back: a plain assignment copies only the fields' 62 bytes, the last
    // piece overlapping the one before, and the save's last load then spans two stores.
    static_assert(std::is_trivially_copyable_v<CallFrame> && sizeof(CallFrame) % 16 == 0);
    std::memcpy(static_cast<void*>(&vm.frame), &caller, sizeof(CallFrame));
    vm.frames.pop_back();
    vm.instruction_ip = resumed.ip;
    --vm.depth;
    return resumed;
}

}  // namespace orvik
