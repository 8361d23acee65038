#include "orvik_proto/wire/request.h"

#include <gtest/gtest.h>

#include "orvik_proto/tests/goldens/request_goldens.h"
#include "orvik_proto/tests/hex.h"

namespace orvik::proto::wire {
namespace {

using testing::hex;

Decoded<ClientRequest> decode(const std::vector<uint8_t>& body) {
    DecodeBudgetScope budget;
    return decode_client_request(body);
}

ClientRequest decode_ok(const std::vector<uint8_t>& body) {
    auto r = decode(body);
    EXPECT_TRUE(r.has_value()) << r.error().to_string();
    return r ? std::move(*r) : ClientRequest{};
}

std::string decode_error(const std::vector<uint8_t>& body) {
    auto r = decode(body);
    if (r) return "decoded";
    return r.error().to_string();
}

constexpr std::string_view PREFIX = "failed to decode Protobuf message: ";

TEST(Request, EmptyBodyHasNoKind) {
    ClientRequest r = decode_ok({});
    EXPECT_EQ(r.kind.index(), 0u);
    EXPECT_FALSE(r.traceparent.has_value());
    EXPECT_EQ(request_kind_name(r.kind), "");
}

TEST(Request, KindsByFieldNumber) {
    struct Case {
        const char* bytes;
        size_t index;
        const char* name;
    };
    const Case cases[] = {
        {"0A 00", 1, "Configure"},
        {"12 00", 2, "InstallDependencies"},
        {"1A 00", 3, "Feed"},
        {"22 00", 4, "ResumeCall"},
        {"2A 00", 5, "ResumeNameLookup"},
        {"32 00", 6, "ResumeFutures"},
        {"3A 00", 7, "Dump"},
        {"42 00", 8, "Load"},
        {"4A 00", 9, "Reset"},
        {"52 00", 10, "Shutdown"},
        {"5A 00", 11, "AbortFeed"},
        {"62 00", 12, "Noop"},
        // An empty message whose body holds fields: they are skipped.
        {"3A 04 08 01 12 00", 7, "Dump"},
        // Unknown fields of the request are skipped.
        {"6A 00 52 00 78 01", 10, "Shutdown"},
        {"A8 01 05", 0, ""},
        // Another member replaces the first; the same member merges.
        {"1A 00 42 00", 8, "Load"},
        {"42 00 1A 00", 3, "Feed"},
    };
    for (const Case& c : cases) {
        ClientRequest r = decode_ok(hex(c.bytes));
        EXPECT_EQ(r.kind.index(), c.index) << c.bytes;
        EXPECT_EQ(request_kind_name(r.kind), c.name) << c.bytes;
    }
}

TEST(Request, TraceparentWithoutKind) {
    ClientRequest r = decode_ok(hex("A2 01 03 61 62 63"));
    EXPECT_EQ(r.kind.index(), 0u);
    EXPECT_EQ(r.traceparent, "abc");
}

TEST(Request, DecodeErrorsCarryTheirFieldStack) {
    struct Case {
        const char* bytes;
        const char* error;
    };
    const Case cases[] = {
        {"1A 03 0A 01 FF",
         "Feed.code: ClientRequest.kind: invalid string value: data is not UTF-8 encoded"},
        {"1A 02 08 05",
         "Feed.code: ClientRequest.kind: invalid wire type: Varint (expected "
         "LengthDelimited)"},
        {"18 01", "ClientRequest.kind: invalid wire type: Varint (expected LengthDelimited)"},
        {"A0 01 01",
         "ClientRequest.traceparent: invalid wire type: Varint (expected "
         "LengthDelimited)"},
        {"22 04 12 02 08 FF",
         "ExtFunctionResult.kind: ResumeCall.result: ClientRequest.kind: "
         "invalid varint"},
        {"22 04 12 02 0A 00",
         "ExtFunctionResult.kind: ResumeCall.result: ClientRequest.kind: "
         "invalid wire type: LengthDelimited (expected Varint)"},
        {"0A 08 5A 06 2A 04 0A 02 0A 00",
         "SystemSleep.max_micros: SleepMode.mode: OsPolicy.sleep: Configure.os_policy: "
         "ClientRequest.kind: invalid wire type: LengthDelimited (expected Varint)"},
        {"5A 08 0A 06 1A 04 12 02 10 80",
         "CodeLoc.column: StackFrame.start: RaisedException.traceback: AbortFeed.exception: "
         "ClientRequest.kind: invalid varint"},
        {"5A 06 0A 04 22 02 08 00",
         "ExcData.kind: RaisedException.data: AbortFeed.exception: ClientRequest.kind: "
         "invalid wire type: Varint (expected LengthDelimited)"},
        {"5A 0A 0A 08 22 06 0A 04 1A 02 61 FF",
         "UnicodeErrorData.object: ExcData.kind: RaisedException.data: AbortFeed.exception: "
         "ClientRequest.kind: invalid string value: data is not UTF-8 encoded"},
        {"2A 02 10 80", "ResumeNameLookup.kind: ClientRequest.kind: invalid varint"},
        {"0A 05 5A 03 22 01 0A",
         "SandboxTimeZone.zone: OsPolicy.timezone: Configure.os_policy: ClientRequest.kind: "
         "invalid varint"},
        {"0A 06 5A 04 42 02 11 00",
         "RandomSeed.value: OsPolicy.random_start: Configure.os_policy: ClientRequest.kind: "
         "buffer underflow"},
        {"0A 04 12 02 10 FF",
         "ResourceLimits.max_memory_bytes: Configure.limits: "
         "ClientRequest.kind: invalid varint"},
        {"0A 03 7A 01 0A", "Feed.code: Configure.first: ClientRequest.kind: invalid varint"},
        {"1A 04 12 02 10 80", "NamedRef.value: Feed.inputs: ClientRequest.kind: invalid varint"},
        {"42 02 0A 05", "Load.state: ClientRequest.kind: buffer underflow"},
        {"1A 01 0A", "Feed.code: ClientRequest.kind: invalid varint"},
        {"1A 05 0A 01", "ClientRequest.kind: buffer underflow"},
        {"1A 01 0E", "ClientRequest.kind: invalid wire type value: 6"},
        {"1A 02 0A 02 61 62", "ClientRequest.kind: delimited length exceeded"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decode_error(hex(c.bytes)), std::string(PREFIX) + c.error) << c.bytes;
}

TEST(Request, ArenaFieldsGoThroughTheArenaDecoder) {
    // An empty arena and one with only a node count decode; two occurrences merge into one.
    ClientRequest r = decode_ok(hex("1A 06 1A 00 1A 02 08 03"));
    auto& feed = std::get<Feed>(r.kind);
    ASSERT_TRUE(feed.values.has_value());
    EXPECT_TRUE(feed.values->nodes.empty());
    // Nodes of two occurrences are appended to one list.
    ClientRequest nodes = decode_ok(hex("1A 0C 1A 04 12 02 12 00 1A 04 12 02 12 00"));
    EXPECT_EQ(std::get<Feed>(nodes.kind).values->nodes.size(), 2u);
    // A failure inside the arena gets the enclosing field's pair only.
    EXPECT_EQ(decode_error(hex("1A 04 1A 02 08 80")),
              std::string(PREFIX) + "Feed.values: ClientRequest.kind: invalid varint");
}

TEST(Request, TwoFeedsMergeIntoOne) {
    // code "a", inputs [x], async ["f"]; then code "b", inputs [y], async ["g"].
    auto first = hex("0A 01 61 12 03 0A 01 78 32 01 66 1A 00");
    auto second = hex("0A 01 62 12 03 0A 01 79 32 01 67 1A 00");
    std::vector<uint8_t> body = {0x1A, static_cast<uint8_t>(first.size())};
    body.insert(body.end(), first.begin(), first.end());
    body.push_back(0x1A);
    body.push_back(static_cast<uint8_t>(second.size()));
    body.insert(body.end(), second.begin(), second.end());
    ClientRequest r = decode_ok(body);
    auto& feed = std::get<Feed>(r.kind);
    EXPECT_EQ(feed.code, "b");
    ASSERT_EQ(feed.inputs.size(), 2u);
    EXPECT_EQ(feed.inputs[0].name, "x");
    EXPECT_EQ(feed.inputs[1].name, "y");
    EXPECT_EQ(feed.async_functions, (std::vector<std::string>{"f", "g"}));
    EXPECT_TRUE(feed.values.has_value());
}

TEST(Request, TwoConfiguresMergeLaterScalarsWin) {
    // script_name "a", protocol 7; then protocol 9, type_check; limits merge field by field.
    ClientRequest r =
        decode_ok(hex("0A 09 0A 01 61 48 07 12 02 10 05 "
                      "0A 08 48 09 18 01 12 02 18 06"));
    auto& c = std::get<Configure>(r.kind);
    EXPECT_EQ(c.script_name, "a");
    EXPECT_EQ(c.protocol_version, 9u);
    EXPECT_TRUE(c.type_check);
    ASSERT_TRUE(c.limits.has_value());
    EXPECT_EQ(c.limits->max_memory_bytes, 5u);
    EXPECT_EQ(c.limits->gc_interval, 6u);
}

TEST(Configure, OneofsKeepTheLastMember) {
    // first: feed then load keeps load, load then feed keeps feed.
    EXPECT_EQ(std::get<Configure>(decode_ok(hex("0A 05 7A 00 82 01 00")).kind).first.index(), 2u);
    EXPECT_EQ(std::get<Configure>(decode_ok(hex("0A 05 82 01 00 7A 00")).kind).first.index(), 1u);
    // OsPolicy datetime: 1 then 3 leaves datetime_fixed, 3 then 1 leaves datetime_system.
    auto policy = [](const char* body) {
        return *std::get<Configure>(decode_ok(hex(body)).kind).os_policy;
    };
    EXPECT_EQ(policy("0A 06 5A 04 0A 00 1A 00").datetime.index(), 3u);
    EXPECT_EQ(policy("0A 06 5A 04 1A 00 0A 00").datetime.index(), 1u);
    // An empty policy sets no member of any oneof.
    OsPolicy empty = policy("0A 02 5A 00");
    EXPECT_EQ(empty.datetime.index(), 0u);
    EXPECT_EQ(empty.random_start.index(), 0u);
    EXPECT_EQ(empty.process_time.index(), 0u);
    EXPECT_FALSE(empty.timezone.has_value());
    // A failing member does not replace the one already set.
    EXPECT_EQ(decode_error(hex("0A 08 5A 06 0A 00 1A 02 08 80")),
              std::string(PREFIX) +
                  "FixedDateTime.unix_seconds: OsPolicy.datetime: Configure.os_policy: "
                  "ClientRequest.kind: invalid varint");
}

TEST(Configure, LimitsFieldOneIsSkipped) {
    auto c = std::get<Configure>(decode_ok(hex("0A 06 12 04 08 05 10 00")).kind);
    ASSERT_TRUE(c.limits.has_value());
    EXPECT_EQ(c.limits->max_memory_bytes, 0u);
    EXPECT_FALSE(c.limits->gc_interval.has_value());
}

TEST(Configure, ExecutionClockPresence) {
    EXPECT_FALSE(std::get<Configure>(decode_ok(hex("0A 00")).kind).execution_clock.has_value());
    EXPECT_EQ(std::get<Configure>(decode_ok(hex("0A 02 70 00")).kind).execution_clock, 0u);
    EXPECT_EQ(std::get<Configure>(decode_ok(hex("0A 02 70 01")).kind).execution_clock, 1u);
    EXPECT_EQ(std::get<Configure>(decode_ok(hex("0A 02 70 02")).kind).execution_clock, 2u);
}

TEST(Goldens, FullConfigure) {
    ClientRequest r = decode_ok(hex(goldens::FULL_CONFIGURE));
    EXPECT_EQ(r.traceparent, "00-abc-01");
    const auto& c = std::get<Configure>(r.kind);
    EXPECT_EQ(c.script_name, "main.py");
    ASSERT_TRUE(c.limits.has_value());
    EXPECT_EQ(c.limits->max_memory_bytes, 0u);
    EXPECT_EQ(c.limits->gc_interval, 100000u);
    EXPECT_EQ(c.limits->max_recursion_depth, 1000u);
    EXPECT_EQ(c.limits->max_suspensions, 7u);
    EXPECT_EQ(c.limits->max_feed_duration_micros, uint64_t{1} << 40);
    EXPECT_EQ(c.limits->max_turn_duration_micros, 5u);
    EXPECT_EQ(c.limits->max_total_sleep_micros, ~uint64_t{0});
    EXPECT_TRUE(c.type_check);
    EXPECT_EQ(c.type_check_stubs, "");
    EXPECT_EQ(c.orvik_version, "1.2.3");
    EXPECT_EQ(c.assert_message_annotations, 120u);
    EXPECT_EQ(c.type_check_format, 8u);
    EXPECT_TRUE(c.type_check_color);
    EXPECT_EQ(c.protocol_version, 9u);
    EXPECT_EQ(c.print_flush_interval_ms, 0u);
    EXPECT_EQ(c.persistence, 2u);
    EXPECT_EQ(c.profile, "p");
    EXPECT_EQ(c.execution_clock, 0u);
    EXPECT_TRUE(c.accepts_streamed_calls);
    ASSERT_EQ(c.first.index(), 2u);
    EXPECT_EQ(std::get<2>(c.first).state, hex("4F 52 56 49 4B 00 11 00"));

    ASSERT_TRUE(c.os_policy.has_value());
    const OsPolicy& p = *c.os_policy;
    ASSERT_EQ(p.datetime.index(), 3u);
    EXPECT_EQ(std::get<3>(p.datetime).unix_seconds, -86400);
    EXPECT_EQ(std::get<3>(p.datetime).microsecond, 999999u);
    ASSERT_TRUE(p.timezone.has_value());
    ASSERT_EQ(p.timezone->zone.index(), 3u);
    EXPECT_EQ(std::get<3>(p.timezone->zone).offset_seconds, -3600);
    EXPECT_EQ(std::get<3>(p.timezone->zone).name, "CET");
    ASSERT_TRUE(p.sleep.has_value());
    ASSERT_EQ(p.sleep->mode.index(), 1u);
    EXPECT_EQ(std::get<1>(p.sleep->mode).max_micros, 0u);
    ASSERT_EQ(p.random_start.index(), 3u);
    ASSERT_EQ(std::get<3>(p.random_start).value.index(), 1u);
    EXPECT_EQ(std::get<1>(std::get<3>(p.random_start).value), hex("00 01"));
    EXPECT_EQ(p.process_time.index(), 2u);
}

TEST(Goldens, FullFeed) {
    ClientRequest r = decode_ok(hex(goldens::FULL_FEED));
    const auto& f = std::get<Feed>(r.kind);
    EXPECT_EQ(f.code, "print('h\xC3\xA9')");
    ASSERT_EQ(f.inputs.size(), 2u);
    EXPECT_EQ(f.inputs[0].name, "x");
    EXPECT_EQ(f.inputs[0].value, 0u);
    EXPECT_EQ(f.inputs[1].name, "y");
    EXPECT_EQ(f.inputs[1].value, 4294967295u);
    EXPECT_TRUE(f.values.has_value());
    EXPECT_TRUE(f.skip_type_check);
    EXPECT_EQ(f.cwd, "/tmp");
    EXPECT_EQ(f.async_functions, (std::vector<std::string>{"fetch", ""}));
    EXPECT_TRUE(f.stream_async_calls);
}

TEST(Goldens, ResumeCallWithException) {
    ClientRequest r = decode_ok(hex(goldens::RESUME_CALL_EXCEPTION));
    const auto& rc = std::get<ResumeCall>(r.kind);
    EXPECT_EQ(rc.call_id, 3u);
    EXPECT_TRUE(rc.values.has_value());
    ASSERT_TRUE(rc.result.has_value());
    ASSERT_EQ(rc.result->kind.index(), 2u);
    const RaisedException& e = std::get<2>(rc.result->kind);
    EXPECT_EQ(e.exc_type, "UnicodeDecodeError");
    EXPECT_EQ(e.message, "bad");
    ASSERT_EQ(e.traceback.size(), 2u);
    const StackFrame& f = e.traceback[0];
    EXPECT_EQ(f.filename, "a.py");
    ASSERT_TRUE(f.start && f.end);
    EXPECT_EQ(f.start->line, 1u);
    EXPECT_EQ(f.start->column, 2u);
    EXPECT_EQ(f.end->column, 5u);
    EXPECT_EQ(f.frame_name, "f");
    EXPECT_EQ(f.preview_line, "x = 1");
    EXPECT_TRUE(f.hide_caret);
    EXPECT_TRUE(f.hide_frame_name);
    const StackFrame& g = e.traceback[1];
    EXPECT_EQ(g.filename, "b.py");
    EXPECT_FALSE(g.start || g.end || g.frame_name || g.preview_line);
    ASSERT_TRUE(e.data.has_value());
    ASSERT_EQ(e.data->kind.index(), 1u);
    const UnicodeErrorData& u = std::get<1>(e.data->kind);
    EXPECT_EQ(u.encoding, "utf-8");
    ASSERT_EQ(u.object.index(), 1u);
    EXPECT_EQ(std::get<1>(u.object), hex("FF 00"));
    EXPECT_EQ(u.start, 0u);
    EXPECT_EQ(u.end, 1u);
    EXPECT_EQ(u.reason, "invalid");
}

TEST(Goldens, ResumeFuturesEveryResultKind) {
    ClientRequest r = decode_ok(hex(goldens::RESUME_FUTURES));
    const auto& rf = std::get<ResumeFutures>(r.kind);
    EXPECT_FALSE(rf.values.has_value());
    ASSERT_EQ(rf.results.size(), 6u);
    for (uint32_t i = 0; i < 6; ++i)
        EXPECT_EQ(rf.results[i].call_id, i + 1);
    EXPECT_EQ(std::get<1>(rf.results[0].result->kind), 2u);
    EXPECT_EQ(std::get<3>(rf.results[1].result->kind), 9u);
    EXPECT_EQ(std::get<4>(rf.results[2].result->kind), "boom");
    EXPECT_EQ(rf.results[3].result->kind.index(), 5u);
    const ModuleFile& m = std::get<6>(rf.results[4].result->kind);
    EXPECT_EQ(m.path, "m.py");
    EXPECT_EQ(m.source, "X = 1");
    EXPECT_FALSE(rf.results[5].result.has_value());
}

TEST(Goldens, ResumeNameLookupAbortFeedInstallDependencies) {
    ClientRequest lookup = decode_ok(hex(goldens::RESUME_NAME_LOOKUP_EXCEPTION));
    const auto& l = std::get<ResumeNameLookup>(lookup.kind);
    ASSERT_EQ(l.kind.index(), 3u);
    const RaisedException& e = std::get<3>(l.kind);
    EXPECT_EQ(e.exc_type, "json.JSONDecodeError");
    EXPECT_FALSE(e.message.has_value());
    const JsonErrorData& j = std::get<2>(e.data->kind);
    EXPECT_EQ(j.msg, "m");
    EXPECT_EQ(j.doc, "{");
    EXPECT_EQ(j.pos, 1u);
    EXPECT_EQ(j.lineno, 1u);
    EXPECT_EQ(j.colno, 2u);

    ClientRequest abort = decode_ok(hex(goldens::ABORT_FEED));
    EXPECT_EQ(std::get<AbortFeed>(abort.kind).exception->exc_type, "KeyboardInterrupt");

    ClientRequest install = decode_ok(hex(goldens::INSTALL_DEPENDENCIES));
    EXPECT_EQ(std::get<InstallDependencies>(install.kind).requirements,
              (std::vector<std::string>{"numpy>=1", "attrs"}));

    // The other two kinds of a name lookup answer.
    ClientRequest value = decode_ok(hex("2A 02 10 05"));
    EXPECT_EQ(std::get<1>(std::get<ResumeNameLookup>(value.kind).kind), 5u);
    ClientRequest undefined = decode_ok(hex("2A 02 1A 00"));
    EXPECT_EQ(std::get<ResumeNameLookup>(undefined.kind).kind.index(), 2u);
}

TEST(Request, UnicodeObjectOneofTakesTheLastForm) {
    // object_bytes then object_str: the str wins.
    ClientRequest r = decode_ok(hex("5A 0C 0A 0A 22 08 0A 06 12 01 61 1A 01 62"));
    const auto& u = std::get<1>(std::get<AbortFeed>(r.kind).exception->data->kind);
    ASSERT_EQ(u.object.index(), 2u);
    EXPECT_EQ(std::get<2>(u.object), "b");
}

TEST(Request, GrowthBeyondTheBudgetIsMalformed) {
    // Five empty futures results: the vector grows to 4, then to 8 elements.
    auto body = hex("32 0A 0A 00 0A 00 0A 00 0A 00 0A 00");
    {
        DecodeBudgetScope budget(12 * sizeof(FutureResult));
        EXPECT_TRUE(decode_client_request(body).has_value());
        EXPECT_EQ(decode_budget_remaining(), 0u);
    }
    {
        DecodeBudgetScope budget(12 * sizeof(FutureResult) - 1);
        auto r = decode_client_request(body);
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().to_string(),
                  std::string(PREFIX) +
                      "ResumeFutures.results: ClientRequest.kind: frame exceeds decode memory "
                      "budget");
    }
    // Without a budget no buffer may grow at all.
    auto outside = decode_client_request(hex("12 02 0A 00"));
    ASSERT_FALSE(outside.has_value());
    EXPECT_EQ(outside.error().description(),
              "decode allocation outside a frame; use decode_frame or FrameReader");
}

}  // namespace
}  // namespace orvik::proto::wire
