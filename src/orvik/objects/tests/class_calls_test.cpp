// Calls of user classes and the first attribute stores into new instances: data/class_calls.py
// must print what CPython 3.11 printed (data/make_goldens.py), and creation under the run's
// limits (time, recursion) must stop as those limits say, leaving a consistent heap.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "orvik/runtime/resource.h"
#include "orvik/testing/program_runner.h"
#include "orvik/testing/test_data.h"

namespace orvik {
namespace {

std::string data_text(std::string_view name) {
    std::string joined;
    for (const std::string& line : testing::data_lines(name)) joined += line + "\n";
    return joined;
}

TEST(ClassCalls, ProgramMatchesCPython) {
    const testing::ProgramRun run = testing::run_program(data_text("objects/tests/data/class_calls.py"));
    EXPECT_FALSE(run.failure) << run.failure.value_or("");
    EXPECT_FALSE(run.uncaught) << run.uncaught.value_or("");
    EXPECT_EQ(run.printed, data_text("objects/tests/data/class_calls.golden"));
}

// Instances made in a loop until a limit stops the run: the time limit's error escapes, the
// recursion limit's is caught, and the runner checks that nothing leaked and the heap audit
// passes (the memory limit: tests/counted/class_calls_memory_test.cpp).
TEST(ClassCalls, CreationStopsAtTheRunsLimits) {
    const char* const kMaker =
        "class P:\n"
        "    def __init__(self, a, b):\n"
        "        self.a = a\n"
        "        self.b = b\n"
        "        self.c = [a, b]\n";
    struct Case {
        const char* name;
        std::string body;
        TrackerLimits limits;
        const char* printed;
        const char* uncaught;  // the escaping error's text, or its start; nullptr: none escapes
    };
    TrackerLimits time;
    time.max_feed_duration = Duration::from_nanos(20'000'000);
    TrackerLimits shallow;
    shallow.max_recursion_depth = 60;
    const Case cases[] = {
        {"time", "while True:\n    p = P(1, 2)\n", time, "", "TimeoutError: "},
        {"recursion", "class Chain:\n    def __init__(self, d):\n        self.next = Chain(d + 1)\n"
                      "try:\n    Chain(0)\nexcept RecursionError:\n    print('deep')\nprint(P(3, 4).c)\n",
         shallow, "deep\n[3, 4]\n", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const testing::ProgramRun run = testing::run_program(std::string(kMaker) + c.body, [](VM&, Value) {}, c.limits);
        EXPECT_FALSE(run.failure) << run.failure.value_or("");
        EXPECT_EQ(run.printed, c.printed);
        if (c.uncaught != nullptr) {
            EXPECT_TRUE(run.uncaught && run.uncaught->starts_with(c.uncaught)) << run.uncaught.value_or("none");
        } else {
            EXPECT_FALSE(run.uncaught) << *run.uncaught;
        }
    }
}

// Runs one after another in the same thread, each on a heap of its own made at the same place,
// whose first class gets the same id: what one run learned of its class (plain stores, the
// `__init__` to run) must not answer for the next run's class.
TEST(ClassCalls, RunsInTurnDoNotShareWhatTheyLearnedOfAClass) {
    const char* const kPlain =
        "from dataclasses import dataclass\n"
        "class C:\n"
        "    def __init__(self, x):\n"
        "        self.x = x\n"
        "def poke(o):\n"
        "    o.x = 2\n"
        "    return o.x\n"
        "for _ in range(3):\n"
        "    print(poke(C(1)))\n";
    const char* const kFrozen =
        "from dataclasses import dataclass\n"
        "@dataclass(frozen=True)\n"
        "class C:\n"
        "    x: int\n"
        "def poke(o):\n"
        "    o.x = 2\n"
        "    return o.x\n"
        "for _ in range(3):\n"
        "    try:\n"
        "        print(poke(C(1)))\n"
        "    except Exception as e:\n"
        "        print(type(e).__name__, e)\n";
    const char* const kTwoArgs =
        "from dataclasses import dataclass\n"
        "class C:\n"
        "    def __init__(self, x, y):\n"
        "        self.x = x + y\n"
        "for _ in range(3):\n"
        "    try:\n"
        "        print(C(1).x)\n"
        "    except TypeError as e:\n"
        "        print(type(e).__name__)\n";
    const std::string plain = "2\n2\n2\n";
    const std::string frozen = "FrozenInstanceError cannot assign to field 'x'\n"
                               "FrozenInstanceError cannot assign to field 'x'\n"
                               "FrozenInstanceError cannot assign to field 'x'\n";
    const std::string two_args = "TypeError\nTypeError\nTypeError\n";
    const struct {
        const char* source;
        const std::string& printed;
    } runs[] = {{kPlain, plain}, {kFrozen, frozen}, {kPlain, plain}, {kTwoArgs, two_args}, {kPlain, plain}};
    for (const auto& r : runs) {
        const testing::ProgramRun run = testing::run_program(r.source);
        EXPECT_FALSE(run.failure) << run.failure.value_or("");
        EXPECT_FALSE(run.uncaught) << run.uncaught.value_or("");
        EXPECT_EQ(run.printed, r.printed) << r.source;
    }
}

}  // namespace
}  // namespace orvik
