// Goldens of expressions run in order in one program: lines `group<TAB>expression<TAB>result`,
// where a result is the repr of the expression's value or "ExcName: message" (line feeds in the
// message written as \n). Every group becomes one program (its `prelude` first) that prints one
// line per expression; the test compares them line by line with the goldens.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "orvik/testing/program_runner.h"
#include "orvik/testing/test_data.h"

namespace orvik::testing {

struct ExpressionCase {
    std::string expression;
    std::string expected;
};

// The groups of a golden file, in file order.
inline std::vector<std::pair<std::string, std::vector<ExpressionCase>>> expression_groups(std::string_view name) {
    std::vector<std::pair<std::string, std::vector<ExpressionCase>>> groups;
    for (const std::string& line : data_lines(name)) {
        const std::vector<std::string_view> fields = split_tabs(line);
        EXPECT_EQ(fields.size(), 3u) << line;
        if (fields.size() != 3) continue;
        if (groups.empty() || groups.back().first != fields[0]) groups.emplace_back(std::string(fields[0]), std::vector<ExpressionCase>{});
        groups.back().second.push_back({std::string(fields[1]), std::string(fields[2])});
    }
    return groups;
}

// Runs every group of `name` and reports each expression whose printed result differs;
// `inspect` sees each program's machine at its end, as run_program's does.
template <class Inspect>
void check_expression_goldens(std::string_view name, std::string_view prelude, Inspect&& inspect) {
    for (const auto& [group, cases] : expression_groups(name)) {
        std::string source(prelude);
        for (const ExpressionCase& c : cases)
            source += "try:\n    print(repr(" + c.expression +
                      "))\nexcept Exception as e:\n    print((type(e).__name__ + ': ' + str(e)).replace('\\n', '\\\\n'))\n";
        const ProgramRun run = run_program(source, inspect);
        ASSERT_FALSE(run.failure) << group << ": " << *run.failure;
        ASSERT_FALSE(run.uncaught) << group << ": " << *run.uncaught;
        std::istringstream printed(run.printed);
        std::string line;
        for (const ExpressionCase& c : cases) {
            if (!std::getline(printed, line)) line = "<nothing printed>";
            EXPECT_EQ(line, c.expected) << group << ": " << c.expression;
        }
    }
}

inline void check_expression_goldens(std::string_view name, std::string_view prelude) {
    check_expression_goldens(name, prelude, [](VM&, Value) {});
}

}  // namespace orvik::testing
