// The dict and set programs of this folder, compiled once and run in a fresh machine per
// iteration; set_traffic.py and dict_traffic.py at the sizes 16 to 100,000 (their `N = ...` line
// rewritten). Each reports the value of `r`, the checksum the programs print on CPython.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <regex>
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

std::string program_text(const char* name, int64_t size) {
    std::ifstream in(std::string(ORVIK_BENCH_DIR) + "/" + name);
    std::stringstream text;
    text << in.rdbuf();
    std::string source = text.str();
    if (size > 0) source = std::regex_replace(source, std::regex("\nN = [0-9]+\n"), "\nN = " + std::to_string(size) + "\n");
    return source;
}

void run_source(benchmark::State& state, const std::string& source) {
    Heap heap;
    const HeapId empty_tuple = heap.allocate(Tuple{});
    Interns interns;
    NameMap names;
    auto code = testing::compile_source(source, interns, names);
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
        checksum = r.is_int() ? std::to_string(r.as_int()) : "?";
    }
    state.SetLabel("r = " + checksum);
    heap.release_entry(&heap.get_entry(empty_tuple));
}

void BM_SetTraffic(benchmark::State& state) { run_source(state, program_text("set_traffic.py", state.range(0))); }
void BM_DictTraffic(benchmark::State& state) { run_source(state, program_text("dict_traffic.py", state.range(0))); }
void BM_WordCount(benchmark::State& state) { run_source(state, program_text("word_count.py", 0)); }
void BM_SetAlgebra(benchmark::State& state) { run_source(state, program_text("set_algebra.py", 0)); }

// ORVIK_BENCH_PROGRAM=FILE adds that program as one more benchmark (for profiling one operation).
const bool program_registered = [] {
    const char* path = std::getenv("ORVIK_BENCH_PROGRAM");
    if (path == nullptr) return false;
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    benchmark::RegisterBenchmark("BM_Program", [source = text.str()](benchmark::State& state) { run_source(state, source); })
        ->Unit(benchmark::kMillisecond);
    return true;
}();

BENCHMARK(BM_SetTraffic)->Arg(16)->Arg(256)->Arg(4096)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DictTraffic)->Arg(16)->Arg(256)->Arg(4096)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WordCount)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SetAlgebra)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orvik
