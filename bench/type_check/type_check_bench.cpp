// The type check of one feed: 1,000 lines with one syntax error (feed_1000.txt), checked and
// rendered as the session does it, against the checker's parse of the same text alone.
//
// - BM_Parse: the parser over the text (tree, tokens and errors), the part of a check no
//   cache can save when the text is new.
// - BM_CheckNewFeed: `type_check_source` and the Full rendering in one session's database,
//   each feed's text new (the iterations alternate between two texts that differ in their
//   last line), so every feed is written, parsed, indexed, checked, filtered and rendered.
// - BM_CheckBehindContext: the same behind 100 committed import lines and 2,000 lines of
//   interactive stubs, as a long session has them.
// - BM_SecondFeedReuse: counters of the framework for the second feed of a session: the bodies
//   that ran (`executions`) against the first feed's, and the `program` query's own count.
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <string>

#include "orvik_type_checking/type_check.h"
#include "yarl_db/parsed/parsed_module.h"
#include "yarl_db/source/source_text.h"
#include "yarl_python_parser/parser.h"

namespace {

namespace tc = orvik::type_checking;

const std::string& feed_text() {
    static const std::string text = [] {
        std::ifstream in(std::string(TYPE_CHECK_BENCH_DIR) + "/feed_1000.txt", std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }();
    return text;
}

// The feed with a different last line, so that consecutive checks never see the same text.
std::string variant(size_t i) { return feed_text() + "# variant " + std::to_string(i % 2) + "\n"; }

struct Session {
    std::unique_ptr<tc::MemoryDb> db = tc::new_memory_db();
    unsigned __int128 counter = 0;
    std::string imports;
    std::string stubs;

    size_t check(std::string_view code) {
        tc::TypeCheckRequest r;
        r.code = code;
        r.script_name = "main.py";
        r.committed_imports = imports;
        if (!stubs.empty()) r.interactive_stubs = tc::InteractiveStubs{stubs, "repl_type_stubs.pyi"};
        tc::TypeCheckOutcome outcome = tc::type_check_source(r, *db, counter);
        const auto* report = std::get_if<tc::TypeCheckReport>(&outcome);
        if (!report) return 0;
        std::string out;
        if (!tc::render_diagnostics(*report, out)) return 0;
        return out.size();
    }
};

void BM_Parse(benchmark::State& state) {
    const std::string text = variant(0);
    for (auto _ : state) {
        auto parsed = yarl::parser::Parser(text, yarl::parser::ParseOptions{}).parse();
        benchmark::DoNotOptimize(parsed.errors().size());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_Parse)->Unit(benchmark::kMillisecond);

void check_feeds(benchmark::State& state, Session& s) {
    const std::string texts[2] = {variant(0), variant(1)};
    size_t i = 0;
    size_t bytes = 0;
    s.check(texts[1]);
    for (auto _ : state) bytes += s.check(texts[i++ % 2]);
    state.counters["report_bytes"] = static_cast<double>(bytes) / static_cast<double>(state.iterations());
}

void BM_CheckNewFeed(benchmark::State& state) {
    Session s;
    check_feeds(state, s);
}
BENCHMARK(BM_CheckNewFeed)->Unit(benchmark::kMillisecond);

void BM_CheckBehindContext(benchmark::State& state) {
    Session s;
    for (int i = 0; i < 100; ++i) s.imports += "import json as j" + std::to_string(i) + "\n";
    for (int i = 0; i < 1000; ++i)
        s.stubs += "def helper_" + std::to_string(i) + "(x: int) -> int: ...\nvalue_" + std::to_string(i) + ": str\n";
    check_feeds(state, s);
}
BENCHMARK(BM_CheckBehindContext)->Unit(benchmark::kMillisecond);

void BM_SecondFeedReuse(benchmark::State& state) {
    uint64_t first = 0, second = 0, program = 0, parses = 0;
    for (auto _ : state) {
        Session s;
        const uint64_t start = s.db->counters().executions;
        s.check(variant(0));
        const uint64_t middle = s.db->counters().executions;
        const uint64_t parsed_before = s.db->table<yarl::query::QueryTable<yarl::db::ParsedModuleQuery>>().executions();
        s.check(variant(1));
        first = middle - start;
        second = s.db->counters().executions - middle;
        parses = s.db->table<yarl::query::QueryTable<yarl::db::ParsedModuleQuery>>().executions() - parsed_before;
        program = s.db->table<yarl::query::QueryTable<tc::ProgramQuery>>().executions();
    }
    state.counters["first_feed_executions"] = static_cast<double>(first);
    state.counters["second_feed_executions"] = static_cast<double>(second);
    state.counters["second_feed_parses"] = static_cast<double>(parses);
    state.counters["program_executions"] = static_cast<double>(program);
}
BENCHMARK(BM_SecondFeedReuse)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
