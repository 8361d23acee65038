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
//   TypeCheckDatabase, scan_imports, type_check_feed      the type-check bridge
//                                                         (orvik_type_checking)
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <variant>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "orvik/runtime/resource.h"
#include "orvik/runtime/run_state.h"
#include "orvik/snapshot/machine.h"
#include "orvik/snapshot/session_dump.h"
#include "orvik/run/run_progress.h"
#include "orvik_type_checking/imports.h"
#include "orvik_type_checking/memory_db.h"
#include "orvik_type_checking/type_check.h"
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
    explicit operator bool() const { return held != nullptr; }

    const Repl& repl() const;
    const ResourceTracker& tracker() const { return repl().heap.tracker(); }
};

// The session's type-check slot: the checker's database and the count of its accepted writes
// (zero beside a new database).
struct TypeCheckDatabase {
    std::unique_ptr<type_checking::MemoryDb> db;
    unsigned __int128 write_counter = 0;

    static TypeCheckDatabase create() { return TypeCheckDatabase{type_checking::new_memory_db(), 0}; }
    // Only a database that was never written may serve another session: files are never
    // removed, so a used one would carry its session's script and stubs.
    bool never_written() const { return write_counter == 0; }
};

// The imports of a fed snippet: its import lines and the top-level modules they name.
using type_checking::ImportScan;
inline ImportScan scan_imports(std::string_view code) { return type_checking::collect_imports(code); }

// What checking one feed gave: nothing (the feed runs), the diagnostics rendered as one text
// (the feed's answer), or the checker's failure.
struct TypeCheckClean {};
struct TypeCheckRendered {
    std::string text;
};
struct TypeCheckFailed {
    std::string message;
};
using TypeCheckResult = std::variant<TypeCheckClean, TypeCheckRendered, TypeCheckFailed>;

struct TypeCheckFeed {
    std::string_view code;
    std::string_view script_name;
    std::span<const std::pair<std::string, std::string>> module_stubs;  // (module, stub source)
    std::string_view import_prelude;
    std::string_view repl_stub_source;  // checked as "repl_type_stubs.pyi" when not empty
    bool color = false;
    uint8_t format = 0;  // the output format's index, Full (0) to Github (8)
};
// Checks the feed in the slot's database; a rendering that fails stops the worker ("a Display
// implementation returned an error unexpectedly").
TypeCheckResult type_check_feed(TypeCheckDatabase& slot, const TypeCheckFeed& feed);

// The parse entry's checks of a source that is not run: it fails only for a source of more than
// 4,294,967,295 bytes ("source exceeds maximum length of 4294967295 bytes") or one nested too
// deeply ("Source is too deeply nested"); syntax errors pass (`orvik::check_source_limits`).
std::expected<void, std::string> parse_for_syntax(std::string_view source,
                                                  std::string_view file_name,
                                                  uint64_t scan_threshold);

// What a snapshot carries beside the session state: the session's script name, its type-check
// state (none when the session does not type-check) and the module stubs it gathered.
struct SnapshotContext {
    std::string script_name;
    std::optional<snapshot::TypeCheckStateForm> type_check;
    std::vector<std::pair<std::string, std::string>> module_stubs;  // (module, stub source)
};

// A snapshot of an idle session, or the writer's error text.
std::expected<std::vector<uint8_t>, std::string> dump_snapshot(Repl& repl, const SnapshotContext& context);
// The same for a suspended one.
std::expected<std::vector<uint8_t>, std::string> dump_snapshot(RunOutcome& run, const SnapshotContext& context);

// What the reader gives back: the context and the restored state, checked whole (every reference
// names a live entry, every count is its holders', every frame stands in its code). An idle
// session, or a feed that completed (its session and the value it completed with), gives `repl`;
// a suspended feed gives `run`; a one-shot run gives `one_shot` alone.
struct LoadedSnapshot {
    SnapshotContext context;
    uint16_t version = snapshot::kDumpFormatVersion;
    bool one_shot = false;
    std::optional<Repl> repl;
    std::optional<types::GraphValue> completed;
    RunOutcome run;
};

// The reader of a snapshot: the header "ORVIK", a zero byte and the format version (13 to 17)
// as an unsigned 16-bit little-endian number, then the payload (orvik/snapshot/session_dump.h).
// Its error texts are the reader's: "not a orvik dump", "dump format version V is older than
// 13, the oldest this build reads", "dump format version V is newer than 17, the newest this
// build reads", "malformed dump payload: " and the decode error's text. A snapshot of format 13
// or 14 is brought up to date once its heap and interns are read.
std::expected<LoadedSnapshot, std::string> load_snapshot(std::span<const uint8_t> bytes);

}  // namespace orvik::proto::worker
