// The benchmark programs of this folder, compiled once and run in a fresh machine per iteration.
// Each reports the value of `r`, the checksum cpython_times.py shows for the same file.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "orvik/bytecode/vm/vm.h"
#include "orvik/heap/heap.h"
#include "orvik/heap/heap_data.h"
#include "orvik/intern/interns.h"
#include "orvik/runtime/name_map.h"
#include "orvik/testing/program_compile.h"

namespace orvik {
namespace {

void run_file(benchmark::State& state, const char* name) {
    std::ifstream in(std::string(ORVIK_BENCH_DIR) + "/" + name);
    std::stringstream text;
    text << in.rdbuf();
    Heap heap;
    const HeapId empty_tuple = heap.allocate(Tuple{});
    Interns interns;
    NameMap names;
    auto code = testing::compile_source(text.str(), interns, names);
    if (!code) {
        state.SkipWithError(code.error().c_str());
        return;
    }
    const uint16_t r_slot = names.slot_of(interns.lookup("r").value()).value();
    std::string checksum;
    for (auto _ : state) {
        VM vm(std::vector<Value>(names.size(), Value::undefined()), *code, names, interns, heap);
        FrameExit exit = run_dispatch_loop(vm);
        if (!std::holds_alternative<frame_exit::Returned>(exit)) {
            state.SkipWithError("the program did not return");
            return;
        }
        const Value r = vm.globals[r_slot];
        checksum = r.is_int() ? std::to_string(r.as_int()) : r.is_float() ? std::to_string(r.as_float()) : "?";
    }
    state.SetLabel("r = " + checksum);
    heap.release_entry(&heap.get_entry(empty_tuple));
}

void BM_IntKernel(benchmark::State& state) { run_file(state, "int_kernel.py"); }
void BM_NbodyScalar(benchmark::State& state) { run_file(state, "nbody_scalar.py"); }
void BM_PiDigits(benchmark::State& state) { run_file(state, "pidigits.py"); }
void BM_RecursiveFib(benchmark::State& state) { run_file(state, "fib.py"); }
void BM_MethodCalls(benchmark::State& state) { run_file(state, "method_calls.py"); }
void BM_InstanceOrder(benchmark::State& state) { run_file(state, "instance_order.py"); }
void BM_DataclassClasses(benchmark::State& state) { run_file(state, "dataclass_classes.py"); }
void BM_DeepcopyDicts(benchmark::State& state) { run_file(state, "deepcopy_dicts.py"); }

BENCHMARK(BM_IntKernel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PiDigits)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NbodyScalar)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecursiveFib)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MethodCalls)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InstanceOrder)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DataclassClasses)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeepcopyDicts)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orvik
