// Several tasks at once inside the process: programs using asyncio run in a live run whose host
// is played here (sleeps and the async host function `ext` are answered with futures and
// resolved in the order they end on a clock of the test's own), so the order in which tasks
// wake, the deliveries of failures and the state of the heap after parked tasks are seen
// directly. Every run must leave the heap balanced.
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "orvik/run/live_run.h"
#include "orvik/run/resume.h"
#include "orvik/run/run_progress.h"
#include "orvik/run/tests/small_bridge.h"
#include "orvik/testing/program_compile.h"
#include "orvik/testing/program_runner.h"

namespace orvik {
namespace scheduler_tasks_test {

namespace node = types::node;
using testing::kBridge;

// The host of these runs. A sleep ends after its delay; `ext(n)` is a host call that ends after
// n milliseconds with the value n. Everything that ends at the same time is answered in one
// ResumeFutures, in the order it began.
class TaskRun {
public:
    explicit TaskRun(std::string_view source, TrackerLimits limits = {}) {
        RunState state("main.py", ResourceTracker(limits), 4096, 120);
        std::expected<Code, std::string> code = testing::compile_source(source, state.interns, state.global_names);
        if (!code) {
            text_ = "--- failure " + code.error();
            return;
        }
        std::vector<Value> globals(state.global_names.size(), Value::undefined());
        run_ = std::make_unique<LiveRun>(std::move(state), std::make_shared<const Code>(std::move(*code)),
                                         std::move(globals));
        run_->vm->print = types::PrintSink::collect(text_);
        drive(run_dispatch_loop(*run_->vm));
    }

    ~TaskRun() {
        if (!run_) return;
        for (Value v : run_->finish()) run_->state.heap.release(v);
        EXPECT_EQ(run_->state.heap.live_count(), 1u) << "only the shared empty tuple stays";
        EXPECT_TRUE(run_->state.heap.audit().empty());
    }

    // The printed text, then how the run ended.
    const std::string& text() const { return text_; }

private:
    void drive(FrameExit exit) {
        for (;;) {
            RunStep step = close_turn(std::move(exit), *run_, kBridge);
            if (!step) {
                text_ += step.error().is_internal() ? "--- internal " + step.error().internal_message()
                                                    : "--- uncaught " + testing::uncaught_text(step.error());
                return;
            }
            if (std::holds_alternative<progress::Complete>(*step)) return;
            if (auto* os = std::get_if<progress::OsCall>(&*step)) {
                const auto* sleep = std::get_if<types::os::AsyncSystemSleep>(&os->call);
                if (!sleep) {
                    text_ += "--- another operating-system call";
                    return;
                }
                begin(os->call_id, sleep->duration.secs * 1e3 + sleep->duration.nanos / 1e6, Value::none());
                exit = resume_external_call(*run_, external_result::Future{os->call_id},
                                            PendingCall{"", os->call_id}, false, kBridge);
                continue;
            }
            if (auto* call = std::get_if<progress::FunctionCall>(&*step)) {
                const auto& arg = call->args.graph[call->args.arg_ids.at(0)];
                const int64_t ms = std::get<node::Int>(arg).value;
                begin(call->call_id, static_cast<double>(ms), Value::integer(ms));
                exit = resume_external_call(*run_, external_result::Future{call->call_id},
                                            PendingCall{call->function_name, call->call_id}, false, kBridge);
                continue;
            }
            if (auto* wait = std::get_if<progress::ResolveFutures>(&*step)) {
                std::optional<FrameExit> next = resolve_first(wait->pending_call_ids);
                if (!next) {
                    text_ += "--- the host owes none of the listed calls";
                    return;
                }
                exit = std::move(*next);
                continue;
            }
            text_ += "--- another host exit";
            return;
        }
    }

    void begin(uint32_t call, double ms, Value answer) {
        owed_[call] = Owed{now_ + ms, order_++, answer};
    }

    std::optional<FrameExit> resolve_first(const std::vector<uint32_t>& ids) {
        std::optional<double> first;
        for (uint32_t id : ids)
            if (auto it = owed_.find(id); it != owed_.end() && (!first || it->second.end < *first)) first = it->second.end;
        if (!first) return std::nullopt;
        now_ = *first;
        std::vector<std::pair<uint64_t, uint32_t>> due;
        for (uint32_t id : ids)
            if (auto it = owed_.find(id); it != owed_.end() && it->second.end <= now_) due.emplace_back(it->second.order, id);
        std::sort(due.begin(), due.end());
        std::vector<std::pair<uint32_t, ExternalResult>> answers;
        for (auto [order, id] : due) {
            const Value v = owed_[id].answer;
            owed_.erase(id);
            answers.emplace_back(id, external_result::Return{v.is_none() ? testing::graph_of(node::None{})
                                                                         : testing::graph_of(node::Int{v.as_int()})});
        }
        return resume_futures(*run_, std::move(answers), kBridge);
    }

    struct Owed {
        double end = 0;
        uint64_t order = 0;
        Value answer = Value::none();
    };
    std::unique_ptr<LiveRun> run_;
    std::string text_;
    std::map<uint32_t, Owed> owed_;
    double now_ = 0;
    uint64_t order_ = 0;
};

struct Case {
    std::string name;
    std::string source;
    std::string expected;
};

class SchedulerTasks : public ::testing::TestWithParam<Case> {};

TEST_P(SchedulerTasks, RunAsExpected) {
    TaskRun run(GetParam().source);
    EXPECT_EQ(run.text(), GetParam().expected) << GetParam().source;
}

const char* const kPrelude =
    "import asyncio\n"
    "log = []\n"
    "async def sleeper(name, delay, result=None):\n"
    "    await asyncio.sleep(delay)\n"
    "    log.append(name)\n"
    "    return result if result is not None else name\n"
    "async def failing(name, delay):\n"
    "    await asyncio.sleep(delay)\n"
    "    log.append(name)\n"
    "    raise ValueError(name)\n";

std::string with_prelude(const char* body) { return std::string(kPrelude) + body; }

// A program of the table with the prelude in front.
#define PROGRAM(body) with_prelude(body)

INSTANTIATE_TEST_SUITE_P(
    Wakeups, SchedulerTasks,
    ::testing::Values(
        // Tasks run in the order they were made; a sleep(0) lets every ready task go first.
        Case{"creation_order",
             "import asyncio\n"
             "out = []\n"
             "async def step(n):\n    out.append(n)\n    await asyncio.sleep(0)\n    out.append(n * 10)\n"
             "async def main():\n"
             "    ts = [asyncio.create_task(step(i)) for i in (1, 2, 3)]\n"
             "    out.append('main')\n"
             "    await asyncio.sleep(0)\n"
             "    out.append('main again')\n"
             "    for t in ts:\n        await t\n"
             "    print(out)\n"
             "asyncio.run(main())\n",
             "['main', 1, 2, 3, 'main again', 10, 20, 30]\n"},
        // Two tasks awaiting one task object wake most recently registered first.
        Case{"awaiters_of_a_task",
             "import asyncio\n"
             "out = []\n"
             "async def slow():\n    await asyncio.sleep(0.01)\n    return 'v'\n"
             "async def watch(name, t):\n    out.append((name, await t))\n"
             "async def main():\n"
             "    t = asyncio.create_task(slow())\n"
             "    a = asyncio.create_task(watch('first', t))\n"
             "    b = asyncio.create_task(watch('second', t))\n"
             "    await asyncio.gather(a, b)\n"
             "    print(out)\n"
             "asyncio.run(main())\n",
             "[('second', 'v'), ('first', 'v')]\n"},
        // A host future answered while other tasks keep running: each wakes when its answer comes.
        Case{"host_future_among_sleeps",
             "import asyncio\n"
             "out = []\n"
             "async def call(n):\n    out.append(('called', n))\n    v = await ext(n)\n    out.append(('got', v))\n    return v\n"
             "async def ticks():\n"
             "    for i in range(4):\n        await asyncio.sleep(0.01)\n        out.append(('tick', i))\n"
             "async def main():\n"
             "    r = await asyncio.gather(call(25), ticks(), call(5))\n"
             "    print(r)\n    print(out)\n"
             "asyncio.run(main())\n",
             "[25, None, 5]\n[('called', 25), ('called', 5), ('got', 5), ('tick', 0), ('tick', 1), ('got', 25), "
             "('tick', 2), ('tick', 3)]\n"}));

INSTANTIATE_TEST_SUITE_P(
    Failures, SchedulerTasks,
    ::testing::Values(
        // The first failure fails the gather at once; the other items run on and are dropped.
        Case{"failing_task_in_gather",
             PROGRAM("async def main():\n"
                     "    try:\n"
                     "        await asyncio.gather(sleeper('a', 0.01), failing('b', 0.02), failing('c', 0.03), sleeper('d', 0.04))\n"
                     "    except ValueError as e:\n"
                     "        log.append('caught ' + str(e))\n"
                     "    await asyncio.sleep(0.1)\n"
                     "    print(log)\n"
                     "asyncio.run(main())\n"),
             "['a', 'b', 'caught b', 'c', 'd']\n"},
        // A failed task's error reaches every await of its task object, and exception() holds it.
        Case{"failed_task_object",
             PROGRAM("async def main():\n"
                     "    t = asyncio.create_task(failing('x', 0.01))\n"
                     "    for _ in range(2):\n"
                     "        try:\n            await t\n"
                     "        except ValueError as e:\n            log.append(repr(e))\n"
                     "    print(log, repr(t.exception()), t.done())\n"
                     "asyncio.run(main())\n"),
             "['x', \"ValueError('x')\", \"ValueError('x')\"] ValueError('x') True\n"},
        // A task nobody awaits fails quietly; the run goes on.
        Case{"unawaited_failure",
             PROGRAM("async def main():\n"
                     "    t = asyncio.create_task(failing('quiet', 0.01))\n"
                     "    await asyncio.sleep(0.02)\n"
                     "    print(log, t.done())\n"
                     "asyncio.run(main())\n"),
             "['quiet'] True\n"},
        // An error nothing catches in a task awaited by the main task ends the run.
        Case{"uncaught_through_main",
             PROGRAM("async def main():\n"
                     "    await asyncio.create_task(failing('end', 0.01))\n"
                     "asyncio.run(main())\n"),
             "--- uncaught ValueError: end"}));

INSTANTIATE_TEST_SUITE_P(
    Waits, SchedulerTasks,
    ::testing::Values(
        // FIRST_COMPLETED wakes with the first finisher; the others stay registered no more.
        Case{"first_completed",
             PROGRAM("async def main():\n"
                     "    ts = [asyncio.create_task(sleeper(n, d)) for n, d in (('a', 0.03), ('b', 0.01))]\n"
                     "    done, pending = await asyncio.wait(ts, return_when=asyncio.FIRST_COMPLETED)\n"
                     "    print([t.result() for t in done], len(pending), log)\n"
                     "    done, pending = await asyncio.wait(ts)\n"
                     "    print(sorted(t.result() for t in done), len(pending), log)\n"
                     "asyncio.run(main())\n"),
             "['b'] 1 ['b']\n['a', 'b'] 0 ['b', 'a']\n"},
        // A wait whose timer fires first ends with the unfinished inputs pending; the sleep that
        // implements the timeout is answered like any other.
        Case{"timer_first",
             PROGRAM("async def main():\n"
                     "    t = asyncio.create_task(sleeper('late', 0.05))\n"
                     "    done, pending = await asyncio.wait([t], timeout=0.01)\n"
                     "    print(len(done), [x is t for x in pending], log)\n"
                     "    print(await t, log)\n"
                     "asyncio.run(main())\n"),
             "0 [True] []\nlate ['late']\n"},
        // Inputs that finish during the turns the wait gives away count at its real start.
        Case{"turns_before_waiting",
             PROGRAM("async def quick():\n    log.append('quick')\n    return 1\n"
                     "async def main():\n"
                     "    t = asyncio.create_task(quick())\n"
                     "    done, pending = await asyncio.wait([t], return_when=asyncio.FIRST_COMPLETED)\n"
                     "    print(len(done), len(pending), log)\n"
                     "asyncio.run(main())\n"),
             "1 0 ['quick']\n"},
        // A gather of waits and a task running a wait.
        Case{"waits_gathered",
             PROGRAM("async def main():\n"
                     "    a = asyncio.create_task(sleeper('a', 0.02))\n"
                     "    b = asyncio.create_task(sleeper('b', 0.01))\n"
                     "    w1 = asyncio.wait([a])\n"
                     "    w2 = asyncio.create_task(asyncio.wait([b]))\n"
                     "    (d1, p1), (d2, p2) = await asyncio.gather(w1, w2)\n"
                     "    print(len(d1), len(p1), len(d2), len(p2), log)\n"
                     "asyncio.run(main())\n"),
             "1 0 1 0 ['b', 'a']\n"}));

INSTANTIATE_TEST_SUITE_P(
    Parked, SchedulerTasks,
    ::testing::Values(
        // The main task ends while other tasks are parked or never ran: their records go and the
        // heap is balanced.
        Case{"main_ends_first",
             PROGRAM("async def main():\n"
                     "    for i in range(3):\n"
                     "        asyncio.create_task(sleeper(i, 0.5))\n"
                     "    asyncio.create_task(sleeper('never', 0.1))\n"
                     "    await asyncio.sleep(0)\n"
                     "    print('done', log)\n"
                     "asyncio.run(main())\n"),
             "done []\n"},
        // Everything blocked on each other with nothing owed by the host: the stall.
        Case{"stall",
             "import asyncio\n"
             "async def a():\n    await tb\n"
             "async def b():\n    await ta\n"
             "async def main():\n"
             "    global ta, tb\n"
             "    ta = asyncio.create_task(a())\n"
             "    tb = asyncio.create_task(b())\n"
             "    await ta\n"
             "asyncio.run(main())\n",
             "--- internal asyncio scheduler stalled: no task to run and no pending external calls"}));

// A failed task's error reaches each of its waiters as a copy (the last waiter gets the error
// itself); the copies are counted against the memory limit before any is made. With 20 waiters
// and a message of 100,000 characters the copies ask about 1.9 MB: under a limit of 1 MB the
// delivery ends the run with MemoryError and no waiter runs on; under 4 MB every waiter catches
// its copy. The meter counts nothing else, so only the estimate decides.
uint64_t nothing_in_use() noexcept { return 0; }

TEST(SchedulerTasksMemory, CopiesOfAFailureForItsWaitersAreCountedFirst) {
    const std::string source =
        "import asyncio\n"
        "log = []\n"
        "async def fail():\n"
        "    await asyncio.sleep(0.01)\n"
        "    raise ValueError('x' * 100000)\n"
        "async def waiter(t, i):\n"
        "    try:\n"
        "        await t\n"
        "    except ValueError as e:\n"
        "        log.append(len(str(e)))\n"
        "async def main():\n"
        "    t = asyncio.create_task(fail())\n"
        "    ws = [asyncio.create_task(waiter(t, i)) for i in range(20)]\n"
        "    await asyncio.sleep(0.05)\n"
        "    print(len(log), set(log))\n"
        "asyncio.run(main())\n";
    struct Limit {
        uint64_t bytes;
        std::string expected;
    } limits[] = {
        {1'000'000, "--- uncaught MemoryError: memory limit exceeded"},
        {4'000'000, "20 {100000}\n"},
    };
    set_memory_meter(&nothing_in_use);
    for (const Limit& l : limits) {
        SCOPED_TRACE(l.bytes);
        TrackerLimits tracker;
        tracker.max_memory = l.bytes;
        TaskRun run(source, tracker);
        EXPECT_EQ(run.text().substr(0, l.expected.size()), l.expected) << run.text();
    }
    set_memory_meter(nullptr);
}

}  // namespace scheduler_tasks_test
}  // namespace orvik

#undef PROGRAM
