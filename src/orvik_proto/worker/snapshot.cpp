// Load: the checks that refuse a snapshot. The restored session, its reconciliation with the
// worker's own Configure and the answers for each restored state come with the snapshot reader;
// until then the reader refuses every snapshot it is given (interpreter_services.h).
#include <fmt/format.h>

#include "orvik_platform/panic.h"
#include "orvik_proto/worker/session.h"

namespace orvik::proto::worker {

wire::ServerResponse load_session(WorkerSession& session, std::span<const uint8_t> snapshot) {
    if (std::holds_alternative<state::Ready>(session.state) ||
        std::holds_alternative<state::Suspended>(session.state) ||
        std::holds_alternative<state::AwaitingStubs>(session.state))
        return protocol_violation_response(
            "Load requires a session that has not started (a feed has already run)");
    auto loaded = load_snapshot(snapshot);
    if (!loaded)
        return protocol_violation_response(
            fmt::format("failed to load session: {}", loaded.error()));
    ORVIK_UNREACHABLE("the snapshot reader accepts no snapshot yet");
}

}  // namespace orvik::proto::worker
