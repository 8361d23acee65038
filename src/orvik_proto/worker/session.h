// The worker's one session and the dispatch of requests to it.
//
// The request loop owns one WorkerSession for the life of the process and hands it every
// decoded request with `handle_request`, together with the ResponseSink through which every
// response leaves. One request may produce several frames, always through the sink, one frame
// per response, in order. The handler tells the loop whether to go on.
//
// Built so far: the requests that need no session (a request without a kind, Shutdown, Noop).
// The other kinds are answered with a RuntimeError naming the kind until their handlers land;
// the session's states and fields grow with them.
#pragma once

#include <expected>
#include <optional>
#include <string_view>

#include "orvik_alloc/alloc.h"
#include "orvik_proto/wire/frame.h"
#include "orvik_proto/wire/request.h"
#include "orvik_proto/wire/response.h"

namespace orvik::proto::worker {

// What the handler returns when all its sends succeeded.
enum class RequestOutcome {
    Continue,        // read the next request
    Stop,            // the host sent Shutdown; it has been answered (exit code 0)
    StopAfterError,  // an error was answered after which the worker does not go on (exit 4)
};

// The services the loop hands to the request handler.
class ResponseSink {
  public:
    virtual ~ResponseSink() = default;
    // Writes the response as one frame.
    virtual std::expected<void, wire::FrameError> send(const wire::ServerResponse& response) = 0;
    // Recomputes the allocator's memory limit; reports a failure on standard error and returns.
    virtual void update_memory_limit(const alloc::SessionLimits& limits) = 0;
};

// Test tools derive from it to reach paths the real handler never takes (a panic inside a
// request); the worker itself uses it as it is.
class WorkerSession {
  public:
    WorkerSession() = default;
    virtual ~WorkerSession() = default;
    WorkerSession(const WorkerSession&) = delete;
    WorkerSession& operator=(const WorkerSession&) = delete;

    // Answers one request. A failed send ends the request: its FrameError is returned.
    virtual std::expected<RequestOutcome, wire::FrameError> handle_request(
        wire::ClientRequest request, ResponseSink& sink);

    // The limits the allocator's memory limit is computed from.
    alloc::SessionLimits session_limits() const;

    // The usage figures of the tracker the session's state holds; none before a run exists.
    std::optional<wire::UsageFigures> usage_figures() const;
};

// The RuntimeError whose message is "protocol violation: " + text; nothing else set.
wire::ServerResponse protocol_violation_response(std::string_view text);

// The `error_text` outcome carrying the text, with the session's usage figures.
wire::ServerResponse session_error_response(const WorkerSession& session, std::string_view text);

}  // namespace orvik::proto::worker
