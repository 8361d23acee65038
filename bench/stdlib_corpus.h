// The corpus of the front-end benchmarks: every .py file of the installed CPython 3.11
// standard library (site-packages and dist-packages left out), sorted by path and read into
// memory once. The environment variable named by the caller picks another folder.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace bench {

inline std::vector<std::string> read_stdlib_corpus(const char* root_variable) {
    std::vector<std::string> paths;
    const char* root = std::getenv(root_variable);
    std::filesystem::path dir = root ? root : "/usr/lib/python3.11";
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
        std::string path = entry.path().string();
        if (!entry.is_regular_file() || !path.ends_with(".py")) continue;
        if (path.find("site-packages") != std::string::npos || path.find("dist-packages") != std::string::npos) {
            continue;
        }
        paths.push_back(path);
    }
    std::sort(paths.begin(), paths.end());
    std::vector<std::string> out;
    for (const std::string& path : paths) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream buffer;
        buffer << in.rdbuf();
        out.push_back(buffer.str());
    }
    return out;
}

inline int64_t total_bytes(const std::vector<std::string>& files) {
    int64_t total = 0;
    for (const std::string& f : files) total += static_cast<int64_t>(f.size());
    return total;
}

}  // namespace bench
