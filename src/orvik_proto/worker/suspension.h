// A run that stopped for the host, on its way to the host: the suspension's response, its
// measure before the session commits to it, and the end of a resumed run.
#pragma once

#include <memory>

#include "orvik/run/live_run.h"
#include "orvik/run/run_progress.h"
#include "orvik_proto/worker/interpreter_services.h"
#include "orvik_proto/wire/response.h"

namespace orvik::proto::worker {

class WorkerSession;

// What a suspended session holds: the live run and its suspension as sent.
struct SuspendedRun {
    std::unique_ptr<orvik::LiveRun> run;
    orvik::RunProgress progress;  // never `Complete`
};
RunOutcome make_run_outcome(std::unique_ptr<orvik::LiveRun> run, orvik::RunProgress progress);

// The response of a suspension (function call, OS call, name lookup, futures wait), built from
// the held progress, which stays as it is (the arguments are copied).
wire::ServerResponse suspension_event(const orvik::RunProgress& progress);

// "argument frame of N bytes exceeds the maximum of 268435456 bytes" (N capped at 4294967295).
std::string argument_frame_too_large_text(size_t length);

// Commits a suspended run: its response is measured with the usage figures first; one above the
// frame limit abandons the run (the session `Ready`, the RuntimeError of
// `argument_frame_too_large_text`), any other makes the session `Suspended` with the run.
wire::ServerResponse commit_suspension(WorkerSession& session, std::unique_ptr<orvik::LiveRun> run,
                                       orvik::RunProgress progress);

// The next step of a resumed run: a suspension is committed; a completion or an error ends the
// run, the session `Ready` with its state.
wire::ServerResponse finish_resumed_run(WorkerSession& session, std::unique_ptr<orvik::LiveRun> run,
                                        orvik::RunStep step);

}  // namespace orvik::proto::worker
