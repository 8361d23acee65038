// Writing and reading heap snapshots: a list of a million ints, and a dict of 100,000 str keys to
// three-item lists (the shapes of the pickle figures in bench/README.md).
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include "orvik/heap/heap_data.h"
#include "orvik/heap/load.h"
#include "orvik/snapshot/heap.h"

namespace orvik::snapshot {
namespace {

Heap list_of_ints() {
    HeapLoader l(ResourceTracker{}, 1);
    List list;
    for (int64_t i = 0; i < 1'000'000; ++i) list.items.push_back(Value::integer(i));
    l.push_entry(1, 0, 0, std::move(list));
    return std::move(*l.finish(0, 0, std::nullopt, DecimalContexts{}));
}

Heap dict_of_lists() {
    constexpr uint32_t n = 100'000;
    HeapLoader l(ResourceTracker{}, n + 1);
    Dict d;
    d.contains_refs = true;
    d.table = DictStorage::with_capacity(n);
    for (uint32_t i = 0; i < n; ++i)
        d.table.entries.push_back(DictEntry{Value::inline_string(fmt::format("key{}", i)), Value::ref_unresolved(HeapId(i + 1)),
                                            uint64_t{i} * 0x9E3779B97F4A7C15u});
    d.table.rebuild_index();
    l.push_entry(1, 0, 0, std::move(d));
    for (uint32_t i = 0; i < n; ++i) {
        List list;
        list.items = {Value::integer(i), Value::integer(i + 1), Value::integer(i + 2)};
        l.push_entry(1, 0, 0, std::move(list));
    }
    return std::move(*l.finish(0, 0, std::nullopt, DecimalContexts{}));
}

std::vector<uint8_t> written(Heap& heap) {
    cbor::Encoder e;
    if (!write_heap(e, heap, nullptr)) std::abort();
    return e.take();
}

void write_bench(benchmark::State& state, Heap (*make)()) {
    Heap heap = make();
    size_t bytes = 0;
    for (auto _ : state) {
        auto out = written(heap);
        bytes = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}

void read_bench(benchmark::State& state, Heap (*make)()) {
    Heap heap = make();
    const std::vector<uint8_t> bytes = written(heap);
    for (auto _ : state) {
        SnapshotDecoder d(bytes);
        auto loaded = read_heap(d);
        if (!loaded) std::abort();
        benchmark::DoNotOptimize(loaded->entries().count());
    }
}

void BM_WriteListOfMillionInts(benchmark::State& s) { write_bench(s, list_of_ints); }
void BM_ReadListOfMillionInts(benchmark::State& s) { read_bench(s, list_of_ints); }
void BM_WriteDictOfStrToLists(benchmark::State& s) { write_bench(s, dict_of_lists); }
void BM_ReadDictOfStrToLists(benchmark::State& s) { read_bench(s, dict_of_lists); }
BENCHMARK(BM_WriteListOfMillionInts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadListOfMillionInts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteDictOfStrToLists)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadDictOfStrToLists)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orvik::snapshot
