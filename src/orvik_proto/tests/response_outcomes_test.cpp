#include "orvik_proto/wire/response.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>

#include "orvik_proto/tests/goldens/response_goldens.h"
#include "orvik_proto/tests/hex.h"

namespace {

namespace wire = orvik::proto::wire;
namespace goldens = orvik::proto::goldens;
using orvik::proto::testing::hex;
using orvik::proto::testing::to_hex;

constexpr uint64_t kU64Max = std::numeric_limits<uint64_t>::max();

orvik::types::Uuid sample_uuid() {
    orvik::types::Uuid id;
    for (size_t i = 0; i < id.size(); ++i)
        id[i] = static_cast<uint8_t>(0xA0 + i);
    return id;
}

wire::StackFrame wire_frame(std::string filename, wire::CodeLoc start, wire::CodeLoc end) {
    wire::StackFrame f;
    f.filename = std::move(filename);
    f.start = start;
    f.end = end;
    return f;
}

struct Case {
    const char* name;
    const char* golden;
    std::function<wire::ServerResponse()> build;
};

wire::ServerResponse with(wire::ServerResponse::Outcome outcome) {
    wire::ServerResponse r;
    r.outcome = std::move(outcome);
    return r;
}

const Case kCases[] = {
    {"ack of Configure", goldens::ACK_CONFIGURE,
     [] {
         auto r = wire::ack_response();
         r.execution_clock = 0;
         return r;
     }},
    {"ack", goldens::ACK, [] { return wire::ack_response(); }},
    {"no outcome", goldens::NO_OUTCOME, [] { return wire::ServerResponse{}; }},
    {"print", goldens::PRINT_HI,
     [] { return with(wire::PrintOutput{{wire::PrintChunk{1, "hi\n"}}}); }},
    {"print streams", goldens::PRINT_STREAMS,
     [] {
         return with(wire::PrintOutput{{wire::PrintChunk{2, "err \xC3\xA9"}, wire::PrintChunk{0, ""},
                                        wire::PrintChunk{-1, "x"}}});
     }},
    {"function call without arguments", goldens::FUNCTION_CALL_BARE,
     [] {
         wire::FunctionCall call;
         call.function_name = "ext";
         return with(std::move(call));
     }},
    {"function call with everything", goldens::FUNCTION_CALL_FULL,
     [] {
         wire::FunctionCall call;
         call.function_name = "fetch";
         call.args = {0, 1, 300};
         call.kwargs = {{2, 3}, {0, 0}};
         call.call_id = 4294967295u;
         call.object_id = sample_uuid();
         call.allow_eager_await = true;
         call.position = wire::CallPosition{"<python-input-0>", 3, 9};
         auto r = with(std::move(call));
         r.set_usage({1'500'000, 250, 1000, std::nullopt, std::nullopt, std::nullopt});
         return r;
     }},
    {"os call asking for stubs", goldens::OS_CALL_IMPORT_STUBS,
     [] {
         auto r = with(wire::os_call_to_wire(
             4294967295u, orvik::types::os::ImportStubs{{"numpy", "attrs"}}, false,
             orvik::types::Annotation::make("<python-input-0>", 0, 12)));
         r.max_suspensions = 1000;
         return r;
     }},
    {"os call with an empty path", goldens::OS_CALL_EXISTS,
     [] {
         return with(wire::os_call_to_wire(0, orvik::types::os::Exists{""}, true,
                                           orvik::types::Annotation::make("", 0, 0)));
     }},
    {"name lookup", goldens::NAME_LOOKUP,
     [] {
         auto r = with(wire::NameLookup{"json", sample_uuid(), wire::CallPosition{"m.py", 0, 0}});
         r.max_suspensions = 0;
         return r;
     }},
    {"bare name lookup", goldens::NAME_LOOKUP_BARE, [] { return with(wire::NameLookup{}); }},
    {"resolve futures", goldens::RESOLVE_FUTURES,
     [] {
         return with(
             wire::ResolveFutures{{1, 2, 128, 4294967295u}, wire::CallPosition{"f", 1, 2}});
     }},
    {"resolve no futures", goldens::RESOLVE_FUTURES_EMPTY,
     [] { return with(wire::ResolveFutures{}); }},
    {"complete at root 0", goldens::COMPLETE_ROOT_0,
     [] {
         auto r = with(wire::Complete{});
         r.max_suspensions = 1000;
         return r;
     }},
    {"complete at root 5", goldens::COMPLETE_ROOT_5,
     [] {
         wire::Complete complete;
         complete.root = 5;
         return with(std::move(complete));
     }},
    {"exception with frames and data", goldens::EXCEPTION_FULL,
     [] {
         wire::RaisedException e;
         e.exc_type = "UnicodeDecodeError";
         e.message = "";
         wire::StackFrame first = wire_frame("<python-input-3>", {1, 0}, {1, 12});
         first.frame_name = "<module>";
         first.preview_line = "b'\\xff'.decode()";
         first.hide_caret = true;
         wire::StackFrame second = wire_frame("", {0, 0}, {0, 0});
         second.frame_name = "";
         second.preview_line = "";
         second.hide_frame_name = true;
         e.traceback = {first, second};
         wire::UnicodeErrorData data;
         data.encoding = "utf-8";
         data.object.emplace<1>();
         data.start = 0;
         data.end = 1;
         data.reason = "invalid start byte";
         e.data.emplace();
         e.data->kind = std::move(data);
         auto r = with(wire::ExceptionOutcome{std::move(e)});
         r.feed_pending = false;
         r.max_suspensions = 7;
         r.max_feed_duration_micros = 0;
         r.max_turn_duration_micros = 1;
         r.max_total_sleep_micros = kU64Max;
         return r;
     }},
    {"exception with JSON data", goldens::EXCEPTION_JSON,
     [] {
         wire::RaisedException e;
         e.exc_type = "json.JSONDecodeError";
         e.message = "Expecting value: line 1 column 1 (char 0)";
         e.data.emplace();
         e.data->kind = wire::JsonErrorData{"Expecting value", "", 0, 1, 1};
         auto r = with(wire::ExceptionOutcome{std::move(e)});
         r.feed_pending = true;
         return r;
     }},
    {"exception with a text object", goldens::EXCEPTION_TEXT_OBJECT,
     [] {
         wire::RaisedException e;
         e.exc_type = "UnicodeEncodeError";
         wire::UnicodeErrorData data;
         data.object.emplace<2>("\xE2\x82\xAC");
         data.end = 1;
         e.data.emplace();
         e.data->kind = std::move(data);
         return with(wire::ExceptionOutcome{std::move(e)});
     }},
    {"type check report", goldens::TYPE_CHECK_REPORT,
     [] {
         auto r = with(wire::TypeCheckReport{"error[invalid-assignment]"});
         r.feed_pending = true;
         return r;
     }},
    {"empty type check report", goldens::TYPE_CHECK_REPORT_EMPTY,
     [] {
         auto r = with(wire::TypeCheckReport{});
         r.feed_pending = false;
         return r;
     }},
    {"dump", goldens::DUMP,
     [] { return with(wire::DumpOutput{hex("4F 52 56 49 4B 00 11 00 A0")}); }},
    {"empty dump", goldens::DUMP_EMPTY, [] { return with(wire::DumpOutput{}); }},
    {"error text", goldens::ERROR_TEXT,
     [] {
         auto r = wire::error_text_response("suspension payload could not be restored: x");
         r.max_suspensions = 0;
         return r;
     }},
    {"configuration error", goldens::CONFIGURATION_ERROR,
     [] { return with(wire::ConfigurationError{"invalid execution_clock"}); }},
    {"async calls", goldens::ASYNC_CALLS,
     [] {
         wire::FunctionCall call;
         call.function_name = "notify";
         call.args = {0};
         call.call_id = 3;
         wire::AsyncCalls calls;
         calls.calls.push_back(std::move(call));
         return with(std::move(calls));
     }},
    {"usage fields only", goldens::USAGE_ONLY,
     [] {
         wire::ServerResponse r;
         r.set_usage({kU64Max, 1, kU64Max, kU64Max, 0, 16384});
         r.script_name = "";
         r.feed_pending = true;
         r.execution_clock = -1;
         return r;
     }},
    {"answer of a Load", goldens::LOAD_ANSWER,
     [] {
         auto r = wire::ack_response();
         r.script_name = "a.py";
         r.max_suspensions = 1000;
         r.execution_clock = 0;
         return r;
     }},
};

// Every outcome, each presence rule: the measured length is the encoded length, and the bytes
// are those python3-protobuf writes for the same message.
TEST(ResponseOutcomes, MeasuredEncodedAndWrittenAsProtobufWrites) {
    for (const Case& c : kCases) {
        wire::ServerResponse response = c.build();
        std::vector<uint8_t> bytes = wire::encode_to_bytes(response);
        EXPECT_EQ(response.encoded_len(), bytes.size()) << c.name;
        EXPECT_EQ(to_hex(bytes), to_hex(hex(c.golden))) << c.name;
    }
}

}  // namespace
