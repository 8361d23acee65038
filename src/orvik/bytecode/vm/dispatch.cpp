// The dispatch loop.
//
// One function holds every opcode handler, so that dispatch is a computed goto (GCC's labels as
// values) from a 256-entry table built from ORVIK_OPCODES; bytes above the last opcode land on
// `op_invalid`. The handlers live in the `ops_*.inc` files included below, one family per file.
//
// Register discipline: the hot state lives in locals of this function (the instruction pointer
// `pc`, the bytecode bounds, the stack pointer `sp` and the frame's first local `locals`). The
// start of the running instruction is not kept: each handler knows its instruction's length
// (`kInsnLength`), so SYNC derives it from pc once the operands are read. Before anything that
// reads or writes the machine's state through `vm` the handler SYNCs (writes the ip, the
// instruction's position and the stack height back); after anything that may change the running
// frame or grow the stack it RELOADs. Never keep a `Value*` across such a call.
//
// Handler macros (valid inside handlers only):
//   TARGET(Name)        the handler's label
//   DISPATCH()          count the instruction and go to the next one
//   NEED(n)             the next n operand bytes must lie inside the bytecode
//   CODE_HAS(n)         whether they do (a fused road's test)
//   FUSED_ROOM(n), DISPATCH_FUSED(n)  a handler that runs the n instructions after its own
//   READ_U8(), READ_I8(), READ_U16()  read operand bytes (after NEED)
//   PUSH(v), POP(), TOP(), PEEK(n)    unchecked operand-stack access (room is reserved per frame)
//   ERROR_PATH()        the error path; the error is already in `vm.loop_error`
//   EXIT_PATH()         leave the loop; the exit is already in `vm.loop_exit`
//   SYNC(), RELOAD()    see above
//
// Slow paths are out of line (functions taking `VM&`, in loop_services.cpp) so that the loop's
// registers stay in registers and the loop itself holds no object with a destructor. Errors are
// values: a slow path stores its RunError in `vm.loop_error` (and an exit in `vm.loop_exit`) and
// tells the handler which way to go; no C++ exception is involved.
#include <bit>
#include <cstring>

#include <fmt/format.h>

#include "orvik/bytecode/op.h"
#include "orvik/bytecode/vm/call.h"
#include "orvik/bytecode/vm/exceptions.h"
#include "orvik/bytecode/vm/fast_call.h"
#include "orvik/bytecode/vm/loop_services.h"
#include "orvik/bytecode/vm/loop_services_core.h"
#include "orvik/bytecode/vm/operator_fast.h"
#include "orvik/bytecode/vm/vm.h"
#include "orvik/builtins/range.h"
#include "orvik/containers/bits_keys.h"
#include "orvik/containers/direct_methods.h"
#include "orvik/heap/heap.h"
#include "orvik/objects/builtin_type.h"
#include "orvik/objects/items.h"
#include "orvik/modules/imports/import_ops.h"
#include "orvik/operators/operators.h"
#include "orvik/run/tasks.h"
#include "orvik_platform/panic.h"

namespace orvik {

namespace {

[[noreturn, gnu::cold]] void operand_out_of_bounds() {
    ORVIK_UNREACHABLE("instruction IP is out of bounds of the bytecode");
}

[[noreturn, gnu::cold]] void ip_out_of_bounds(const uint8_t* pc, const uint8_t* begin,
                                               const uint8_t* end) {
    platform::panic(fmt::format("instruction IP {} is out of bounds of the bytecode ({} bytes)",
                                pc - begin, end - begin));
}

// A little-endian 16-bit operand in one load.
[[gnu::always_inline]] inline uint16_t read_u16_le(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, sizeof v);
    if constexpr (std::endian::native == std::endian::big) v = std::byteswap(v);
    return v;
}

[[noreturn, gnu::cold]] void invalid_opcode() { platform::panic("invalid opcode in bytecode"); }

[[noreturn, gnu::cold]] void bad_jump() {
    platform::panic("jump resulted in negative or overflowing IP");
}

// The instructions between two periodic checks.
constexpr uint32_t kCheckInterval = 256;
// The countdown to the next periodic check, shared by the dispatch loops running on this thread
// (the worker's one machine and the loops its native operations nest), and how many of them run.
thread_local uint32_t t_countdown = kCheckInterval;
thread_local uint32_t t_loop_depth = 0;

}  // namespace

// Runs until an exit is stored in `vm.loop_exit` (the answer is then absent), or until a frame
// pushed for a native caller returns on the short road: the answer is its value, in registers.
// `room_reserved`: the caller has checked the running frame's room (`fast_frame_fits`).
[[gnu::hot, gnu::noinline]] Value run_loop(VM& vm, bool room_reserved) {
#define ORVIK_LABEL(byte, name, form, rule, k) &&op_##name,
#define ORVIK_INVALID4 &&op_invalid, &&op_invalid, &&op_invalid, &&op_invalid,
#define ORVIK_INVALID16 ORVIK_INVALID4 ORVIK_INVALID4 ORVIK_INVALID4 ORVIK_INVALID4
#define ORVIK_INVALID64 ORVIK_INVALID16 ORVIK_INVALID16 ORVIK_INVALID16 ORVIK_INVALID16
    static const void* const kTable[256] = {
        ORVIK_OPCODES(ORVIK_LABEL)
        // 136 to 255
        ORVIK_INVALID64 ORVIK_INVALID16 ORVIK_INVALID16 ORVIK_INVALID16
        ORVIK_INVALID4 ORVIK_INVALID4
    };
    static_assert(kOpcodeCount + 64 + 16 * 3 + 4 * 2 == 256);
#undef ORVIK_LABEL
#undef ORVIK_INVALID4
#undef ORVIK_INVALID16
#undef ORVIK_INVALID64

    Heap& heap = vm.heap;
    // The periodic check runs every 256 instructions, the first on the 256th of an outermost
    // loop. A nested loop (a Python function a native operation calls) goes on from where the
    // loop that called it stood and hands the rest back (`t_countdown`), so short calls repeated
    // by a native loop add up to the check like the instructions of one loop.
    if (t_loop_depth++ == 0) t_countdown = kCheckInterval;
    uint32_t countdown = t_countdown;

    const Code* code;
    const uint8_t* code_begin;
    const uint8_t* code_end;
    const uint8_t* pc;
    Value* sp;
    Value* locals;

// Inside a handler, after its operands are read: writes the next ip, the position of the
// instruction (pc less the handler's instruction length) and the stack height back.
#define SYNC()                                                                      \
    do {                                                                            \
        t_countdown = countdown;                                          \
        vm.frame.ip = static_cast<uint32_t>(pc - code_begin);                       \
        vm.instruction_ip = vm.frame.ip - kInsnLength;                              \
        vm.stack.set_size(static_cast<size_t>(sp - vm.stack.data()));              \
    } while (0)

// SYNC less the running frame's ip, for the short road of calls, which writes the caller's next
// position into the record it saves instead (fast_call.h).
#define SYNC_BUT_FRAME_IP()                                                         \
    do {                                                                            \
        t_countdown = countdown;                                          \
        vm.instruction_ip = static_cast<uint32_t>(pc - code_begin) - kInsnLength;  \
        vm.stack.set_size(static_cast<size_t>(sp - vm.stack.data()));              \
    } while (0)

#define RELOAD()                                                      \
    do {                                                              \
        vm.reserve_frame_room();                                      \
        LOAD_FRAME();                                                 \
    } while (0)
// The loop's registers from the running frame, whose room is reserved.
#define LOAD_FRAME()                                                  \
    do {                                                              \
        code = vm.frame.code;                                         \
        code_begin = code->bytecode.data();                           \
        code_end = code_begin + code->bytecode.size();                \
        pc = code_begin + vm.frame.ip;                                \
        sp = vm.stack.data() + vm.stack.size();                       \
        locals = vm.stack.data() + vm.frame.stack_base;               \
        countdown = t_countdown;                                      \
    } while (0)

#define FETCH()                                                   \
    do {                                                          \
        if (pc >= code_end) [[unlikely]]                          \
            ip_out_of_bounds(pc, code_begin, code_end);           \
        goto* kTable[*pc++];                                      \
    } while (0)

#define DISPATCH()                                  \
    do {                                            \
        if (--countdown == 0) [[unlikely]]          \
            goto periodic;                          \
        FETCH();                                    \
    } while (0)

// A handler that runs the `n` instructions after its own too (a fused pair or triple) counts them
// all at once when it has checked `FUSED_ROOM(n)`: the countdown cannot reach zero among them, so
// the next instruction is fetched without the test. With less room left the handler takes its
// plain road, and the check falls due where it would have anyway.
#define FUSED_ROOM(n) (countdown > (n) + 1)
#define DISPATCH_FUSED(n)           \
    do {                            \
        countdown -= (n) + 1;       \
        FETCH();                    \
    } while (0)

// A handler: its label, and the length of its instruction (for the position SYNC writes). The
// handler's block is the body of the `if`.
#define TARGET(name)                                                                        \
    op_##name:                                                                              \
    if constexpr ([[maybe_unused]] constexpr uint32_t kInsnLength =                                        \
                      1 + operand_base_width(operand_form(Opcode::name));                   \
                  true)
#define NEED(n)                                                                       \
    do {                                                                              \
        if (reinterpret_cast<uintptr_t>(pc) + (n) > reinterpret_cast<uintptr_t>(code_end)) \
            [[unlikely]]                                                              \
            operand_out_of_bounds();                                                  \
    } while (0)
// Whether the next n bytes lie inside the bytecode (a fused road's test; NEED stops the worker).
#define CODE_HAS(n) (reinterpret_cast<uintptr_t>(pc) + (n) <= reinterpret_cast<uintptr_t>(code_end))
#define READ_U8() (*pc++)
#define READ_I8() static_cast<int8_t>(*pc++)
// A 16-bit operand is read with one load: built from two byte loads, the compiler may keep its
// bytes apart on the stack and read them back as one word, which the store buffer cannot serve.
#define READ_U16() (pc += 2, read_u16_le(pc - 2))

// Checks of the stack discipline, in builds with assertions. Compiled code keeps the
// discipline; code from elsewhere is verified before it runs.
#ifndef NDEBUG
#define ORVIK_STACK_CHECK(cond, what) ((cond) ? (void)0 : platform::panic(what))
#else
#define ORVIK_STACK_CHECK(cond, what) ((void)0)
#endif
#define STACK_BOTTOM() (vm.stack.data())
#define STACK_LIMIT() (vm.stack.data() + vm.stack.capacity())
#define PUSH(v)                                                                    \
    do {                                                                           \
        ORVIK_STACK_CHECK(sp < STACK_LIMIT(), "operand stack overflow");           \
        *sp++ = (v);                                                               \
    } while (0)
#define POP() (ORVIK_STACK_CHECK(sp > STACK_BOTTOM(), "stack underflow"), *--sp)
// Pushes a counted copy of the value at `src` (a pointer into the stack, the globals or a
// payload), without forming a local copy first.
#define PUSH_SHARED(src)                                                                \
    do {                                                                                \
        const Value* shared_ = (src);                                                   \
        ORVIK_STACK_CHECK(sp < STACK_LIMIT(), "operand stack overflow");          \
        if (shared_->is_ref()) ++shared_->entry()->refcount;                            \
        *sp++ = *shared_;                                                               \
    } while (0)
// Releases a value just removed from a slot.
#define RELEASE(v)                                   \
    do {                                             \
        if ((v).is_ref()) heap.release_entry((v).entry()); \
    } while (0)
// Moves the value at `src` into the slot `dst`, then releases the value the slot held. Only the
// old value's tag and entry are kept, so no 16-byte temporary lives across the release.
#define REPLACE_SLOT(dst, src)                                      \
    do {                                                            \
        Value* slot_ = (dst);                                       \
        const bool old_ref_ = slot_->is_ref();                      \
        HeapEntry* const old_entry_ = slot_->entry();               \
        *slot_ = *(src);                                            \
        if (old_ref_) heap.release_entry(old_entry_);               \
    } while (0)
#define TOP() (sp[-1])
#define PEEK(n) (sp[-1 - (n)])

#define ERROR_PATH() goto error_path
// Leaving the outermost loop, the exception objects kept for errors are let go: nothing raises
// them into Python code any more, and between turns the heap's counts are its objects' own.
#define LEAVE_LOOP(result)                                \
    do {                                                  \
        t_countdown = countdown;                          \
        if (--t_loop_depth == 0) release_kept_exceptions(vm); \
        return result;                                    \
    } while (0)
#define EXIT_PATH() LEAVE_LOOP(Value::absent())

// Hands the instruction to an out-of-line service (loop_services_core.h) and goes the way it
// answers.
#define SERVICE(call)                  \
    do {                               \
        SYNC();                        \
        switch (call) {                \
            case LoopStep::Continue:   \
                RELOAD();              \
                DISPATCH();            \
            case LoopStep::Exit:       \
                EXIT_PATH();           \
            case LoopStep::Error:      \
                ERROR_PATH();          \
        }                              \
        __builtin_unreachable();       \
    } while (0)

    // Every iteration counts down, the first one included.
    if (!room_reserved) vm.reserve_frame_room();
    LOAD_FRAME();
    DISPATCH();

    // Between instructions: the check's errors are raised at the instruction about to run.
periodic:
    countdown = kCheckInterval;
    vm.frame.ip = static_cast<uint32_t>(pc - code_begin);
    vm.instruction_ip = vm.frame.ip;
    vm.stack.set_size(static_cast<size_t>(sp - vm.stack.data()));
    // Whether any limit is set is read here, not on the loop's entry: a nested loop (a short
    // Python function a native loop calls once per item) mostly ends before its first check.
    if (periodic_check_failed(vm, heap.tracker().has_checked_limits())) ERROR_PATH();
    FETCH();

    // The machine's state is written back (SYNC) before an error gets here.
error_path:
    if (!unwind_loop_error(vm)) EXIT_PATH();
    RELOAD();
    DISPATCH();

op_invalid:
    invalid_opcode();

#include "orvik/bytecode/vm/ops_stack.inc"
#include "orvik/bytecode/vm/ops_names.inc"
#include "orvik/bytecode/vm/ops_jumps.inc"
#include "orvik/bytecode/vm/ops_exceptions.inc"
#include "orvik/bytecode/vm/ops_operators.inc"
#include "orvik/bytecode/vm/ops_containers.inc"
#include "orvik/bytecode/vm/ops_iteration.inc"
#include "orvik/bytecode/vm/ops_functions.inc"
#include "orvik/bytecode/vm/ops_unpack.inc"
#include "orvik/bytecode/vm/ops_format.inc"
#include "orvik/bytecode/vm/ops_with.inc"
#include "orvik/bytecode/vm/ops_calls.inc"
#include "orvik/bytecode/vm/ops_match.inc"
#include "orvik/bytecode/vm/ops_imports.inc"
#include "orvik/bytecode/vm/ops_async.inc"
#include "orvik/bytecode/vm/ops_pending.inc"

#undef SYNC
#undef SYNC_BUT_FRAME_IP
#undef RELOAD
#undef LOAD_FRAME
#undef FETCH
#undef DISPATCH
#undef FUSED_ROOM
#undef DISPATCH_FUSED
#undef TARGET
#undef NEED
#undef CODE_HAS
#undef READ_U8
#undef READ_I8
#undef READ_U16
#undef ORVIK_STACK_CHECK
#undef PUSH
#undef STACK_BOTTOM
#undef STACK_LIMIT
#undef PUSH_SHARED
#undef RELEASE
#undef REPLACE_SLOT
#undef POP
#undef TOP
#undef PEEK
#undef ERROR_PATH
#undef EXIT_PATH
#undef LEAVE_LOOP
#undef SERVICE
}

FrameExit run_dispatch_loop(VM& vm) {
    const Value returned = run_loop(vm, false);
    if (loop_returned(vm, returned)) [[unlikely]]
        return frame_exit::Returned{returned};
    FrameExit exit = std::move(*vm.loop_exit);
    vm.loop_exit.reset();
    return exit;
}

}  // namespace orvik
