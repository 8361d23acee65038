// The unicodedata functions as Python programs call them, against CPython 3.14's answers
// (data/calls.py; its DIFFERENCES are this system's own texts): values, argument errors and the
// errors of each function.
#include <gtest/gtest.h>

#include <string>

#include "orvik/testing/program_runner.h"
#include "orvik/testing/test_data.h"

namespace orvik {
namespace {

TEST(UnicodedataCalls, AsCPythonAnswers) {
    const std::vector<std::string> lines = testing::data_lines("modules/unicodedata/tests/data/calls.txt");
    ASSERT_GT(lines.size(), 70u);
    for (const std::string& line : lines) {
        const size_t tab = line.find('\t');
        ASSERT_NE(tab, std::string::npos) << line;
        const std::string expression = line.substr(0, tab);
        const std::string expected = line.substr(tab + 1);
        const testing::ProgramRun run = testing::run_program("import unicodedata\nprint(repr(" + expression + "))\n");
        ASSERT_FALSE(run.failure) << expression << ": " << *run.failure;
        const std::string got = run.uncaught ? *run.uncaught : run.printed.substr(0, run.printed.size() - 1);
        EXPECT_EQ(got, expected) << expression;
    }
}

// name() gives back the very default object; a failing call leaves no reference behind (the
// runner checks the heap after each program).
TEST(UnicodedataCalls, DefaultIsTheCallersObject) {
    const testing::ProgramRun run = testing::run_program(
        "import unicodedata\nd = [1]\nprint(unicodedata.name('\\x00', d) is d)\n"
        "try:\n    unicodedata.normalize('NFX', 'a' * 40)\nexcept ValueError as e:\n    print(e)\n");
    ASSERT_FALSE(run.failure) << *run.failure;
    EXPECT_EQ(run.printed, "True\ninvalid normalization form\n");
}

}  // namespace
}  // namespace orvik
