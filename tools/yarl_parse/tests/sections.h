// Test inputs kept in the source tree: a path below the repository, and files of sources in
// sections, each under a "### name" header line (lines before the first header are left out).
#pragma once

#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace yarl::tools {

inline std::string source_path(const std::string& relative) {
    const char* dir = std::getenv("ORVIK_SOURCE_DIR");
    return std::string(dir ? dir : ".") + "/" + relative;
}

inline std::vector<std::pair<std::string, std::string>> read_sections(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::pair<std::string, std::string>> out;
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("### ", 0) == 0) {
            out.emplace_back(line.substr(4), "");
        } else if (!out.empty()) {
            out.back().second += line + "\n";
        }
    }
    return out;
}

}  // namespace yarl::tools
