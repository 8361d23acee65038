// The worker's one session and the dispatch of requests to it.
//
// The request loop owns one WorkerSession for the life of the process and hands it every
// decoded request with `handle_request`, together with the ResponseSink through which every
// response leaves. The handler checks the request against the session's state, refuses what
// does not fit with an answer that names the problem (leaving the session as it was), routes
// the accepted work to its handler and sends the answer. One request may produce several frames,
// always through the sink, one frame per response, in order. The handler tells the loop whether
// to go on.
//
// Nearly every answer passes the answering tail: it marks whether a feed is still pending,
// attaches the session's usage figures, sends, and replaces an answer that is too large to send
// by a RuntimeError naming its size.
//
// The handlers live beside this file: configure.cpp (Configure, ensure_repl and the Configure's
// first action), snapshot.cpp (Dump and Load), feed.cpp (Feed), resume.cpp (the four answers to a
// suspension).
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "orvik/errors/run_error.h"
#include "orvik_alloc/alloc.h"
#include "orvik_proto/wire/frame.h"
#include "orvik_proto/wire/request.h"
#include "orvik_proto/wire/response.h"
#include "orvik_proto/worker/interpreter_services.h"
#include "orvik_types/exception.h"
#include "orvik_types/graph.h"
#include "orvik_types/sandbox_policy.h"

namespace orvik::proto::worker {

// What the handler returns when all its sends succeeded.
enum class RequestOutcome {
    Continue,        // read the next request
    Stop,            // the host sent Shutdown; it has been answered (exit code 0)
    StopAfterError,  // an error was answered after which the worker does not go on (exit 4)
};

// The services the loop hands to the request handler.
class ResponseSink {
public:
    virtual ~ResponseSink() = default;
    // Writes the response as one frame.
    virtual std::expected<void, wire::FrameError> send(const wire::ServerResponse& response) = 0;
    // Recomputes the allocator's memory limit; reports a failure on standard error and returns.
    virtual void update_memory_limit(const alloc::SessionLimits& limits) = 0;
};

using HandlerResult = std::expected<RequestOutcome, wire::FrameError>;

// The module names the type checker always resolves itself: a feed never asks the host for their
// stubs and an answer to such a question may not give them.
inline constexpr std::string_view RESERVED_STUB_MODULES[] = {
    "io",       "_io",      "abc",         "enum",          "types",
    "__main__", "builtins", "_typeshed",   "__future__",    "genericpath",
    "zu_extensions",        "_collections_abc",             "typing_extensions",
};

// The standard modules whose stubs the stub archive covers: a feed never asks the host for them.
inline constexpr std::string_view STANDARD_STUB_MODULES[] = {
    "_stat",     "annotationlib", "asyncio",  "base64",      "binascii", "bisect",   "collections",
    "colorsys",  "copy",          "csv",      "dataclasses", "datetime", "decimal",  "fnmatch",
    "functools", "gc",            "hashlib",  "itertools",   "json",     "keyword",  "math",
    "os",        "pathlib",       "posixpath", "random",     "re",       "stat",     "statistics",
    "sys",       "time",          "tomllib",  "typing",      "unicodedata",
};

// The type-check settings of a session configured to type-check its feeds.
struct ReplTypeCheck {
    std::string repl_stub_source;  // Configure's stubs, then the sources of completed feeds
    std::string import_prelude;    // the import statements of earlier completed feeds
    std::string pending_imports;   // the import statements of the feed being run
    std::vector<std::string> known_modules;  // modules the host was already asked about
    std::optional<std::string> pending_code;
};

// A type-checked feed that waits for the stubs of the modules it imports.
struct PendingFeed {
    std::string code;
    types::NamedValues inputs;
    std::vector<std::string> asked_modules;
    Repl repl;
};

// Where the session stands.
namespace state {
struct Unconfigured {};
// An accepted Configure, kept without its first action until the interpreter state is built.
struct Configured {
    wire::Configure configure;
};
struct Ready {
    Repl repl;
};
struct Suspended {
    RunOutcome run;
};
struct AwaitingStubs {
    PendingFeed feed;
};
}  // namespace state
using SessionState = std::variant<state::Unconfigured, state::Configured, state::Ready,
                                  state::Suspended, state::AwaitingStubs>;

// A set of texts whose hashing is keyed from the system random source.
class SeededTextHash {
public:
    SeededTextHash();
    size_t operator()(std::string_view text) const;

private:
    uint64_t k0_ = 0, k1_ = 0;
};
using TextSet = std::unordered_set<std::string, SeededTextHash>;

// The diagnostic output formats, by their index.
enum class DiagnosticFormat : uint8_t {
    Full, Concise, Azure, Json, JsonLines, Rdjson, Pylint, Gitlab, Github,
};

// Test tools derive from it to reach paths the real handler never takes (a panic inside a
// request); the worker itself uses it as it is.
class WorkerSession {
public:
    WorkerSession();
    virtual ~WorkerSession() = default;
    WorkerSession(const WorkerSession&) = delete;
    WorkerSession& operator=(const WorkerSession&) = delete;

    // Answers one request. A failed send ends the request: its FrameError is returned.
    virtual HandlerResult handle_request(wire::ClientRequest request, ResponseSink& sink);

    // The limits the allocator's memory limit is computed from.
    alloc::SessionLimits session_limits() const;

    // The usage figures of the tracker the session's state holds; none before a run exists.
    std::optional<wire::UsageFigures> usage_figures() const;

    // True while a feed waits for the host (suspended, or waiting for module stubs).
    bool feed_pending() const;

    // Builds the interpreter state from the stored Configure when the session is configured
    // but has not run yet. The refusal of an unconfigured session is the answer to give.
    std::optional<wire::ServerResponse> ensure_repl();

    // The answering tail: feed_pending on exception and type-check answers, the usage figures,
    // the send, and the replacement of an answer too large to send.
    HandlerResult answer(wire::ServerResponse response, ResponseSink& sink);

    // Reset: back to the state of a new session, keeping the diagnostic settings and a cached
    // type-check database.
    void reset();

    // The session's fields.
    SessionState state;
    std::optional<TypeCheckDatabase> type_check_db;
    std::optional<TypeCheckDatabase> cached_type_check_db;
    std::optional<ReplTypeCheck> type_check;
    bool type_check_color = false;
    DiagnosticFormat type_check_format = DiagnosticFormat::Full;
    types::SandboxPolicy os_policy;
    Duration print_flush_interval = DEFAULT_PRINT_FLUSH_INTERVAL;
    TextSet async_function_names;
    std::string script_name;
    std::vector<std::pair<std::string, std::string>> module_stubs;  // (module, stub source)
    uint64_t db_baseline_bytes = 0;
    uint64_t streamed_calls = 0;
    bool legacy_binary_writes = false;
    bool accepts_streamed_calls = false;
    bool stream_async_calls = false;

    static constexpr Duration DEFAULT_PRINT_FLUSH_INTERVAL{0, 5'000'000};  // 5 ms

private:
    HandlerResult handle_configure(wire::Configure configure, ResponseSink& sink);
    HandlerResult handle_dump(ResponseSink& sink);
};

// The call id of the import_stubs question a type-checked feed asks.
inline constexpr uint32_t IMPORT_STUBS_CALL_ID = 4294967295u;

// The stubs an answer to the import_stubs question gives, in the answer's order, for the asked
// module names; or the refusal's text.
std::expected<std::vector<std::pair<std::string, std::string>>, std::string> parse_import_stubs_answer(
    const types::GraphValue& answer, const std::vector<std::string>& asked);

// The RuntimeError whose message is "protocol violation: " + text; nothing else set.
wire::ServerResponse protocol_violation_response(std::string_view text);

// The `error_text` outcome carrying the text, with the session's usage figures.
wire::ServerResponse session_error_response(const WorkerSession& session, std::string_view text);

// The `configuration_error` outcome carrying the text; nothing else set.
wire::ServerResponse configuration_error_response(std::string_view text);

// A duration in microseconds: seconds × 1,000,000 + nanoseconds / 1000, saturating.
uint64_t duration_micros(Duration duration);

// The figures of a tracker, as the usage fields carry them.
wire::UsageFigures usage_figures_of(const ResourceTracker& tracker);

// The arms of the other handlers, each giving the answer for the answering tail.
// Part of the Configure arm: runs the Configure's `first` action when the answer so far is the
// acknowledgement, under the newly configured memory limit.
wire::ServerResponse run_configure_first(WorkerSession& session,
                                         decltype(wire::Configure::first) first,
                                         wire::ServerResponse answer, ResponseSink& sink);
wire::ServerResponse load_session(WorkerSession& session, std::span<const uint8_t> snapshot);
// What a snapshot of the session carries beside its state.
SnapshotContext snapshot_context(const WorkerSession& session);
// The tracker limits of a Configure's limits message: without one every optional limit is
// absent and both counts are 1000.
TrackerLimits configured_tracker_limits(const std::optional<wire::ResourceLimits>& limits);
wire::ServerResponse feed_session(WorkerSession& session, wire::Feed feed, ResponseSink& sink);
// A completed type-checked feed joins the type-check context: its import lines move to the end
// of the prelude (equal earlier lines removed), its code is appended to the interactive stubs.
// Nothing without a pending feed.
void keep_type_check_context(WorkerSession& session);

// Whether the checker resolves a module without the host's stubs: a standard or reserved module,
// or one the host was already asked about.
bool is_known_module(std::string_view name, const std::vector<std::string>& known_modules);

// The run of a feed (run.cpp): with `type_check`, the code is checked first and answered with
// its rendered diagnostics (or the checker's failure) instead of running when any remain. The
// `Repl` is outside the session and goes back into it, `Ready`, with the answer; the run's
// print output leaves through `sink` before the answer.
wire::ServerResponse run_feed(WorkerSession& session, Repl repl, std::string code,
                              types::NamedValues inputs, bool type_check, ResponseSink& sink);
// The exception the host receives for a run's error: an internal error as the RuntimeError
// "Internal error in orvik: " + message without frames; otherwise the exception with its
// traceback, outermost call first (lines and previews from the `Repl`'s fed sources), and a
// snippet frame last. Only the innermost kHostTracebackLimit frames are kept, as Python's
// default traceback display keeps them.
inline constexpr size_t kHostTracebackLimit = 1000;
types::RaisedException host_exception_of(RunError error, const Repl& repl);
// The answers to a suspended feed (resume.cpp); a resumed run's print output leaves through
// `sink` before the answer.
wire::ServerResponse resume_call(WorkerSession& session, wire::ResumeCall request, ResponseSink& sink);
wire::ServerResponse resume_name_lookup(WorkerSession& session, wire::ResumeNameLookup request,
                                        ResponseSink& sink);
wire::ServerResponse resume_futures(WorkerSession& session, wire::ResumeFutures request, ResponseSink& sink);
wire::ServerResponse abort_feed(WorkerSession& session, wire::AbortFeed request, ResponseSink& sink);

}  // namespace orvik::proto::worker
