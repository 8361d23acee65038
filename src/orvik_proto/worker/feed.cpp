// Feed: the session's checks before a feed runs. Running fed code needs the interpreter; until
// it is built, a feed that passes these checks is refused with a RuntimeError that says so.
#include "orvik_proto/worker/session.h"

namespace orvik::proto::worker {

wire::ServerResponse feed_session(WorkerSession& session, wire::Feed, ResponseSink&) {
    if (auto refused = session.ensure_repl()) return std::move(*refused);
    if (!std::holds_alternative<state::Ready>(session.state))
        return protocol_violation_response("Feed without a session ready for input");
    return wire::runtime_error_response("this worker cannot run fed code yet");
}

}  // namespace orvik::proto::worker
