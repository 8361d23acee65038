// The re module against CPython 3.11: every case of tests/data/re_cases.txt (pattern errors,
// search, match and fullmatch over patterns and subjects, the scanning and substitution
// functions, templates, pattern and match objects and the argument errors) runs as one program
// whose printed lines must be CPython's results. The deliberate divergences are in
// re_divergences.txt with the answers this interpreter gives; re_cross.txt crosses a table of
// patterns with a table of subjects, and re_cross_walk.txt holds its walks where the empty-match
// rule gives another answer than CPython's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orvik/testing/program_runner.h"
#include "orvik/testing/test_data.h"

namespace orvik {
namespace re_goldens_test {

constexpr std::string_view kPrelude = R"(import re
def info(m):
    if m is None:
        return None
    return (m.span(), m.group(), m.groups(), m.groupdict())
def show(f):
    try:
        r = f()
    except Exception as e:
        return type(e).__name__ + ": " + str(e)
    return repr(r)
def one(p, f, s):
    return (info(re.search(p, s, f)), info(re.match(p, s, f)), info(re.fullmatch(p, s, f)))
def walk(p, f, s):
    c = re.compile(p, f)
    return (c.findall(s), [m.span() for m in c.finditer(s)], c.split(s), c.sub(r'<\g<0>>', s))
)";

// Runs the (expression, expected) cases of a golden file as one program; a third column, where
// there is one, is CPython's differing answer, for the reader.
void check_cases(std::string_view file) {
    std::vector<std::pair<std::string, std::string>> cases;
    for (const std::string& line : testing::data_lines(file)) {
        const auto fields = testing::split_tabs(line);
        ASSERT_TRUE(fields.size() == 2 || fields.size() == 3) << line;
        cases.emplace_back(std::string(fields[0]), std::string(fields[1]));
    }
    ASSERT_FALSE(cases.empty());
    std::string source(kPrelude);
    for (const auto& [expr, expected] : cases) source += "print(show(lambda: " + expr + "))\n";
    const testing::ProgramRun run = testing::run_program(source);
    ASSERT_FALSE(run.failure) << *run.failure;
    ASSERT_FALSE(run.uncaught) << *run.uncaught;
    std::vector<std::string> printed;
    size_t start = 0;
    for (size_t i = 0; i < run.printed.size(); ++i)
        if (run.printed[i] == '\n') {
            printed.push_back(run.printed.substr(start, i - start));
            start = i + 1;
        }
    ASSERT_EQ(printed.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(printed[i], cases[i].second) << cases[i].first;
}

TEST(ReGoldensTest, AgreesWithCPython) { check_cases("modules/re/tests/data/re_cases.txt"); }

// Every pattern of a table against every subject: the single matches and the walk.
TEST(ReGoldensTest, PatternsTimesSubjects) { check_cases("modules/re/tests/data/re_cross.txt"); }

TEST(ReGoldensTest, EmptyMatchRuleOfTheWalk) { check_cases("modules/re/tests/data/re_cross_walk.txt"); }

TEST(ReGoldensTest, DeliberateDivergences) { check_cases("modules/re/tests/data/re_divergences.txt"); }

}  // namespace re_goldens_test
}  // namespace orvik
