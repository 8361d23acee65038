#include <gtest/gtest.h>

#include "orvik/testing/expression_cases.h"
#include "orvik/testing/program_runner.h"

namespace orvik {
namespace {

// Searches and insertions over random sorted lists and tuples with lo, hi and key, and the
// table of edges and errors, against CPython 3.11 (bisect_cases.txt, gen_bisect_cases.py).
TEST(BisectModule, MatchesCPython) {
    testing::check_expression_goldens("modules/bisect/tests/data/bisect_cases.txt", "import bisect\n");
}

// Nested lists compared item by item stop at the recursion limit as RecursionError.
TEST(BisectModule, DeepNestingMeetsTheRecursionLimit) {
    const testing::ProgramRun run = testing::run_program(
        "import bisect\n"
        "a = []\n"
        "b = []\n"
        "for _ in range(5000):\n"
        "    a = [a]\n"
        "    b = [b]\n"
        "try:\n"
        "    bisect.bisect_left([a], b)\n"
        "except RecursionError:\n"
        "    print('RecursionError')\n");
    ASSERT_FALSE(run.failure) << *run.failure;
    EXPECT_EQ(run.printed, "RecursionError\n");
}

}  // namespace
}  // namespace orvik
