// Feeds through the session: the checks before the run, the run and its answer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orvik_proto/tests/hex.h"
#include "orvik_proto/tests/recording_sink.h"
#include "orvik_proto/worker/session.h"

namespace {

namespace wire = orvik::proto::wire;
namespace worker = orvik::proto::worker;
namespace types = orvik::types;
using orvik::proto::testing::RecordingSink;
using orvik::proto::testing::to_hex;
using worker::WorkerSession;

template <class T>
wire::ClientRequest request(T kind) {
    wire::ClientRequest r;
    r.kind = std::move(kind);
    return r;
}

wire::Configure configure(bool type_check = false) {
    wire::Configure c;
    c.protocol_version = 9;
    c.script_name = "main.py";
    c.type_check = type_check;
    return c;
}

wire::Feed feed(std::string code) {
    wire::Feed f;
    f.code = std::move(code);
    return f;
}

// A configured session and the answers of its requests.
struct Session {
    WorkerSession session;
    explicit Session(bool type_check = false) {
        RecordingSink sink;
        EXPECT_TRUE(session.handle_request(request(configure(type_check)), sink).has_value());
    }
    // The decoded-form answer is not needed here: the last frame's bytes, and the response
    // the session built, are compared through the wire encoding.
    std::vector<uint8_t> answer(wire::Feed f, RecordingSink* keep = nullptr) {
        RecordingSink local;
        RecordingSink& sink = keep ? *keep : local;
        auto result = session.handle_request(request(std::move(f)), sink);
        EXPECT_TRUE(result.has_value());
        EXPECT_FALSE(sink.frames.empty());
        return sink.frames.empty() ? std::vector<uint8_t>{} : sink.frames.back();
    }
    bool ready() const { return std::holds_alternative<worker::state::Ready>(session.state); }
};

wire::Arena arena(std::vector<types::OrvikNode> nodes) {
    wire::Arena a;
    a.nodes = std::move(nodes);
    return a;
}

// The bytes of a RuntimeError answer with this message (feed_pending false, the figures of a
// session that has not run code).
std::string refusal_bytes(std::string_view message) {
    wire::ServerResponse r = wire::runtime_error_response(message);
    r.feed_pending = false;
    r.set_usage(wire::UsageFigures{0, 0, 1000, std::nullopt, std::nullopt, std::nullopt});
    return to_hex(wire::encode_to_bytes(r));
}

TEST(Feed, EmptyCodeCompletesWithNoneExactly) {
    Session s;
    EXPECT_EQ(to_hex(s.answer(feed(""))), "32 08 12 06 08 01 12 02 12 00 B0 01 E8 07");
    EXPECT_TRUE(s.ready());
    // The empty feed used no input number: the next feed is <python-input-0>.
    auto& ready = std::get<worker::state::Ready>(s.session.state);
    EXPECT_EQ(ready.repl.next_input_id, 0u);
}

TEST(Feed, InputsAreCheckedBeforeTheRun) {
    struct Case {
        std::optional<std::vector<types::OrvikNode>> values;
        std::vector<wire::NamedRef> inputs;
        const char* message;
    };
    const std::vector<types::OrvikNode> three = {types::node::None{}, types::node::Int{1}, types::node::Int{2}};
    const Case cases[] = {
        {three, {{"x", 5}}, "invalid inputs: invalid value for Arena: value root 5 is out of range for an arena of 3 nodes"},
        {three, {{"x", 3}}, "invalid inputs: invalid value for Arena: value root 3 is out of range for an arena of 3 nodes"},
        {std::nullopt, {{"x", 0}}, "invalid inputs: invalid value for Arena: value root 0 is out of range for an arena of 0 nodes"},
        {std::vector<types::OrvikNode>{types::node::List{{0}}}, {},
         "invalid inputs: invalid value for Arena: value node 0 references node 0, which is not below it"},
    };
    for (const Case& c : cases) {
        Session s;
        wire::Feed f = feed("x");
        if (c.values) f.values = arena(*c.values);
        f.inputs = c.inputs;
        const std::string expected = refusal_bytes(std::string("protocol violation: ") + c.message);
        EXPECT_EQ(to_hex(s.answer(std::move(f))), expected) << c.message;
        EXPECT_TRUE(s.ready());
        EXPECT_EQ(std::get<worker::state::Ready>(s.session.state).repl.next_input_id, 0u);
    }
}

TEST(Feed, InputsAreBoundToGlobals) {
    Session s;
    wire::Feed f = feed("y = x\nx");
    f.values = arena({types::node::String{"a text longer than fifteen bytes"}, types::node::Int{7}});
    f.inputs = {{"x", 1}, {"z", 0}};
    wire::ServerResponse expected;
    expected.outcome = wire::Complete{0, types::OrvikGraph::single(types::node::Int{7}).first};
    const std::vector<uint8_t> got = s.answer(std::move(f));
    // The answer starts with the completion outcome; the usage figures follow.
    const std::vector<uint8_t> outcome = wire::encode_to_bytes(expected);
    ASSERT_GE(got.size(), outcome.size());
    EXPECT_EQ(to_hex(std::vector<uint8_t>(got.begin(), got.begin() + static_cast<long>(outcome.size()))),
              to_hex(outcome));
    // Globals stay for the next feed; a long text comes back whole.
    wire::ServerResponse text;
    text.outcome = wire::Complete{0, types::OrvikGraph::single(types::node::String{"a text longer than fifteen bytes"}).first};
    const std::vector<uint8_t> again = s.answer(feed("z"));
    const std::vector<uint8_t> text_outcome = wire::encode_to_bytes(text);
    EXPECT_EQ(to_hex(std::vector<uint8_t>(again.begin(), again.begin() + static_cast<long>(text_outcome.size()))),
              to_hex(text_outcome));
}

TEST(Feed, HashedInputsAndAnInputThatCannotComeIn) {
    Session s;
    // A dict input comes in as a dict (an equal key again keeps the later value) and goes back out.
    wire::Feed f = feed("d");
    f.values = arena({types::node::String{"k"}, types::node::Int{1}, types::node::Int{2},
                      types::node::Dict{{{0, 1}, {0, 2}}}});
    f.inputs = {{"d", 3}};
    wire::ServerResponse expected;
    std::vector<types::OrvikNode> nodes = {types::node::String{"k"}, types::node::Int{2},
                                           types::node::Dict{{{0, 1}}}};
    expected.outcome = wire::Complete{2, *types::OrvikGraph::from_nodes(std::move(nodes))};
    const std::vector<uint8_t> outcome = wire::encode_to_bytes(expected);
    const std::vector<uint8_t> got = s.answer(std::move(f));
    ASSERT_GE(got.size(), outcome.size());
    EXPECT_EQ(to_hex(std::vector<uint8_t>(got.begin(), got.begin() + static_cast<long>(outcome.size()))),
              to_hex(outcome));
    // A Repr node is no input: the feed raises RuntimeError "invalid input type: ...".
    wire::Feed bad = feed("x");
    bad.values = arena({types::node::Repr{"<object>"}});
    bad.inputs = {{"x", 0}};
    const auto refused = s.answer(std::move(bad));
    EXPECT_NE(std::string(refused.begin(), refused.end())
                  .find("invalid input type: 'Repr' is not a valid input value"),
              std::string::npos);
    EXPECT_TRUE(s.ready());
}

TEST(Feed, CompileErrorsAndInputNumbers) {
    Session s;
    // Each feed with code takes the next number, failing ones included; the syntax error's frame
    // names its own input.
    s.answer(feed("1"));
    const auto first = s.answer(feed("("));
    const auto second = s.answer(feed("x = ("));
    auto has = [](const std::vector<uint8_t>& bytes, std::string_view text) {
        return std::string(bytes.begin(), bytes.end()).find(text) != std::string::npos;
    };
    EXPECT_TRUE(has(first, "<python-input-1>"));
    EXPECT_TRUE(has(first, "SyntaxError"));
    EXPECT_TRUE(has(second, "<python-input-2>"));
    EXPECT_TRUE(s.ready());
    EXPECT_EQ(std::get<worker::state::Ready>(s.session.state).repl.next_input_id, 3u);

    // An input name that is no identifier is refused before the source is parsed.
    wire::Feed bad = feed("(");
    bad.values = arena({types::node::Int{1}});
    bad.inputs = {{"1x", 0}};
    const auto refused = s.answer(std::move(bad));
    EXPECT_TRUE(has(refused, "Input name '1x' not a valid identifier"));
    EXPECT_FALSE(has(refused, "<python-input-"));
}

TEST(Feed, SourceLimitsAndSettings) {
    Session s;
    // Longer than the pre-scan threshold (4096 bytes), nested past its 200 levels.
    wire::Feed deep = feed(std::string(2100, '(') + "1" + std::string(2100, ')'));
    deep.async_functions = {"fetch", "fetch", "store"};
    deep.stream_async_calls = true;
    const auto answer = s.answer(std::move(deep));
    EXPECT_NE(std::string(answer.begin(), answer.end()).find("Source is too deeply nested"), std::string::npos);
    EXPECT_TRUE(s.ready());
    // The streaming settings stay although the feed failed.
    EXPECT_TRUE(s.session.stream_async_calls);
    EXPECT_EQ(s.session.async_function_names.size(), 2u);
    EXPECT_TRUE(s.session.async_function_names.contains("fetch"));
    // A non-empty cwd becomes the interpreter's directory; an empty one leaves it.
    wire::Feed moved = feed("");
    moved.cwd = "/data";
    s.answer(std::move(moved));
    s.answer(feed(""));
    EXPECT_EQ(std::get<worker::state::Ready>(s.session.state).repl.cwd.view(), "/data");
}

bool has(const std::vector<uint8_t>& bytes, std::string_view text) {
    return std::string(bytes.begin(), bytes.end()).find(text) != std::string::npos;
}

constexpr std::string_view kSyntaxReport =
    "error[invalid-syntax]: Expected `,`, found int\n --> main.py:1:9\n  |\n1 | print(1 2)\n  |         ^\n\n";

TEST(Feed, TypeCheckedFeedsAnswerTheirDiagnosticsOrRun) {
    Session s(/*type_check=*/true);
    // A syntax error: the report (outcome field 8) and no run; the input number is not taken.
    RecordingSink sink;
    const auto report = s.answer(feed("print('ran')\nprint(1 2)\n"), &sink);
    EXPECT_EQ(sink.frames.size(), 1u) << "nothing was printed";
    EXPECT_EQ(report[0], 0x42);
    EXPECT_TRUE(has(report, "error[invalid-syntax]: Expected `,`, found int\n --> main.py:2:9\n"));
    EXPECT_TRUE(s.ready());
    EXPECT_EQ(std::get<worker::state::Ready>(s.session.state).repl.next_input_id, 0u);
    EXPECT_FALSE(s.session.type_check->pending_code.has_value());

    // A clean feed is run and joins the context: its imports the prelude, its code the stubs.
    const auto ran = s.answer(feed("import json\nx = 1\n"));
    EXPECT_EQ(ran[0], 0x32) << "a completion";
    EXPECT_EQ(s.session.type_check->import_prelude, "import json\n");
    EXPECT_EQ(s.session.type_check->repl_stub_source, "\nimport json\nx = 1\n");
    EXPECT_EQ(s.session.type_check->pending_imports, "");

    // Behind that context the same error is reported at the user's own line and column.
    const auto again = s.answer(feed("print(1 2)\n"));
    EXPECT_EQ(again[0], 0x42);
    EXPECT_TRUE(has(again, kSyntaxReport));

    // A feed that fails at run time does not join the context.
    EXPECT_TRUE(has(s.answer(feed("import re\n1 / 0\n")), "ZeroDivisionError"));
    EXPECT_EQ(s.session.type_check->import_prelude, "import json\n");

    // skip_type_check: the code runs into its SyntaxError.
    wire::Feed skipped = feed("print(1 2)\n");
    skipped.skip_type_check = true;
    EXPECT_TRUE(has(s.answer(std::move(skipped)), "SyntaxError"));
}

TEST(Feed, ModulesWithoutStubsAreAskedForThenTheFeedRuns) {
    Session s(/*type_check=*/true);
    // json is in the stub archive; pkg and other are not: the host is asked for both, the
    // position being the first unknown import's.
    const auto asked = s.answer(feed("import json\nimport pkg.sub, other\n"));
    ASSERT_TRUE(std::holds_alternative<worker::state::AwaitingStubs>(s.session.state));
    EXPECT_TRUE(has(asked, "<python-input-0>"));
    const auto& pending = std::get<worker::state::AwaitingStubs>(s.session.state).feed;
    EXPECT_EQ(pending.asked_modules, (std::vector<std::string>{"pkg", "other"}));

    // The answer (not handled: no stubs) makes both known; the feed is checked and run: it
    // stops at its import of pkg, which the interpreter asks the host for.
    wire::ResumeCall answer{4294967295u, wire::ExtFunctionResult{}, {}};
    answer.result->kind.emplace<5>();
    RecordingSink sink;
    ASSERT_TRUE(s.session.handle_request(request(std::move(answer)), sink).has_value());
    ASSERT_FALSE(sink.frames.empty());
    EXPECT_TRUE(has(sink.frames.back(), "pkg"));
    EXPECT_TRUE(std::holds_alternative<worker::state::Suspended>(s.session.state));
    EXPECT_EQ(s.session.type_check->known_modules, (std::vector<std::string>{"pkg", "other"}));
    RecordingSink aborted;
    wire::RaisedException stop;
    stop.exc_type = "KeyboardInterrupt";
    ASSERT_TRUE(s.session.handle_request(request(wire::AbortFeed{std::move(stop)}), aborted).has_value());
    EXPECT_TRUE(s.ready());

    // Known now: the next feed importing them is checked at once (here: its syntax error).
    const auto report = s.answer(feed("import other\nprint(1 2)\n"));
    EXPECT_EQ(report[0], 0x42);
    EXPECT_TRUE(s.ready());
}

TEST(Feed, TheCheckersFailureIsAProtocolViolation) {
    {
        wire::Configure c = configure(true);
        c.script_name = "repl_type_stubs.pyi";
        c.type_check_stubs = "x: int\n";
        WorkerSession fresh;
        RecordingSink sink;
        ASSERT_TRUE(fresh.handle_request(request(std::move(c)), sink).has_value());
        RecordingSink answer;
        ASSERT_TRUE(fresh.handle_request(request(feed("x\n")), answer).has_value());
        EXPECT_TRUE(has(answer.frames.back(),
                        "protocol violation: type checker failed: script `repl_type_stubs.pyi` collides with the "
                        "type stubs file `repl_type_stubs.pyi`"));
        EXPECT_TRUE(std::holds_alternative<worker::state::Ready>(fresh.state));
    }
}

TEST(Feed, NotReadyIsRefused) {
    WorkerSession unconfigured;
    RecordingSink sink;
    ASSERT_TRUE(unconfigured.handle_request(request(feed("1")), sink).has_value());
    EXPECT_NE(std::string(sink.frames[0].begin(), sink.frames[0].end()).find("session has not been configured"),
              std::string::npos);
}

}  // namespace
