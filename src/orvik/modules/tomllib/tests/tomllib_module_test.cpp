// The tomllib module end to end inside the process: tests/data/tomllib_module.py must print what
// CPython 3.14 printed for it (make_goldens.py; the answers this system gives on purpose are
// marked there).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "orvik/testing/program_runner.h"

namespace orvik {
namespace tomllib_module_test {

namespace fs = std::filesystem;

std::string read_data(const std::string& name) {
    const char* root = std::getenv("ORVIK_SOURCE_DIR");
    std::ifstream in(fs::path(root ? root : ".") / "src/orvik/modules/tomllib/tests/data" / name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(TomllibModule, ProgramMatchesCPython) {
    const std::string source = read_data("tomllib_module.py");
    const std::string golden = read_data("tomllib_module.golden");
    ASSERT_FALSE(source.empty());
    ASSERT_FALSE(golden.empty());
    const testing::ProgramRun run = testing::run_program(source);
    EXPECT_FALSE(run.failure) << *run.failure;
    EXPECT_FALSE(run.uncaught) << *run.uncaught;
    std::istringstream got(run.printed), want(golden);
    std::string g, w;
    for (int line = 1; std::getline(want, w); ++line) {
        const bool more = static_cast<bool>(std::getline(got, g));
        EXPECT_EQ(more ? g : "<end>", w) << "line " << line;
    }
    EXPECT_FALSE(std::getline(got, g)) << "extra output: " << g;
}

}  // namespace tomllib_module_test
}  // namespace orvik
