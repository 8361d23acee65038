// The goldens of data/ (written by data/make_goldens.py with CPython 3.11): one case a line,
// "kind<TAB>field...", each field hex-encoded.
#pragma once

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace orvik_run::testing {

struct GoldenCase {
    std::string kind;
    std::vector<std::string> fields;  // decoded
};

inline std::string unhex(const std::string& hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

inline std::vector<GoldenCase> read_goldens(const std::string& name) {
    const char* dir = std::getenv("ORVIK_RUN_TEST_DATA");
    std::ifstream in(std::string(dir ? dir : "tools/orvik_run/tests/data") + "/" + name);
    std::vector<GoldenCase> cases;
    std::string line;
    while (std::getline(in, line)) {
        GoldenCase c;
        size_t start = 0;
        bool first = true;
        while (start <= line.size()) {
            size_t tab = line.find('\t', start);
            if (tab == std::string::npos) tab = line.size();
            std::string field = line.substr(start, tab - start);
            if (first)
                c.kind = field;
            else
                c.fields.push_back(unhex(field));
            first = false;
            start = tab + 1;
        }
        cases.push_back(std::move(c));
    }
    return cases;
}

}  // namespace orvik_run::testing
