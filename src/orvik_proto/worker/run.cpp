// The run of a feed: compile the code as the next interactive input, bind the inputs, run the
// machine under the execution clock, and turn what the run ended with into the answer and the
// session's next state. Print output goes through the request's print buffer, whose remainder
// leaves before the answer.
#include <algorithm>

#include <fmt/format.h>

#include "orvik/bytecode/compiler/program.h"
#include "orvik/bytecode/vm/vm.h"
#include "orvik/object_bridge/bridge.h"
#include "orvik/object_bridge/import.h"
#include "orvik/run/live_run.h"
#include "orvik/run/run_progress.h"
#include "orvik/source/source_entry.h"
#include "orvik/source/source_map.h"
#include "orvik_proto/wire/exception_conversion.h"
#include "orvik_proto/worker/print_buffer.h"
#include "orvik_proto/worker/session.h"
#include "orvik_proto/worker/suspension.h"

namespace orvik::proto::worker {

namespace {

// A compiled feed: its module code (function records are in the run's interns), and the global
// slot of every input, in input order.
struct CompiledFeed {
    std::shared_ptr<const Code> module_code;
    std::vector<uint16_t> input_slots;
};

// Compiles the feed as module code of `repl` under `file_name`; the run's tables come back into
// `repl` (a failure leaves them as they were).
std::expected<CompiledFeed, types::RaisedException> compile_feed(
    Repl& repl, const RcStr& code, const std::string& file_name,
    const std::vector<std::pair<std::string, types::NodeId>>& inputs) {
    std::vector<std::string> names;
    names.reserve(inputs.size());
    for (const auto& input : inputs) names.push_back(input.first);
    ProgramSettings settings{RcStr(file_name), repl.cwd, repl.os_policy, repl.legacy_binary_writes,
                             repl.options.future_annotations};
    auto program = compile_program(code, repl.global_names, repl.interns, names, repl.options.source_scan_threshold,
                                   repl.options.assert_message_annotations.max_bytes, settings);
    if (!program) return std::unexpected(std::move(program.error()));
    repl.install_tables(std::move(program->tables));
    repl.options.future_annotations = program->options.future_annotations;
    return CompiledFeed{std::move(program->module_code), std::move(program->input_slots)};
}

types::RaisedException runtime_error(std::string message) {
    types::RaisedException out;
    out.exc_type = types::ExcType::RuntimeError;
    out.message = std::move(message);
    return out;
}

}  // namespace

types::RaisedException host_exception_of(RunError error, const Repl& repl) {
    if (error.is_internal()) return runtime_error(fmt::format("Internal error in orvik: {}", error.internal_message()));
    ExceptionRaise& raise = error.raise();
    types::RaisedException out;
    out.exc_type = raise.exc.exc_type;
    out.message = raise.exc.arg;
    if (raise.exc.data) out.data = *raise.exc.data;
    // The chain runs from the innermost frame out; the traceback keeps the innermost
    // kHostTracebackLimit of them, as Python prints them. A recursion that met the memory limit
    // leaves a chain of a hundred thousand frames or more, whose texts and wire form would take
    // more memory than the run had.
    size_t kept = 0;
    for (const RawStackFrame* entry = raise.frame.get(); entry && kept < kHostTracebackLimit;
         entry = entry->parent.get(), ++kept) {
        const CodeRange range = entry->position.value_or(CodeRange{});
        std::string_view file_name;
        std::string_view source;
        // Eval and exec sources (ids from kEvalSourceBase) are "<string>" and show no line, as
        // Python shows them; module sources (from kModuleSourceBase) their file.
        const bool eval_source = entry->position && range.filename >= kEvalSourceBase && range.filename < kModuleSourceBase;
        if (entry->position) file_name = source_file_name(repl.interns, range.filename);
        if (entry->position && range.filename >= kModuleSourceBase) {
            source = repl.interns.file_source(range.filename - kModuleSourceBase).source.view();
        } else if (eval_source) {
            source = repl.interns.eval_source(range.filename - kEvalSourceBase).view();
        } else if (auto found = repl.sources.find(file_name); found != repl.sources.end()) {
            source = found->second.view();
        }
        SourceMap map(source);
        types::StackFrame frame = frame_at(map, range, file_name, entry->hide_caret);
        if (eval_source) frame.preview_line.reset();
        if (entry->frame_name) frame.frame_name = std::string(repl.interns.get_str(*entry->frame_name));
        out.frames.push_back(std::move(frame));
    }
    std::reverse(out.frames.begin(), out.frames.end());
    if (raise.snippet_frame) out.frames.push_back(*raise.snippet_frame);
    return out;
}

namespace {

// The exception outcome of the interpreter's exception; nothing else set.
wire::ServerResponse exception_response(types::RaisedException exception) {
    wire::ServerResponse response;
    response.outcome = wire::ExceptionOutcome{wire::exception_to_wire(std::move(exception))};
    return response;
}

// What a run ended with.
struct Completed {
    types::GraphValue value;
};
using RunEnd = std::variant<Completed, types::RaisedException>;

// The run's interpreter state and what it ended with; or the run itself, stopped for the host.
struct Executed {
    std::optional<Repl> repl;
    RunEnd end;
    std::unique_ptr<LiveRun> suspended;
    std::optional<RunProgress> suspension;
};

// The feed's inputs imported and stored into their global slots; the error is the feed's.
std::optional<types::RaisedException> bind_inputs(LiveRun& run, const CompiledFeed& compiled,
                                                  types::NamedValues inputs) {
    Heap& heap = run.state.heap;
    const ImportServices services = import_services_of(*run.vm);
    auto values = import_object_graph(std::move(inputs.graph), heap, run.state.interns, &services);
    if (!values) {
        // A time or memory limit met while hashing keys is the run's error as it stands.
        if (values.error().limit) return host_exception_of(std::move(*values.error().limit), run.state);
        return runtime_error(fmt::format("invalid input type: {}", values.error().message));
    }
    for (size_t i = 0; i < inputs.entries.size() && i < compiled.input_slots.size(); ++i) {
        Value& slot = run.vm->globals[compiled.input_slots[i]];
        heap.release(slot);
        slot = clone_value((*values)[inputs.entries[i].second], heap);
    }
    for (const Value& v : *values) heap.release(v);
    return std::nullopt;
}

// The machine over the compiled feed, its inputs bound, run to its first stop. The globals go
// back into the interpreter state on every path.
Executed execute(Repl repl, const CompiledFeed& compiled, types::NamedValues inputs, PrintBuffer& prints) {
    std::vector<Value> globals = std::move(repl.globals);
    globals.resize(std::max(globals.size(), repl.global_names.size()), Value::undefined());
    // The run lives at one address: a suspended run is kept whole for the host's answer.
    auto run = std::make_unique<LiveRun>(std::move(repl), compiled.module_code, std::move(globals));
    run->vm->print = prints.print_sink();
    auto done = [&run](RunEnd end) {
        run->state.globals = run->finish();
        return Executed{std::move(run->state), std::move(end), nullptr, std::nullopt};
    };
    if (auto refused = bind_inputs(*run, compiled, std::move(inputs))) return done(std::move(*refused));

    RunStep step = close_turn(resume_turn(*run->vm), *run, host_value_bridge());
    if (!step) {
        // The machine is dropped first: after a deep recursion its frame list and operand stack
        // hold as much memory as the traceback's conversion is about to take.
        RunError error = std::move(step.error());
        run->state.globals = run->finish();
        types::RaisedException exception = host_exception_of(std::move(error), run->state);
        return Executed{std::move(run->state), std::move(exception), nullptr, std::nullopt};
    }
    if (auto* complete = std::get_if<progress::Complete>(&*step)) return done(Completed{std::move(complete->result)});
    // A run that must wait for the host is kept whole for the host's answer.
    return Executed{std::nullopt, RunEnd{}, std::move(run), std::move(*step)};
}

}  // namespace

static wire::ServerResponse finish_run(WorkerSession& session, Repl repl, RunEnd end) {
    wire::ServerResponse response;
    if (auto* completed = std::get_if<Completed>(&end)) {
        response.outcome = wire::Complete{completed->value.root, std::move(completed->value.graph)};
        keep_type_check_context(session);
    } else {
        response = exception_response(std::move(std::get<types::RaisedException>(end)));
        if (session.type_check) {
            session.type_check->pending_code.reset();
            session.type_check->pending_imports.clear();
        }
    }
    session.state.emplace<state::Ready>(state::Ready{std::move(repl)});
    return response;
}

namespace {

// The lines of a text: a line ends at "\n" (a "\r" before it is not part of the line); text after
// the last "\n" is a last line.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> out;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find('\n', at);
        std::string_view line = text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
        if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        out.push_back(line);
        at = end == std::string_view::npos ? text.size() : end + 1;
    }
    return out;
}

// Checks the feed; the answer when it must not run.
std::optional<wire::ServerResponse> type_check_refusal(WorkerSession& session, std::string_view code) {
    ReplTypeCheck& context = *session.type_check;
    if (!session.type_check_db) {
        if (session.cached_type_check_db && session.cached_type_check_db->never_written())
            session.type_check_db = std::move(session.cached_type_check_db);
        else
            session.type_check_db = TypeCheckDatabase::create();
        session.cached_type_check_db.reset();
    }
    TypeCheckFeed feed;
    feed.code = code;
    feed.script_name = session.script_name;
    feed.module_stubs = session.module_stubs;
    feed.import_prelude = context.import_prelude;
    feed.repl_stub_source = context.repl_stub_source;
    feed.color = session.type_check_color;
    feed.format = static_cast<uint8_t>(session.type_check_format);
    TypeCheckResult result = type_check_feed(*session.type_check_db, feed);
    if (std::holds_alternative<TypeCheckClean>(result)) return std::nullopt;
    context.pending_code.reset();
    context.pending_imports.clear();
    wire::ServerResponse response;
    if (auto* rendered = std::get_if<TypeCheckRendered>(&result)) {
        response.outcome = wire::TypeCheckReport{std::move(rendered->text)};
        return response;
    }
    return protocol_violation_response("type checker failed: " + std::get<TypeCheckFailed>(result).message);
}

}  // namespace

void keep_type_check_context(WorkerSession& session) {
    if (!session.type_check || !session.type_check->pending_code) return;
    ReplTypeCheck& context = *session.type_check;
    std::vector<std::string> lines;
    for (std::string_view l : lines_of(context.import_prelude)) lines.emplace_back(l);
    const std::string imports = std::exchange(context.pending_imports, std::string());
    for (std::string_view l : lines_of(imports)) {
        std::erase(lines, l);
        lines.emplace_back(l);
    }
    std::string prelude;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i) prelude += '\n';
        prelude += lines[i];
    }
    if (!prelude.empty()) prelude += '\n';
    context.import_prelude = std::move(prelude);
    context.repl_stub_source += '\n';
    context.repl_stub_source += *context.pending_code;
    context.pending_code.reset();
}

wire::ServerResponse run_feed(WorkerSession& session, Repl repl, std::string code, types::NamedValues inputs,
                              bool type_check, ResponseSink& sink) {
    if (type_check && session.type_check) {
        if (std::optional<wire::ServerResponse> refusal = type_check_refusal(session, code)) {
            session.state.emplace<state::Ready>(state::Ready{std::move(repl)});
            return std::move(*refusal);
        }
    }
    PrintBuffer prints(session.print_flush_interval, sink);
    repl.heap.tracker().feed_execution_time = Duration{};
    wire::ServerResponse response;
    if (code.empty()) {
        response = finish_run(session, std::move(repl),
                              Completed{types::GraphValue{types::OrvikGraph::single(types::node::None{}).first, 0}});
    } else {
        const std::string file_name = fmt::format("<python-input-{}>", repl.next_input_id++);
        const RcStr source(code);
        repl.sources.insert_or_assign(file_name, source);
        auto compiled = compile_feed(repl, source, file_name, inputs.entries);
        if (!compiled) {
            response = finish_run(session, std::move(repl), std::move(compiled.error()));
        } else {
            Executed executed = execute(std::move(repl), *compiled, std::move(inputs), prints);
            if (executed.suspended) {
                orvik::LiveRun& run = *executed.suspended;
                orvik::RunStep step = stream_calls(session, run, std::move(*executed.suspension), prints, sink);
                response = finish_resumed_run(session, std::move(executed.suspended), std::move(step),
                                              orvik::snapshot::FeedProgram{RcStr(file_name), source,
                                                                           compiled->input_slots});
            } else {
                response = finish_run(session, std::move(*executed.repl), std::move(executed.end));
            }
        }
    }
    // What is still pending leaves before the answer; a failure of this last send is ignored.
    (void)prints.flush_all();
    return response;
}

}  // namespace orvik::proto::worker
