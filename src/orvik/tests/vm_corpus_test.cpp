// The differential corpus: every program of tests/data/vm_corpus runs through the compiler and
// the virtual machine, and its print output and uncaught-exception line must equal the golden
// that CPython 3.11 gave for it (make_goldens.py). The heap is audited after every program.
//
// Programs the machine cannot run yet are listed in pending.txt with what they wait for; they
// still run, and their state is reported (a pending program that now passes says so, so that
// its line can go).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "orvik/testing/program_runner.h"

namespace orvik {
namespace vm_corpus_test {

namespace fs = std::filesystem;

fs::path corpus_dir() {
    const char* root = std::getenv("ORVIK_SOURCE_DIR");
    return fs::path(root ? root : ".") / "src/orvik/tests/data/vm_corpus";
}

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The golden of a run: the printed text, then the uncaught exception after a marker line.
std::string golden_form(const testing::ProgramRun& run) {
    std::string text = run.printed;
    if (run.uncaught) text += "--- uncaught\n" + *run.uncaught + "\n";
    return text;
}

// pending.txt: "name.py  what it waits for" per line.
std::map<std::string, std::string> pending_programs() {
    std::map<std::string, std::string> pending;
    std::istringstream in(read_file(corpus_dir() / "pending.txt"));
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        const size_t space = line.find(' ');
        std::string name = line.substr(0, space);
        std::string why = space == std::string::npos ? "" : line.substr(line.find_first_not_of(' ', space));
        pending.emplace(std::move(name), std::move(why));
    }
    return pending;
}

TEST(VmCorpus, ProgramsMatchCPython) {
    const std::map<std::string, std::string> pending = pending_programs();
    std::vector<fs::path> programs;
    for (const auto& entry : fs::directory_iterator(corpus_dir())) {
        if (entry.path().extension() == ".py" && entry.path().filename() != "make_goldens.py") {
            programs.push_back(entry.path());
        }
    }
    std::sort(programs.begin(), programs.end());
    ASSERT_FALSE(programs.empty());
    for (const std::string& name : [&] {
             std::vector<std::string> names;
             for (const auto& [n, _] : pending) names.push_back(n);
             return names;
         }()) {
        EXPECT_TRUE(fs::exists(corpus_dir() / name)) << "pending.txt names a missing program " << name;
    }
    size_t passed = 0;
    for (const fs::path& program : programs) {
        const std::string name = program.filename().string();
        fs::path golden_path = program;
        golden_path.replace_extension(".golden");
        ASSERT_TRUE(fs::exists(golden_path)) << name << " has no golden: run make_goldens.py";
        const std::string golden = read_file(golden_path);
        const testing::ProgramRun run = testing::run_program(read_file(program));
        const bool matches = !run.failure && golden_form(run) == golden;
        const auto waiting = pending.find(name);
        if (waiting != pending.end()) {
            std::cout << "[ pending  ] " << name << " (" << waiting->second << "): "
                      << (matches ? "passes now, its pending line can go"
                                  : run.failure.value_or("output differs: " + golden_form(run)))
                      << "\n";
            continue;
        }
        if (matches) ++passed;
        EXPECT_FALSE(run.failure) << name << ": " << run.failure.value_or("");
        if (!run.failure) {
            EXPECT_EQ(golden_form(run), golden) << name;
        }
    }
    std::cout << "[ corpus   ] " << passed << " programs match, " << pending.size() << " pending\n";
}

}  // namespace vm_corpus_test
}  // namespace orvik
