// A run that stopped for the host, on its way to the host: the suspension's response, its
// measure before the session commits to it, and the end of a resumed run.
#pragma once

#include <memory>

#include "orvik/run/live_run.h"
#include "orvik/run/run_progress.h"
#include "orvik/snapshot/machine.h"
#include "orvik_proto/worker/interpreter_services.h"
#include "orvik_proto/wire/response.h"

namespace orvik::proto::worker {

class WorkerSession;
class PrintBuffer;
class ResponseSink;

// What a suspended session holds: the live run, its suspension as sent, and what a snapshot of
// the run needs of the feed it runs (its file name, source and input slots).
struct SuspendedRun {
    std::unique_ptr<orvik::LiveRun> run;
    orvik::RunProgress progress;  // never `Complete`
    orvik::snapshot::FeedProgram program;
};
RunOutcome make_run_outcome(std::unique_ptr<orvik::LiveRun> run, orvik::RunProgress progress,
                            orvik::snapshot::FeedProgram program = {});

// The response of a suspension (function call, OS call, name lookup, futures wait), built from
// the held progress, which stays as it is (the arguments are copied).
wire::ServerResponse suspension_event(const orvik::RunProgress& progress);

// The function-call payload of a pending call, carrying `values` as its argument graph.
wire::FunctionCall function_call_payload(const orvik::progress::FunctionCall& call, types::OrvikGraph values);

// Answers the pending call with a pending host future for its call id: the program receives the
// future and runs on to its next exit. The call's arguments stay with the caller's progress.
orvik::FrameExit resume_with_pending_future(orvik::LiveRun& run, const orvik::progress::FunctionCall& call);

// Streams calls of asynchronous host functions while the run's step is one that may be streamed:
// the host accepts streamed calls, the feed asked for them, the call's value is not awaited at
// once, fewer than `max_suspensions` calls were streamed in the session, and the call is marked
// asynchronous or names one of the feed's async functions (a plain function, not a method).
// Each such call leaves at once as an `async_calls` response (pending print output first) and
// the run goes on with a pending future as the call's value; a call that cannot be sent raises
// a RuntimeError where it was made. Returns the first step that is not streamed.
orvik::RunStep stream_calls(WorkerSession& session, orvik::LiveRun& run, orvik::RunStep step,
                            PrintBuffer& prints, ResponseSink& sink);

// "argument frame of N bytes exceeds the maximum of 268435456 bytes" (N capped at 4294967295).
std::string argument_frame_too_large_text(size_t length);

// Commits a suspended run: its response is measured with the usage figures first; one above the
// frame limit abandons the run (the session `Ready`, the RuntimeError of
// `argument_frame_too_large_text`), any other makes the session `Suspended` with the run.
wire::ServerResponse commit_suspension(WorkerSession& session, std::unique_ptr<orvik::LiveRun> run,
                                       orvik::RunProgress progress, orvik::snapshot::FeedProgram program);

// The next step of a resumed run: a suspension is committed; a completion or an error ends the
// run, the session `Ready` with its state.
wire::ServerResponse finish_resumed_run(WorkerSession& session, std::unique_ptr<orvik::LiveRun> run,
                                        orvik::RunStep step, orvik::snapshot::FeedProgram program);

}  // namespace orvik::proto::worker
