// Reading the committed goldens: each folder keeps its own under <folder>/tests/data.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace orvik::testing {

// The lines of a data file (its path below src/orvik, "numbers/tests/data/int_ops_cases.txt"),
// without blank lines and "#" comments.
inline std::vector<std::string> data_lines(std::string_view name) {
    const char* root = std::getenv("ORVIK_SOURCE_DIR");
    std::ifstream in(std::string(root ? root : ".") + "/src/orvik/" + std::string(name));
    EXPECT_TRUE(in.good()) << name;
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line))
        if (!line.empty() && line[0] != '#') lines.push_back(line);
    return lines;
}

// The bytes of a hex text ("6162" is "ab").
inline std::string unhex(std::string_view hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    return out;
}

// The tab-separated fields of a golden line (an empty field where two tabs meet).
inline std::vector<std::string_view> split_tabs(std::string_view line) {
    std::vector<std::string_view> out;
    size_t start = 0;
    for (size_t i = 0; i <= line.size(); ++i) {
        if (i == line.size() || line[i] == '\t') {
            out.push_back(line.substr(start, i - start));
            start = i + 1;
        }
    }
    return out;
}

}  // namespace orvik::testing
