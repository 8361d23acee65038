// The lexer over the whole installed CPython 3.11 standard library, in one process.
#include <benchmark/benchmark.h>

#include "../stdlib_corpus.h"

#include <string>
#include <vector>

#include "yarl_python_parser/lexer.h"
#include "yarl_python_parser/token_source.h"

namespace {

const std::vector<std::string>& corpus() {
    static const std::vector<std::string> files = bench::read_stdlib_corpus("LEXER_BENCH_ROOT");
    return files;
}

int64_t corpus_bytes() { return bench::total_bytes(corpus()); }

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
