// The parser over the whole installed CPython 3.11 standard library, single-threaded, in one
// process: every file parsed into its tree (tokens and error lists included) and dropped.
// parse_speed.py runs it beside CPython's ast.parse over the same files.
#include <benchmark/benchmark.h>

#include "../stdlib_corpus.h"

#include <string>
#include <vector>

#include "yarl_python_parser/parser.h"

namespace {

const std::vector<std::string>& corpus() {
    static const std::vector<std::string> files = bench::read_stdlib_corpus("PARSER_BENCH_ROOT");
    return files;
}

int64_t corpus_bytes() { return bench::total_bytes(corpus()); }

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
