// The lexer over the whole installed CPython 3.11 standard library, in one process.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "yarl_python_parser/lexer.h"
#include "yarl_python_parser/token_source.h"

namespace {

const std::vector<std::string>& corpus() {
    static const std::vector<std::string> files = [] {
        std::vector<std::string> out;
        const char* root = std::getenv("LEXER_BENCH_ROOT");
        std::filesystem::path dir = root ? root : "/usr/lib/python3.11";
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
            std::string path = entry.path().string();
            if (!entry.is_regular_file() || !path.ends_with(".py")) continue;
            if (path.find("site-packages") != std::string::npos ||
                path.find("dist-packages") != std::string::npos) {
                continue;
            }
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

// The lexer alone: every token of every file, nothing kept.
void BM_LexCorpus(benchmark::State& state) {
    size_t tokens = 0;
    for (auto _ : state) {
        for (const std::string& source : corpus()) {
            yarl::parser::Lexer lexer(source, yarl::parser::Mode::Module);
            while (lexer.lex_next_token() != yarl::ast::TokenKind::EndOfFile) ++tokens;
        }
    }
    benchmark::DoNotOptimize(tokens);
    state.SetBytesProcessed(state.iterations() * corpus_bytes());
}
BENCHMARK(BM_LexCorpus)->Unit(benchmark::kMillisecond);

// As the parser reads them: through the token source, every token recorded.
void BM_TokenSourceCorpus(benchmark::State& state) {
    size_t tokens = 0;
    for (auto _ : state) {
        for (const std::string& source : corpus()) {
            yarl::parser::TokenSource ts(source, yarl::parser::Mode::Module);
            while (ts.current_kind() != yarl::ast::TokenKind::EndOfFile) ts.bump();
            tokens += ts.tokens().size();
        }
    }
    benchmark::DoNotOptimize(tokens);
    state.SetBytesProcessed(state.iterations() * corpus_bytes());
}
BENCHMARK(BM_TokenSourceCorpus)->Unit(benchmark::kMillisecond);

}  // namespace
