// The fnmatch functions as Python programs call them, against CPython's answers (data/calls.py):
// matching, the str/bytes pairing, the argument conversions and their order, binding errors.
#include <gtest/gtest.h>

#include <string>

#include "orvik/bytecode/vm/loop_services.h"
#include "orvik/bytecode/vm/native_calls.h"
#include "orvik/modules/module_functions.h"
#include "orvik/testing/machine_fixture.h"
#include "orvik/testing/program_runner.h"
#include "orvik/testing/test_data.h"
#include "orvik/types/os.h"
#include "orvik/types/str.h"
#include "orvik/types/str_value.h"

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
            testing::run_program("import fnmatch\nprint(repr(" + expression + "))\n");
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

// Path objects: fnmatch takes them as names and patterns by their text, fnmatchcase refuses
// them with the name's text (CPython 3.11's answers).
class FnmatchPaths : public testing::MachineTest {
protected:
    Value path(std::string_view text) { return heap_.allocate_value(Path{RcStr(text)}); }
    Value str(std::string_view text) { return str_value_from_slice(text, heap_); }
    std::string call(FnmatchFunction function, Value name, Value pattern) {
        ValueResult r = dispatch_fnmatch(*vm_, static_cast<uint32_t>(function), ArgValues::two(name, pattern));
        if (!r) return testing::uncaught_text(r.error());
        std::string shown = r->is(ValueKind::Bool) ? (r->as_bool() ? "True" : "False") : "?";
        heap_.release(*r);
        return shown;
    }
};

TEST_F(FnmatchPaths, PathArguments) {
    EXPECT_EQ(call(FnmatchFunction::Fnmatch, path("x/a.py"), str("*.py")), "True");
    EXPECT_EQ(call(FnmatchFunction::Fnmatch, str("a.py"), path("*.py")), "True");
    EXPECT_EQ(call(FnmatchFunction::Fnmatch, path("a.txt"), path("*.py")), "False");
    EXPECT_EQ(call(FnmatchFunction::Fnmatch, path("a.py"), heap_.allocate_value(Bytes{"*.py"})),
              "TypeError: cannot use a bytes pattern on a string-like object");
    EXPECT_EQ(call(FnmatchFunction::Fnmatchcase, path("a.py"), str("*.py")),
              "TypeError: expected string or bytes-like object, got 'PosixPath'");
    EXPECT_EQ(call(FnmatchFunction::Fnmatchcase, str("a.py"), path("*.py")),
              "TypeError: object of type 'PosixPath' has no len()");
}

}  // namespace
}  // namespace orvik
