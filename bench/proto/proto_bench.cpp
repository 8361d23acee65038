// The wire codec and the counting allocator.
//
//   BM_DecodeFeed/ascii, /unicode   a 1 MiB Feed request (its code, a few inputs), decoded as a
//                                   frame is: under a fresh decode budget
//   BM_DecodeManyResults            a ResumeFutures of 50,000 results: per-field cost
//   BM_EncodeException              a response whose exception has 10,000 traceback frames
//                                   (about 1 MiB), measured then encoded into its exact buffer
//   BM_EncodeErrorText              a 1 MiB error text response
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "orvik_proto/wire/frame.h"
#include "orvik_proto/wire/request.h"
#include "orvik_proto/wire/response.h"

namespace {

using namespace orvik::proto::wire;

// Request-side messages written with the codec's sinks (the worker itself never encodes them).
struct NamedRefOut {
    std::string name;
    uint32_t value;
    template <class S>
    void fields(S& s) const {
        s.string(1, name);
        s.uint32(2, value);
    }
};
struct FeedOut {
    std::string code;
    std::vector<NamedRefOut> inputs;
    template <class S>
    void fields(S& s) const {
        s.string(1, code);
        s.repeated_message(2, inputs);
        s.message(3, Empty{});
    }
};
struct FeedRequestOut {
    FeedOut feed;
    template <class S>
    void fields(S& s) const {
        s.message(3, feed);
    }
};

std::vector<uint8_t> feed_body(bool unicode) {
    FeedRequestOut r;
    const std::string line =
        unicode ? "print('h\xC3\xA9llo, w\xC3\xB6rld \xE2\x82\xAC')  # \xF0\x9F\x90\x8D\n"
                : "print('hello, world')  # a comment of some length\n";
    while (r.feed.code.size() < 1024 * 1024)
        r.feed.code += line;
    for (uint32_t i = 0; i < 16; ++i)
        r.feed.inputs.push_back({"input_" + std::to_string(i), i});
    return encode_to_bytes(r);
}

// Decodes the body as a frame is decoded, under a fresh budget each time.
void decode_loop(benchmark::State& state, const std::vector<uint8_t>& body) {
    for (auto _ : state) {
        DecodeBudgetScope budget;
        auto request = decode_client_request(body);
        if (!request) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(request);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}

void BM_DecodeFeed(benchmark::State& state) {
    decode_loop(state, feed_body(state.range(0) == 1));
}
BENCHMARK(BM_DecodeFeed)->Arg(0)->Arg(1)->ArgNames({"unicode"})->Unit(benchmark::kMicrosecond);

struct FutureResultOut {
    uint32_t call_id;
    template <class S>
    void fields(S& s) const {
        s.uint32(1, call_id);
        s.message(2, ExtResultOut{call_id});
    }
    struct ExtResultOut {
        uint32_t value;
        template <class S>
        void fields(S& s) const {
            s.present_uint64(1, value);
        }
    };
};
struct ResumeFuturesOut {
    std::vector<FutureResultOut> results;
    template <class S>
    void fields(S& s) const {
        s.message(6, Inner{&results});
    }
    struct Inner {
        const std::vector<FutureResultOut>* results;
        template <class S>
        void fields(S& s) const {
            s.repeated_message(1, *results);
        }
    };
};

void BM_DecodeManyResults(benchmark::State& state) {
    ResumeFuturesOut r;
    for (uint32_t i = 0; i < 50'000; ++i)
        r.results.push_back({i});
    decode_loop(state, encode_to_bytes(r));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * 50'000));
}
BENCHMARK(BM_DecodeManyResults)->Unit(benchmark::kMicrosecond);

void encode_loop(benchmark::State& state, const ServerResponse& response) {
    size_t len = 0;
    for (auto _ : state) {
        len = response.encoded_len();
        Bytes out(len);
        Writer w(out);
        response.encode(w);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * len));
}

void BM_EncodeException(benchmark::State& state) {
    RaisedException e;
    e.exc_type = "RecursionError";
    e.message = "maximum recursion depth exceeded";
    for (uint32_t i = 0; i < 10'000; ++i) {
        StackFrame f;
        f.filename = "<python-input-" + std::to_string(i % 7) + ">";
        f.start = CodeLoc{i + 1, 4};
        f.end = CodeLoc{i + 1, 20 + i % 30};
        f.frame_name = "recurse";
        f.preview_line = "    return recurse(n - 1) + helper(n, depth=depth + 1)";
        e.traceback.push_back(std::move(f));
    }
    ServerResponse r;
    r.outcome = ExceptionOutcome{std::move(e)};
    r.set_usage(UsageFigures{123456, 7890, 1000, std::nullopt, std::nullopt, std::nullopt});
    r.feed_pending = false;
    encode_loop(state, r);
}
BENCHMARK(BM_EncodeException)->Unit(benchmark::kMicrosecond);

void BM_EncodeErrorText(benchmark::State& state) {
    encode_loop(state, error_text_response(std::string(1024 * 1024, 'e')));
}
BENCHMARK(BM_EncodeErrorText)->Unit(benchmark::kMicrosecond);

}  // namespace
