// Feed: the checks before a feed runs, then the run (run.cpp).
//
// The session must be ready; the values and inputs form the feed's input set; the feed's
// streaming settings replace the session's; the source is checked against the interpreter's
// limits; a non-empty `cwd` becomes the interpreter's directory. A type-checked feed has its
// imports scanned: when one names a module the checker has no stubs for, the feed waits for the
// host's `import_stubs` answer (resume.cpp); otherwise it is checked and run.
#include <fmt/format.h>

#include <algorithm>

#include "orvik/parse/parse.h"
#include "orvik_platform/panic.h"
#include "orvik_proto/wire/arena.h"
#include "orvik_proto/wire/exception_conversion.h"
#include "orvik_proto/wire/os_call.h"
#include "orvik_proto/worker/session.h"

namespace orvik::proto::worker {

namespace {

wire::ServerResponse invalid_inputs(const wire::WireError& error) {
    return protocol_violation_response(fmt::format("invalid inputs: {}", error.to_string()));
}

}  // namespace

bool is_known_module(std::string_view name, const std::vector<std::string>& known_modules) {
    for (std::string_view m : STANDARD_STUB_MODULES)
        if (m == name) return true;
    for (std::string_view m : RESERVED_STUB_MODULES)
        if (m == name) return true;
    for (const std::string& m : known_modules)
        if (m == name) return true;
    return false;
}

wire::ServerResponse feed_session(WorkerSession& session, wire::Feed feed, ResponseSink& sink) {
    // 1 and 2: a session ready for input.
    if (auto refused = session.ensure_repl()) return std::move(*refused);
    if (!std::holds_alternative<state::Ready>(session.state))
        return protocol_violation_response("Feed without a session ready for input");

    // 3 and 4: the input set.
    types::OrvikGraph graph;
    if (feed.values) {
        auto checked = wire::graph_from_arena(std::move(*feed.values));
        if (!checked) return invalid_inputs(checked.error());
        graph = std::move(*checked);
    }
    std::vector<std::pair<std::string, types::NodeId>> entries;
    entries.reserve(feed.inputs.size());
    for (wire::NamedRef& input : feed.inputs) entries.emplace_back(std::move(input.name), input.value);
    auto inputs = types::NamedValues::make(std::move(graph), std::move(entries));
    if (!inputs)
        return invalid_inputs(wire::WireError::invalid_value("Arena", inputs.error().message()));

    // 5 to 7: the Repl leaves the session; the streaming settings stay whatever follows.
    auto* ready = std::get_if<state::Ready>(&session.state);
    if (!ready) ORVIK_UNREACHABLE("checked Ready above");
    Repl repl = std::move(ready->repl);
    session.state.emplace<state::Unconfigured>();
    auto put_back = [&session](Repl r) { session.state.emplace<state::Ready>(state::Ready{std::move(r)}); };
    session.stream_async_calls = feed.stream_async_calls;
    session.async_function_names.clear();
    for (std::string& name : feed.async_functions) session.async_function_names.insert(std::move(name));

    // 8: the source limits.
    if (auto refused = check_source_limits(feed.code, session.script_name, repl.options.source_scan_threshold)) {
        put_back(std::move(repl));
        wire::ServerResponse response;
        response.outcome = wire::ExceptionOutcome{wire::exception_to_wire(std::move(*refused))};
        return response;
    }
    // 9: the working directory.
    if (!feed.cwd.empty()) repl.set_cwd(feed.cwd);

    // 10 and 11: type checking.
    const bool type_check = !feed.skip_type_check && session.type_check.has_value();
    if (type_check) {
        // The size and nesting limits of a checked parse are those of step 8, already met.
        ImportScan imports = scan_imports(feed.code);
        session.type_check->pending_code = feed.code;
        session.type_check->pending_imports = std::move(imports.text);
        const std::vector<std::string>& known = session.type_check->known_modules;
        auto first_unknown = std::find_if(imports.modules.begin(), imports.modules.end(),
                                          [&](const auto& m) { return !is_known_module(m.first, known); });
        if (first_unknown != imports.modules.end()) {
            std::vector<std::string> unknown;
            for (auto it = first_unknown; it != imports.modules.end(); ++it)
                if (!is_known_module(it->first, known)) unknown.push_back(it->first);
            const std::string file_name = fmt::format("<python-input-{}>", repl.next_input_id);
            const types::Annotation position =
                types::Annotation::make(file_name, first_unknown->second.start().raw, first_unknown->second.end().raw);
            wire::ServerResponse response;
            response.outcome = wire::os_call_to_wire(IMPORT_STUBS_CALL_ID, types::os::ImportStubs{unknown}, false, position);
            session.state.emplace<state::AwaitingStubs>(
                state::AwaitingStubs{PendingFeed{std::move(feed.code), std::move(*inputs), std::move(unknown), std::move(repl)}});
            return response;
        }
    }

    // 12.
    return run_feed(session, std::move(repl), std::move(feed.code), std::move(*inputs), type_check, sink);
}

}  // namespace orvik::proto::worker
