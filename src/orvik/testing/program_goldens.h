// Programs with their goldens: every NAME.py of a data folder (its path below src/orvik) runs
// through the whole road and must print exactly NAME.golden, the output CPython gave for it
// (each folder keeps the small make_goldens.py that wrote them). The run's heap is audited too.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "orvik/testing/program_runner.h"

namespace orvik::testing {

inline void check_program_goldens(std::string_view folder) {
    namespace fs = std::filesystem;
    const char* root = std::getenv("ORVIK_SOURCE_DIR");
    const fs::path dir = fs::path(root ? root : ".") / "src/orvik" / std::string(folder);
    std::vector<fs::path> programs;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().extension() == ".py" && entry.path().filename() != "make_goldens.py")
            programs.push_back(entry.path());
    std::sort(programs.begin(), programs.end());
    ASSERT_FALSE(programs.empty()) << dir;
    auto read = [](const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    };
    for (const fs::path& program : programs) {
        fs::path golden = program;
        golden.replace_extension(".golden");
        ASSERT_TRUE(fs::exists(golden)) << golden;
        const ProgramRun run = run_program(read(program));
        const std::string name = program.filename().string();
        ASSERT_FALSE(run.failure) << name << ": " << *run.failure;
        EXPECT_FALSE(run.uncaught) << name << ": " << run.uncaught.value_or("");
        std::istringstream want(read(golden)), got(run.printed);
        std::string w, g;
        for (size_t line = 1; std::getline(want, w); ++line) {
            if (!std::getline(got, g)) g = "<nothing printed>";
            EXPECT_EQ(g, w) << name << " line " << line;
        }
        EXPECT_FALSE(std::getline(got, g)) << name << " prints more than its golden: " << g;
    }
}

}  // namespace orvik::testing
