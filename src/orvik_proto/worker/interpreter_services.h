// What the session uses of the interpreter, the snapshot code and the type-check bridge.
//
// The session reaches those subsystems only through the names below. Where a subsystem is not
// built yet, this file holds the least the session needs of it, under the name and with the
// behaviour the subsystem will provide; when the subsystem lands, its own types and functions
// take these names and the session code stays as it is. What cannot be done yet is refused with
// a text that says so; nothing here pretends to have done it.
//
//   Repl                                                  the interactive interpreter state
//                                                         (orvik/run_state.h)
//   RunOutcome                                            a run suspended for the host
//   parse_for_syntax                                      the parse entry's limit checks
//   dump_snapshot, load_snapshot                          the snapshot writer and reader
//   TypeCheckDatabase                                     the type checker's database
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "orvik/runtime/resource.h"
#include "orvik/runtime/run_state.h"
#include "orvik_types/sandbox_policy.h"

namespace orvik::proto::worker {

using orvik::Duration;
using orvik::ExecutionClock;
using orvik::ResourceTracker;
using orvik::TrackerLimits;

// The interpreter's interactive session state (heap and tracker, interned data, globals, policy,
// current directory, settings).
using Repl = orvik::RunState;

// A run that waits for the host: what it waits for, and the held run (the live run with the
// `Repl` inside it and the suspension exactly as it was sent, `suspension.h`). The held
// suspension is only ever read: its response is encoded from a copy, never rebuilt from the
// wire form.
struct SuspendedRun;
void release_suspended_run(SuspendedRun* run);
struct RunOutcome {
    enum class Kind : uint8_t { FunctionCall, OsCall, ResolveFutures, NameLookup };
    Kind kind = Kind::FunctionCall;
    uint32_t call_id = 0;            // function and OS calls
    bool allow_eager_await = false;  // function and OS calls
    std::unique_ptr<SuspendedRun, void (*)(SuspendedRun*)> held{nullptr, release_suspended_run};

    const Repl& repl() const;
    const ResourceTracker& tracker() const { return repl().heap.tracker(); }
};

// The checker's database while one is built.
struct TypeCheckDatabase {};

// The parse entry's checks of a source that is not run: it fails only for a source of more than
// 4,294,967,295 bytes ("source exceeds maximum length of 4294967295 bytes") or one nested too
// deeply ("Source is too deeply nested"); syntax errors pass (`orvik::check_source_limits`).
std::expected<void, std::string> parse_for_syntax(std::string_view source,
                                                  std::string_view file_name,
                                                  uint64_t scan_threshold);

// A snapshot of an idle session, or the writer's error text.
std::expected<std::vector<uint8_t>, std::string> dump_snapshot(const Repl& repl,
                                                               std::string_view script_name);
// The same for a suspended one.
std::expected<std::vector<uint8_t>, std::string> dump_snapshot(const RunOutcome& run,
                                                               std::string_view script_name);

// The reader of a snapshot: the header "ORVIK", a zero byte and the format version (13 to 17)
// as an unsigned 16-bit little-endian number, then the payload (orvik/snapshot/session_dump.h).
// Its error texts are the reader's: "not a orvik dump", "dump format version V is older than
// 13, the oldest this build reads", "dump format version V is newer than 17, the newest this
// build reads", "malformed dump payload: " and the decode error's text. The session states'
// payloads are not restored yet: a snapshot that reads whole is refused with "the session state
// `Idle` is not restored by this build yet" (`Suspended`, `Running`).
std::expected<void, std::string> load_snapshot(std::span<const uint8_t> bytes);

}  // namespace orvik::proto::worker
