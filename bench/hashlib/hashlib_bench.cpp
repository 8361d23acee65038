// Hashing a 64 MB buffer with each digest, in the 65,536-byte slices hashlib's update feeds the
// running state, then the digest. Bytes per second are the figure to compare with
// cpython_times.py.
#include <benchmark/benchmark.h>

#include <string>

#include "orvik_hash/hash_core.h"

namespace {

const std::string& buffer() {
    static const std::string data = [] {
        std::string s(64u << 20, '\0');
        for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<char>((i * 2654435761u) >> 24);
        return s;
    }();
    return data;
}

void BM_Digest(benchmark::State& state) {
    const auto algorithm = static_cast<uint8_t>(state.range(0));
    const std::string& data = buffer();
    for (auto _ : state) {
        orvik::hash::HashCore core = orvik::hash::HashCore::make(algorithm);
        for (size_t at = 0; at < data.size(); at += 65'536) core.update(std::string_view(data).substr(at, 65'536));
        if (orvik::hash::algorithm_is_xof(algorithm)) {
            benchmark::DoNotOptimize(core.digest_xof(32, [] { return true; }));
        } else {
            benchmark::DoNotOptimize(core.digest());
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}

// 3 sha256, 12 blake2b, then the others.
BENCHMARK(BM_Digest)->Arg(3)->Arg(12)->Arg(0)->Arg(1)->Arg(5)->Arg(7)->Arg(13)->Unit(benchmark::kMillisecond);

}  // namespace
