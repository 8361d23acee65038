// The run of a feed: compile the code as the next interactive input, bind the inputs, run the
// machine under the execution clock, and turn what the run ended with into the answer and the
// session's next state. Print output goes through the request's print buffer, whose remainder
// leaves before the answer.
#include <algorithm>

#include <fmt/format.h>

#include "orvik/bytecode/vm/vm.h"
#include "orvik/object_bridge/export.h"
#include "orvik/object_bridge/import.h"
#include "orvik/source_map.h"
#include "orvik_proto/wire/exception_conversion.h"
#include "orvik_proto/worker/compile_feed.h"
#include "orvik_proto/worker/print_buffer.h"
#include "orvik_proto/worker/session.h"

namespace orvik::proto::worker {

namespace {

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
    for (const RawStackFrame* entry = raise.frame.get(); entry; entry = entry->parent.get()) {
        const CodeRange range = entry->position.value_or(CodeRange{});
        std::string_view file_name;
        if (entry->position && range.filename < 0x80000000u)
            file_name = repl.interns.get_str(StringId(range.filename));
        std::string_view source;
        if (auto found = repl.sources.find(file_name); found != repl.sources.end()) source = found->second.view();
        types::StackFrame frame = frame_in(file_name, source, range, entry->hide_caret, false);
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

ExportContext export_context(Repl& repl) {
    return ExportContext{repl.heap, repl.interns, repl.heap.tracker().recursion_limit(), nullptr};
}

// The machine over the compiled feed, its inputs bound, run to its exit. The globals go back
// into the `Repl` on every path.
RunEnd execute(Repl& repl, const CompiledFeed& compiled, types::NamedValues inputs, PrintBuffer& prints) {
    if (repl.globals.size() < repl.global_names.size())
        repl.globals.resize(repl.global_names.size(), Value::undefined());
    VM vm(std::move(repl.globals), compiled.module_code, repl.global_names, repl.interns, repl.heap);
    vm.print = prints.print_sink();
    auto give_back = [&] {
        repl.globals = std::move(vm.globals);
        vm.globals.clear();
    };

    auto values = import_object_graph(std::move(inputs.graph), repl.heap, repl.interns);
    if (!values) {
        give_back();
        return runtime_error(fmt::format("invalid input type: {}", values.error().message));
    }
    for (size_t i = 0; i < inputs.entries.size() && i < compiled.input_slots.size(); ++i) {
        Value& slot = vm.globals[compiled.input_slots[i]];
        repl.heap.release(slot);
        slot = clone_value((*values)[inputs.entries[i].second], repl.heap);
    }
    for (const Value& v : *values) repl.heap.release(v);

    FrameExit exit = resume_turn(vm);
    const bool uncatchable = std::holds_alternative<frame_exit::Error>(exit) &&
                             !std::get<frame_exit::Error>(exit).error.is_catchable();
    if (auto violation = repl.heap.end_of_turn_checks(uncatchable)) {
        release_frame_exit(std::move(exit), repl.heap);
        exit = frame_exit::Error{resource_error_into_exception(*violation)};
    }
    if (auto* returned = std::get_if<frame_exit::Returned>(&exit)) {
        const Value result = returned->value;
        give_back();
        auto graph = export_value(result, export_context(repl));
        if (!graph) return host_exception_of(std::move(graph.error()), repl);
        return Completed{std::move(*graph)};
    }
    if (auto* failed = std::get_if<frame_exit::Error>(&exit)) {
        give_back();
        return host_exception_of(std::move(failed->error), repl);
    }
    // A run that must wait for the host: its capture and resumption come with the run progress.
    // Until then the feed ends here with an error that says so.
    release_frame_exit(std::move(exit), repl.heap);
    give_back();
    return runtime_error("this worker cannot suspend a feed for the host yet");
}

}  // namespace

static wire::ServerResponse finish_run(WorkerSession& session, Repl repl, RunEnd end) {
    wire::ServerResponse response;
    if (auto* completed = std::get_if<Completed>(&end)) {
        response.outcome = wire::Complete{completed->value.root, std::move(completed->value.graph)};
        // A completed type-checked feed would join the type-check context here; feeds are never
        // type-checked by this build (see feed.cpp).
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

wire::ServerResponse run_feed(WorkerSession& session, Repl repl, std::string code, types::NamedValues inputs,
                              ResponseSink& sink) {
    PrintBuffer prints(session.print_flush_interval, sink);
    repl.heap.tracker().feed_execution_time = Duration{};
    RunEnd end = [&]() -> RunEnd {
        if (code.empty()) return Completed{types::GraphValue{types::OrvikGraph::single(types::node::None{}).first, 0}};
        const std::string file_name = fmt::format("<python-input-{}>", repl.next_input_id++);
        repl.sources.insert_or_assign(file_name, RcStr(code));
        auto compiled = compile_feed(repl, code, file_name, inputs.entries);
        if (!compiled) return std::move(compiled.error());
        return execute(repl, *compiled, std::move(inputs), prints);
    }();
    wire::ServerResponse response = finish_run(session, std::move(repl), std::move(end));
    // What is still pending leaves before the answer; a failure of this last send is ignored.
    (void)prints.flush_all();
    return response;
}

}  // namespace orvik::proto::worker
