// The expression parser over the outermost expressions of the installed CPython 3.11 standard
// library (the segments listed in src/yarl_python_parser/tests/stdlib_expressions.tsv), each
// parsed on its own at its range of the file, in one process.
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "stdlib_golden.h"
#include "yarl_python_parser/parser.h"

namespace {

using yarl::TextRange;

struct File {
    std::string text;
    std::vector<TextRange> outer;
};

const std::vector<File>& corpus() {
    static const std::vector<File> files = [] {
        std::vector<File> out;
        std::ifstream golden(ORVIK_EXPRESSION_GOLDEN);
        std::string line, root;
        while (std::getline(golden, line)) {
            if (line.empty() || line[0] == '#') continue;
            std::vector<std::string> f = yarl::parser::golden::split(line, '\t');
            if (f[0] == "root") {
                root = f[1];
                continue;
            }
            if (f.size() < 5 || f[2] == "rejected") continue;
            File file;
            bool ok = false;
            file.text = yarl::parser::golden::read_file(root + "/" + f[0], ok);
            for (TextRange r : yarl::parser::golden::decode_segment_ranges(f[4])) {
                if (r.end().raw <= file.text.size()) file.outer.push_back(r);
            }
            out.push_back(std::move(file));
        }
        return out;
    }();
    return files;
}

void BM_ParseStdlibExpressions(benchmark::State& state) {
    int64_t bytes = 0;
    size_t segments = 0;
    for (const File& f : corpus()) {
        for (TextRange r : f.outer) bytes += r.len().raw;
        segments += f.outer.size();
    }
    size_t errors = 0;
    for (auto _ : state) {
        for (const File& f : corpus()) {
            for (TextRange r : f.outer) {
                yarl::parser::Parser parser(std::string_view(f.text).substr(0, r.end().raw),
                                            {yarl::parser::Mode::ParenthesizedExpression, {3, 11}}, r.start());
                auto parsed = std::move(parser).parse();
                errors += parsed.errors().size();
            }
        }
    }
    benchmark::DoNotOptimize(errors);
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["segments"] = static_cast<double>(segments);
}
BENCHMARK(BM_ParseStdlibExpressions)->Unit(benchmark::kMillisecond);

}  // namespace
