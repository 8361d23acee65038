// The differential corpus: every program of tests/data/vm_corpus runs through the compiler and
// the virtual machine, and its print output and uncaught-exception line must equal the golden
// that CPython 3.11 gave for it (make_goldens.py). The heap is audited after every program.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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

TEST(VmCorpus, ProgramsMatchCPython) {
    std::vector<fs::path> programs;
    for (const auto& entry : fs::directory_iterator(corpus_dir())) {
        if (entry.path().extension() == ".py" && entry.path().filename() != "make_goldens.py") {
            programs.push_back(entry.path());
        }
    }
    std::sort(programs.begin(), programs.end());
    ASSERT_FALSE(programs.empty());
    for (const fs::path& program : programs) {
        const std::string name = program.filename().string();
        fs::path golden_path = program;
        golden_path.replace_extension(".golden");
        ASSERT_TRUE(fs::exists(golden_path)) << name << " has no golden: run make_goldens.py";
        const std::string golden = read_file(golden_path);
        const testing::ProgramRun run = testing::run_program(read_file(program));
        EXPECT_FALSE(run.failure) << name << ": " << run.failure.value_or("");
        if (!run.failure) {
            EXPECT_EQ(golden_form(run), golden) << name;
        }
    }
}

}  // namespace vm_corpus_test
}  // namespace orvik
