// The answers to a suspension: ResumeCall, ResumeNameLookup, ResumeFutures and AbortFeed, and the
// ResumeCall that answers a type-checked feed's question for module stubs (after which the feed
// is checked and run).
//
// Each is refused (a protocol violation, the session untouched) unless the session waits for
// the kind of answer it brings. An accepted answer takes the run out of the session, applies the
// converted answer where the run stopped, runs it on to its next stop and stores the session's
// next state with the answer for the host.
#include <fmt/format.h>

#include "orvik/object_bridge/bridge.h"
#include "orvik/parse/parse.h"
#include "orvik/run/resume.h"
#include "orvik_proto/wire/exception_conversion.h"
#include "orvik_proto/worker/host_answers.h"
#include "orvik_proto/worker/print_buffer.h"
#include "orvik_proto/worker/session.h"
#include "orvik_proto/worker/suspension.h"
#include "orvik_platform/panic.h"
#include "orvik_types/names.h"

namespace orvik::proto::worker {

namespace {

RunOutcome* suspended_run(WorkerSession& session) {
    auto* suspended = std::get_if<state::Suspended>(&session.state);
    return suspended ? &suspended->run : nullptr;
}

bool waits_for(WorkerSession& session, std::initializer_list<RunOutcome::Kind> kinds) {
    const RunOutcome* run = suspended_run(session);
    if (!run) return false;
    for (RunOutcome::Kind kind : kinds)
        if (run->kind == kind) return true;
    return false;
}

// The resumption: the run leaves the session, the answer is applied, the run goes on to its next
// stop, and the session takes its next state.
template <class Apply>
wire::ServerResponse resume_with(WorkerSession& session, ResponseSink& sink, Apply&& apply) {
    auto* suspended = std::get_if<state::Suspended>(&session.state);
    ORVIK_ASSERT_MSG(suspended, "checked above");
    RunOutcome outcome = std::move(suspended->run);
    session.state.emplace<state::Unconfigured>();
    SuspendedRun& held = *outcome.held;
    orvik::LiveRun& run = *held.run;
    PrintBuffer prints(session.print_flush_interval, sink);
    run.vm->print = prints.print_sink();
    FrameExit exit = apply(run, held.progress);
    orvik::RunStep step = orvik::close_turn(std::move(exit), run, orvik::host_value_bridge());
    step = stream_calls(session, run, std::move(step), prints, sink);
    wire::ServerResponse response = finish_resumed_run(session, std::move(held.run), std::move(step), std::move(held.program));
    // What is still pending leaves before the answer; a failure of this last send is ignored.
    (void)prints.flush_all();
    return response;
}

orvik::PendingCall pending_call_of(const orvik::RunProgress& progress) {
    if (const auto* f = std::get_if<orvik::progress::FunctionCall>(&progress))
        return orvik::PendingCall{f->function_name, f->call_id};
    if (const auto* o = std::get_if<orvik::progress::OsCall>(&progress)) return orvik::PendingCall{{}, o->call_id};
    ORVIK_UNREACHABLE("reply shaped by the suspension above");
}

// The sandbox's own answer to an operating-system call the host does not handle.
ExternalResult not_handled_result(const types::OsFunction& call) {
    types::NotHandledOutcome outcome = types::os_call_not_handled(call);
    if (auto* e = std::get_if<types::ExcMessage>(&outcome))
        return orvik::external_result::Exception{types::RaisedException{e->exc_type, e->message, {}, {}}};
    if (auto* v = std::get_if<types::GraphValue>(&outcome)) return orvik::external_result::Return{std::move(*v)};
    return orvik::external_result::Error{std::get<types::NamedOutcome>(outcome).name};
}

bool is_reserved_stub_module(std::string_view name) {
    for (std::string_view reserved : RESERVED_STUB_MODULES)
        if (reserved == name) return true;
    return false;
}

// The refusal of one component of a stub's module name, if it is refused.
std::optional<std::string> stub_name_refusal(std::string_view key, std::string_view component) {
    const types::ModuleHead head = types::classify_module_head(component);
    if (head == types::ModuleHead::OrdinaryIdentifier && !is_reserved_stub_module(component)) return std::nullopt;
    types::StubNameError error = is_reserved_stub_module(component)
                                     ? types::StubNameError{types::StubNameError::Kind::ProvidedModule,
                                                            std::string(component)}
                                     : types::stub_name_error(key, component);
    return "import_stubs: " + error.message();
}

}  // namespace

std::expected<std::vector<std::pair<std::string, std::string>>, std::string> parse_import_stubs_answer(
    const types::GraphValue& answer, const std::vector<std::string>& asked) {
    const types::OrvikGraph& g = answer.graph;
    const auto* dict = std::get_if<types::node::Dict>(&g[answer.root]);
    if (!dict || g.type_name(answer.root) != "dict")
        return std::unexpected(std::string("import_stubs must be answered with a dict of module to stub source"));
    std::vector<std::pair<std::string, std::string>> stubs;
    for (const types::NodePair& pair : dict->pairs) {
        const auto* key = std::get_if<types::node::String>(&g[pair.key]);
        if (!key) return std::unexpected(std::string("import_stubs answer keys must be module names"));
        const std::string_view name = key->text;
        const std::string_view top = name.substr(0, name.find('.'));
        if (std::find(asked.begin(), asked.end(), top) == asked.end())
            return std::unexpected(fmt::format("import_stubs answered for {}, which was not asked for", name));
        if (g.type_name(pair.value) == "NoneType") continue;
        const auto* source = std::get_if<types::node::String>(&g[pair.value]);
        if (!source) return std::unexpected(fmt::format("import_stubs answer for {} must be a str or None", name));
        size_t start = 0;
        while (true) {
            const size_t dot = name.find('.', start);
            const std::string_view component =
                name.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
            if (auto refused = stub_name_refusal(name, component)) return std::unexpected(std::move(*refused));
            if (dot == std::string_view::npos) break;
            start = dot + 1;
        }
        stubs.emplace_back(std::string(name), source->text);
    }
    return stubs;
}

namespace {

wire::ServerResponse abort_pending_feed(WorkerSession& session, types::RaisedException exception) {
    auto& awaiting = std::get<state::AwaitingStubs>(session.state);
    Repl repl = std::move(awaiting.feed.repl);
    session.state.emplace<state::Ready>(state::Ready{std::move(repl)});
    if (session.type_check) {
        session.type_check->pending_code.reset();
        session.type_check->pending_imports.clear();
    }
    wire::ServerResponse response;
    response.outcome = wire::ExceptionOutcome{wire::exception_to_wire(std::move(exception))};
    return response;
}

wire::ServerResponse answer_import_stubs(WorkerSession& session, wire::ResumeCall request, ResponseSink& sink) {
    if (request.call_id != IMPORT_STUBS_CALL_ID)
        return protocol_violation_response(
            fmt::format("ResumeCall call_id {} does not match {}", request.call_id, IMPORT_STUBS_CALL_ID));
    if (!request.result) return protocol_violation_response("ResumeCall has no result");
    std::vector<std::pair<std::string, std::string>> stubs;
    if (request.result->kind.index() != 5) {
        auto converted = ext_result_from_wire(std::move(request.result->kind), std::move(request.values));
        if (!converted) return protocol_violation_response("invalid result: " + converted.error().to_string());
        auto& pending = std::get<state::AwaitingStubs>(session.state).feed;
        if (auto* e = std::get_if<orvik::external_result::Exception>(&*converted))
            return abort_pending_feed(session, std::move(e->exception));
        if (auto* r = std::get_if<orvik::external_result::Return>(&*converted)) {
            auto parsed = parse_import_stubs_answer(r->value, pending.asked_modules);
            if (!parsed) return protocol_violation_response(parsed.error());
            stubs = std::move(*parsed);
        } else if (std::holds_alternative<orvik::external_result::Future>(*converted)) {
            return protocol_violation_response("import_stubs cannot be answered with a future");
        } else if (std::holds_alternative<orvik::external_result::ModuleFile>(*converted)) {
            return protocol_violation_response("import_stubs cannot be answered with a module file");
        }
    }
    PendingFeed feed = std::move(std::get<state::AwaitingStubs>(session.state).feed);
    for (auto& [name, source] : stubs) {
        const bool known = std::any_of(session.module_stubs.begin(), session.module_stubs.end(),
                                       [&](const auto& entry) { return entry.first == name; });
        if (!known) session.module_stubs.emplace_back(std::move(name), std::move(source));
    }
    if (session.type_check)
        for (const std::string& name : feed.asked_modules) session.type_check->known_modules.push_back(name);
    // The pending code meets the source limits again, then runs, checked first.
    if (auto refused = check_source_limits(feed.code, session.script_name, feed.repl.options.source_scan_threshold)) {
        session.state.emplace<state::Ready>(state::Ready{std::move(feed.repl)});
        if (session.type_check) {
            session.type_check->pending_code.reset();
            session.type_check->pending_imports.clear();
        }
        wire::ServerResponse response;
        response.outcome = wire::ExceptionOutcome{wire::exception_to_wire(std::move(*refused))};
        return response;
    }
    return run_feed(session, std::move(feed.repl), std::move(feed.code), std::move(feed.inputs), true, sink);
}

}  // namespace

wire::ServerResponse resume_call(WorkerSession& session, wire::ResumeCall request, ResponseSink& sink) {
    if (std::holds_alternative<state::AwaitingStubs>(session.state))
        return answer_import_stubs(session, std::move(request), sink);
    if (!waits_for(session, {RunOutcome::Kind::FunctionCall, RunOutcome::Kind::OsCall}))
        return protocol_violation_response("ResumeCall without a suspended function/OS call");
    RunOutcome& held = *suspended_run(session);
    if (request.call_id != held.call_id)
        return protocol_violation_response(
            fmt::format("ResumeCall call_id {} does not match {}", request.call_id, held.call_id));
    if (!request.result) return protocol_violation_response("ResumeCall has no result");
    std::optional<ExternalResult> result;
    if (request.result->kind.index() == 5) {
        const auto* os = std::get_if<orvik::progress::OsCall>(&held.held->progress);
        if (!os) return protocol_violation_response("NotHandled is only valid answering a suspended OS call");
        result = not_handled_result(os->call);
    } else {
        auto converted = ext_result_from_wire(std::move(request.result->kind), std::move(request.values));
        if (!converted) return protocol_violation_response("invalid result: " + converted.error().to_string());
        result = std::move(*converted);
    }
    return resume_with(session, sink, [&](orvik::LiveRun& run, const orvik::RunProgress& progress) {
        return orvik::resume_external_call(run, std::move(*result), pending_call_of(progress), false,
                                           orvik::host_value_bridge());
    });
}

wire::ServerResponse resume_name_lookup(WorkerSession& session, wire::ResumeNameLookup request,
                                        ResponseSink& sink) {
    if (!waits_for(session, {RunOutcome::Kind::NameLookup}))
        return protocol_violation_response("ResumeNameLookup without a suspended name lookup");
    auto answer = name_lookup_from_wire(std::move(request));
    if (!answer) return protocol_violation_response("invalid result: " + answer.error().to_string());
    return resume_with(session, sink, [&](orvik::LiveRun& run, const orvik::RunProgress& progress) {
        const auto& lookup = std::get<orvik::progress::NameLookup>(progress);
        return orvik::resume_name_lookup(run, std::move(*answer), lookup.scope, lookup.name, orvik::host_value_bridge());
    });
}

wire::ServerResponse resume_futures(WorkerSession& session, wire::ResumeFutures request, ResponseSink& sink) {
    // The results are converted before the state is looked at.
    auto results = future_results_from_wire(std::move(request));
    if (!results) return protocol_violation_response("invalid results: " + results.error().to_string());
    RunOutcome* held = suspended_run(session);
    if (held && held->kind == RunOutcome::Kind::ResolveFutures) {
        return resume_with(session, sink, [&](orvik::LiveRun& run, const orvik::RunProgress&) {
            return orvik::resume_futures(run, std::move(*results), orvik::host_value_bridge());
        });
    }
    if (held && held->allow_eager_await) {
        auto eager = eager_future_result(std::move(*results), held->call_id);
        if (!eager) return protocol_violation_response(eager.error());
        return resume_with(session, sink, [&](orvik::LiveRun& run, const orvik::RunProgress& progress) {
            return orvik::resume_external_call(run, std::move(*eager), pending_call_of(progress), true,
                                               orvik::host_value_bridge());
        });
    }
    return protocol_violation_response("ResumeFutures without suspended futures");
}

wire::ServerResponse abort_feed(WorkerSession& session, wire::AbortFeed request, ResponseSink& sink) {
    if (!session.feed_pending()) return protocol_violation_response("AbortFeed without a suspended feed");
    if (!request.exception) return protocol_violation_response("AbortFeed has no exception");
    auto exception = wire::raised_exception_from_wire(std::move(*request.exception));
    if (!exception) return protocol_violation_response("invalid exception: " + exception.error().to_string());
    if (std::holds_alternative<state::AwaitingStubs>(session.state))
        return abort_pending_feed(session, std::move(*exception));
    return resume_with(session, sink, [&](orvik::LiveRun& run, const orvik::RunProgress&) {
        return orvik::abort_run(run, *exception);
    });
}

}  // namespace orvik::proto::worker
