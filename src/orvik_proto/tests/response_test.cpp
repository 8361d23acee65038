#include "orvik_proto/wire/response.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>

#include <fmt/format.h>
#include <unistd.h>

#include "orvik_proto/tests/hex.h"
#include "orvik_proto/worker/session.h"

namespace orvik::proto::wire {
namespace {

using testing::hex;
using testing::to_hex;

std::string encoded(const ServerResponse& r) {
    return to_hex(encode_to_bytes(r));
}

TEST(Response, GoldenBytes) {
    ServerResponse ack = ack_response();
    EXPECT_EQ(encoded(ack), "52 00");
    ack.execution_clock = 0;
    EXPECT_EQ(encoded(ack), "52 00 F0 01 00");

    EXPECT_EQ(encoded(runtime_error_response("x")),
              "3A 13 0A 11 0A 0C 52 75 6E 74 69 6D 65 45 72 72 6F 72 12 01 78");
    EXPECT_EQ(
        encoded(worker::protocol_violation_response("request has no kind")),
        to_hex(testing::concat(hex("3A 39 0A 37 0A 0C"),
                               testing::concat(std::vector<uint8_t>{'R', 'u', 'n', 't', 'i', 'm',
                                                                    'e', 'E', 'r', 'r', 'o', 'r'},
                                               testing::concat(hex("12 27"), [] {
                                                   std::string t =
                                                       "protocol violation: "
                                                       "request has no kind";
                                                   return std::vector<uint8_t>(t.begin(), t.end());
                                               }())))));
    EXPECT_EQ(encoded(error_text_response("")), "5A 00");
    EXPECT_EQ(encoded(error_text_response("ab")), "5A 04 0A 02 61 62");

    // An empty message without outcome writes nothing.
    EXPECT_EQ(encoded(ServerResponse{}), "");
}

TEST(Response, FieldsAfterTheOutcomeInNumberOrder) {
    struct Case {
        void (*set)(ServerResponse&);
        const char* bytes;
    };
    const Case cases[] = {
        {[](ServerResponse& r) { r.total_execution_time_micros = 1; }, "A0 01 01"},
        {[](ServerResponse& r) { r.max_suspensions = 0; }, "B0 01 00"},
        {[](ServerResponse& r) { r.script_name = ""; }, "BA 01 00"},
        {[](ServerResponse& r) { r.feed_execution_time_micros = 300; }, "C0 01 AC 02"},
        {[](ServerResponse& r) { r.max_feed_duration_micros = 0; }, "C8 01 00"},
        {[](ServerResponse& r) { r.max_turn_duration_micros = 0; }, "D0 01 00"},
        {[](ServerResponse& r) { r.max_total_sleep_micros = ~uint64_t{0}; },
         "D8 01 FF FF FF FF FF FF FF FF FF 01"},
        {[](ServerResponse& r) { r.feed_pending = false; }, "E8 01 00"},
        {[](ServerResponse& r) { r.execution_clock = -1; }, "F0 01 FF FF FF FF FF FF FF FF FF 01"},
        // Plain figures of 0 are left out; the optional one is written.
        {[](ServerResponse& r) { r.set_usage(UsageFigures{}); }, "B0 01 00"},
        {[](ServerResponse& r) {
             r.outcome = Ack{};
             r.feed_pending = true;
             r.total_execution_time_micros = 2;
         },
         "52 00 A0 01 02 E8 01 01"},
    };
    for (const Case& c : cases) {
        ServerResponse r;
        c.set(r);
        EXPECT_EQ(encoded(r), to_hex(hex(c.bytes)));
        EXPECT_EQ(r.encoded_len(), hex(c.bytes).size());
    }
}

// ---- A property: every response the worker can build measures exactly what it encodes, and
// python3-protobuf reads it back as the same message.

class Random {
  public:
    explicit Random(uint64_t seed) : engine_(seed) {}
    uint64_t below(uint64_t n) {
        return std::uniform_int_distribution<uint64_t>(0, n - 1)(engine_);
    }
    bool coin() { return below(2) == 1; }
    // Values of every varint length, zero and the extremes included.
    uint64_t u64() {
        const uint64_t bits = below(65);
        if (bits == 0) return 0;
        return (engine_() | (uint64_t{1} << (bits - 1))) >> (64 - bits);
    }
    uint32_t u32() { return static_cast<uint32_t>(u64()); }
    int32_t i32() { return static_cast<int32_t>(u32()); }
    std::string text() {
        static const char* const pieces[] = {
            "a", "Z", " ", "\n", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x90\x8D", "0"};
        const uint64_t n = coin() ? below(4) : below(coin() ? 200 : 5000);
        std::string out;
        for (uint64_t i = 0; i < n; ++i)
            out += pieces[below(std::size(pieces))];
        return out;
    }
    Bytes bytes() {
        Bytes out(below(coin() ? 4 : 300));
        for (uint8_t& b : out)
            b = static_cast<uint8_t>(below(256));
        return out;
    }
    template <class T>
    std::optional<T> maybe(T value) {
        return coin() ? std::optional<T>(std::move(value)) : std::nullopt;
    }

  private:
    std::mt19937_64 engine_;
};

RaisedException random_exception(Random& rnd) {
    RaisedException e;
    e.exc_type = rnd.text();
    e.message = rnd.maybe(rnd.text());
    for (uint64_t i = rnd.below(4); i > 0; --i) {
        StackFrame f;
        f.filename = rnd.text();
        if (rnd.coin()) f.start = CodeLoc{rnd.u32(), rnd.u32()};
        if (rnd.coin()) f.end = CodeLoc{rnd.u32(), rnd.u32()};
        f.frame_name = rnd.maybe(rnd.text());
        f.preview_line = rnd.maybe(rnd.text());
        f.hide_caret = rnd.coin();
        f.hide_frame_name = rnd.coin();
        e.traceback.push_back(std::move(f));
    }
    switch (rnd.below(4)) {
        case 0:
            break;
        case 1:
            e.data = ExcData{};
            break;
        case 2: {
            UnicodeErrorData u;
            u.encoding = rnd.text();
            switch (rnd.below(3)) {
                case 1:
                    u.object.emplace<1>(rnd.bytes());
                    break;
                case 2:
                    u.object.emplace<2>(rnd.text());
                    break;
                default:
                    break;
            }
            u.start = rnd.u64();
            u.end = rnd.u64();
            u.reason = rnd.text();
            e.data = ExcData{std::move(u)};
            break;
        }
        default: {
            JsonErrorData j;
            j.msg = rnd.text();
            j.doc = rnd.maybe(rnd.text());
            j.pos = rnd.u64();
            j.lineno = rnd.u64();
            j.colno = rnd.u64();
            ExcData d;
            d.kind.emplace<2>(std::move(j));
            e.data = std::move(d);
            break;
        }
    }
    return e;
}

std::vector<uint32_t> random_ids(Random& rnd) {
    std::vector<uint32_t> ids(rnd.below(rnd.coin() ? 3 : 40));
    for (uint32_t& id : ids)
        id = rnd.u32();
    return ids;
}

std::optional<CallPosition> random_position(Random& rnd) {
    if (rnd.coin()) return std::nullopt;
    return CallPosition{rnd.text(), rnd.u32(), rnd.u32()};
}

std::optional<types::Uuid> random_uuid(Random& rnd) {
    if (rnd.coin()) return std::nullopt;
    types::Uuid id;
    for (uint8_t& b : id)
        b = static_cast<uint8_t>(rnd.below(256));
    return id;
}

// A small graph of scalar nodes and lists of earlier nodes.
types::OrvikGraph random_graph(Random& rnd) {
    types::OrvikGraph graph;
    for (uint64_t i = rnd.below(rnd.coin() ? 2 : 12); i > 0; --i) {
        switch (rnd.below(4)) {
            case 0: graph.push(types::node::None{}); break;
            case 1: graph.push(types::node::Int{static_cast<int64_t>(rnd.u64())}); break;
            case 2: graph.push(types::node::String{rnd.text()}); break;
            default: {
                types::node::List list;
                for (uint64_t n = graph.size() ? rnd.below(4) : 0; n > 0; --n)
                    list.items.push_back(static_cast<types::NodeId>(rnd.below(graph.size())));
                graph.push(std::move(list));
                break;
            }
        }
    }
    return graph;
}

FunctionCall random_call(Random& rnd) {
    FunctionCall call;
    call.function_name = rnd.text();
    call.args = random_ids(rnd);
    for (uint64_t i = rnd.below(3); i > 0; --i)
        call.kwargs.push_back({rnd.u32(), rnd.u32()});
    call.call_id = rnd.u32();
    call.object_id = random_uuid(rnd);
    call.allow_eager_await = rnd.coin();
    call.values = random_graph(rnd);
    call.position = random_position(rnd);
    return call;
}

ServerResponse random_response(Random& rnd) {
    ServerResponse r;
    switch (rnd.below(14)) {
        case 0:
            break;
        case 1:
            r.outcome = Ack{};
            break;
        case 2:
            r.outcome = ErrorText{rnd.text()};
            break;
        case 3: {
            PrintOutput print;
            for (uint64_t i = rnd.below(4); i > 0; --i)
                print.chunks.push_back({rnd.i32(), rnd.text()});
            r.outcome = std::move(print);
            break;
        }
        case 4: r.outcome = random_call(rnd); break;
        case 5: r.outcome = NameLookup{rnd.text(), random_uuid(rnd), random_position(rnd)}; break;
        case 6: r.outcome = ResolveFutures{random_ids(rnd), random_position(rnd)}; break;
        case 7: r.outcome = Complete{rnd.u32(), random_graph(rnd)}; break;
        case 8: r.outcome = TypeCheckReport{rnd.text()}; break;
        case 9: r.outcome = DumpOutput{rnd.bytes()}; break;
        case 10: r.outcome = ConfigurationError{rnd.text()}; break;
        case 12:
            r.outcome = os_call_to_wire(rnd.u32(), types::os::ImportStubs{{rnd.text(), rnd.text()}},
                                        rnd.coin(), types::Annotation::make(rnd.text(), rnd.u32(),
                                                                            rnd.u32()));
            break;
        case 11: {
            AsyncCalls calls;
            calls.calls.push_back(random_call(rnd));
            r.outcome = std::move(calls);
            break;
        }
        default:
            r.outcome =
                ExceptionOutcome{rnd.coin() ? std::optional(random_exception(rnd)) : std::nullopt};
            break;
    }
    if (rnd.coin()) {
        r.total_execution_time_micros = rnd.u64();
        r.max_suspensions = rnd.maybe(rnd.u64());
        r.script_name = rnd.maybe(rnd.text());
        r.feed_execution_time_micros = rnd.u64();
        r.max_feed_duration_micros = rnd.maybe(rnd.u64());
        r.max_turn_duration_micros = rnd.maybe(rnd.u64());
        r.max_total_sleep_micros = rnd.maybe(rnd.u64());
        r.feed_pending = rnd.maybe(rnd.coin());
        r.execution_clock = rnd.maybe(rnd.i32());
    }
    return r;
}

TEST(ResponseProperty, MeasuredLengthIsEncodedLengthAndPythonReadsItBack) {
    const char* source = std::getenv("ORVIK_SOURCE_DIR");
    const char* python_dir = std::getenv("ORVIK_PYTHON_DIR");
    ASSERT_TRUE(source && python_dir) << "run through CTest";

    // One file per process: test runs of several checkouts share the temporary folder.
    const std::string path = ::testing::TempDir() + fmt::format("orvik_responses_{}.bin", ::getpid());
    std::ofstream out(path, std::ios::binary);
    Random rnd(20240917);
    constexpr int COUNT = 2000;
    for (int i = 0; i < COUNT; ++i) {
        ServerResponse r = random_response(rnd);
        const size_t measured = r.encoded_len();
        Bytes body(measured);
        Writer w(body);
        r.encode(w);
        ASSERT_EQ(w.room(), 0u) << "response " << i;
        const uint32_t len = static_cast<uint32_t>(measured);
        const char header[4] = {static_cast<char>(len), static_cast<char>(len >> 8),
                                static_cast<char>(len >> 16), static_cast<char>(len >> 24)};
        out.write(header, 4);
        out.write(reinterpret_cast<const char*>(body.data()), static_cast<std::streamsize>(len));
    }
    out.close();

    const std::string command = fmt::format(
        "ORVIK_PYTHON_DIR='{}' /usr/bin/python3 '{}/src/orvik_proto/tests/verify_responses.py' "
        "'{}' 2>&1",
        python_dir, source, path);
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buf[512];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;)
        output.append(buf, n);
    const int status = ::pclose(pipe);
    EXPECT_EQ(status, 0) << output;
    EXPECT_EQ(output, fmt::format("{} responses read back\n", COUNT));
    std::remove(path.c_str());
}

}  // namespace
}  // namespace orvik::proto::wire
