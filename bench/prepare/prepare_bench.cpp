// Scope preparation of a generated module (functions with closures, comprehensions, nonlocal,
// classes with a `__class__` cell), against the parse and conversion of the same source.
// `module_source.py` times CPython's symtable over the same module (it reads the unit below).
#include <benchmark/benchmark.h>

#include <string>

#include "orvik/intern/interns.h"
#include "orvik/parse/parse.h"
#include "orvik/prepare/preparer.h"

namespace {

const char* kUnit = R"(def f@(a, b=1, *args, k=2, **kw):
    total = 0
    for x in a:
        total += x * b
    ys = [y * 2 for y in a if y]
    g = lambda z: z + total + k
    def inner(q):
        nonlocal total
        total = total + q
        return [w for w in ys if w > q]
    return g, inner, {n: m for n, m in kw.items()}, len(args)

class C@:
    scale = 2
    def method(self, v):
        return [self.scale * t for t in v]
    def other(self):
        return __class__

r@ = [f@([1, 2, 3]) for _ in range(2)]
)";

std::string module_source(int units) {
    std::string out;
    for (int i = 0; i < units; ++i) {
        for (const char* c = kUnit; *c != '\0'; ++c) {
            if (*c == '@') out += std::to_string(i);
            else out += *c;
        }
    }
    return out;
}

void run(benchmark::State& state, bool prepare) {
    const std::string source = module_source(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        orvik::Interns run;
        orvik::CompileInterner interner(run);
        orvik::NameMap globals;
        auto out = orvik::parse_to_ast(source, interner.intern("m.py"), interner, orvik::kNoSourceScan, false);
        if (!out) {
            state.SkipWithError("the module did not convert");
            return;
        }
        if (prepare && !orvik::prepare_module(out->statements, interner, globals, *out->arena)) {
            state.SkipWithError("the module did not prepare");
            return;
        }
        benchmark::DoNotOptimize(out->statements.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * source.size()));
}

void BM_ParseAndConvert(benchmark::State& state) { run(state, false); }
void BM_ParseConvertAndPrepare(benchmark::State& state) { run(state, true); }

BENCHMARK(BM_ParseAndConvert)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseConvertAndPrepare)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
