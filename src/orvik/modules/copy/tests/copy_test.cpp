#include <gtest/gtest.h>

#include "orvik/testing/expression_cases.h"
#include "orvik/testing/program_goldens.h"
#include "orvik/testing/program_runner.h"

namespace orvik {
namespace {

// Shallow and deep copies of every kind, cycles, the memo, the hooks and the recursion limit,
// against CPython 3.11 (data/*.py and their goldens, make_goldens.py).
TEST(CopyModule, ProgramsMatchCPython) { testing::check_program_goldens("modules/copy/tests/data"); }

// Where the module's rules differ from CPython: refused iterators, the memo's type.
TEST(CopyModule, OwnRules) {
    testing::check_expression_goldens("modules/copy/tests/data/copy_rules.txt",
                                      "import copy\nfrom collections import defaultdict\n");
}

// A caller's memo keeps the sources of its entries alive: the ids of a first call's lists are
// not reused by the second call's, so the second call gets its own copies.
TEST(CopyModule, CallerMemoKeepsSourcesAlive) {
    const testing::ProgramRun run = testing::run_program(
        "import copy\n"
        "memo = {}\n"
        "results = [copy.deepcopy([i, [i]], memo) for i in range(200)]\n"
        "print(all(r == [i, [i]] for i, r in enumerate(results)), len(memo[id(memo)]))\n");
    ASSERT_FALSE(run.failure) << *run.failure;
    EXPECT_EQ(run.printed, "True 400\n");
}

}  // namespace
}  // namespace orvik
