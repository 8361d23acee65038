// Reading the committed goldens under src/orvik/tests/data.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace orvik::testing {

// The lines of a data file, without blank lines and "#" comments.
inline std::vector<std::string> data_lines(std::string_view name) {
    const char* root = std::getenv("ORVIK_SOURCE_DIR");
    std::ifstream in(std::string(root ? root : ".") + "/src/orvik/tests/data/" + std::string(name));
    EXPECT_TRUE(in.good()) << name;
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line))
        if (!line.empty() && line[0] != '#') lines.push_back(line);
    return lines;
}

}  // namespace orvik::testing
