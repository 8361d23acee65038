// The differential table of the builtin functions: every case of data/builtin_table/golden.txt
// (written from cases.txt by make_golden.py under CPython 3.11) runs after prelude.py as a
// program of its own, and what it printed and the exception that escaped must equal CPython's,
// except where differences.txt gives this interpreter's own answer. The heap is audited after
// every case.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "orvik/testing/program_runner.h"
#include "orvik/testing/test_data.h"

namespace orvik {
namespace {

constexpr std::string_view kData = "builtins/tests/data/builtin_table/";

std::string unescape(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out.push_back(text[i]);
            continue;
        }
        const char c = text[++i];
        out.push_back(c == 'n' ? '\n' : c == 't' ? '\t' : c);
    }
    return out;
}

struct Expected {
    std::string printed;
    std::string uncaught;
};

// "case<TAB>printed<TAB>uncaught<TAB>why" lines, keyed by the case.
std::map<std::string, Expected> override_table(std::string_view file) {
    std::map<std::string, Expected> table;
    for (const std::string& line : testing::data_lines(std::string(kData) + std::string(file))) {
        const std::vector<std::string_view> f = testing::split_tabs(line);
        EXPECT_GE(f.size(), 2u) << line;
        if (f.size() < 2) continue;
        table.emplace(std::string(f[0]), Expected{unescape(f[1]), f.size() > 2 ? unescape(f[2]) : ""});
    }
    return table;
}

std::string describe(const Expected& e) { return e.printed + (e.uncaught.empty() ? "" : "!! " + e.uncaught + "\n"); }

TEST(BuiltinTable, CasesMatchCPython) {
    const std::vector<std::string> prelude_lines = testing::data_lines(std::string(kData) + "prelude.py");
    std::string prelude;
    for (const std::string& line : prelude_lines) prelude += line + "\n";
    const std::map<std::string, Expected> differences = override_table("differences.txt");

    // The table is current: its cases are those of cases.txt, in order.
    std::vector<std::string> listed;
    for (const std::string& line : testing::data_lines(std::string(kData) + "cases.txt")) listed.push_back(line);
    const std::vector<std::string> golden = testing::data_lines(std::string(kData) + "golden.txt");
    ASSERT_EQ(golden.size(), listed.size()) << "golden.txt is out of date: run make_golden.py";

    size_t overridden = 0;
    for (size_t i = 0; i < golden.size(); ++i) {
        const std::vector<std::string_view> f = testing::split_tabs(golden[i]);
        ASSERT_EQ(f.size(), 4u) << golden[i];
        const std::string c(f[1]);
        ASSERT_EQ(c, listed[i]) << "golden.txt is out of date: run make_golden.py";
        Expected expected{unescape(f[2]), unescape(f[3])};
        if (auto it = differences.find(c); it != differences.end()) {
            expected = it->second;
            ++overridden;
        }
        const std::string program = prelude + (f[0] == "E" ? "print(repr(" + c + "))" : c) + "\n";
        const testing::ProgramRun run = testing::run_program(program);
        const Expected got{run.printed, run.uncaught.value_or("")};
        EXPECT_FALSE(run.failure) << c << "\n" << run.failure.value_or("");
        EXPECT_EQ(describe(got), describe(expected)) << c;
    }
    EXPECT_EQ(overridden, differences.size()) << "a line of differences.txt names no case";
}

}  // namespace
}  // namespace orvik
