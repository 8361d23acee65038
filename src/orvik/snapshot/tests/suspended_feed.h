// A feed run in a fresh session to its stops for the host, answered by a test's own host, and
// the same feed loaded from its snapshot: what the snapshot tests of suspended runs share.
#pragma once

#include <gtest/gtest.h>

#include <expected>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "orvik/run/live_run.h"
#include "orvik/run/resume.h"
#include "orvik/run/run_progress.h"
#include "orvik/run/tests/small_bridge.h"
#include "orvik/snapshot/machine.h"
#include "orvik/snapshot/progress.h"
#include "orvik/testing/program_compile.h"
#include "orvik/testing/program_runner.h"
#include "orvik_types/sandbox_policy.h"

namespace orvik::snapshot::feeds {

// How a run ended: "= N" for an int result, "= other", "uncaught ...", "internal ...", or "stop".
inline std::string step_text(const RunStep& step) {
    if (!step) return step.error().is_internal() ? "internal " + step.error().internal_message()
                                                 : "uncaught " + orvik::testing::uncaught_text(step.error());
    if (const auto* done = std::get_if<progress::Complete>(&*step)) {
        const auto& root = done->result.graph[done->result.root];
        if (const auto* i = std::get_if<types::node::Int>(&root)) return "= " + std::to_string(i->value);
        return "= other";
    }
    return "stop";
}

// The host: its answer to the stop the run stands at, or why it has none.
using HostAnswer = std::function<std::expected<FrameExit, std::string>(LiveRun&, const RunProgress&)>;

struct SuspendedFeed {
    std::unique_ptr<LiveRun> run;
    std::string printed;
    RunStep step = std::unexpected(RunError::internal("not run"));
    FeedProgram program;
    HostAnswer host;

    // `host_clock`: the session asks the host for the time of day and for sleeps; `host_random`:
    // for the entropy that seeds its random generators.
    SuspendedFeed(std::string_view source, HostAnswer answer, bool host_clock = false, bool host_random = false)
        : host(std::move(answer)) {
        RunState state("main.py", ResourceTracker(), 4096, 120);
        if (host_clock || host_random) {
            types::SandboxPolicy policy{};
            if (host_clock) {
                policy.datetime = types::policy::CallHost{};
                policy.sleep = types::policy::CallHost{};
            }
            if (host_random) policy.random_start.emplace<types::policy::CallHost>();
            state.set_os_policy(policy);
        }
        auto code = orvik::testing::compile_source(source, state.interns, state.global_names);
        if (!code) throw std::runtime_error(code.error());
        program = FeedProgram{RcStr("main.py"), RcStr(source), {}};
        std::vector<Value> globals(state.global_names.size(), Value::undefined());
        run = std::make_unique<LiveRun>(std::move(state), std::make_shared<const Code>(std::move(*code)), std::move(globals));
        run->vm->print = types::PrintSink::collect(printed);
        step = close_turn(run_dispatch_loop(*run->vm), *run, orvik::testing::kBridge);
    }
    // A feed whose run comes from a snapshot, already stopped at `stop`.
    SuspendedFeed(LoadedFeed loaded, RunStep stop, HostAnswer answer)
        : run(std::move(loaded.run)), step(std::move(stop)), program(std::move(loaded.program)), host(std::move(answer)) {
        run->vm->print = types::PrintSink::collect(printed);
    }
    SuspendedFeed(SuspendedFeed&&) = default;
    ~SuspendedFeed() {
        if (!run) return;
        const bool abandoned = stopped();
        for (Value v : run->finish()) run->state.heap.release(v);
        for (const auto& [name, entry] : run->state.modules) run->state.heap.dec_ref(entry.heap_id);
        run->state.modules.clear();
        run->state.heap.release_run_caches();
        // A run left at a stop may leave cycles behind (a task object and the wait that watches
        // it); a finished run leaves none.
        if (abandoned) run->state.heap.collect_garbage();
        EXPECT_EQ(run->state.heap.live_count(), 1u) << "only the shared empty tuple stays";
        EXPECT_TRUE(run->state.heap.audit().empty());
    }
    bool stopped() const { return step && is_suspension(*step); }
    void answer_once() {
        auto exit = host(*run, *step);
        if (!exit) {
            step = std::unexpected(RunError::internal(exit.error()));
            return;
        }
        step = close_turn(std::move(*exit), *run, orvik::testing::kBridge);
    }
    // Answers every stop; the printed text and how the run ended.
    std::string finish() {
        while (stopped()) answer_once();
        return printed + "--- " + step_text(step);
    }
};

// The feed's progress record: the stop and the suspended run.
inline std::expected<std::vector<uint8_t>, std::string> bytes_of(const SuspendedFeed& feed) {
    cbor::Encoder out;
    if (auto r = write_repl_progress(out, *feed.step, *feed.run, feed.program); !r) return std::unexpected(r.error());
    return out.take();
}

// A suspended feed's progress read back whole.
inline std::expected<LoadedProgress, std::string> load_suspended(const std::vector<uint8_t>& bytes) {
    SnapshotDecoder in(bytes);
    auto loaded = load_repl_progress(in);
    if (!loaded) return std::unexpected(loaded.error().text());
    if (!in.at_end()) return std::unexpected("bytes left after the snapshot");
    if (!loaded->feed) return std::unexpected("a completed feed where a suspended one was written");
    return std::move(*loaded);
}

}  // namespace orvik::snapshot::feeds
