// The fnmatch functions as Python programs call them, against CPython's answers (data/calls.py):
// matching, the str/bytes pairing, the argument conversions and their order, binding errors.
#include <gtest/gtest.h>

#include <string>

#include "orvik/testing/program_runner.h"
#include "orvik/testing/test_data.h"

namespace orvik {
namespace {

TEST(FnmatchCalls, AsCPythonAnswers) {
    const std::vector<std::string> lines = testing::data_lines("modules/fnmatch/tests/data/calls.txt");
    ASSERT_GT(lines.size(), 60u);
    for (const std::string& line : lines) {
        const size_t tab = line.find('\t');
        ASSERT_NE(tab, std::string::npos) << line;
        const std::string expression = line.substr(0, tab);
        const std::string expected = line.substr(tab + 1);
        const testing::ProgramRun run =
            testing::run_program("import fnmatch\nimport pathlib\nprint(repr(" + expression + "))\n");
        ASSERT_FALSE(run.failure) << expression << ": " << *run.failure;
        const std::string got = run.uncaught ? *run.uncaught : run.printed.substr(0, run.printed.size() - 1);
        EXPECT_EQ(got, expected) << expression;
    }
}

// filter keeps the very objects it was given, in order, and releases the rest on every path
// (the runner checks that the heap is empty after each program).
TEST(FnmatchCalls, FilterKeepsTheGivenObjects) {
    const testing::ProgramRun run = testing::run_program(
        "import fnmatch\n"
        "names = ['x' * 20 + '.py', 'y' * 20 + '.txt', 'z' * 20 + '.py']\n"
        "kept = fnmatch.filter(names, '*.py')\n"
        "print(len(kept), kept[0] is names[0], kept[1] is names[2], kept is names)\n"
        "try:\n"
        "    fnmatch.filter(['a' * 30, 'b' * 30, b'c'], '*')\n"
        "except TypeError as e:\n"
        "    print(e)\n");
    ASSERT_FALSE(run.failure) << *run.failure;
    EXPECT_EQ(run.printed, "2 True True False\ncannot use a string pattern on a bytes-like object\n");
}

}  // namespace
}  // namespace orvik
