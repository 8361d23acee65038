// Configure: the protocol version, the checks of every setting, the session's creation, and the
// building of the interpreter state the first time a request needs it.
#include <fmt/format.h>

#include "orvik_platform/panic.h"
#include "orvik_proto/wire/os_policy.h"
#include "orvik_proto/worker/session.h"

namespace orvik::proto::worker {

using wire::ServerResponse;

namespace {

constexpr uint32_t kOldestProtocol = 7;
constexpr uint32_t kNewestProtocol = 9;
// Fed sources up to this length skip the bracket-nesting pre-scan.
constexpr uint64_t kSourceScanThreshold = 4096;
constexpr uint32_t kDefaultAssertMessageAnnotations = 120;

Duration flush_interval_of(const std::optional<uint32_t>& millis) {
    if (!millis) return WorkerSession::DEFAULT_PRINT_FLUSH_INTERVAL;
    return {*millis / 1000, (*millis % 1000) * 1'000'000};
}

Duration duration_of_micros(uint64_t micros) {
    return {micros / 1'000'000, static_cast<uint32_t>(micros % 1'000'000) * 1000};
}

std::optional<Duration> optional_duration(const std::optional<uint64_t>& micros) {
    if (!micros) return std::nullopt;
    return duration_of_micros(*micros);
}

// Wire values 2 to 9 select Concise to Github; 0, 1 and everything else select Full.
DiagnosticFormat diagnostic_format_of(uint32_t wire_value) {
    if (wire_value >= 2 && wire_value <= 9) return static_cast<DiagnosticFormat>(wire_value - 1);
    return DiagnosticFormat::Full;
}

}  // namespace

TrackerLimits configured_tracker_limits(const std::optional<wire::ResourceLimits>& limits) {
    // Without a limits message every optional limit is absent and both counts are 1000.
    TrackerLimits out;
    out.max_recursion_depth = 1000;
    out.max_suspensions = 1000;
    if (!limits) return out;
    out.max_memory = limits->max_memory_bytes;
    out.gc_interval = limits->gc_interval;
    out.max_feed_duration = optional_duration(limits->max_feed_duration_micros);
    out.max_turn_duration = optional_duration(limits->max_turn_duration_micros);
    out.max_total_sleep = optional_duration(limits->max_total_sleep_micros);
    out.max_recursion_depth = limits->max_recursion_depth.value_or(1000);
    out.max_suspensions = limits->max_suspensions.value_or(1000);
    return out;
}

HandlerResult WorkerSession::handle_configure(wire::Configure configure, ResponseSink& sink) {
    // The version comes before every other check, whatever the session's state; the first
    // action is dropped unrun and the worker stops after the answer.
    const uint32_t version = configure.protocol_version;
    if (version < kOldestProtocol || version > kNewestProtocol) {
        const char* hint = version < kOldestProtocol
                               ? "try updating to a newer client version"
                               : "make sure you are using the correct client version";
        auto refusal = session_error_response(
            *this, fmt::format("unsupported protocol version {} (server supports protocol "
                               "versions {} to {}, {})",
                               version, kOldestProtocol, kNewestProtocol, hint));
        if (auto sent = sink.send(refusal); !sent) return std::unexpected(std::move(sent.error()));
        return RequestOutcome::StopAfterError;
    }

    auto first = std::move(configure.first);
    configure.first = std::monostate{};

    // Every setting is checked before anything is stored, so that a refused Configure leaves
    // nothing behind; the answers and their order are those of the checks one by one.
    auto decide = [&]() -> std::expected<types::SandboxPolicy, ServerResponse> {
        if (!std::holds_alternative<state::Unconfigured>(state))
            return std::unexpected(
                protocol_violation_response("Configure while a session already exists"));
        if (configure.execution_clock == 1u)
            return std::unexpected(
                configuration_error_response("CPU execution clock is unavailable"));
        if (configure.execution_clock.value_or(0) != 0)
            return std::unexpected(configuration_error_response("invalid execution_clock"));
        types::SandboxPolicy policy;
        if (configure.os_policy) {
            auto converted = wire::os_policy_from_wire(std::move(*configure.os_policy));
            if (!converted)
                return std::unexpected(configuration_error_response(
                    fmt::format("invalid os_policy: {}", converted.error().to_string())));
            policy = std::move(*converted);
            configure.os_policy.reset();
        }
        if (configure.type_check_stubs) {
            // Whatever the failure, the answer names the nesting; syntax errors pass.
            if (!parse_for_syntax(*configure.type_check_stubs, "repl_type_stubs.pyi",
                                  kSourceScanThreshold))
                return std::unexpected(configuration_error_response(
                    "invalid type_check_stubs: Source is too deeply nested"));
        }
        return policy;
    };

    auto decided = decide();
    ServerResponse response;
    if (decided) {
        print_flush_interval = flush_interval_of(configure.print_flush_interval_ms);
        accepts_streamed_calls = configure.accepts_streamed_calls;
        os_policy = std::move(*decided);
        legacy_binary_writes = version < 9;
        state.emplace<state::Configured>(state::Configured{std::move(configure)});
        response = wire::ack_response();
        response.execution_clock = 0;  // the wall clock, the only one accepted
    } else {
        response = std::move(decided.error());
    }
    if (first.index() != 0)
        response = run_configure_first(*this, std::move(first), std::move(response), sink);
    return answer(std::move(response), sink);
}

std::optional<ServerResponse> WorkerSession::ensure_repl() {
    if (std::holds_alternative<state::Unconfigured>(state))
        return protocol_violation_response("session has not been configured");
    auto* configured = std::get_if<state::Configured>(&state);
    if (!configured) return std::nullopt;

    wire::Configure configure = std::move(configured->configure);
    type_check_format = diagnostic_format_of(configure.type_check_format);
    // Configure refused every clock but the wall clock.
    if (configure.execution_clock.value_or(0) != 0) ORVIK_UNREACHABLE("validated clock");
    ResourceTracker tracker(configured_tracker_limits(configure.limits));
    tracker.execution_clock = ExecutionClock::Wall;
    script_name = configure.script_name;
    if (configure.type_check)
        type_check = ReplTypeCheck{configure.type_check_stubs.value_or(std::string()), {}, {}, {},
                                   std::nullopt};
    else
        type_check.reset();
    type_check_color = configure.type_check_color;
    Repl repl = Repl::with_os_policy(
        Repl(configure.script_name, tracker, kSourceScanThreshold,
             configure.assert_message_annotations.value_or(kDefaultAssertMessageAnnotations)),
        types::clone_os_policy(os_policy));
    repl.legacy_binary_writes = legacy_binary_writes;
    state.emplace<state::Ready>(state::Ready{std::move(repl)});
    return std::nullopt;
}

ServerResponse run_configure_first(WorkerSession& session, decltype(wire::Configure::first) first,
                                   ServerResponse answer, ResponseSink& sink) {
    if (!std::holds_alternative<wire::Ack>(answer.outcome)) return answer;
    // The action runs under the newly configured memory limit.
    sink.update_memory_limit(session.session_limits());
    ServerResponse response;
    if (auto* load = std::get_if<wire::Load>(&first))
        response = load_session(session, load->state);
    else
        response = feed_session(session, std::move(std::get<wire::Feed>(first)), sink);
    response.execution_clock = answer.execution_clock;
    return response;
}

}  // namespace orvik::proto::worker
