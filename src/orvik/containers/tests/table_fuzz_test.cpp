// Random sequences of dict and set operations (tests/data/table_fuzz, written by make_cases.py)
// run through the whole road; each must print what CPython 3.11 printed for it. The heap is
// audited after every program. ORVIK_TABLE_FUZZ_DIR points the test at another folder of
// programs (a longer run with other seeds).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "orvik/testing/program_runner.h"

namespace orvik {
namespace table_fuzz_test {

namespace fs = std::filesystem;

fs::path fuzz_dir() {
    if (const char* other = std::getenv("ORVIK_TABLE_FUZZ_DIR")) return other;
    const char* root = std::getenv("ORVIK_SOURCE_DIR");
    return fs::path(root ? root : ".") / "src/orvik/containers/tests/data/table_fuzz";
}

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(TableFuzz, OperationSequencesMatchCPython) {
    std::vector<fs::path> programs;
    for (const auto& entry : fs::directory_iterator(fuzz_dir())) {
        if (entry.path().extension() == ".py" && entry.path().filename() != "make_cases.py") programs.push_back(entry.path());
    }
    std::sort(programs.begin(), programs.end());
    ASSERT_FALSE(programs.empty());
    for (const fs::path& program : programs) {
        fs::path golden_path = program;
        golden_path.replace_extension(".golden");
        ASSERT_TRUE(fs::exists(golden_path)) << program << " has no golden: run make_cases.py";
        const testing::ProgramRun run = testing::run_program(read_file(program));
        ASSERT_FALSE(run.failure) << program.filename() << ": " << run.failure.value_or("");
        std::string text = run.printed;
        if (run.uncaught) text += "--- uncaught\n" + *run.uncaught + "\n";
        const std::string golden = read_file(golden_path);
        if (text == golden) continue;
        // Name the first line that differs rather than printing both programs' whole output.
        std::istringstream ours(text), theirs(golden);
        std::string a, b;
        int line = 1;
        while (std::getline(ours, a) && std::getline(theirs, b) && a == b) ++line;
        ADD_FAILURE() << program.filename() << " line " << line << ":\n  orvik:   " << a << "\n  CPython: " << b;
    }
}

// Int and str keys stored until the memory limit stops the table's growth, through `d[k] = v`,
// `setdefault` and `add`: the insertion whose growth would pass the limit ends the run with the
// MemoryError of the limit (which no handler catches), and the heap is whole afterwards (the
// runner audits it).
TEST(TableFuzz, TablesGrowingToTheMemoryLimitEndTheRunCleanly) {
    const char* kGrowths[] = {"t[n] = n", "t.setdefault('k' + str(n), n)", "s.add(n * 3)"};
    TrackerLimits limits;
    limits.max_memory = 4u << 20;
    for (const char* growth : kGrowths) {
        const std::string source = std::string("t = {}\ns = set()\nn = 0\nwhile True:\n    ") + growth +
                                   "\n    n += 1\n    if n == 10000:\n        print('ten thousand in')\n";
        const testing::ProgramRun run = testing::run_program(source, [](VM&, Value) {}, limits);
        ASSERT_FALSE(run.failure) << growth << ": " << run.failure.value_or("");
        EXPECT_EQ(run.printed, "ten thousand in\n") << growth;
        ASSERT_TRUE(run.uncaught) << growth;
        EXPECT_EQ(run.uncaught->rfind("MemoryError: memory limit exceeded", 0), 0u) << growth << ": " << *run.uncaught;
    }
}

// Set algebra results that outgrow the entries reserved for them (past 65,536 elements): under a
// roomy limit each result is whole; under one that the growth of the result's entries would pass,
// the growth is refused with the MemoryError of the limit, and the heap is whole afterwards.
TEST(TableFuzz, SetAlgebraPastItsReserveStopsAtTheMemoryLimit) {
    const char* kOperations[] = {"a | b", "a ^ b", "a.union(b)", "frozenset(a) | b"};
    for (const char* operation : kOperations) {
        const std::string source = std::string("a = set(range(60000))\nb = set(range(60000, 120000))\nprint(len(a), len(b))\n"
                                               "u = ") + operation + "\nprint(len(u), 119999 in u, 60000 in u, -1 in u)\n";
        TrackerLimits roomy;
        roomy.max_memory = 64u << 20;
        const testing::ProgramRun fits = testing::run_program(source, [](VM&, Value) {}, roomy);
        ASSERT_FALSE(fits.failure) << operation << ": " << fits.failure.value_or("");
        EXPECT_FALSE(fits.uncaught) << operation << ": " << fits.uncaught.value_or("");
        EXPECT_EQ(fits.printed, "60000 60000\n120000 True True False\n") << operation;
        // 2.75 MiB: room for the operands' and the result's reserves (60,000 and 65,536 entries of
        // 24 bytes, a frozenset copy's 42 bytes an entry), not for the reserve's doubling.
        TrackerLimits tight;
        tight.max_memory = (11u << 20) / 4;
        const testing::ProgramRun stopped = testing::run_program(source, [](VM&, Value) {}, tight);
        ASSERT_FALSE(stopped.failure) << operation << ": " << stopped.failure.value_or("");
        EXPECT_EQ(stopped.printed, "60000 60000\n") << operation;
        ASSERT_TRUE(stopped.uncaught) << operation;
        EXPECT_EQ(stopped.uncaught->rfind("MemoryError: memory limit exceeded", 0), 0u) << operation << ": " << *stopped.uncaught;
    }
}

}  // namespace table_fuzz_test
}  // namespace orvik
