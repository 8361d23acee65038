// The semantic index's figures, in a database set up as the worker's (first-party root "/",
// the stub archive as the standard library, Python 3.14).
//
// - BM_SemanticIndex: the index of the feed (feed_1000.txt, 1,000 lines), its text new in
//   every iteration (a last line with the iteration's number); the write and the parse run
//   outside the timing, so the figure is the builder's walk and the assembly of the index.
// - BM_SemanticIndexArchive: the index of every stub of the archive in a new database, the
//   parses outside the timing; `stubs` counts the files.
#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "orvik_typeshed/stub_archive.h"
#include "yarl_db/files/files.h"
#include "yarl_db/parsed/parsed_module.h"
#include "yarl_db/system/test_system.h"
#include "zu_python_core/builder/semantic_index_query.h"
#include "zu_python_core/db/semantic_db.h"
#include "zu_python_core/program/program.h"
#include "zu_python_core/program_file/program_file.h"

namespace {

namespace zc = zu::core;

const yarl::db::VendoredFileSystem& stubs() {
    static const yarl::db::VendoredFileSystem fs = *yarl::db::VendoredFileSystem::make(orvik::typeshed::stub_archive_bytes());
    return fs;
}

const std::string& feed_text() {
    static const std::string text = [] {
        std::ifstream in(std::string(TYPE_CHECK_BENCH_DIR) + "/feed_1000.txt", std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }();
    return text;
}

struct WorkerDb {
    zc::SemanticDb db{std::make_unique<yarl::db::TestSystem>(), stubs()};
    zc::Program program;

    WorkerDb() : program(make_program()) {}

    zc::Program make_program() {
        const yarl::db::SystemPath root("/");
        db.files().try_add_root(db, root, yarl::db::FileRootKind::Project);
        auto paths = zu::resolver::SearchPaths::build(zu::resolver::SearchPathSettings{{root}}, db.system(), stubs());
        if (!paths) paths = zu::resolver::SearchPaths::stdlib_only(stubs());
        paths->register_roots(db);
        return zc::program_from_settings(db, zc::CheckerSettings{{3, 14}, zc::PythonPlatform{}, std::move(*paths)});
    }

    void write(const std::string& path, const std::string& text) {
        auto& system = static_cast<yarl::db::TestSystem&>(db.system());
        (void)system.write_file(yarl::db::SystemPath(path), text);
        yarl::db::refresh_path(db, yarl::db::SystemPath(path));
    }

    void parse(zc::ProgramFile file) { benchmark::DoNotOptimize(&yarl::db::parsed_module(db, file.python_file(db))); }
};

void BM_SemanticIndex(benchmark::State& state) {
    WorkerDb w;
    w.write("/main.py", feed_text());
    const zc::ProgramFile file = zc::program_file_of(w.db, w.db.files().file_for_path(w.db, yarl::db::SystemPath("/main.py")), w.program);
    size_t scopes = 0;
    size_t i = 0;
    uint64_t executions = 0;
    for (auto _ : state) {
        state.PauseTiming();
        w.write("/main.py", feed_text() + "# feed " + std::to_string(++i) + "\n");
        w.parse(file);
        const uint64_t before = w.db.counters().executions;
        state.ResumeTiming();
        scopes = zc::semantic_index(w.db, file).scopes.size();
        benchmark::DoNotOptimize(scopes);
        state.PauseTiming();
        executions += w.db.counters().executions - before;
        state.ResumeTiming();
    }
    state.counters["scopes"] = static_cast<double>(scopes);
    // Query bodies run by the timed fetch (the index alone: 1).
    state.counters["executions"] = static_cast<double>(executions) / static_cast<double>(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(feed_text().size()));
}
BENCHMARK(BM_SemanticIndex)->Unit(benchmark::kMicrosecond);

void BM_SemanticIndexArchive(benchmark::State& state) {
    size_t count = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto db = std::make_unique<WorkerDb>();
        WorkerDb& w = *db;
        std::vector<zc::ProgramFile> files;
        for (const yarl::db::ZipEntry& entry : stubs().archive().entries()) {
            if (!entry.name.ends_with(".pyi")) continue;
            auto file = w.db.files().stub_archive_file(w.db, yarl::db::VendoredPath(entry.name));
            if (!file) continue;
            files.push_back(zc::program_file_of(w.db, *file, w.program));
            w.parse(files.back());
        }
        state.ResumeTiming();
        for (zc::ProgramFile file : files) benchmark::DoNotOptimize(zc::semantic_index(w.db, file).scopes.size());
        count = files.size();
        state.PauseTiming();
        db.reset();  // outside the timing
        state.ResumeTiming();
    }
    state.counters["stubs"] = static_cast<double>(count);
}
BENCHMARK(BM_SemanticIndexArchive)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
