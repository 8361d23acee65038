// Feed: the checks before a feed runs, then the run (run.cpp).
//
// The session must be ready; the values and inputs form the feed's input set; the feed's
// streaming settings replace the session's; the source is checked against the interpreter's
// limits; a non-empty `cwd` becomes the interpreter's directory. A feed that would be
// type-checked is refused: this build has no type checker, and a feed is never reported as
// checked when it was not.
#include <fmt/format.h>

#include "orvik/parse/parse.h"
#include "orvik_platform/panic.h"
#include "orvik_proto/wire/arena.h"
#include "orvik_proto/wire/exception_conversion.h"
#include "orvik_proto/worker/session.h"

namespace orvik::proto::worker {

namespace {

wire::ServerResponse invalid_inputs(const wire::WireError& error) {
    return protocol_violation_response(fmt::format("invalid inputs: {}", error.to_string()));
}

}  // namespace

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
    if (!feed.skip_type_check && session.type_check) {
        put_back(std::move(repl));
        session.type_check->pending_code.reset();
        session.type_check->pending_imports.clear();
        return protocol_violation_response(
            "type checker failed: this build has no type checker; send the feed with skip_type_check");
    }

    // 12.
    return run_feed(session, std::move(repl), std::move(feed.code), std::move(*inputs), sink);
}

}  // namespace orvik::proto::worker
