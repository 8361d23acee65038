// The str methods, operators, codecs and str() as a whole, against CPython 3.11 over seeded random
// arguments (data/str_diff.py): every case runs through the whole interpreter as one program.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "orvik/testing/program_runner.h"
#include "orvik/testing/test_data.h"

namespace orvik::testing {
namespace {

// A Python string literal holding an ASCII expression.
std::string py_quoted(std::string_view text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\\' || c == '\'') out += '\\';
        out += c;
    }
    return out + "'";
}

// Runs the cases of a differential golden (expression, CPython's outcome, ours where it differs
// on purpose) and compares every printed outcome.
void run_differential(std::string_view golden) {
    std::vector<std::string> exprs;
    std::vector<std::string> expected;
    for (const std::string& line : data_lines(golden)) {
        std::vector<std::string_view> cols = split_tabs(line);
        ASSERT_GE(cols.size(), 2u) << line;
        exprs.emplace_back(cols[0]);
        expected.emplace_back(cols.size() > 2 ? cols[2] : cols[1]);
    }
    std::string program = "CASES = [\n";
    for (const std::string& e : exprs) program += py_quoted(e) + ",\n";
    program +=
        "]\n"
        "def show(src):\n"
        "    try:\n"
        "        r = eval(src)\n"
        "    except Exception as e:\n"
        "        return '!' + type(e).__name__ + ': ' + str(e)\n"
        "    return '=' + repr(r)\n"
        "for src in CASES:\n"
        "    print(repr(show(src))[1:-1])\n";
    const ProgramRun run = run_program(program);
    ASSERT_FALSE(run.failure) << *run.failure;
    ASSERT_FALSE(run.uncaught) << *run.uncaught;
    std::istringstream printed(run.printed);
    std::string got;
    size_t mismatches = 0;
    for (size_t i = 0; i < exprs.size(); ++i) {
        ASSERT_TRUE(std::getline(printed, got)) << "no outcome for " << exprs[i];
        if (got != expected[i] && ++mismatches <= 40) ADD_FAILURE() << exprs[i] << "\n  got  " << got << "\n  want " << expected[i];
    }
    EXPECT_EQ(mismatches, 0u) << "of " << exprs.size();
}

TEST(StrDifferential, MethodsOperatorsCodecsAgreeWithCPython) { run_differential("strings/tests/data/str_diff.txt"); }

TEST(StrDifferential, SplitArgumentFormsAgreeWithCPython) { run_differential("strings/tests/data/split_args_diff.txt"); }

TEST(StrDifferential, PercentFormattingAgreesWithCPython) { run_differential("strings/tests/data/percent_diff.txt"); }

TEST(StrDifferential, FloatExponentAndGeneralFormsAgreeWithCPython) {
    run_differential("strings/tests/data/float_form_diff.txt");
}

TEST(StrDifferential, SteppedSlicesAndJoinsAgreeWithCPython) { run_differential("strings/tests/data/slice_join_diff.txt"); }

TEST(StrDifferential, CaseMappingsAndStripAgreeWithCPython) { run_differential("strings/tests/data/case_diff.txt"); }

TEST(StrDifferential, FormatMethodAgreesWithCPython) { run_differential("strings/tests/data/format_method_diff.txt"); }

TEST(StrDifferential, BytesMethodsAgreeWithCPython) { run_differential("strings/tests/data/bytes_diff.txt"); }

TEST(StrDifferential, CodecsAgreeWithCPythonOverRandomData) { run_differential("strings/tests/data/codec_diff.txt"); }

}  // namespace
}  // namespace orvik::testing
