// Dump and Load of a whole idle session holding 100,000 heap objects (a mix of lists, strs,
// tuples, dicts and instances, with ints inside them), through the worker's own snapshot writer
// and reader: the program is the one `pickle_session.py` gives CPython's pickle.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "orvik/bytecode/compiler/program.h"
#include "orvik/bytecode/vm/vm.h"
#include "orvik/object_bridge/bridge.h"
#include "orvik/run/live_run.h"
#include "orvik/run/run_progress.h"
#include "orvik_proto/worker/interpreter_services.h"

namespace orvik::proto::worker {
namespace {

// Five heap objects per round: the row list, a str too long to be held inline, a tuple, a dict
// and an instance (its attributes in its own table).
constexpr const char* kProgram = R"(class Point:
    def __init__(self, i):
        self.i = i
        self.label = "point"

data = []
for i in range(20000):
    data.append([i, "the string number " + str(i), (i, i + 1), {"k": i, "v": i * 2}, Point(i)])
)";

Repl session_with_objects() {
    TrackerLimits limits;
    limits.max_recursion_depth = 1000;
    Repl repl("main.py", ResourceTracker(limits), 4096, 120);
    ProgramSettings settings{RcStr("<python-input-0>"), repl.cwd, repl.os_policy, false, false};
    auto program = compile_program(RcStr(kProgram), repl.global_names, repl.interns, {}, 4096, 120, settings);
    if (!program) std::abort();
    repl.install_tables(std::move(program->tables));
    std::vector<Value> globals(repl.global_names.size(), Value::undefined());
    LiveRun run(std::move(repl), program->module_code, std::move(globals));
    RunStep step = close_turn(resume_turn(*run.vm), run, host_value_bridge());
    if (!step || !std::holds_alternative<progress::Complete>(*step)) std::abort();
    run.state.globals = run.finish();
    return std::move(run.state);
}

const SnapshotContext kContext{"main.py", std::nullopt, {}};

void BM_DumpSession100kObjects(benchmark::State& state) {
    Repl repl = session_with_objects();
    size_t bytes = 0;
    for (auto _ : state) {
        auto dump = dump_snapshot(repl, kContext);
        if (!dump) std::abort();
        bytes = dump->size();
        benchmark::DoNotOptimize(dump->data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
    state.counters["heap_entries"] = static_cast<double>(repl.heap.entries().count());
}

void BM_LoadSession100kObjects(benchmark::State& state) {
    Repl repl = session_with_objects();
    const auto dump = dump_snapshot(repl, kContext);
    if (!dump) std::abort();
    for (auto _ : state) {
        auto loaded = load_snapshot(*dump);
        if (!loaded || !loaded->repl) std::abort();
        benchmark::DoNotOptimize(loaded->repl->heap.entries().count());
    }
}

BENCHMARK(BM_DumpSession100kObjects)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadSession100kObjects)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orvik::proto::worker
