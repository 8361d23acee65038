// The eval cache: a text that eval compiled before for the same kind of namespace runs its
// function again (no new source, no new function), while each call keeps its own namespaces.
#include <gtest/gtest.h>

#include <string>

#include "orvik/testing/program_runner.h"

namespace orvik {
namespace eval_cache_test {

struct Case {
    const char* name;
    const char* source;
    const char* printed;
    uint64_t eval_sources;  // sources in the table when the run ends
};

TEST(EvalCacheTest, RepeatedTextsCompileOncePerNamespaceKind) {
    const Case cases[] = {
        {"a loop at module level", "for i in range(5):\n    print(eval('i * 2'))", "0\n2\n4\n6\n8\n", 1},
        {"each globals dict binds its own names",
         "for g in ({'i': 1}, {'i': 2}, {'i': 3}):\n    print(eval('i * 2', g))", "2\n4\n6\n", 1},
        {"module, globals dict and function locals are three kinds",
         "i = 5\ndef f(i):\n    return eval('i + 1')\nprint(eval('i + 1'), eval('i + 1', {'i': 1}), f(10), f(20))",
         "6 2 11 21\n", 3},
        {"another text is another source", "print(eval('1 + 1'), eval('1 + 1'), eval('1+1'))", "2 2 2\n", 2},
        {"a failed compile is not kept",
         "for t in ('1 +', '1 +', '2'):\n    try:\n        print(eval(t))\n    except SyntaxError:\n        print('refused')",
         "refused\nrefused\n2\n", 1},
        {"exec compiles every time", "for i in range(3):\n    exec('x = i')\nprint(x)", "2\n", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint64_t sources = 0;
        testing::ProgramRun run =
            testing::run_program(c.source, [&](VM& vm, Value) { sources = vm.interns.eval_source_count(); });
        ASSERT_FALSE(run.failure) << *run.failure;
        ASSERT_FALSE(run.uncaught) << *run.uncaught;
        EXPECT_EQ(run.printed, c.printed);
        EXPECT_EQ(sources, c.eval_sources);
    }
}

}  // namespace eval_cache_test
}  // namespace orvik
