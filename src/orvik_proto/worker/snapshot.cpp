// Dump and Load: the snapshot of the session's state with its script name, type-check state and
// module stubs; the checks that refuse a snapshot, the reconciliation of a restored state with the
// worker's own Configure, and the answer for each restored state.
#include <fmt/format.h>

#include "orvik_platform/panic.h"
#include "orvik_proto/wire/frame.h"
#include "orvik_proto/worker/session.h"
#include "orvik_proto/worker/suspension.h"

namespace orvik::proto::worker {

namespace {

std::optional<snapshot::TypeCheckStateForm> type_check_form(const WorkerSession& session) {
    if (!session.type_check) return std::nullopt;
    const ReplTypeCheck& context = *session.type_check;
    snapshot::TypeCheckStateForm form;
    form.committed_stubs = context.repl_stub_source;
    form.pending_snippet = context.pending_code;
    form.format = static_cast<uint8_t>(session.type_check_format);
    form.color = session.type_check_color;
    form.committed_imports = context.import_prelude;
    form.pending_imports = context.pending_imports;
    form.asked_modules = context.known_modules;
    return form;
}

void restore_type_check(WorkerSession& session, std::optional<snapshot::TypeCheckStateForm> form) {
    if (!form) {
        session.type_check.reset();
        return;
    }
    session.type_check = ReplTypeCheck{std::move(form->committed_stubs), std::move(form->committed_imports),
                                       std::move(form->pending_imports), std::move(form->asked_modules),
                                       std::move(form->pending_snippet)};
    session.type_check_format = static_cast<DiagnosticFormat>(form->format);
    session.type_check_color = form->color;
}

// Whether a suspended operating-system call writes a file at a position: what a session of the
// older protocol cannot do.
bool needs_positional_writes(const RunOutcome& run) {
    const auto* os = std::get_if<orvik::progress::OsCall>(&run.held->progress);
    if (!os) return false;
    auto update_binary = [](const types::FileMode& mode) {
        return mode.binary && (mode.kind == types::FileModeKind::ReadUpdate ||
                               mode.kind == types::FileModeKind::WriteUpdate ||
                               mode.kind == types::FileModeKind::AppendUpdate);
    };
    if (std::holds_alternative<types::os::WriteBytesAt>(os->call)) return true;
    if (const auto* open = std::get_if<types::os::Open>(&os->call)) return update_binary(open->mode);
    if (const auto* create = std::get_if<types::os::CreateExclusive>(&os->call))
        return update_binary(create->mode);
    return false;
}

// The session's policy and binary-write rule, everywhere the restored state holds them.
void install_session_options(const WorkerSession& session, Repl& repl) {
    repl.set_os_policy(session.os_policy);  // a copy of its own
    repl.legacy_binary_writes = session.legacy_binary_writes;
}

void install_session_options(const WorkerSession& session, orvik::LiveRun& run) {
    install_session_options(session, run.state);
    run.scheduler.os_policy = run.state.os_policy;
    run.scheduler.legacy_binary_writes = session.legacy_binary_writes;
}

}  // namespace

SnapshotContext snapshot_context(const WorkerSession& session) {
    return SnapshotContext{session.script_name, type_check_form(session), session.module_stubs};
}

wire::ServerResponse load_session(WorkerSession& session, std::span<const uint8_t> snapshot) {
    if (std::holds_alternative<state::Ready>(session.state) ||
        std::holds_alternative<state::Suspended>(session.state) ||
        std::holds_alternative<state::AwaitingStubs>(session.state))
        return protocol_violation_response(
            "Load requires a session that has not started (a feed has already run)");
    // The configured limits and clock; an unconfigured session has the defaults.
    const auto* configured = std::get_if<state::Configured>(&session.state);
    const TrackerLimits limits = configured_tracker_limits(configured ? configured->configure.limits : std::nullopt);
    const ExecutionClock clock = ExecutionClock::Wall;  // Configure accepts no other

    auto loaded = load_snapshot(snapshot);
    if (!loaded) return protocol_violation_response(fmt::format("failed to load session: {}", loaded.error()));
    if (loaded->one_shot) return protocol_violation_response("dump holds a one-shot run, not a repl session");
    ResourceTracker& tracker = loaded->repl ? loaded->repl->heap.tracker() : loaded->run.held->run->state.heap.tracker();
    if (tracker.execution_clock != clock)
        return protocol_violation_response("snapshot execution clock differs from Configure");
    if (loaded->run && session.legacy_binary_writes && needs_positional_writes(loaded->run))
        return protocol_violation_response("snapshot requires positional filesystem writes");

    tracker.tighten(limits);
    wire::ServerResponse response;
    if (loaded->repl) {
        install_session_options(session, *loaded->repl);
        if (loaded->completed)
            response.outcome = wire::Complete{loaded->completed->root, std::move(loaded->completed->graph)};
        else
            response = wire::ack_response();
        session.state.emplace<state::Ready>(state::Ready{std::move(*loaded->repl)});
    } else {
        SuspendedRun& held = *loaded->run.held;
        install_session_options(session, *held.run);
        held.run->vm->print = types::PrintSink::discard();
        response = suspension_event(held.progress);
        wire::ServerResponse measured = suspension_event(held.progress);
        measured.set_usage(usage_figures_of(tracker));
        measured.feed_pending = true;
        measured.script_name = loaded->context.script_name;
        if (const size_t length = measured.encoded_len(); length > wire::MAX_FRAME_LEN)
            return protocol_violation_response(argument_frame_too_large_text(length));
        session.state.emplace<state::Suspended>(state::Suspended{std::move(loaded->run)});
    }
    session.script_name = loaded->context.script_name;
    restore_type_check(session, std::move(loaded->context.type_check));
    session.module_stubs = std::move(loaded->context.module_stubs);
    response.script_name = session.script_name;
    return response;
}

}  // namespace orvik::proto::worker
