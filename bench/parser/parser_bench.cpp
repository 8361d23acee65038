// The parser over the whole installed CPython 3.11 standard library, single-threaded, in one
// process: every file parsed into its tree (tokens and error lists included) and dropped.
// parse_speed.py runs it beside CPython's ast.parse over the same files.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "yarl_python_parser/parser.h"

namespace {

const std::vector<std::string>& corpus() {
    static const std::vector<std::string> files = [] {
        std::vector<std::string> paths;
        const char* root = std::getenv("PARSER_BENCH_ROOT");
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
    }();
    return files;
}

int64_t corpus_bytes() {
    int64_t total = 0;
    for (const std::string& f : corpus()) total += static_cast<int64_t>(f.size());
    return total;
}

void BM_ParseCorpus(benchmark::State& state) {
    size_t errors = 0;
    for (auto _ : state) {
        for (const std::string& source : corpus()) {
            auto parsed = yarl::parser::Parser(source, yarl::parser::ParseOptions{}).parse();
            errors += parsed.errors().size();
            benchmark::DoNotOptimize(parsed.root());
        }
    }
    state.counters["files"] = static_cast<double>(corpus().size());
    state.counters["errors"] = static_cast<double>(errors) / static_cast<double>(state.iterations());
    state.SetBytesProcessed(state.iterations() * corpus_bytes());
}
BENCHMARK(BM_ParseCorpus)->Unit(benchmark::kMillisecond);

}  // namespace
