// The expression parser over the outermost expressions of the installed CPython 3.11 standard
// library (the segments listed in src/yarl_python_parser/tests/stdlib_expressions.tsv), each
// parsed on its own at its range of the file, in one process.
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "yarl_python_parser/parser.h"

namespace {

using yarl::TextRange;
using yarl::TextSize;

struct File {
    std::string text;
    std::vector<TextRange> outer;
};

std::vector<uint8_t> base64_decode(std::string_view text) {
    std::vector<uint8_t> out;
    uint32_t bits = 0;
    int count = 0;
    for (char c : text) {
        int v = c >= 'A' && c <= 'Z' ? c - 'A' : c >= 'a' && c <= 'z' ? c - 'a' + 26
                : c >= '0' && c <= '9' ? c - '0' + 52 : c == '+' ? 62 : c == '/' ? 63 : -1;
        if (v < 0) continue;
        bits = (bits << 6) | static_cast<uint32_t>(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out.push_back(static_cast<uint8_t>(bits >> count));
        }
    }
    return out;
}

const std::vector<File>& corpus() {
    static const std::vector<File> files = [] {
        std::vector<File> out;
        std::ifstream golden(ORVIK_EXPRESSION_GOLDEN);
        std::string line, root;
        while (std::getline(golden, line)) {
            if (line.empty() || line[0] == '#') continue;
            std::vector<std::string> f;
            std::stringstream fields(line);
            for (std::string part; std::getline(fields, part, '\t');) f.push_back(part);
            if (f[0] == "root") {
                root = f[1];
                continue;
            }
            if (f.size() < 5 || f[2] == "rejected") continue;
            File file;
            std::ifstream in(root + "/" + f[0], std::ios::binary);
            std::stringstream buffer;
            buffer << in.rdbuf();
            file.text = buffer.str();
            std::vector<uint8_t> raw = base64_decode(f[4]);
            size_t i = 0;
            uint32_t previous = 0;
            auto varint = [&] {
                uint32_t value = 0;
                for (int shift = 0;; shift += 7) {
                    uint8_t b = raw[i++];
                    value |= static_cast<uint32_t>(b & 0x7F) << shift;
                    if (!(b & 0x80)) return value;
                }
            };
            while (i < raw.size()) {
                uint32_t start = previous + varint();
                uint32_t end = start + varint();
                if (end <= file.text.size()) file.outer.emplace_back(TextSize(start), TextSize(end));
                previous = end;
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
