// The module resolver's figures, in a database set up as the worker's: first-party root "/",
// the stub archive as the standard library, Python 3.14.
//
// - BM_ResolveModuleMemoised/<name>: `resolve_module` of a name already resolved in this
//   revision: the ingredient interned again and the memo fetched (the cost every import and
//   module attribute pays in inference). "typing_extensions" is longer than a string's inline
//   buffer, so its key is built on the heap.
// - BM_ResolveModuleAfterWrite: the same after an unrelated file was written (a new revision):
//   the memo is verified against the root's listing before it is handed out.
// - BM_ResolveModuleFirst/<name>: the first resolution of a name in a new database; the
//   database is made outside the timing, but the framework's tables are made on their first
//   use in it, and that dominates.
// - BM_ResolveModuleNewEnvironment/<name>: the resolution of a name in an environment not seen
//   before (another Python version) of a database whose tables and listings exist: the search
//   itself, candidate by candidate.
#include <benchmark/benchmark.h>

#include <memory>

#include "orvik_typeshed/stub_archive.h"
#include "yarl_db/db.h"
#include "yarl_db/files/files.h"
#include "yarl_db/system/test_system.h"
#include "zu_module_resolver/resolve/resolve_module.h"

namespace {

namespace zr = zu::resolver;

const yarl::db::VendoredFileSystem& stubs() {
    static const yarl::db::VendoredFileSystem fs = *yarl::db::VendoredFileSystem::make(orvik::typeshed::stub_archive_bytes());
    return fs;
}

struct WorkerDb {
    yarl::db::Db db{std::make_unique<yarl::db::TestSystem>(), stubs()};
    std::optional<zr::ResolverEnvironment> environment;
    std::optional<yarl::db::File> main;

    WorkerDb() {
        auto& system = static_cast<yarl::db::TestSystem&>(db.system());
        (void)system.write_file(yarl::db::SystemPath("/main.py"), "import os.path\n");
        const yarl::db::SystemPath root("/");
        db.files().try_add_root(db, root, yarl::db::FileRootKind::Project);
        auto paths = zr::SearchPaths::build(zr::SearchPathSettings{{root}}, db.system(), stubs());
        paths->register_roots(db);
        environment = zr::ResolverEnvironment::intern(db, zr::ResolverEnvironmentData{{3, 14}, std::move(*paths)});
        main = db.files().file_for_path(db, yarl::db::SystemPath("/main.py"));
    }
    std::optional<zr::Module> resolve(const zr::ModuleName& name) {
        return zr::resolve_module(db, zr::ImportOrigin(*main, *environment), name);
    }
};

const char* const kNames[] = {"os.path", "json", "typing_extensions"};

void BM_ResolveModuleMemoised(benchmark::State& state) {
    WorkerDb w;
    const zr::ModuleName name = *zr::ModuleName::parse(kNames[state.range(0)]);
    if (!w.resolve(name)) state.SkipWithError("not resolved");
    for (auto _ : state) benchmark::DoNotOptimize(w.resolve(name));
    state.SetLabel(name.as_str());
}
BENCHMARK(BM_ResolveModuleMemoised)->DenseRange(0, 2)->Unit(benchmark::kNanosecond);

void BM_ResolveModuleAfterWrite(benchmark::State& state) {
    WorkerDb w;
    const zr::ModuleName name = *zr::ModuleName::parse("os.path");
    auto& system = static_cast<yarl::db::TestSystem&>(w.db.system());
    size_t i = 0;
    w.resolve(name);
    for (auto _ : state) {
        state.PauseTiming();
        const yarl::db::SystemPath other("/other.py");
        (void)system.write_file(other, std::to_string(i++));
        yarl::db::refresh_path(w.db, other);
        state.ResumeTiming();
        benchmark::DoNotOptimize(w.resolve(name));
    }
}
BENCHMARK(BM_ResolveModuleAfterWrite)->Unit(benchmark::kMicrosecond);

void BM_ResolveModuleFirst(benchmark::State& state) {
    const zr::ModuleName name = *zr::ModuleName::parse(kNames[state.range(0)]);
    for (auto _ : state) {
        state.PauseTiming();
        auto w = std::make_unique<WorkerDb>();
        state.ResumeTiming();
        benchmark::DoNotOptimize(w->resolve(name));
        state.PauseTiming();
        w.reset();
        state.ResumeTiming();
    }
    state.SetLabel(name.as_str());
}
BENCHMARK(BM_ResolveModuleFirst)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

void BM_ResolveModuleNewEnvironment(benchmark::State& state) {
    WorkerDb w;
    const zr::ModuleName name = *zr::ModuleName::parse(kNames[state.range(0)]);
    w.resolve(name);
    const zr::SearchPaths& paths = w.environment->search_paths(w.db);
    uint8_t minor = 15;
    for (auto _ : state) {
        state.PauseTiming();
        const zr::ResolverEnvironment environment =
            zr::ResolverEnvironment::intern(w.db, zr::ResolverEnvironmentData{{3, minor++}, paths});
        state.ResumeTiming();
        benchmark::DoNotOptimize(zr::resolve_module(w.db, zr::ImportOrigin(*w.main, environment), name));
    }
    state.SetLabel(name.as_str());
}
// One new environment per iteration, one per Python 3 minor version from 3.15.
BENCHMARK(BM_ResolveModuleNewEnvironment)->DenseRange(0, 2)->Iterations(240)->Unit(benchmark::kMicrosecond);

}  // namespace
