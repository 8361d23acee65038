#include "orvik_proto/worker/session.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "orvik/bytecode/builder.h"
#include "orvik_proto/worker/suspension.h"
#include "orvik_proto/tests/hex.h"
#include "orvik_proto/tests/recording_sink.h"

namespace session_test {

namespace wire = orvik::proto::wire;
namespace worker = orvik::proto::worker;
namespace types = orvik::types;
using orvik::proto::testing::to_hex;
using worker::RequestOutcome;
using worker::WorkerSession;

using orvik::proto::testing::RecordingSink;

template <class T>
wire::ClientRequest request(T kind) {
    wire::ClientRequest r;
    r.kind = std::move(kind);
    return r;
}

wire::Configure configure(uint32_t version = 9) {
    wire::Configure c;
    c.protocol_version = version;
    c.script_name = "main.py";
    return c;
}

// The one answer of a request and the handler's outcome.
struct Answer {
    worker::HandlerResult result;
    std::vector<std::vector<uint8_t>> frames;
    std::vector<orvik::alloc::SessionLimits> limit_updates;

    std::string hex() const { return frames.size() == 1 ? to_hex(frames[0]) : "frames: " + std::to_string(frames.size()); }
};

Answer handle(WorkerSession& session, wire::ClientRequest r) {
    RecordingSink sink;
    auto result = session.handle_request(std::move(r), sink);
    return {std::move(result), std::move(sink.frames), std::move(sink.limit_updates)};
}

// The bytes of a RuntimeError answer with the given message and tail fields, built independently
// of the session (response encoding is checked against python3-protobuf elsewhere).
std::string runtime_error_bytes(std::string_view message, std::optional<bool> feed_pending,
                                std::optional<wire::UsageFigures> usage = std::nullopt) {
    wire::ServerResponse r = wire::runtime_error_response(message);
    r.feed_pending = feed_pending;
    if (usage) r.set_usage(*usage);
    return to_hex(wire::encode_to_bytes(r));
}

wire::UsageFigures default_usage() { return {0, 0, 1000, std::nullopt, std::nullopt, std::nullopt}; }

worker::Repl plain_repl() {
    worker::TrackerLimits limits;
    limits.max_suspensions = 1000;
    return worker::Repl("main.py", worker::ResourceTracker(limits), 4096, 120);
}

// A run stopped for the host with `progress`, its machine over a module that returns None.
worker::RunOutcome suspended_outcome(orvik::RunProgress progress) {
    orvik::CodeBuilder b;
    EXPECT_TRUE(b.emit(orvik::Opcode::LoadNone, orvik::Operand::none()).has_value());
    EXPECT_TRUE(b.emit(orvik::Opcode::ReturnValue, orvik::Operand::none()).has_value());
    auto code = std::make_shared<const orvik::Code>(std::move(b).build());
    auto run = std::make_unique<orvik::LiveRun>(plain_repl(), std::move(code), std::vector<orvik::Value>{});
    return worker::make_run_outcome(std::move(run), std::move(progress));
}

worker::RunOutcome name_lookup_outcome() {
    return suspended_outcome(orvik::progress::NameLookup{"x", {}, orvik::lookup_scope::Namespace{0, true}});
}

// A session in each state, for the tables below.
enum class At { Unconfigured, Configured, Ready, Suspended, AwaitingStubs };

std::unique_ptr<WorkerSession> session_at(At at) {
    auto s = std::make_unique<WorkerSession>();
    switch (at) {
    case At::Unconfigured: break;
    case At::Configured:
        s->state.emplace<worker::state::Configured>(worker::state::Configured{configure()});
        break;
    case At::Ready: s->state.emplace<worker::state::Ready>(worker::state::Ready{plain_repl()}); break;
    case At::Suspended:
        s->state.emplace<worker::state::Suspended>(worker::state::Suspended{
            name_lookup_outcome()});
        break;
    case At::AwaitingStubs:
        s->state.emplace<worker::state::AwaitingStubs>(worker::state::AwaitingStubs{
            worker::PendingFeed{"import numpy", {}, {"numpy"}, plain_repl()}});
        break;
    }
    return s;
}

size_t state_index(At at) { return static_cast<size_t>(at); }

TEST(Dispatch, RequestsThatNeedNoSession) {
    auto s = session_at(At::Ready);
    // A request with no kind: no usage figures and no feed_pending, the session untouched.
    Answer none = handle(*s, wire::ClientRequest{});
    EXPECT_EQ(none.result, RequestOutcome::Continue);
    EXPECT_EQ(none.hex(), runtime_error_bytes("protocol violation: request has no kind", std::nullopt));
    EXPECT_TRUE(std::holds_alternative<worker::state::Ready>(s->state));

    Answer noop = handle(*s, request(wire::Noop{}));
    EXPECT_EQ(noop.result, RequestOutcome::Continue);
    EXPECT_TRUE(noop.frames.empty());

    Answer shutdown = handle(*s, request(wire::Shutdown{}));
    EXPECT_EQ(shutdown.result, RequestOutcome::Stop);
    EXPECT_EQ(shutdown.hex(), "52 00");  // sent directly: no usage figures
}

TEST(Dispatch, RefusalsBySessionState) {
    const std::string not_configured = "protocol violation: session has not been configured";
    const std::string exists = "protocol violation: Configure while a session already exists";
    const std::string install = "dependency installation is only supported by the CPython worker";
    const std::string not_ready = "protocol violation: Feed without a session ready for input";
    struct Case {
        At at;
        std::function<wire::ClientRequest()> make;
        std::string message;
        bool pending;
        bool usage;
        At after;
    };
    auto install_request = [] { return request(wire::InstallDependencies{{"numpy"}}); };
    auto configure_request = [] { return request(configure()); };
    auto dump_request = [] { return request(wire::Dump{}); };
    auto feed_request = [] { return request(wire::Feed{}); };
    const Case cases[] = {
        {At::Unconfigured, install_request, install, false, false, At::Unconfigured},
        {At::Configured, install_request, install, false, false, At::Configured},
        {At::Ready, install_request, install, false, true, At::Ready},
        {At::Suspended, install_request, install, true, true, At::Suspended},
        {At::AwaitingStubs, install_request, install, true, true, At::AwaitingStubs},
        {At::Configured, configure_request, exists, false, false, At::Configured},
        {At::Ready, configure_request, exists, false, true, At::Ready},
        {At::Suspended, configure_request, exists, true, true, At::Suspended},
        {At::AwaitingStubs, configure_request, exists, true, true, At::AwaitingStubs},
        {At::Unconfigured, dump_request, not_configured, false, false, At::Unconfigured},
        {At::AwaitingStubs, dump_request, "cannot dump while a feed awaits its module stubs", true,
         true, At::AwaitingStubs},
        {At::Unconfigured, feed_request, not_configured, false, false, At::Unconfigured},
        {At::Suspended, feed_request, not_ready, true, true, At::Suspended},
        {At::AwaitingStubs, feed_request, not_ready, true, true, At::AwaitingStubs},
        {At::Ready, [] { return request(wire::ResumeCall{}); },
         "protocol violation: ResumeCall without a suspended function/OS call", false, true,
         At::Ready},
        {At::Suspended, [] { return request(wire::ResumeCall{}); },
         "protocol violation: ResumeCall without a suspended function/OS call", true, true,
         At::Suspended},
        {At::Unconfigured, [] { return request(wire::ResumeNameLookup{}); },
         "protocol violation: ResumeNameLookup without a suspended name lookup", false, false,
         At::Unconfigured},
        {At::Ready, [] { return request(wire::ResumeFutures{}); },
         "protocol violation: ResumeFutures without suspended futures", false, true, At::Ready},
        {At::Configured, [] { return request(wire::AbortFeed{}); },
         "protocol violation: AbortFeed without a suspended feed", false, false, At::Configured},
        {At::Ready, [] { return request(wire::Load{}); },
         "protocol violation: Load requires a session that has not started (a feed has already "
         "run)",
         false, true, At::Ready},
        {At::Suspended, [] { return request(wire::Load{}); },
         "protocol violation: Load requires a session that has not started (a feed has already "
         "run)",
         true, true, At::Suspended},
    };
    for (const Case& c : cases) {
        auto s = session_at(c.at);
        Answer a = handle(*s, c.make());
        SCOPED_TRACE(c.message);
        SCOPED_TRACE(static_cast<int>(c.at));
        EXPECT_EQ(a.result, RequestOutcome::Continue);
        EXPECT_EQ(a.hex(), runtime_error_bytes(c.message, c.pending,
                                               c.usage ? std::optional(default_usage()) : std::nullopt));
        EXPECT_EQ(s->state.index(), state_index(c.after));
    }
}

TEST(Dispatch, DumpAnswersTheSnapshotAndLeavesTheSessionAsItWas) {
    // A configured session gets its interpreter state built first, then the writer answers.
    const std::pair<At, At> cases[] = {
        {At::Configured, At::Ready}, {At::Ready, At::Ready}, {At::Suspended, At::Suspended}};
    for (auto [at, after] : cases) {
        SCOPED_TRACE(static_cast<int>(at));
        auto s = session_at(at);
        Answer a = handle(*s, request(wire::Dump{}));
        EXPECT_EQ(a.result, RequestOutcome::Continue);
        ASSERT_EQ(a.frames.size(), 1u);
        // Field 9, the dump outcome, whose snapshot begins with the envelope "ORVIK\0" and 17.
        const std::string hex = to_hex(a.frames[0]);
        EXPECT_EQ(hex.substr(0, 3), "4A ");
        EXPECT_NE(hex.find("4F 52 56 49 4B 00 11 00"), std::string::npos) << hex.substr(0, 60);
        EXPECT_EQ(s->state.index(), state_index(after));
    }
}

TEST(Configure, AcceptedThenStoredUntilTheInterpreterIsBuilt) {
    WorkerSession s;
    wire::Configure c = configure();
    c.print_flush_interval_ms = 1500;
    c.accepts_streamed_calls = true;
    c.limits = wire::ResourceLimits{};
    c.limits->max_memory_bytes = 0;
    c.type_check = true;
    Answer a = handle(s, request(std::move(c)));
    EXPECT_EQ(a.result, RequestOutcome::Continue);
    EXPECT_EQ(a.hex(), "52 00 F0 01 00");  // no usage figures before the interpreter exists
    ASSERT_TRUE(std::holds_alternative<worker::state::Configured>(s.state));
    EXPECT_EQ(s.print_flush_interval, (worker::Duration{1, 500'000'000}));
    EXPECT_TRUE(s.accepts_streamed_calls);
    EXPECT_FALSE(s.legacy_binary_writes);
    // The memory limit follows the stored Configure until the interpreter state is built.
    auto limits = s.session_limits();
    EXPECT_EQ(limits.max_memory_bytes, 0u);
    EXPECT_TRUE(limits.type_check);
}

TEST(Configure, ProtocolVersions) {
    struct Case {
        uint32_t version;
        bool accepted;
        bool legacy;
        const char* hint;
    };
    const Case cases[] = {
        {6, false, false, "try updating to a newer client version"},
        {0, false, false, "try updating to a newer client version"},
        {7, true, true, nullptr},
        {8, true, true, nullptr},
        {9, true, false, nullptr},
        {10, false, false, "make sure you are using the correct client version"},
        {4294967295u, false, false, "make sure you are using the correct client version"},
    };
    for (const Case& c : cases) {
        WorkerSession s;
        wire::Configure request_configure = configure(c.version);
        request_configure.first = wire::Load{};  // dropped unrun after a version refusal
        Answer a = handle(s, request(std::move(request_configure)));
        if (c.accepted) {
            EXPECT_EQ(a.result, RequestOutcome::Continue);
            EXPECT_TRUE(std::holds_alternative<worker::state::Configured>(s.state));
            EXPECT_EQ(s.legacy_binary_writes, c.legacy) << c.version;
            continue;
        }
        EXPECT_EQ(a.result, RequestOutcome::StopAfterError) << c.version;
        EXPECT_EQ(a.hex(), to_hex(wire::encode_to_bytes(wire::error_text_response(fmt::format(
                               "unsupported protocol version {} (server supports protocol "
                               "versions 7 to 9, {})",
                               c.version, c.hint)))));
        EXPECT_TRUE(std::holds_alternative<worker::state::Unconfigured>(s.state));
        EXPECT_TRUE(a.limit_updates.empty());
    }
    // Checked before the session's state, and answered with the session's usage figures.
    auto ready = session_at(At::Ready);
    Answer a = handle(*ready, request(configure(10)));
    EXPECT_EQ(a.result, RequestOutcome::StopAfterError);
    auto expected = wire::error_text_response(
        "unsupported protocol version 10 (server supports protocol versions 7 to 9, make sure "
        "you are using the correct client version)");
    expected.set_usage(default_usage());
    EXPECT_EQ(a.hex(), to_hex(wire::encode_to_bytes(expected)));
    EXPECT_TRUE(std::holds_alternative<worker::state::Ready>(ready->state));
}

TEST(Configure, RefusedSettingsLeaveNothingBehind) {
    auto bad_zone = [] {
        wire::OsPolicy p;
        p.timezone.emplace();
        p.timezone->zone.emplace<2>("Mars/Olympus");
        return p;
    };
    struct Case {
        std::function<void(wire::Configure&)> set;
        const char* message;
    };
    const Case cases[] = {
        {[](wire::Configure& c) { c.execution_clock = 1; }, "CPU execution clock is unavailable"},
        {[](wire::Configure& c) { c.execution_clock = 2; }, "invalid execution_clock"},
        {[](wire::Configure& c) { c.execution_clock = 4294967295u; }, "invalid execution_clock"},
        // The clock is checked before the policy.
        {[&](wire::Configure& c) {
             c.execution_clock = 2;
             c.os_policy = bad_zone();
         },
         "invalid execution_clock"},
        {[&](wire::Configure& c) { c.os_policy = bad_zone(); },
         "invalid os_policy: invalid value for SandboxTimeZone.named: unknown timezone "
         "'Mars/Olympus'"},
        {[](wire::Configure& c) {
             c.os_policy.emplace();
             c.os_policy->random_start.emplace<3>();
         },
         "invalid os_policy: missing required field RandomSeed.value"},
        // Stubs nested deeper than the parse entry's limits; syntax errors in them pass.
        {[](wire::Configure& c) { c.type_check_stubs = std::string(5000, '[') + std::string(5000, ']'); },
         "invalid type_check_stubs: Source is too deeply nested"},
    };
    for (const Case& c : cases) {
        WorkerSession s;
        wire::Configure refused = configure(8);
        refused.print_flush_interval_ms = 1500;
        refused.accepts_streamed_calls = true;
        refused.first = wire::Load{};
        c.set(refused);
        Answer a = handle(s, request(std::move(refused)));
        wire::ServerResponse expected = worker::configuration_error_response(c.message);
        EXPECT_EQ(a.hex(), to_hex(wire::encode_to_bytes(expected))) << c.message;
        EXPECT_EQ(a.result, RequestOutcome::Continue);
        // Nothing of the refused Configure stays: not its interval, flags, policy or protocol,
        // and its first action did not run.
        EXPECT_TRUE(std::holds_alternative<worker::state::Unconfigured>(s.state));
        EXPECT_EQ(s.print_flush_interval, WorkerSession::DEFAULT_PRINT_FLUSH_INTERVAL);
        EXPECT_FALSE(s.accepts_streamed_calls);
        EXPECT_FALSE(s.legacy_binary_writes);
        EXPECT_EQ(s.os_policy, types::SandboxPolicy{});
        EXPECT_TRUE(a.limit_updates.empty());
    }
    // A valid Configure is accepted afterwards.
    WorkerSession s;
    wire::Configure bad = configure();
    bad.execution_clock = 2;
    handle(s, request(std::move(bad)));
    wire::Configure good = configure();
    good.execution_clock = 0;
    good.os_policy.emplace();
    good.os_policy->timezone.emplace();
    good.os_policy->timezone->zone.emplace<2>("Europe/Paris");
    Answer a = handle(s, request(std::move(good)));
    EXPECT_EQ(a.hex(), "52 00 F0 01 00");
    EXPECT_EQ(std::get<types::DatabaseZone>(s.os_policy.timezone).name, "Europe/Paris");
}

TEST(Configure, FlushIntervals) {
    struct Case {
        std::optional<uint32_t> millis;
        worker::Duration expected;
    };
    const Case cases[] = {
        {std::nullopt, {0, 5'000'000}},
        {0, {0, 0}},
        {1500, {1, 500'000'000}},
        {999, {0, 999'000'000}},
        {4294967295u, {4294967, 295'000'000}},
    };
    for (const Case& c : cases) {
        WorkerSession s;
        wire::Configure conf = configure();
        conf.print_flush_interval_ms = c.millis;
        handle(s, request(std::move(conf)));
        EXPECT_EQ(s.print_flush_interval, c.expected);
    }
}

TEST(EnsureRepl, BuildsTheInterpreterStateFromTheStoredConfigure) {
    WorkerSession s;
    EXPECT_EQ(to_hex(wire::encode_to_bytes(*s.ensure_repl())),
              runtime_error_bytes("protocol violation: session has not been configured", std::nullopt));

    wire::Configure c = configure(8);
    c.script_name = "tool.py";
    c.type_check = true;
    c.type_check_stubs = "def f() -> int: ...\n";
    c.type_check_color = true;
    c.type_check_format = 5;
    c.assert_message_annotations = 0;
    c.limits.emplace();
    c.limits->max_memory_bytes = 64 << 20;
    c.limits->gc_interval = 500;
    c.limits->max_feed_duration_micros = 1'500'000;
    c.limits->max_turn_duration_micros = 7;
    c.limits->max_total_sleep_micros = 0;
    c.limits->max_recursion_depth = 50;
    c.limits->max_suspensions = 0;
    c.os_policy.emplace();
    c.os_policy->process_time.emplace<2>();
    handle(s, request(std::move(c)));
    EXPECT_EQ(s.ensure_repl(), std::nullopt);

    ASSERT_TRUE(std::holds_alternative<worker::state::Ready>(s.state));
    const worker::Repl& repl = std::get<worker::state::Ready>(s.state).repl;
    EXPECT_EQ(repl.script_name.view(), "tool.py");
    EXPECT_EQ(s.script_name, "tool.py");
    EXPECT_EQ(repl.options.source_scan_threshold, 4096u);
    EXPECT_TRUE(repl.options.assert_message_annotations.off());
    EXPECT_TRUE(repl.legacy_binary_writes);
    EXPECT_TRUE(std::holds_alternative<types::policy::Elapsed>(repl.os_policy->process_time));
    const worker::TrackerLimits& limits = repl.heap.tracker().limits;
    EXPECT_EQ(limits.max_memory, 64u << 20);
    EXPECT_EQ(limits.gc_interval, 500u);
    EXPECT_EQ(limits.max_feed_duration, (worker::Duration{1, 500'000'000}));
    EXPECT_EQ(limits.max_turn_duration, (worker::Duration{0, 7000}));
    EXPECT_EQ(limits.max_total_sleep, (worker::Duration{0, 0}));
    EXPECT_EQ(limits.max_recursion_depth, 50u);
    EXPECT_EQ(limits.max_suspensions, 0u);
    EXPECT_EQ(repl.heap.tracker().execution_clock, worker::ExecutionClock::Wall);
    ASSERT_TRUE(s.type_check);
    EXPECT_EQ(s.type_check->repl_stub_source, "def f() -> int: ...\n");
    EXPECT_EQ(s.type_check->known_modules.size(), 0u);
    EXPECT_EQ(s.type_check->pending_code, std::nullopt);
    EXPECT_TRUE(s.type_check_color);
    EXPECT_EQ(s.type_check_format, worker::DiagnosticFormat::JsonLines);
    auto session_limits = s.session_limits();
    EXPECT_EQ(session_limits.max_memory_bytes, 64u << 20);
    EXPECT_TRUE(session_limits.type_check);

    // The usage figures now come from the tracker.
    auto usage = s.usage_figures();
    ASSERT_TRUE(usage);
    EXPECT_EQ(usage->max_suspensions, 0u);
    EXPECT_EQ(usage->max_feed_duration_micros, 1'500'000u);
    EXPECT_EQ(usage->max_turn_duration_micros, 7u);
    EXPECT_EQ(usage->max_total_sleep_micros, 0u);

    // A second call changes nothing.
    EXPECT_EQ(s.ensure_repl(), std::nullopt);
    EXPECT_TRUE(std::holds_alternative<worker::state::Ready>(s.state));
}

TEST(EnsureRepl, DefaultsWithoutLimits) {
    WorkerSession s;
    handle(s, request(configure()));
    s.ensure_repl();
    const auto& repl = std::get<worker::state::Ready>(s.state).repl;
    const worker::TrackerLimits& limits = repl.heap.tracker().limits;
    EXPECT_EQ(limits.max_memory, std::nullopt);
    EXPECT_EQ(limits.gc_interval, std::nullopt);
    EXPECT_EQ(limits.max_feed_duration, std::nullopt);
    EXPECT_EQ(limits.max_turn_duration, std::nullopt);
    EXPECT_EQ(limits.max_total_sleep, std::nullopt);
    EXPECT_EQ(limits.max_recursion_depth, 1000u);
    EXPECT_EQ(limits.max_suspensions, 1000u);
    EXPECT_EQ(repl.options.assert_message_annotations.max_bytes, 120u);
    EXPECT_FALSE(s.type_check);
    auto limits_now = s.session_limits();
    EXPECT_EQ(limits_now.max_memory_bytes, std::nullopt);
    EXPECT_FALSE(limits_now.type_check);
}

TEST(EnsureRepl, DiagnosticFormats) {
    const std::pair<uint32_t, worker::DiagnosticFormat> cases[] = {
        {0, worker::DiagnosticFormat::Full},     {1, worker::DiagnosticFormat::Full},
        {2, worker::DiagnosticFormat::Concise},  {5, worker::DiagnosticFormat::JsonLines},
        {9, worker::DiagnosticFormat::Github},   {10, worker::DiagnosticFormat::Full},
        {42, worker::DiagnosticFormat::Full},
    };
    for (auto [wire_value, expected] : cases) {
        WorkerSession s;
        wire::Configure c = configure();
        c.type_check_format = wire_value;
        handle(s, request(std::move(c)));
        s.ensure_repl();
        EXPECT_EQ(s.type_check_format, expected) << wire_value;
    }
}

TEST(Reset, BackToANewSession) {
    WorkerSession s;
    wire::Configure c = configure(7);
    c.type_check = true;
    c.type_check_color = true;
    c.type_check_format = 4;  // Json
    c.print_flush_interval_ms = 0;
    c.accepts_streamed_calls = true;
    c.os_policy.emplace();
    c.os_policy->sleep.emplace();
    c.os_policy->sleep->mode.emplace<3>();
    handle(s, request(std::move(c)));
    s.ensure_repl();
    s.module_stubs.emplace_back("numpy", "def f(): ...");
    s.async_function_names.insert("fetch");
    s.streamed_calls = 3;
    s.stream_async_calls = true;
    ASSERT_TRUE(s.legacy_binary_writes);

    Answer a = handle(s, request(wire::Reset{}));
    EXPECT_EQ(a.hex(), "52 00");
    EXPECT_TRUE(std::holds_alternative<worker::state::Unconfigured>(s.state));
    EXPECT_FALSE(s.type_check);
    EXPECT_EQ(s.script_name, "");
    EXPECT_EQ(s.print_flush_interval, (worker::Duration{0, 5'000'000}));
    EXPECT_EQ(s.os_policy, types::SandboxPolicy{});
    EXPECT_TRUE(s.module_stubs.empty());
    EXPECT_FALSE(s.accepts_streamed_calls);
    EXPECT_FALSE(s.stream_async_calls);
    EXPECT_TRUE(s.async_function_names.empty());
    EXPECT_EQ(s.streamed_calls, 0u);
    EXPECT_FALSE(s.legacy_binary_writes);
    // The diagnostic settings stay; the next ensure_repl stores them again.
    EXPECT_TRUE(s.type_check_color);
    EXPECT_EQ(s.type_check_format, worker::DiagnosticFormat::Json);

    // A new Configure is accepted.
    EXPECT_EQ(handle(s, request(configure())).hex(), "52 00 F0 01 00");

    // From a suspended feed as well.
    auto suspended = session_at(At::Suspended);
    EXPECT_EQ(handle(*suspended, request(wire::Reset{})).hex(), "52 00");
    EXPECT_TRUE(std::holds_alternative<worker::state::Unconfigured>(suspended->state));
}

TEST(ConfigureFirst, RunsOnlyAfterAnAcceptedConfigure) {
    // Accepted: the action runs under the new limits and its answer carries the clock.
    WorkerSession s;
    wire::Configure c = configure();
    c.limits.emplace();
    c.limits->max_memory_bytes = 1 << 20;
    c.first = wire::Load{wire::Bytes{'h', 'e', 'l', 'l', 'o'}};
    Answer a = handle(s, request(std::move(c)));
    wire::ServerResponse expected = worker::protocol_violation_response(
        "failed to load session: not a orvik dump");
    expected.feed_pending = false;
    expected.execution_clock = 0;
    EXPECT_EQ(a.hex(), to_hex(wire::encode_to_bytes(expected)));
    ASSERT_EQ(a.limit_updates.size(), 1u);
    EXPECT_EQ(a.limit_updates[0].max_memory_bytes, 1u << 20);
    EXPECT_TRUE(std::holds_alternative<worker::state::Configured>(s.state));

    // A Feed as the first action builds the interpreter state.
    WorkerSession f;
    wire::Configure with_feed = configure();
    with_feed.first = wire::Feed{};
    Answer fed = handle(f, request(std::move(with_feed)));
    EXPECT_TRUE(std::holds_alternative<worker::state::Ready>(f.state));
    // An empty feed completes with None; the answer carries the Configure's clock.
    EXPECT_EQ(fed.hex(), "32 08 12 06 08 01 12 02 12 00 B0 01 E8 07 F0 01 00");

    // Refused: the refusal is the answer and the action does not run.
    auto ready = session_at(At::Ready);
    wire::Configure second = configure();
    second.first = wire::Feed{};
    Answer again = handle(*ready, request(std::move(second)));
    EXPECT_EQ(again.hex(),
              runtime_error_bytes("protocol violation: Configure while a session already exists",
                                  false, default_usage()));
    EXPECT_TRUE(again.limit_updates.empty());
}

TEST(Load, TheReaderChecksTheHeader) {
    struct Case {
        std::vector<uint8_t> bytes;
        const char* message;
    };
    auto header = [](uint16_t version, std::vector<uint8_t> rest = {}) {
        std::vector<uint8_t> b = {'O', 'R', 'V', 'I', 'K', 0, static_cast<uint8_t>(version),
                                  static_cast<uint8_t>(version >> 8)};
        b.insert(b.end(), rest.begin(), rest.end());
        return b;
    };
    const Case cases[] = {
        {{'h', 'e', 'l', 'l', 'o'}, "not a orvik dump"},
        {{}, "not a orvik dump"},
        {{'O', 'R', 'V', 'I', 'K', 0, 17}, "not a orvik dump"},  // 7 bytes are too few
        {{'O', 'R', 'V', 'I', 'K', 1, 17, 0}, "not a orvik dump"},
        {header(12), "dump format version 12 is older than 13, the oldest this build reads"},
        {header(18), "dump format version 18 is newer than 17, the newest this build reads"},
        {header(0x1100), "dump format version 4352 is newer than 17, the newest this build reads"},
        {header(13, {0xA0}), "malformed dump payload: decode error: missing field `script_name`"},
        {header(17), "malformed dump payload: end of input bytes"},
        // {"script_name": "s", "state": {"Idle": {}}}: the idle session's record is read whole
        // (a real dump with a byte too many is among the end-to-end cases).
        {header(17, {0xA2, 0x6B, 's', 'c', 'r', 'i', 'p', 't', '_', 'n', 'a', 'm', 'e', 0x61, 's', 0x65, 's', 't',
                     'a', 't', 'e', 0xA1, 0x64, 'I', 'd', 'l', 'e', 0xA0}),
         "malformed dump payload: decode error: missing field `script_name`"},
    };
    for (const Case& c : cases) {
        for (At at : {At::Unconfigured, At::Configured}) {
            auto s = session_at(at);
            Answer a = handle(*s, request(wire::Load{c.bytes}));
            EXPECT_EQ(a.hex(), runtime_error_bytes(
                                   std::string("protocol violation: failed to load session: ") +
                                       c.message,
                                   false))
                << c.message;
            EXPECT_EQ(s->state.index(), state_index(at));
        }
    }
}

TEST(AnsweringTail, TooLargeAnswersAreReplaced) {
    auto s = session_at(At::Suspended);
    RecordingSink sink;
    sink.fail_next = wire::FrameError{wire::FrameError::TooLarge{300'000'000, 268'435'456}};
    auto result = s->handle_request(request(wire::InstallDependencies{}), sink);
    EXPECT_EQ(result, RequestOutcome::Continue);
    ASSERT_EQ(sink.frames.size(), 2u);
    EXPECT_EQ(to_hex(sink.frames[1]),
              runtime_error_bytes("result frame of 300000000 bytes exceeds the maximum of "
                                  "268435456 bytes",
                                  true, default_usage()));

    // A suspension that is too large goes back to the loop unchanged, as does any other error.
    for (bool suspension : {true, false}) {
        RecordingSink failing;
        failing.fail_next = suspension
                                ? wire::FrameError{wire::FrameError::TooLarge{300'000'000, 268'435'456}}
                                : wire::FrameError{wire::FrameError::Io{EPIPE}};
        wire::ServerResponse r;
        if (suspension) r.outcome = wire::NameLookup{"x", std::nullopt, std::nullopt};
        else r = wire::ack_response();
        auto sent = s->answer(std::move(r), failing);
        ASSERT_FALSE(sent);
        EXPECT_EQ(failing.frames.size(), 1u);
        EXPECT_EQ(sent.error().kind.index(), suspension ? 2u : 0u);
    }

    // A failed send is the handler's result.
    struct FailAll final : worker::ResponseSink {
        std::expected<void, wire::FrameError> send(const wire::ServerResponse&) override {
            return std::unexpected(wire::FrameError{wire::FrameError::Io{EPIPE}});
        }
        void update_memory_limit(const orvik::alloc::SessionLimits&) override {}
    } fail_all;
    auto failed = s->answer(wire::ack_response(), fail_all);
    ASSERT_FALSE(failed);
}

TEST(Usage, DurationsInMicroseconds) {
    struct Case {
        worker::Duration duration;
        uint64_t micros;
    };
    const Case cases[] = {
        {{0, 0}, 0},
        {{0, 999}, 0},
        {{0, 1000}, 1},
        {{1, 500'000'000}, 1'500'000},
        {{18'446'744'073'709, 551'615'000}, 18'446'744'073'709'551'615u},
        {{18'446'744'073'709, 551'616'000}, 18'446'744'073'709'551'615u},
        {{18'446'744'073'710, 0}, 18'446'744'073'709'551'615u},
        {{std::numeric_limits<uint64_t>::max(), 999'999'999}, 18'446'744'073'709'551'615u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(worker::duration_micros(c.duration), c.micros) << c.duration.secs;
}

}  // namespace session_test
