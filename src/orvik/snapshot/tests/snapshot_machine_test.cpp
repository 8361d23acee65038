// A live session and run through their snapshot records: an idle session's state, and feeds
// suspended at each kind of stop, written, read into a fresh heap and machine and written again
// (the same bytes); a suspended feed resumed from its snapshot with the same host answers prints
// what the run that was never written prints, returns the same result and leaves its heap
// balanced. What the machine cannot write is refused with the reason, and loads refuse states
// that do not agree with themselves.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "orvik/heap/heap_data.h"
#include "orvik/run/live_run.h"
#include "orvik/run/resume.h"
#include "orvik/run/run_progress.h"
#include "orvik/run/tests/small_bridge.h"
#include "orvik/snapshot/machine.h"
#include "orvik/snapshot/progress.h"
#include "orvik/snapshot/tests/suspended_feed.h"
#include "orvik/testing/program_compile.h"
#include "orvik/testing/program_runner.h"
#include "orvik/types/function.h"

namespace orvik::snapshot {
namespace {

namespace graph_node = types::node;
using orvik::testing::graph_of;
using orvik::testing::kBridge;

// A stat reply: a directory for a path ending in "dir", else a file of 7 bytes; inode and device
// are the same for every path.
types::GraphValue stat_reply(const std::string& path) {
    types::OrvikGraph g;
    std::vector<types::NodePair> pairs;
    auto entry = [&](std::string key, int64_t v) {
        const types::NodeId k = g.push(graph_node::String{std::move(key)});
        pairs.push_back({k, g.push(graph_node::Int{v})});
    };
    entry("st_mode", path.ends_with("dir") ? 040755 : 0100644);
    entry("st_size", 7);
    entry("st_ino", 12);
    entry("st_dev", 3);
    const types::NodeId root = g.push(graph_node::Dict{std::move(pairs)});
    return types::GraphValue{std::move(g), root};
}

// The contents of the files the runs read.
std::string file_contents(const std::string& path) {
    if (path.ends_with(".json")) return "{\"a\": [1, 2.5, null], \"b\": \"x\"}";
    if (path.ends_with(".csv")) return "name,n\nab,1\ncd,2\n";
    if (path.ends_with(".toml")) return "title = \"t\"\n[part]\nn = 3\n";
    return "line one\nline two\n";
}

// The host of these runs: `ext(n)` answers 10 * n + 1 (None for no argument), `later(n)` answers
// with a host future, and a wait on futures resolves the oldest one with 100 + its call id; a
// looked-up name answers 41, every path exists (a stat says so), no environment variable is set,
// files hold `file_contents`, the clock reads 1.5 s after the epoch, every sleep is over at once
// and the n bytes of entropy asked for are 0, 7, 14, ... (mod 251).
FrameExit answer(LiveRun& run, const RunProgress& stop) {
    if (const auto* os = std::get_if<progress::OsCall>(&stop)) {
        if (const auto* u = std::get_if<types::os::Urandom>(&os->call)) {
            std::string bytes(u->size, '\0');
            for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((7 * i) % 251);
            return resume_with_os_result(run, graph_of(graph_node::Bytes{std::move(bytes)}), kBridge);
        }
        if (const auto* read = std::get_if<types::os::ReadBytes>(&os->call))
            return resume_with_os_result(run, graph_of(graph_node::Bytes{file_contents(read->path)}), kBridge);
        if (std::holds_alternative<types::os::Exists>(os->call))
            return resume_with_os_result(run, graph_of(graph_node::Bool{true}), kBridge);
        if (const auto* stat = std::get_if<types::os::Stat>(&os->call))
            return resume_with_os_result(run, stat_reply(stat->path), kBridge);
        if (std::holds_alternative<types::os::Time>(os->call))
            return resume_with_os_result(run, graph_of(graph_node::Float{1.5}), kBridge);
        if (const auto* open = std::get_if<types::os::Open>(&os->call))
            return resume_with_os_result(run, graph_of(graph_node::FileHandle{open->path, open->mode, 0}), kBridge);
        using K = types::OsFunctionKind;
        const K kind = types::os_function_kind(os->call);
        if (kind == K::WriteText || kind == K::AppendText || kind == K::WriteBytes || kind == K::AppendBytes ||
            kind == K::WriteBytesAt)
            return resume_with_os_result(run, graph_of(graph_node::Int{3}), kBridge);
        return resume_with_os_result(run, graph_of(graph_node::None{}), kBridge);
    }
    if (const auto* wait = std::get_if<progress::ResolveFutures>(&stop)) {
        const uint32_t oldest = *std::min_element(wait->pending_call_ids.begin(), wait->pending_call_ids.end());
        std::vector<std::pair<uint32_t, ExternalResult>> answers;
        answers.emplace_back(oldest, external_result::Return{graph_of(graph_node::Int{100 + static_cast<int64_t>(oldest)})});
        return resume_futures(run, std::move(answers), kBridge);
    }
    if (const auto* call = std::get_if<progress::FunctionCall>(&stop)) {
        if (call->function_name == "later")
            return resume_external_call(run, external_result::Future{call->call_id},
                                        PendingCall{call->function_name, call->call_id}, false, kBridge);
        int64_t n = 0;
        if (!call->args.arg_ids.empty()) n = std::get<graph_node::Int>(call->args.graph[call->args.arg_ids[0]]).value;
        return resume_external_call(run, external_result::Return{graph_of(graph_node::Int{10 * n + 1})},
                                    PendingCall{call->function_name, call->call_id}, false, kBridge);
    }
    const auto& lookup = std::get<progress::NameLookup>(stop);
    return resume_name_lookup(run, lookup_answer::Value{graph_of(graph_node::Int{41})}, lookup.scope, lookup.name, kBridge);
}

using feeds::bytes_of;
using feeds::step_text;

struct Feed : feeds::SuspendedFeed {
    static std::expected<FrameExit, std::string> host(LiveRun& run, const RunProgress& stop) { return answer(run, stop); }
    explicit Feed(std::string_view source, bool host_clock = false, bool host_random = false)
        : SuspendedFeed(source, host, host_clock, host_random) {}
    // A feed whose run comes from a snapshot, already stopped at `stop`.
    Feed(LoadedFeed loaded, RunStep stop) : SuspendedFeed(std::move(loaded), std::move(stop), host) {}
};

std::expected<LoadedProgress, std::string> load(const std::vector<uint8_t>& bytes) { return feeds::load_suspended(bytes); }

// A stopped run written with `forge` applied (undone at once, so the run ends as it began) must be
// refused on load with a text holding `refusal`.
struct ForgedCase {
    const char* name;
    std::function<void(LiveRun&)> forge;
    std::function<void(LiveRun&)> undo;
    std::string refusal;
};
void expect_forged_load_refused(Feed& feed, const ForgedCase& c) {
    c.forge(*feed.run);
    auto bytes = bytes_of(feed);
    c.undo(*feed.run);
    ASSERT_TRUE(bytes.has_value()) << bytes.error();
    auto loaded = load(*bytes);
    ASSERT_FALSE(loaded.has_value());
    EXPECT_NE(loaded.error().find(c.refusal), std::string::npos) << loaded.error();
}

struct StopCase {
    std::string name;
    std::string source;
    // Names of forms some stop of the run must write (an effect's or a state's), so that the
    // case stops where it says.
    std::vector<std::string> forms = {};
    // The host answers the clock and every sleep.
    bool host_clock = false;
    // The host gives the entropy that seeds the random generators.
    bool host_random = false;
};

class SuspendedFeeds : public ::testing::TestWithParam<StopCase> {};

// At every stop of the run: write, load, write the same bytes; the loaded run, answered as the
// first one is, ends as the run that was never written ends.
TEST_P(SuspendedFeeds, ResumeFromTheirSnapshotAsIfNeverWritten) {
    const StopCase& c = GetParam();
    const std::string expected = Feed(c.source, c.host_clock, c.host_random).finish();
    ASSERT_NE(expected.find("--- ="), std::string::npos) << expected;
    std::vector<std::string> unseen = GetParam().forms;
    for (size_t stop = 0;; ++stop) {
        Feed first(c.source, c.host_clock, c.host_random);
        for (size_t i = 0; i < stop && first.stopped(); ++i) first.answer_once();
        if (!first.stopped()) {
            EXPECT_GT(stop, 0u) << "the program never stops for the host";
            break;
        }
        SCOPED_TRACE("stop " + std::to_string(stop));
        auto bytes = bytes_of(first);
        ASSERT_TRUE(bytes.has_value()) << bytes.error();
        const std::string text(bytes->begin(), bytes->end());
        std::erase_if(unseen, [&](const std::string& form) { return text.find(form) != std::string::npos; });
        auto loaded = load(*bytes);
        ASSERT_TRUE(loaded.has_value()) << loaded.error();
        Feed second(std::move(*loaded->feed), std::move(loaded->progress));
        auto again = bytes_of(second);
        ASSERT_TRUE(again.has_value()) << again.error();
        EXPECT_EQ(*again, *bytes) << "write, read, write gives other bytes";
        EXPECT_EQ(first.printed + second.finish(), expected);
    }
    EXPECT_TRUE(unseen.empty()) << "no stop writes " << unseen.front();
}

INSTANTIATE_TEST_SUITE_P(
    Stops, SuspendedFeeds,
    ::testing::Values(
        StopCase{"host_call_at_module_level", "x = ext(4)\nprint('got', x)\nx\n"},
        StopCase{"nested_frames_and_finally",
                 "def inner(n):\n"
                 "    try:\n"
                 "        return ext(n) + 1\n"
                 "    finally:\n"
                 "        print('finally', n)\n"
                 "def outer(n):\n"
                 "    total = 0\n"
                 "    for i in range(n):\n"
                 "        total += inner(i)\n"
                 "    return total\n"
                 "outer(3)\n"},
        StopCase{"comprehension", "values = [ext(i) * 2 for i in range(3) if i != 1]\nprint(values)\nsum(values)\n"},
        StopCase{"inside_an_except_handler",
                 "def f():\n"
                 "    try:\n"
                 "        raise ValueError('boom')\n"
                 "    except ValueError as e:\n"
                 "        print(ext(2), e)\n"
                 "        try:\n"
                 "            raise\n"
                 "        except ValueError as again:\n"
                 "            print('again', again, again is e)\n"
                 "    return 5\n"
                 "f()\n"},
        StopCase{"closure_cells",
                 "def make():\n"
                 "    count = 0\n"
                 "    def bump():\n"
                 "        nonlocal count\n"
                 "        count += ext(count)\n"
                 "        return count\n"
                 "    return bump\n"
                 "b = make()\n"
                 "print(b(), b())\n"
                 "b()\n"},
        StopCase{"operating_system_calls",
                 "import os\n"
                 "def check(p):\n"
                 "    return [os.path.exists(p), os.getenv('NOT_SET', 5)]\n"
                 "print(check('data.txt'))\n"
                 "os.getenv('ALSO_NOT_SET', 7)\n"},
        StopCase{"inside_an_initializer",
                 "class C:\n    def __init__(self, n):\n        self.v = ext(n) + n\nc = C(2)\nprint(c.v)\nC(3).v\n"},
        StopCase{"name_lookup", "d = {'k': [1, 2]}\nprint(d, undefined_name + 1)\nundefined_name\n"},
        StopCase{"containers_across_the_stop",
                 "class P:\n"
                 "    def __init__(self, x):\n"
                 "        self.x = x\n"
                 "items = [P(1), P(2)]\n"
                 "t = (items, {'a': items[0]})\n"
                 "print(sorted(p.x + ext(p.x) for p in items), t[1]['a'].x)\n"
                 "len(items)\n"},
        StopCase{"a_seeded_generator",
                 "import random\nrandom.seed(3)\nrandom.random()\nx = ext(1)\nprint(random.random(), x)\n"
                 "random.randrange(100)\n"},
        StopCase{"awaits_on_host_futures",
                 "import asyncio\n"
                 "async def main():\n"
                 "    f = later(1)\n"
                 "    g = later(2)\n"
                 "    print('waiting')\n"
                 "    a = await f\n"
                 "    print('first', a)\n"
                 "    b = await g\n"
                 "    return a * 1000 + b\n"
                 "asyncio.run(main())\n",
                 {"ExternalFuture", "Resolved", "ResolveFutures"}},
        StopCase{"a_gather_with_some_futures_answered",
                 "import asyncio\n"
                 "async def one(n):\n"
                 "    v = await later(n)\n"
                 "    print('one', n, v)\n"
                 "    await asyncio.sleep(0.01 * n, n)\n"
                 "    return v + n\n"
                 "async def main():\n"
                 "    r = await asyncio.gather(one(1), one(2), one(3))\n"
                 "    print(r)\n"
                 "    return sum(r)\n"
                 "asyncio.run(main())\n",
                 {"GatherFuture", "Awaited", "pending_children", "GatherSlot"}},
        StopCase{"tasks_and_a_wait",
                 "import asyncio\n"
                 "async def one(n):\n"
                 "    return await later(n) + n\n"
                 "async def main():\n"
                 "    ts = [asyncio.create_task(one(i), name=f'job{i}') for i in (1, 2)]\n"
                 "    done, pending = await asyncio.wait(ts, return_when=asyncio.FIRST_COMPLETED)\n"
                 "    print(len(done), len(pending), sorted(t.get_name() for t in done))\n"
                 "    rest = await ts[1]\n"
                 "    return ts[0].result() * 1000 + rest\n"
                 "asyncio.run(main())\n",
                 {"job1", "WaitFuture", "FirstCompleted", "WaitSlot", "Blocked"}},
        StopCase{"sleeps",
                 "import asyncio, time\n"
                 "async def main():\n"
                 "    v = await asyncio.sleep(0.5, 'late')\n"
                 "    print(v)\n"
                 "    slow = asyncio.create_task(asyncio.sleep(5, 'slow'))\n"
                 "    done, pending = await asyncio.wait([slow], timeout=0.1)\n"
                 "    print(len(done), len(pending), await slow)\n"
                 "    return 3\n"
                 "time.sleep(0.2)\n"
                 "asyncio.run(main())\n",
                 {"DiscardResult", "SleepResult", "late", "Wait"}},
        StopCase{"operating_system_calls_with_effects",
                 "import os, time\n"
                 "from pathlib import Path\n"
                 "print(os.path.getsize('a.txt'), os.path.lexists('b.txt'))\n"
                 "print(os.path.samefile('a.txt', 'b.txt'))\n"
                 "os.chdir('subdir')\n"
                 "print(os.getcwd())\n"
                 "print(Path('gone.txt').unlink(missing_ok=True))\n"
                 "try:\n"
                 "    os.path.samefile('a.txt', [])\n"
                 "except TypeError as e:\n"
                 "    print(e)\n"
                 "os.path.getsize('c.txt')\n",
                 {"StatField", "Lexists", "SamefileFirst", "SamefileSecond", "Chdir", "Unlink", "Err", "type_name"}},
        StopCase{"files_and_imports",
                 "f = open('notes.txt')\n"
                 "print(f.name, f.mode)\n"
                 "g = open('out.txt', 'w')\n"
                 "print(g.write('abc'))\n"
                 "g.close()\n"
                 "try:\n"
                 "    import hostmod\n"
                 "except ModuleNotFoundError as e:\n"
                 "    print(e)\n"
                 "f.close()\n"
                 "0\n",
                 {"OpenName", "WritePosition", "Import", "ModuleNotFound"}},
        StopCase{"the_host_clock_and_host_sleeps",
                 "import time, asyncio\n"
                 "print(time.time(), time.time_ns(), time.strftime('%Y %H'), time.gmtime().tm_year)\n"
                 "print(time.localtime().tm_min, time.ctime(), time.monotonic())\n"
                 "async def main():\n"
                 "    return await asyncio.sleep(1, 4)\n"
                 "time.sleep(1)\n"
                 "asyncio.run(main())\n",
                 {"ClockReading", "Nanoseconds", "Strftime", "Gmtime", "Localtime", "Ctime", "SleepResult", "AsyncSleep"},
                 true},
        StopCase{"generators_waiting_for_their_seed",
                 "import random\n"
                 "r = random.Random()\n"
                 "s = random.Random()\n"
                 "x = ext(1)\n"
                 "print(random.randint(1, 1000), r.random(), x)\n"
                 "print(s.choices('abcdef', k=3), s.random())\n"
                 "random.seed()\n"
                 "print(random.random(), r.random())\n"
                 "random.randrange(1000)\n",
                 {"SeedRandom", "Instance", "Global", "Randint", "Choices", "retry\xf6"},
                 false,
                 true},
        StopCase{"native_calls_waiting_on_a_file",
                 "import json, csv, tomllib\n"
                 "with open('data.json') as f:\n"
                 "    print(json.load(f))\n"
                 "with open('rows.csv', newline='') as f:\n"
                 "    print(list(csv.reader(f, skipinitialspace=True)))\n"
                 "with open('rows.csv', newline='') as f:\n"
                 "    print([dict(r) for r in csv.DictReader(f)])\n"
                 "with open('conf.toml', 'rb') as f:\n"
                 "    print(tomllib.load(f))\n"
                 "len(f.name)\n",
                 {"JsonLoad", "LoadThenCall", "Reader", "CsvDictReader", "Tomllib", "Inline"}}),
    [](const auto& info) { return info.param.name; });

// A suspended feed whose state does not agree with itself is refused by the load, with the
// reason; each forgery is undone afterwards so the run ends balanced.
TEST(SnapshotMachineTest, SuspendedLoadRefusesAStateThatDisagreesWithItself) {
    using Case = ForgedCase;
    const std::string source = "def f(n):\n    items = [n]\n    return ext(n) + len(items)\nf(2)\n";
    uint32_t saved = 0;
    Value popped = Value::undefined();
    const Case cases[] = {
        {"an ip past the code", [&](LiveRun& r) { saved = std::exchange(r.vm->frame.ip, 100000); },
         [&](LiveRun& r) { r.vm->frame.ip = saved; }, "snapshot frame 1: ip 100000 starts no instruction of its code"},
        {"a task counter at the first task", [](LiveRun& r) { r.scheduler.next_task_id = 0; },
         [](LiveRun& r) { r.scheduler.next_task_id = 1; }, "snapshot scheduler: next task id 0 is not above task 0"},
        {"an exhausted call counter", [&](LiveRun& r) { saved = std::exchange(r.vm->next_call_id, UINT32_MAX); },
         [&](LiveRun& r) { r.vm->next_call_id = saved; }, "snapshot scheduler: an id counter is exhausted"},
        {"a counter at the stop's own call", [&](LiveRun& r) { saved = std::exchange(r.vm->next_call_id, 0); },
         [&](LiveRun& r) { r.vm->next_call_id = saved; }, "snapshot call id 0 is not below the next call id 0"},
        {"an import from a name that is not interned",
         [](LiveRun& r) { r.vm->frame.import_from_module = 1u << 30; },
         [](LiveRun& r) { r.vm->frame.import_from_module.reset(); },
         "interned string id 1073741824 does not exist"},
        {"a count above its holders",
         [](LiveRun& r) { r.state.heap.inc_ref(r.vm->stack.data()[r.vm->frame.stack_base + 1].heap_id()); },
         [](LiveRun& r) { r.state.heap.dec_ref(r.vm->stack.data()[r.vm->frame.stack_base + 1].heap_id()); },
         "held 1 time(s)"},
        {"fewer globals than names",
         [&](LiveRun& r) {
             popped = r.vm->globals.back();
             r.vm->globals.pop_back();
         },
         [&](LiveRun& r) { r.vm->globals.push_back(popped); }, "snapshot machine has 2 globals for 3 global names"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Feed feed(source);
        ASSERT_TRUE(feed.stopped());
        expect_forged_load_refused(feed, c);
    }
}

// The async objects and the pending effect must agree with the scheduler and the heap.
TEST(SnapshotMachineTest, SuspendedLoadRefusesAsyncStateThatDisagrees) {
    const std::string source =
        "import asyncio\nasync def main():\n    f = later(1)\n    return await f\nasyncio.run(main())\n";
    auto future_of = [](LiveRun& r) -> ExternalFuture& {
        for (uint64_t i = 0; i < r.state.heap.entries().count(); ++i) {
            HeapEntry& e = *r.state.heap.entries().slot_ptr(i);
            if (!e.vacant() && e.kind() == HeapKind::ExternalFuture) return e.data<ExternalFuture>();
        }
        throw std::runtime_error("no host future");
    };
    using Case = ForgedCase;
    std::optional<Awaiter> saved_awaiter;
    uint32_t saved_call = 0;
    const Case cases[] = {
        {"an awaiter naming no task",
         [&](LiveRun& r) { saved_awaiter = std::exchange(future_of(r).awaiter, Awaiter(awaiter::Task{5})); },
         [&](LiveRun& r) { future_of(r).awaiter = saved_awaiter; }, "is awaited by task 5, which does not exist"},
        {"a host future past the call counter",
         [&](LiveRun& r) { saved_call = std::exchange(future_of(r).call_id, 1000); },
         [&](LiveRun& r) { future_of(r).call_id = saved_call; }, "waits on call 1000, not below the next call id"},
        {"a file effect on the empty tuple", [](LiveRun& r) { r.pending_effect = effect::BufferStore{HeapId(0)}; },
         [](LiveRun& r) { r.pending_effect.reset(); }, "snapshot pending effect's file 0 is no open file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Feed feed(source);
        feed.answer_once();
        ASSERT_TRUE(std::holds_alternative<progress::ResolveFutures>(*feed.step));
        expect_forged_load_refused(feed, c);
    }
}

// A draw waiting for its seed must name a Random object: the snapshot's {"Instance": id} turned
// to the shared empty tuple is refused.
TEST(SnapshotMachineTest, SuspendedLoadRefusesASeedForNoGenerator) {
    Feed feed("import random\nr = random.Random()\nr.random()\n", false, true);
    ASSERT_TRUE(feed.stopped());
    auto bytes = bytes_of(feed);
    ASSERT_TRUE(bytes.has_value()) << bytes.error();
    const std::string key = "\x68Instance";
    auto at = std::search(bytes->begin(), bytes->end(), key.begin(), key.end());
    ASSERT_NE(at, bytes->end());
    const auto id = at + static_cast<std::ptrdiff_t>(key.size());
    ASSERT_LT(*id, 0x18) << "the generator's id is one byte";
    *id = 0;
    auto loaded = load(*bytes);
    ASSERT_FALSE(loaded.has_value());
    EXPECT_NE(loaded.error().find("snapshot generator waiting for its seed, 0, is no Random object"), std::string::npos)
        << loaded.error();
}

// An idle session: write, read, write gives the same bytes, and the loaded state runs the next
// feed with the globals, the modules and the heap it had.
RunState idle_after(std::string_view source, std::string& printed) {
    RunState state("main.py", ResourceTracker(), 4096, 120);
    auto code = orvik::testing::compile_source(source, state.interns, state.global_names);
    EXPECT_TRUE(code.has_value()) << code.error();
    std::vector<Value> globals(state.global_names.size(), Value::undefined());
    LiveRun run(std::move(state), std::make_shared<const Code>(std::move(*code)), std::move(globals));
    run.vm->print = types::PrintSink::collect(printed);
    RunStep step = close_turn(run_dispatch_loop(*run.vm), run, kBridge);
    EXPECT_EQ(step_text(step).substr(0, 1), "=") << step_text(step);
    run.state.globals = run.finish();
    return std::move(run.state);
}

std::string run_next_feed(RunState state, std::string_view source) {
    auto code = orvik::testing::compile_source(source, state.interns, state.global_names);
    if (!code) return "--- compile " + code.error();
    std::vector<Value> globals = std::move(state.globals);
    globals.resize(state.global_names.size(), Value::undefined());
    std::string printed;
    LiveRun run(std::move(state), std::make_shared<const Code>(std::move(*code)), std::move(globals));
    run.vm->print = types::PrintSink::collect(printed);
    RunStep step = close_turn(run_dispatch_loop(*run.vm), run, kBridge);
    printed += "--- " + step_text(step);
    for (Value v : run.finish()) run.state.heap.release(v);
    EXPECT_TRUE(run.state.heap.audit().empty());
    return printed;
}

std::vector<uint8_t> idle_bytes(RunState& state) {
    cbor::Encoder out;
    auto r = write_idle_session(out, state);
    EXPECT_TRUE(r.has_value()) << r.error();
    return out.take();
}

std::expected<RunState, std::string> load_idle(const std::vector<uint8_t>& bytes) {
    SnapshotDecoder in(bytes);
    auto state = load_idle_session(in);
    if (!state) return std::unexpected(state.error().text());
    return std::move(*state);
}

void release_globals(RunState& state) {
    for (Value v : state.globals) state.heap.release(v);
    state.globals.clear();
}

TEST(SnapshotMachineTest, IdleSessionComesBackWhole) {
    std::string printed;
    RunState state = idle_after(
        "x = 41\n"
        "words = {'a': [1, 2], 'b': (3, 4.5)}\n"
        "def add(n):\n    return x + n\n"
        "class Box:\n    def __init__(self, v):\n        self.v = v\n"
        "box = Box(words)\n"
        "d = {1: 2}\n"
        "it = iter(d)\n"
        "d[3] = 4\n"
        "len(d)\n",
        printed);
    const std::vector<uint8_t> bytes = idle_bytes(state);
    auto loaded = load_idle(bytes);
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    EXPECT_EQ(idle_bytes(*loaded), bytes) << "write, read, write gives other bytes";
    // The iterator made before the dict grew still knows it: its next step raises.
    const std::string next =
        "print(add(1), box.v['b'], sorted(words))\n"
        "try:\n    next(it)\nexcept RuntimeError as e:\n    print(e)\n"
        "x\n";
    const std::string expected = run_next_feed(std::move(state), next);
    EXPECT_EQ(expected,
              "42 (3, 4.5) ['a', 'b']\ndictionary changed size during iteration\n--- = 41");
    EXPECT_EQ(run_next_feed(std::move(*loaded), next), expected);
}

// A closure that holds one cell more than its function has free variables is refused by the
// load, and so is a heap whose counts disagree with what the session holds.
TEST(SnapshotMachineTest, IdleLoadRefusesAStateThatDisagreesWithItself) {
    auto forged = [](auto&& change) {
        std::string printed;
        RunState state = idle_after(
            "def make():\n    n = 1\n    def get():\n        return n\n    return get\ng = make()\nspare = [0]\n0\n", printed);
        change(state);
        const std::vector<uint8_t> bytes = idle_bytes(state);
        auto loaded = load_idle(bytes);
        release_globals(state);
        if (loaded) release_globals(*loaded);
        return loaded ? std::string("loaded") : loaded.error();
    };
    EXPECT_EQ(forged([](RunState&) {}), "loaded");
    auto cell_of = [](RunState& s) -> std::pair<Closure*, HeapId> {
        for (uint64_t i = 0; i < s.heap.entries().count(); ++i) {
            HeapEntry& e = *s.heap.entries().slot_ptr(i);
            if (!e.vacant() && e.kind() == HeapKind::Closure) return {&e.data<Closure>(), e.data<Closure>().cells.at(0)};
        }
        return {nullptr, HeapId(0)};
    };
    EXPECT_NE(forged([&](RunState& s) {
                  auto [closure, cell] = cell_of(s);
                  ASSERT_NE(closure, nullptr);
                  s.heap.inc_ref(cell);
                  closure->cells.push_back(cell);
              }).find("cells for 1 free variables"),
              std::string::npos);
    // A count one above its holders: the session's globals no longer account for it.
    EXPECT_NE(forged([](RunState& s) { s.heap.inc_ref(s.globals[s.global_names.slot_of(s.interns.lookup("spare").value()).value()].heap_id()); })
                  .find("count"),
              std::string::npos);
}

// A name lookup's answer goes into the slot the stop names, which must exist.
TEST(SnapshotMachineTest, NameLookupIntoAMissingSlotIsRefused) {
    Feed feed("print(undefined_name)\n");
    ASSERT_TRUE(feed.stopped());
    auto& lookup = std::get<progress::NameLookup>(*feed.step);
    std::get<lookup_scope::Namespace>(lookup.scope).namespace_slot = 999;
    auto bytes = bytes_of(feed);
    ASSERT_TRUE(bytes.has_value()) << bytes.error();
    auto loaded = load(*bytes);
    ASSERT_FALSE(loaded.has_value());
    EXPECT_EQ(loaded.error(), "decode error: snapshot name lookup stores into global slot 999 of 1");
}

// A completed feed is written with the session after it, and comes back as that session.
TEST(SnapshotMachineTest, CompletedFeedComesBackWithItsSession) {
    std::string printed;
    RunState state = idle_after("x = 41\nnames = ['a', 'b']\nlen(names)\n", printed);
    cbor::Encoder out;
    ASSERT_TRUE(write_completed_feed(out, state, graph_of(graph_node::Int{2})).has_value());
    const std::vector<uint8_t> bytes = out.take();
    SnapshotDecoder in(bytes);
    auto loaded = load_repl_progress(in);
    ASSERT_TRUE(loaded.has_value()) << loaded.error().text();
    ASSERT_TRUE(loaded->session.has_value());
    EXPECT_FALSE(loaded->feed.has_value());
    EXPECT_EQ(step_text(RunStep(std::move(loaded->progress))), "= 2");
    cbor::Encoder again;
    ASSERT_TRUE(write_completed_feed(again, *loaded->session, graph_of(graph_node::Int{2})).has_value());
    EXPECT_EQ(again.take(), bytes);
    EXPECT_EQ(run_next_feed(std::move(*loaded->session), "print(x + 1, names)\n0\n"), "42 ['a', 'b']\n--- = 0");
    release_globals(state);
}

}  // namespace
}  // namespace orvik::snapshot
