#include <gtest/gtest.h>

#include "orvik/testing/expression_cases.h"
#include "orvik/testing/program_goldens.h"
#include "orvik/testing/program_runner.h"

namespace orvik {
namespace {

// Shallow and deep copies of every kind, cycles, the memo, the hooks and the recursion limit,
// against CPython 3.11 (data/*.py and their goldens, make_goldens.py).
TEST(CopyModule, ProgramsMatchCPython) { testing::check_program_goldens("modules/copy/tests/data"); }

// Where the module's rules differ from CPython: the kinds shared by both functions, the refused
// kinds (iterators, Field objects, itertools, hash and csv objects, coroutines), the
// memo's type.
TEST(CopyModule, OwnRules) {
    testing::check_expression_goldens("modules/copy/tests/data/copy_rules.txt",
                                      "import copy, csv, datetime, functools, hashlib, itertools, pathlib, typing\n"
                                      "class Becomes5:\n"
                                      "    def __call__(self):\n"
                                      "        return 0\n"
                                      "    def __deepcopy__(self, memo):\n"
                                      "        return 5\n"
                                      "from collections import defaultdict\n"
                                      "from dataclasses import dataclass, field\n"
                                      "@dataclass\n"
                                      "class D:\n"
                                      "    a: int = 0\n"
                                      "async def make():\n"
                                      "    pass\n"
                                      "coroutine = make()\n"
                                      "class Slicer:\n"
                                      "    def __getitem__(self, key):\n"
                                      "        return key\n"
                                      "shared_only_here = [ValueError('x'), Slicer()[1:2], datetime.date(2020, 1, 2),\n"
                                      "                    datetime.timedelta(1), list[int], int | str,\n"
                                      "                    typing.ForwardRef('X'), D.__init__, pathlib.Path('a')]\n"
                                      "def copy_refusal(value):\n"
                                      "    try:\n"
                                      "        copy.copy(value)\n"
                                      "    except TypeError as e:\n"
                                      "        return None if str(e) == \"cannot pickle '\" + type(value).__name__ + \"' object\" else str(e)\n"
                                      "    return 'copied'\n"
                                      "iterators = [iter([1]), iter((1,)), iter('ab'), iter('\\u00e9'), iter(b'ab'), iter(range(2)),\n"
                                      "             iter({1: 2}), iter({1: 2}.values()), iter({1: 2}.items()), iter({1}),\n"
                                      "             iter(len, 0), map(abs, [])]\n");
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
