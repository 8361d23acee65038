#include "orvik_proto/worker/session.h"

#include <fmt/format.h>

namespace orvik::proto::worker {

using wire::ClientRequest;
using wire::ServerResponse;

std::expected<RequestOutcome, wire::FrameError> WorkerSession::handle_request(ClientRequest request,
                                                                              ResponseSink& sink) {
    auto send = [&sink](const ServerResponse& response,
                        RequestOutcome outcome) -> std::expected<RequestOutcome, wire::FrameError> {
        if (auto sent = sink.send(response); !sent) return std::unexpected(std::move(sent.error()));
        return outcome;
    };
    switch (request.kind.index()) {
        case 0:
            // No usage figures: the answer does not pass the answering tail.
            return send(protocol_violation_response("request has no kind"),
                        RequestOutcome::Continue);
        case ClientRequest::kind_index<wire::Shutdown>():
            return send(wire::ack_response(), RequestOutcome::Stop);
        case ClientRequest::kind_index<wire::Noop>():
            return RequestOutcome::Continue;
        default:
            return send(wire::runtime_error_response(
                            fmt::format("{} requests are not handled by this worker yet",
                                        wire::request_kind_name(request.kind))),
                        RequestOutcome::Continue);
    }
}

alloc::SessionLimits WorkerSession::session_limits() const {
    return alloc::SessionLimits{};
}

std::optional<wire::UsageFigures> WorkerSession::usage_figures() const {
    return std::nullopt;
}

ServerResponse protocol_violation_response(std::string_view text) {
    return wire::runtime_error_response(fmt::format("protocol violation: {}", text));
}

ServerResponse session_error_response(const WorkerSession& session, std::string_view text) {
    ServerResponse response = wire::error_text_response(text);
    if (auto usage = session.usage_figures()) response.set_usage(*usage);
    return response;
}

}  // namespace orvik::proto::worker
