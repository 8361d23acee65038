// The answers to a suspension: ResumeCall, ResumeNameLookup, ResumeFutures and AbortFeed.
//
// Each is refused unless the session waits for the kind of answer it brings. Nothing this worker
// runs can suspend yet, so no session waits; the conversion of the answers and the resumption
// of the run come with the interpreter's run progress.
#include "orvik_proto/worker/session.h"

namespace orvik::proto::worker {

namespace {

const RunOutcome* suspended_run(const WorkerSession& session) {
    const auto* suspended = std::get_if<state::Suspended>(&session.state);
    return suspended ? &suspended->run : nullptr;
}

bool waits_for(const WorkerSession& session, std::initializer_list<RunOutcome::Kind> kinds) {
    const RunOutcome* run = suspended_run(session);
    if (!run) return false;
    for (RunOutcome::Kind kind : kinds)
        if (run->kind == kind) return true;
    return false;
}

wire::ServerResponse not_resumable_yet() {
    return wire::runtime_error_response("this worker cannot resume a suspended feed yet");
}

}  // namespace

wire::ServerResponse resume_call(WorkerSession& session, wire::ResumeCall) {
    if (std::holds_alternative<state::AwaitingStubs>(session.state)) return not_resumable_yet();
    if (!waits_for(session, {RunOutcome::Kind::FunctionCall, RunOutcome::Kind::OsCall}))
        return protocol_violation_response("ResumeCall without a suspended function/OS call");
    return not_resumable_yet();
}

wire::ServerResponse resume_name_lookup(WorkerSession& session, wire::ResumeNameLookup) {
    if (!waits_for(session, {RunOutcome::Kind::NameLookup}))
        return protocol_violation_response("ResumeNameLookup without a suspended name lookup");
    return not_resumable_yet();
}

wire::ServerResponse resume_futures(WorkerSession& session, wire::ResumeFutures) {
    // The results are converted before the state is looked at; both come with the run progress.
    if (!suspended_run(session))
        return protocol_violation_response("ResumeFutures without suspended futures");
    return not_resumable_yet();
}

wire::ServerResponse abort_feed(WorkerSession& session, wire::AbortFeed) {
    if (!session.feed_pending())
        return protocol_violation_response("AbortFeed without a suspended feed");
    return not_resumable_yet();
}

}  // namespace orvik::proto::worker
