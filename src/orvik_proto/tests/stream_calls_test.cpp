// Streamed calls of asynchronous host functions on a run stopped at a call: which calls leave as
// `async_calls` frames, and the failures the program sees where it made a call that could not
// be sent (the end-to-end cases are in streaming_e2e_test.py).
#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "orvik/bytecode/builder.h"
#include "orvik_proto/tests/stopped_run.h"
#include "orvik_proto/tests/recording_sink.h"
#include "orvik_proto/worker/print_buffer.h"
#include "orvik_proto/worker/session.h"
#include "orvik_proto/worker/suspension.h"
#include "orvik_types/names.h"

namespace stream_calls_test {

namespace wire = orvik::proto::wire;
namespace worker = orvik::proto::worker;
namespace types = orvik::types;
using orvik::Opcode;
using orvik::Operand;
using orvik::proto::testing::stopped_run;
using orvik::proto::testing::RecordingSink;

constexpr size_t kAsyncCallsOutcome = 13;  // index of AsyncCalls in ServerResponse::Outcome
constexpr size_t kPrintOutcome = 1;

struct Call {
    std::string name = "ext";
    bool is_async = false;
    bool eager = false;
    bool method = false;
    std::string argument = "arg";
};

orvik::RunStep call_step(Call c) {
    auto [graph, root] = types::OrvikGraph::single(types::node::String{std::move(c.argument)});
    std::optional<orvik::HostIdentity> object;
    if (c.method) object = orvik::HostIdentity{};
    return orvik::progress::FunctionCall{c.name,  types::GraphArgs::make(std::move(graph), {root}, {}).value(),
                                         5,       object,
                                         c.eager, c.is_async,
                                         orvik::PositionRecord{"<python-input-0>", 0, 6}};
}

struct Session {
    worker::WorkerSession session;
    Session(bool accepts, bool stream, std::vector<std::string> names) {
        session.accepts_streamed_calls = accepts;
        session.stream_async_calls = stream;
        for (std::string& name : names) session.async_function_names.insert(std::move(name));
    }
};

// The exception a step ended with, as "Type: message".
std::string error_text(orvik::RunStep& step, const orvik::LiveRun& run) {
    if (step) return "no error";
    types::RaisedException e = worker::host_exception_of(std::move(step.error()), run.state);
    return std::string(types::exc_type_name(e.exc_type)) + ": " + e.message.value_or("");
}

TEST(StreamCalls, OnlyQualifyingCallsLeaveAsAsyncCalls) {
    struct Case {
        const char* label;
        bool accepts, stream;
        std::vector<std::string> names;
        Call call;
        uint64_t streamed_before, max_suspensions;
        bool streamed;
    };
    const std::vector<Case> cases = {
        {"listed", true, true, {"ext"}, {}, 0, 10, true},
        {"host does not accept", false, true, {"ext"}, {}, 0, 10, false},
        {"feed does not ask", true, false, {"ext"}, {}, 0, 10, false},
        {"awaited at once", true, true, {"ext"}, {.eager = true}, 0, 10, false},
        {"awaited at once, marked", true, true, {}, {.is_async = true, .eager = true}, 0, 10, false},
        {"limit reached", true, true, {"ext"}, {}, 10, 10, false},
        {"limit reached, marked", true, true, {}, {.is_async = true}, 3, 3, false},
        {"one below the limit", true, true, {"ext"}, {}, 9, 10, true},
        {"not listed", true, true, {"other"}, {}, 0, 10, false},
        {"nothing listed", true, true, {}, {}, 0, 10, false},
        {"marked, nothing listed", true, true, {}, {.is_async = true}, 0, 10, true},
        {"a method of a host object, listed", true, true, {"ext"}, {.method = true}, 0, 10, false},
        {"a method of a host object, marked", true, true, {}, {.is_async = true, .method = true}, 0, 10, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Session s(c.accepts, c.stream, c.names);
        s.session.streamed_calls = c.streamed_before;
        auto run = stopped_run(c.max_suspensions);
        RecordingSink sink;
        worker::PrintBuffer prints(worker::WorkerSession::DEFAULT_PRINT_FLUSH_INTERVAL, sink);
        orvik::RunStep step = worker::stream_calls(s.session, *run, call_step(c.call), prints, sink);
        if (c.streamed) {
            ASSERT_EQ(sink.outcomes, std::vector<size_t>{kAsyncCallsOutcome});
            EXPECT_EQ(s.session.streamed_calls, c.streamed_before + 1);
            // The run went on past the call with a future as its value.
            EXPECT_FALSE(step && std::holds_alternative<orvik::progress::FunctionCall>(*step));
        } else {
            EXPECT_TRUE(sink.outcomes.empty());
            EXPECT_EQ(s.session.streamed_calls, c.streamed_before);
            ASSERT_TRUE(step.has_value());
            const auto* call = std::get_if<orvik::progress::FunctionCall>(&*step);
            ASSERT_NE(call, nullptr) << "the call is left for the suspension";
            EXPECT_EQ(call->args.graph.size(), 1u) << "with its arguments";
        }
    }
}

TEST(StreamCalls, TheFrameIsTheCallAlone) {
    Session s(true, true, {"ext"});
    auto run = stopped_run(10);
    RecordingSink sink;
    worker::PrintBuffer prints(worker::WorkerSession::DEFAULT_PRINT_FLUSH_INTERVAL, sink);
    (void)worker::stream_calls(s.session, *run, call_step({}), prints, sink);
    ASSERT_EQ(sink.frames.size(), 1u);
    wire::ServerResponse expected;
    wire::AsyncCalls calls;
    orvik::RunStep same = call_step({});
    const auto& f = std::get<orvik::progress::FunctionCall>(*same);
    calls.calls.push_back(worker::function_call_payload(f, f.args.graph.clone()));
    expected.outcome = std::move(calls);
    EXPECT_EQ(sink.frames[0], wire::encode_to_bytes(expected)) << "one call, no usage figures";
}

TEST(StreamCalls, ACallThatCannotBeSentRaisesWhereItWasMade) {
    auto broken = [] { return wire::FrameError{wire::FrameError::Io{EPIPE}}; };
    struct Case {
        const char* label;
        bool pending_print;
        std::string message;
        std::vector<size_t> sent;  // outcomes of the frames tried, in order
    };
    const std::vector<Case> cases = {
        {"the call's send fails", false, "failed to send call to host: " + broken().to_string(), {kAsyncCallsOutcome}},
        {"the pending print output's send fails", true,
         "failed to stream print output: " + broken().to_string(), {kPrintOutcome}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Session s(true, true, {"ext"});
        auto run = stopped_run(10);
        RecordingSink sink;
        worker::PrintBuffer prints(worker::WorkerSession::DEFAULT_PRINT_FLUSH_INTERVAL, sink, [] { return 0; });
        if (c.pending_print) {
            ASSERT_TRUE(prints.write(1, "before").has_value());
        }
        ASSERT_TRUE(sink.outcomes.empty());
        sink.fail_next = broken();
        orvik::RunStep step = worker::stream_calls(s.session, *run, call_step({}), prints, sink);
        EXPECT_EQ(error_text(step, *run), "RuntimeError: " + c.message);
        EXPECT_EQ(sink.outcomes, c.sent) << "a call whose print output failed is not sent";
        EXPECT_EQ(s.session.streamed_calls, 1u) << "a failed call counts";
    }
}

TEST(StreamCalls, ACallTooLargeForAFrameIsNotSent) {
    Session s(true, true, {"ext"});
    auto run = stopped_run(10);
    RecordingSink sink;
    worker::PrintBuffer prints(worker::WorkerSession::DEFAULT_PRINT_FLUSH_INTERVAL, sink, [] { return 0; });
    ASSERT_TRUE(prints.write(1, "before").has_value());
    orvik::RunStep step =
        worker::stream_calls(s.session, *run, call_step({.argument = std::string(wire::MAX_FRAME_LEN, 'a')}), prints, sink);
    // The call's frame: its key and length, the call's name, argument, id, arena and position.
    const std::string text = error_text(step, *run);
    const std::string prefix = "RuntimeError: argument frame of ";
    ASSERT_EQ(text.substr(0, prefix.size()), prefix) << text;
    const uint64_t length = std::stoull(text.substr(prefix.size()));
    EXPECT_GT(length, wire::MAX_FRAME_LEN);
    EXPECT_LT(length, wire::MAX_FRAME_LEN + 256) << "the argument and a little framing";
    EXPECT_EQ(text, prefix + std::to_string(length) + " bytes exceeds the maximum of 268435456 bytes");
    EXPECT_TRUE(sink.outcomes.empty()) << "neither the call nor the print output went out";
    EXPECT_EQ(prints.pending(), 6u);
    EXPECT_EQ(s.session.streamed_calls, 1u);
}

}  // namespace stream_calls_test
