// Runs a Python source through the whole road inside the process: parse, convert, prepare,
// compile, then the virtual machine, with `print` collected into a text. The run's heap must be
// empty and consistent once the machine is gone (no leaked reference on any path).
#pragma once

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "orvik/bytecode/vm/vm.h"
#include "orvik/heap/heap.h"
#include "orvik/intern/interns.h"
#include "orvik/runtime/name_map.h"
#include "orvik/testing/program_compile.h"
#include "orvik/types/tuple.h"
#include "orvik_types/names.h"

namespace orvik::testing {

// What a program did: its print output, then how it ended.
struct ProgramRun {
    std::string printed;
    // "ExcType: message" (or the type alone) of an exception nothing caught.
    std::optional<std::string> uncaught;
    // Set when the road itself failed: a compile error, an internal error, an exit to the host,
    // or a heap left inconsistent. Such a run does not compare with any golden.
    std::optional<std::string> failure;
};

// The text CPython's last traceback line shows for an error nothing caught.
inline std::string uncaught_text(const RunError& error) {
    std::string text(types::exc_type_name(error.exc_type()));
    if (error.message() && !error.message()->empty()) text += ": " + *error.message();
    return text;
}

// Compiles and runs `source` under `limits`; `inspect` sees the module's returned value while the
// machine still lives (tests of single opcodes read their result through it).
template <class Inspect>
ProgramRun run_program(std::string_view source, Inspect&& inspect, const TrackerLimits& limits = {}) {
    ProgramRun run;
    Heap heap;
    heap.tracker().limits = limits;
    // A time limit counts from the start of the run, as a turn's clock does.
    if (limits.max_feed_duration || limits.max_turn_duration) heap.tracker().start_clock();
    // The run's shared empty tuple lives at HeapId 0, as a session's run state makes it.
    const Value empty_tuple = heap.allocate_value(Tuple{});
    Interns interns;
    NameMap names;
    std::expected<Code, std::string> code = compile_source(source, interns, names);
    if (!code) {
        run.failure = code.error();
        return run;
    }
    {
        std::vector<Value> globals(names.size(), Value::undefined());
        VM vm(std::move(globals), *code, names, interns, heap);
        vm.print = types::PrintSink::collect(run.printed);
        FrameExit exit = run_dispatch_loop(vm);
        if (auto* returned = std::get_if<frame_exit::Returned>(&exit)) {
            inspect(vm, returned->value);
            heap.release(returned->value);
        } else if (auto* error = std::get_if<frame_exit::Error>(&exit)) {
            if (error->error.is_internal()) {
                run.failure = "internal error: " + error->error.internal_message();
            } else {
                run.uncaught = uncaught_text(error->error);
            }
        } else {
            run.failure = "the run asked the host for something";
            release_frame_exit(std::move(exit), heap);
        }
    }
    heap.release(empty_tuple);
    heap.release_run_caches();
    heap.collect_garbage();
    if (heap.live_count() != 0) {
        run.failure = run.failure.value_or("") + fmt::format(" [{} heap objects leaked]", heap.live_count());
    }
    if (!heap.audit().empty()) run.failure = run.failure.value_or("") + " [heap audit failed]";
    return run;
}

inline ProgramRun run_program(std::string_view source) {
    return run_program(source, [](VM&, Value) {});
}

}  // namespace orvik::testing
