// Instances made until the run's memory limit stops it, under the counting allocator: the
// MemoryError escapes (a handler for it does not run), nothing leaks and the heap audit passes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "orvik/runtime/resource.h"
#include "orvik/testing/program_runner.h"
#include "orvik_alloc/alloc.h"

namespace orvik {
namespace {

TEST(ClassCallsMemory, CreationStopsAtTheMemoryLimit) {
    // The limit counts from what the process holds now.
    alloc::raise_memory_baseline(alloc::allocated_bytes() - std::min(alloc::allocated_bytes(), alloc::memory_baseline()));
    const std::string maker =
        "class P:\n"
        "    def __init__(self, a, b):\n"
        "        self.a = a\n"
        "        self.b = b\n"
        "        self.c = [a, b]\n"
        "keep = []\n";
    const struct {
        const char* body;
        const char* printed;
    } cases[] = {
        {"while True:\n    keep.append(P(1, 2))\n", ""},
        {"try:\n    while True:\n        keep.append(P(1, 2))\nexcept MemoryError:\n    print('caught')\n", ""},
        {"class Q:\n    def __init__(self, n):\n        self.items = [n] * 1000\n"
         "print('start')\nwhile True:\n    keep.append(Q(7))\n",
         "start\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        TrackerLimits limits;
        limits.max_memory = 4u << 20;
        const testing::ProgramRun run = testing::run_program(maker + c.body, [](VM&, Value) {}, limits);
        EXPECT_FALSE(run.failure) << run.failure.value_or("");
        EXPECT_EQ(run.printed, c.printed);
        EXPECT_TRUE(run.uncaught && run.uncaught->starts_with("MemoryError: memory limit exceeded"))
            << run.uncaught.value_or("none");
    }
}

}  // namespace
}  // namespace orvik
