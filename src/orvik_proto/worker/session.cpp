#include "orvik_proto/worker/session.h"

#include <array>
#include <cstring>
#include <cstddef>
#include <limits>

#include <fmt/format.h>

#include "orvik_hash/siphash.h"
#include "orvik_platform/clock.h"
#include "orvik_platform/panic.h"

namespace orvik::proto::worker {

using wire::ClientRequest;
using wire::ServerResponse;

namespace {

constexpr uint64_t kU64Max = std::numeric_limits<uint64_t>::max();

HandlerResult send_directly(ResponseSink& sink, const ServerResponse& response,
                            RequestOutcome outcome) {
    if (auto sent = sink.send(response); !sent) return std::unexpected(std::move(sent.error()));
    return outcome;
}

bool is_suspension(const ServerResponse::Outcome& outcome) {
    return std::holds_alternative<wire::FunctionCall>(outcome) ||
           std::holds_alternative<wire::OsCall>(outcome) ||
           std::holds_alternative<wire::NameLookup>(outcome) ||
           std::holds_alternative<wire::ResolveFutures>(outcome);
}

}  // namespace

SeededTextHash::SeededTextHash() {
    std::array<std::byte, 16> key;
    platform::system_random(key);
    std::memcpy(&k0_, key.data(), 8);
    std::memcpy(&k1_, key.data() + 8, 8);
}

size_t SeededTextHash::operator()(std::string_view text) const {
    return static_cast<size_t>(hash::siphash13(text, k0_, k1_));
}

WorkerSession::WorkerSession() : async_function_names(0, SeededTextHash()) {}

uint64_t duration_micros(Duration duration) {
    constexpr uint64_t kWholeSecondsMax = kU64Max / 1'000'000;
    const uint64_t fraction = duration.nanos / 1000;
    if (duration.secs > kWholeSecondsMax) return kU64Max;
    const uint64_t whole = duration.secs * 1'000'000;
    return whole > kU64Max - fraction ? kU64Max : whole + fraction;
}

wire::UsageFigures usage_figures_of(const ResourceTracker& tracker) {
    const TrackerLimits& limits = tracker.limits;
    auto micros = [](const std::optional<Duration>& d) -> std::optional<uint64_t> {
        if (!d) return std::nullopt;
        return duration_micros(*d);
    };
    wire::UsageFigures figures;
    figures.total_execution_time_micros = duration_micros(tracker.total_execution_time);
    figures.feed_execution_time_micros = duration_micros(tracker.feed_execution_time);
    figures.max_suspensions = limits.max_suspensions;
    figures.max_feed_duration_micros = micros(limits.max_feed_duration);
    figures.max_turn_duration_micros = micros(limits.max_turn_duration);
    figures.max_total_sleep_micros = micros(limits.max_total_sleep);
    return figures;
}

std::optional<wire::UsageFigures> WorkerSession::usage_figures() const {
    if (const auto* ready = std::get_if<state::Ready>(&state))
        return usage_figures_of(ready->repl.heap.tracker());
    if (const auto* suspended = std::get_if<state::Suspended>(&state))
        return usage_figures_of(suspended->run.tracker());
    if (const auto* awaiting = std::get_if<state::AwaitingStubs>(&state))
        return usage_figures_of(awaiting->feed.repl.heap.tracker());
    return std::nullopt;
}

alloc::SessionLimits WorkerSession::session_limits() const {
    if (const auto* configured = std::get_if<state::Configured>(&state)) {
        const wire::Configure& configure = configured->configure;
        return {configure.limits ? configure.limits->max_memory_bytes : std::nullopt,
                configure.type_check};
    }
    const ResourceTracker* tracker = nullptr;
    if (const auto* ready = std::get_if<state::Ready>(&state)) tracker = &ready->repl.heap.tracker();
    if (const auto* suspended = std::get_if<state::Suspended>(&state))
        tracker = &suspended->run.tracker();
    if (const auto* awaiting = std::get_if<state::AwaitingStubs>(&state))
        tracker = &awaiting->feed.repl.heap.tracker();
    if (!tracker) return {};
    return {tracker->limits.max_memory, type_check.has_value()};
}

bool WorkerSession::feed_pending() const {
    return std::holds_alternative<state::Suspended>(state) ||
           std::holds_alternative<state::AwaitingStubs>(state);
}

HandlerResult WorkerSession::answer(ServerResponse response, ResponseSink& sink) {
    auto finish = [this](ServerResponse& r) {
        if (std::holds_alternative<wire::ExceptionOutcome>(r.outcome) ||
            std::holds_alternative<wire::TypeCheckReport>(r.outcome))
            r.feed_pending = feed_pending();
        if (auto usage = usage_figures()) r.set_usage(*usage);
    };
    finish(response);
    auto sent = sink.send(response);
    if (sent) return RequestOutcome::Continue;
    auto* large = std::get_if<wire::FrameError::TooLarge>(&sent.error().kind);
    if (!large || is_suspension(response.outcome)) return std::unexpected(std::move(sent.error()));
    ServerResponse replacement = wire::runtime_error_response(fmt::format(
        "result frame of {} bytes exceeds the maximum of {} bytes", large->len, large->max));
    finish(replacement);
    return send_directly(sink, replacement, RequestOutcome::Continue);
}

void WorkerSession::reset() {
    state.emplace<state::Unconfigured>();
    type_check_db.reset();
    if (!cached_type_check_db) {
        alloc::lower_memory_baseline(db_baseline_bytes);
        db_baseline_bytes = 0;
    }
    type_check.reset();
    script_name.clear();
    print_flush_interval = DEFAULT_PRINT_FLUSH_INTERVAL;
    os_policy = types::SandboxPolicy{};
    module_stubs.clear();
    accepts_streamed_calls = false;
    stream_async_calls = false;
    async_function_names.clear();
    streamed_calls = 0;
    // A new session's value: a Load right after the Reset must not see the old protocol's.
    legacy_binary_writes = false;
}

HandlerResult WorkerSession::handle_dump(ResponseSink& sink) {
    if (auto refused = ensure_repl()) return answer(std::move(*refused), sink);
    if (std::holds_alternative<state::AwaitingStubs>(state))
        return answer(wire::runtime_error_response("cannot dump while a feed awaits its module stubs"),
                      sink);
    std::expected<std::vector<uint8_t>, std::string> snapshot;
    if (auto* ready = std::get_if<state::Ready>(&state))
        snapshot = dump_snapshot(ready->repl, snapshot_context(*this));
    else if (auto* suspended = std::get_if<state::Suspended>(&state))
        snapshot = dump_snapshot(suspended->run, snapshot_context(*this));
    else
        ORVIK_UNREACHABLE("ensure_repl leaves a Ready or Suspended session here");
    if (!snapshot)
        return answer(protocol_violation_response(fmt::format("dump failed: {}", snapshot.error())),
                      sink);
    ServerResponse response;
    response.outcome = wire::DumpOutput{std::move(*snapshot)};
    return answer(std::move(response), sink);
}

HandlerResult WorkerSession::handle_request(ClientRequest request, ResponseSink& sink) {
    switch (request.kind.index()) {
    case 0:
        // No usage figures: the answer does not pass the answering tail.
        return send_directly(sink, protocol_violation_response("request has no kind"),
                             RequestOutcome::Continue);
    case ClientRequest::kind_index<wire::Configure>():
        return handle_configure(std::move(std::get<wire::Configure>(request.kind)), sink);
    case ClientRequest::kind_index<wire::InstallDependencies>():
        return answer(wire::runtime_error_response(
                          "dependency installation is only supported by the CPython worker"),
                      sink);
    case ClientRequest::kind_index<wire::Feed>():
        return answer(feed_session(*this, std::move(std::get<wire::Feed>(request.kind)), sink),
                      sink);
    case ClientRequest::kind_index<wire::ResumeCall>():
        return answer(resume_call(*this, std::move(std::get<wire::ResumeCall>(request.kind)), sink),
                      sink);
    case ClientRequest::kind_index<wire::ResumeNameLookup>():
        return answer(resume_name_lookup(
                          *this, std::move(std::get<wire::ResumeNameLookup>(request.kind)), sink),
                      sink);
    case ClientRequest::kind_index<wire::ResumeFutures>():
        return answer(
            resume_futures(*this, std::move(std::get<wire::ResumeFutures>(request.kind)), sink), sink);
    case ClientRequest::kind_index<wire::AbortFeed>():
        return answer(abort_feed(*this, std::move(std::get<wire::AbortFeed>(request.kind)), sink),
                      sink);
    case ClientRequest::kind_index<wire::Dump>(): return handle_dump(sink);
    case ClientRequest::kind_index<wire::Load>():
        return answer(load_session(*this, std::get<wire::Load>(request.kind).state), sink);
    case ClientRequest::kind_index<wire::Reset>():
        reset();
        return answer(wire::ack_response(), sink);
    case ClientRequest::kind_index<wire::Shutdown>():
        return send_directly(sink, wire::ack_response(), RequestOutcome::Stop);
    case ClientRequest::kind_index<wire::Noop>(): return RequestOutcome::Continue;
    }
    ORVIK_UNREACHABLE("a request kind without a handler");
}

ServerResponse protocol_violation_response(std::string_view text) {
    return wire::runtime_error_response(fmt::format("protocol violation: {}", text));
}

ServerResponse session_error_response(const WorkerSession& session, std::string_view text) {
    ServerResponse response = wire::error_text_response(text);
    if (auto usage = session.usage_figures()) response.set_usage(*usage);
    return response;
}

ServerResponse configuration_error_response(std::string_view text) {
    ServerResponse response;
    response.outcome = wire::ConfigurationError{std::string(text)};
    return response;
}

}  // namespace orvik::proto::worker
