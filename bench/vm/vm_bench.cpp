// The dispatch loop on hand-assembled code: plain local traffic with reference counts, global
// traffic, conditional jumps, and raising and catching exceptions. `cpython_equivalents.py`
// times the same shapes on CPython.
#include <benchmark/benchmark.h>

#include <memory>

#include "orvik/bytecode/builder.h"
#include "orvik/bytecode/vm/vm.h"
#include "orvik/heap/heap.h"
#include "orvik/intern/interns.h"
#include "orvik/objects/builtin_type.h"
#include "orvik/runtime/name_map.h"
#include "orvik/types/list.h"

namespace orvik {
namespace {

constexpr int kRepeat = 50'000;

void emit(CodeBuilder& b, Opcode op, const Operand& o = Operand::none()) {
    if (!b.emit(op, o)) std::abort();
}

struct Machine {
    Heap heap;
    Interns interns;
    NameMap names;
    std::shared_ptr<const Code> code;

    explicit Machine(CodeBuilder&& b) : code(std::make_shared<const Code>(std::move(b).build())) {
        for (int i = 0; i < 4; ++i) (void)names.slot_for(StringId(static_cast<uint32_t>(65 + i)), {});
    }

    // Runs the code as the body of a function with `locals` slots, the first holding `arg`.
    void run(int locals, Value arg) {
        VM vm(std::vector<Value>(4, Value::none()), *code, names, interns, heap);
        auto record = std::make_shared<FunctionRecord>();
        record->code = code;
        record->namespace_size = static_cast<uint32_t>(locals);
        const FunctionId fid = interns.add_function(std::move(record));
        std::vector<Value> slots(static_cast<size_t>(locals), Value::undefined());
        slots[0] = clone_value(arg, heap);
        if (!vm.push_function_frame(fid, std::move(slots))) std::abort();
        // The function returns into the module frame, which runs the same code from the start:
        // point it at the final return instead.
        vm.frames.back().ip = static_cast<uint32_t>(code->bytecode.size() - 1);
        FrameExit exit = run_dispatch_loop(vm);
        if (!std::holds_alternative<frame_exit::Returned>(exit)) std::abort();
        heap.release(std::get<frame_exit::Returned>(exit).value);
    }
};

// b = a, 50,000 times, with a a list: a counted copy and a release per pair.
void BM_LocalLoadStore(benchmark::State& state) {
    CodeBuilder b;
    for (int i = 0; i < kRepeat; ++i) {
        emit(b, Opcode::LoadLocal0);
        emit(b, Opcode::StoreLocal, Operand::u8(1));
    }
    emit(b, Opcode::LoadNone);
    emit(b, Opcode::ReturnValue);
    Machine m(std::move(b));
    const Value list = m.heap.allocate_value(List{});
    for (auto _ : state) m.run(2, list);
    m.heap.release(list);
    state.SetItemsProcessed(state.iterations() * kRepeat * 2);
}
BENCHMARK(BM_LocalLoadStore)->Unit(benchmark::kMicrosecond);

// g = a (a module global), then a = g, 50,000 times.
void BM_GlobalLoadStore(benchmark::State& state) {
    CodeBuilder b;
    for (int i = 0; i < kRepeat; ++i) {
        emit(b, Opcode::LoadLocal0);
        emit(b, Opcode::StoreGlobal, Operand::u16(0));
        emit(b, Opcode::LoadGlobal, Operand::u16(0));
        emit(b, Opcode::StoreLocal, Operand::u8(1));
    }
    emit(b, Opcode::LoadNone);
    emit(b, Opcode::ReturnValue);
    Machine m(std::move(b));
    for (auto _ : state) m.run(2, Value::integer(7));
    state.SetItemsProcessed(state.iterations() * kRepeat * 4);
}
BENCHMARK(BM_GlobalLoadStore)->Unit(benchmark::kMicrosecond);

// if a: pass, 50,000 times, with a an int (decided inline) and with a list (out of line).
void BM_ConditionalJump(benchmark::State& state) {
    CodeBuilder b;
    for (int i = 0; i < kRepeat; ++i) {
        emit(b, Opcode::LoadLocal0);
        auto l = b.emit_jump(Opcode::JumpIfFalse);
        emit(b, Opcode::Nop);
        if (!b.patch_jump(*l)) std::abort();
    }
    emit(b, Opcode::LoadNone);
    emit(b, Opcode::ReturnValue);
    Machine m(std::move(b));
    const bool heap_value = state.range(0) != 0;
    const Value a = heap_value ? m.heap.allocate_value(List{{Value::none()}, false}) : Value::integer(1);
    for (auto _ : state) m.run(1, a);
    m.heap.release(a);
    state.SetItemsProcessed(state.iterations() * kRepeat * 3);
}
BENCHMARK(BM_ConditionalJump)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// try: raise TypeError  except TypeError: pass   -- 10 statements in a function run 100 times
// (the handler search scans the function's exception table, so the table stays short).
void BM_RaiseAndCatch(benchmark::State& state) {
    constexpr int kTries = 10;
    constexpr int kRuns = 100;
    CodeBuilder b;
    const uint16_t type_error =
        *b.add_const(builtin_type_value(exc_type_builtin_type(ExcType::TypeError)));
    for (int i = 0; i < kTries; ++i) {
        Region region = Region::open_at(b.position(), 0, 0);
        emit(b, Opcode::LoadConst, Operand::u16(type_error));
        emit(b, Opcode::Raise);
        const uint32_t end = b.position();
        b.enter_region(1);
        if (!b.finish_region(region, end, b.position(), ExceptionKind::Consuming)) std::abort();
        emit(b, Opcode::LoadConst, Operand::u16(type_error));
        emit(b, Opcode::CheckExcMatch);
        auto no_match = b.emit_jump(Opcode::JumpIfFalse);
        emit(b, Opcode::Pop);
        emit(b, Opcode::ClearException);
        auto done = b.emit_jump(Opcode::Jump);
        if (!b.patch_jump(*no_match)) std::abort();
        emit(b, Opcode::Reraise);
        if (!b.patch_jump(*done)) std::abort();
    }
    emit(b, Opcode::LoadNone);
    emit(b, Opcode::ReturnValue);
    Machine m(std::move(b));
    for (auto _ : state) {
        for (int i = 0; i < kRuns; ++i) m.run(1, Value::none());
    }
    state.SetItemsProcessed(state.iterations() * kTries * kRuns);
}
BENCHMARK(BM_RaiseAndCatch)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace orvik
