#include "orvik_proto/worker/suspension.h"

#include <fmt/format.h>

#include "orvik_proto/wire/exception_conversion.h"
#include "orvik_proto/wire/frame.h"
#include "orvik_proto/wire/os_call.h"
#include "orvik/object_bridge/bridge.h"
#include "orvik/run/resume.h"
#include "orvik_proto/worker/print_buffer.h"
#include "orvik_proto/worker/session.h"
#include "orvik_platform/panic.h"

namespace orvik::proto::worker {

namespace {

std::optional<wire::CallPosition> position_of(const orvik::PositionRecord& p) {
    if (p.filename.empty() && p.start == 0 && p.end == 0) return std::nullopt;
    return wire::CallPosition{p.filename, p.start, p.end};
}

// The session's state back from a run that is over, with the run's globals.
Repl ended_state(std::unique_ptr<orvik::LiveRun> run) {
    run->state.globals = run->finish();
    return std::move(run->state);
}

void drop_pending_type_check(WorkerSession& session) {
    if (!session.type_check) return;
    session.type_check->pending_code.reset();
    session.type_check->pending_imports.clear();
}

}  // namespace

void release_suspended_run(SuspendedRun* run) { delete run; }

const Repl& RunOutcome::repl() const { return held->run->state; }

RunOutcome make_run_outcome(std::unique_ptr<orvik::LiveRun> run, orvik::RunProgress progress,
                            orvik::snapshot::FeedProgram program) {
    RunOutcome outcome;
    outcome.kind = static_cast<RunOutcome::Kind>(progress.index() - 1);
    if (const auto* f = std::get_if<orvik::progress::FunctionCall>(&progress)) {
        outcome.call_id = f->call_id;
        outcome.allow_eager_await = f->allow_eager_await;
    } else if (const auto* o = std::get_if<orvik::progress::OsCall>(&progress)) {
        outcome.call_id = o->call_id;
        outcome.allow_eager_await = o->allow_eager_await;
    }
    outcome.held.reset(new SuspendedRun{std::move(run), std::move(progress), std::move(program)});
    return outcome;
}

wire::FunctionCall function_call_payload(const orvik::progress::FunctionCall& f, types::OrvikGraph values) {
    wire::FunctionCall call;
    call.function_name = f.function_name;
    call.args.assign(f.args.arg_ids.begin(), f.args.arg_ids.end());
    call.kwargs = f.args.kwarg_ids;
    call.call_id = f.call_id;
    if (f.object_id) call.object_id = types::Uuid{*f.object_id};
    call.allow_eager_await = f.allow_eager_await;
    call.values = std::move(values);
    call.position = position_of(f.position);
    return call;
}

wire::ServerResponse suspension_event(const orvik::RunProgress& progress) {
    wire::ServerResponse response;
    if (const auto* f = std::get_if<orvik::progress::FunctionCall>(&progress)) {
        response.outcome = function_call_payload(*f, f->args.graph.clone());
    } else if (const auto* o = std::get_if<orvik::progress::OsCall>(&progress)) {
        response.outcome = wire::os_call_to_wire(
            o->call_id, o->call, o->allow_eager_await,
            types::Annotation::make(o->position.filename, o->position.start, o->position.end));
    } else if (const auto* n = std::get_if<orvik::progress::NameLookup>(&progress)) {
        wire::NameLookup lookup;
        lookup.name = n->name;
        if (const auto* attr = std::get_if<orvik::lookup_scope::Attr>(&n->scope))
            lookup.object_id = types::Uuid{attr->object_id};
        lookup.position = position_of(n->position);
        response.outcome = std::move(lookup);
    } else if (const auto* r = std::get_if<orvik::progress::ResolveFutures>(&progress)) {
        response.outcome = wire::ResolveFutures{r->pending_call_ids, position_of(r->position)};
    } else {
        ORVIK_UNREACHABLE("Complete is handled before suspension_event");
    }
    return response;
}

std::string argument_frame_too_large_text(size_t length) {
    return fmt::format("argument frame of {} bytes exceeds the maximum of {} bytes",
                       std::min<size_t>(length, UINT32_MAX), wire::MAX_FRAME_LEN);
}

orvik::FrameExit resume_with_pending_future(orvik::LiveRun& run, const orvik::progress::FunctionCall& call) {
    return orvik::resume_external_call(run, orvik::external_result::Future{call.call_id},
                                       orvik::PendingCall{call.function_name, call.call_id}, false,
                                       orvik::host_value_bridge());
}

namespace {

// Whether the step is a call the host takes without the feed stopping.
bool streams(const WorkerSession& session, const orvik::LiveRun& run, const orvik::RunStep& step) {
    if (!step) return false;
    const auto* call = std::get_if<orvik::progress::FunctionCall>(&*step);
    if (!call || !session.accepts_streamed_calls || !session.stream_async_calls) return false;
    if (call->allow_eager_await) return false;
    if (session.streamed_calls >= run.state.heap.tracker().limits.max_suspensions) return false;
    if (call->is_async) return true;
    return !call->object_id && !session.async_function_names.empty() &&
           session.async_function_names.contains(call->function_name);
}

// Sends one streamed call, pending print output first; the text of the failure otherwise.
std::optional<std::string> send_streamed_call(wire::FunctionCall payload, PrintBuffer& prints, ResponseSink& sink) {
    payload.allow_eager_await = false;
    wire::ServerResponse response;
    response.outcome = wire::AsyncCalls{{}};
    std::get<wire::AsyncCalls>(response.outcome).calls.push_back(std::move(payload));
    const size_t length = response.encoded_len();
    if (length > wire::MAX_FRAME_LEN) return argument_frame_too_large_text(length);
    if (auto flushed = prints.flush_all(); !flushed) return std::move(flushed.error().message);
    if (auto sent = sink.send(response); !sent)
        return fmt::format("failed to send call to host: {}", sent.error().to_string());
    return std::nullopt;
}

// The call answered with a RuntimeError carrying the text and no traceback: the program sees it
// where it made the call.
orvik::FrameExit resume_with_failure(orvik::LiveRun& run, const orvik::progress::FunctionCall& call,
                                     std::string text) {
    orvik::external_result::Exception raised{
        types::RaisedException{types::ExcType::RuntimeError, std::move(text), {}, {}}};
    return orvik::resume_external_call(run, std::move(raised), orvik::PendingCall{call.function_name, call.call_id},
                                       false, orvik::host_value_bridge());
}

}  // namespace

orvik::RunStep stream_calls(WorkerSession& session, orvik::LiveRun& run, orvik::RunStep step, PrintBuffer& prints,
                            ResponseSink& sink) {
    while (streams(session, run, step)) {
        ++session.streamed_calls;
        // The arguments go to the host; the rest of the call stays for resuming it.
        orvik::progress::FunctionCall call = std::move(std::get<orvik::progress::FunctionCall>(*step));
        std::optional<std::string> failure =
            send_streamed_call(function_call_payload(call, std::move(call.args.graph)), prints, sink);
        step = orvik::close_turn(failure ? resume_with_failure(run, call, std::move(*failure))
                                         : resume_with_pending_future(run, call),
                                 run, orvik::host_value_bridge());
    }
    return step;
}

wire::ServerResponse commit_suspension(WorkerSession& session, std::unique_ptr<orvik::LiveRun> run,
                                       orvik::RunProgress progress, orvik::snapshot::FeedProgram program) {
    wire::ServerResponse response = suspension_event(progress);
    wire::ServerResponse measured = suspension_event(progress);
    measured.set_usage(usage_figures_of(run->state.heap.tracker()));
    measured.feed_pending = true;
    const size_t length = measured.encoded_len();
    if (length > wire::MAX_FRAME_LEN) {
        session.state.emplace<state::Ready>(state::Ready{ended_state(std::move(run))});
        drop_pending_type_check(session);
        return wire::runtime_error_response(argument_frame_too_large_text(length));
    }
    // The request's print buffer ends with the request: the held run prints nowhere until an
    // answer resumes it with the next request's buffer.
    run->vm->print = types::PrintSink::discard();
    session.state.emplace<state::Suspended>(state::Suspended{make_run_outcome(std::move(run), std::move(progress), std::move(program))});
    return response;
}

wire::ServerResponse finish_resumed_run(WorkerSession& session, std::unique_ptr<orvik::LiveRun> run,
                                        orvik::RunStep step, orvik::snapshot::FeedProgram program) {
    if (step && orvik::is_suspension(*step))
        return commit_suspension(session, std::move(run), std::move(*step), std::move(program));
    wire::ServerResponse response;
    // The machine is dropped before an error's traceback is converted: after a deep recursion its
    // frames hold as much memory as the conversion is about to take.
    Repl repl = ended_state(std::move(run));
    if (step) {
        auto& complete = std::get<orvik::progress::Complete>(*step);
        response.outcome = wire::Complete{complete.result.root, std::move(complete.result.graph)};
        keep_type_check_context(session);
    } else {
        types::RaisedException exception = host_exception_of(std::move(step.error()), repl);
        response.outcome = wire::ExceptionOutcome{wire::exception_to_wire(std::move(exception))};
        drop_pending_type_check(session);
    }
    session.state.emplace<state::Ready>(state::Ready{std::move(repl)});
    return response;
}

}  // namespace orvik::proto::worker
