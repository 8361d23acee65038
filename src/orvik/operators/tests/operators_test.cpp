// The operator opcodes run from source: each case of data/operators/cases.txt is a small program
// that binds `r`; its repr (or the uncaught exception) must be CPython's, as operators.py wrote
// it, except for the differences that the interpreter means to have (differences.txt, each with
// its reason). Every run must leave no object behind.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "orvik/bytecode/vm/vm.h"
#include "orvik/heap/heap.h"
#include "orvik/heap/heap_data.h"
#include "orvik/intern/interns.h"
#include "orvik/operators/tests/operator_programs.h"
#include "orvik/runtime/name_map.h"
#include "orvik/testing/test_data.h"

namespace orvik {
namespace operators_test {

struct Case {
    std::string source;
    std::string expected;
};

std::vector<Case> read_cases(std::string_view file, size_t columns) {
    std::vector<Case> cases;
    for (const std::string& line : testing::data_lines(file)) {
        const size_t tab = line.find('\t');
        EXPECT_NE(tab, std::string::npos) << line;
        if (tab == std::string::npos) continue;
        std::string_view rest = std::string_view(line).substr(tab + 1);
        if (columns == 3) rest = rest.substr(0, rest.find('\t'));
        cases.push_back({testing::unescape_golden(std::string_view(line).substr(0, tab)), testing::unescape_golden(rest)});
    }
    return cases;
}

TEST(OperatorsTest, ProgramsGiveCPythonsResults) {
    std::vector<Case> cases = read_cases("operators/tests/data/operators/cases.txt", 2);
    const std::vector<Case> differences = read_cases("operators/tests/data/operators/differences.txt", 3);
    ASSERT_GT(cases.size(), 200u);
    size_t overridden = 0;
    for (const Case& d : differences) {
        bool found = false;
        for (Case& c : cases) {
            if (c.source == d.source) {
                c.expected = d.expected;
                found = true;
                ++overridden;
            }
        }
        EXPECT_TRUE(found) << "a difference names no case: " << d.source;
    }
    EXPECT_EQ(overridden, differences.size());
    for (const Case& c : cases) EXPECT_EQ(testing::run_operator_program(c.source), c.expected) << c.source;
}

// Random integer operands around the 64-bit edges and beyond, every integer operator: no
// mismatch with CPython, and none of these programs may wait for anything.
TEST(OperatorsTest, IntegerOperatorsFuzzedAgainstCPython) {
    const std::vector<Case> cases = read_cases("operators/tests/data/operators/int_fuzz.txt", 2);
    ASSERT_EQ(cases.size(), 2000u);
    size_t mismatches = 0;
    for (const Case& c : cases) {
        const std::string got = testing::run_operator_program(c.source);
        if (got != c.expected) {
            ++mismatches;
            ADD_FAILURE() << c.source << "\n  got:      " << got << "\n  expected: " << c.expected;
        }
    }
    EXPECT_EQ(mismatches, 0u);
}

// The memory checks of results that grow: refused before anything is built.
TEST(OperatorsTest, LargeResultsAskTheMemoryLimitFirst) {
    const struct {
        const char* source;
        const char* expected;
    } cases[] = {
        {"r = [1] * 10 ** 7", "!MemoryError: memory limit exceeded"},
        {"r = 'ab' * 10 ** 6", "!MemoryError: memory limit exceeded"},
        {"x = 'a' * 500000; r = x + x + x", "!MemoryError: memory limit exceeded"},
        {"x = 10 ** 2000000; r = x * x", "!MemoryError: memory limit exceeded"},
        {"r = 2 ** 10 ** 7", "!MemoryError: memory limit exceeded"},
        {"r = 1 << 10 ** 8", "!MemoryError: memory limit exceeded"},
        {"r = 10 ** (10 ** 7)", "!MemoryError: memory limit exceeded"},
        {"import random\nr = random.getrandbits(10 ** 8)", "!MemoryError: memory limit exceeded"},
        // Uncatchable: the handler does not run.
        {"try:\n    r = 1 << 10 ** 8\nexcept MemoryError:\n    r = 'caught'", "!MemoryError: memory limit exceeded"},
    };
    for (const auto& c : cases) {
        const std::string got = testing::run_operator_program(c.source, 1 << 20);
        EXPECT_EQ(got.substr(0, std::string_view(c.expected).size()), c.expected) << c.source << "\n" << got;
    }
}

}  // namespace operators_test
}  // namespace orvik
