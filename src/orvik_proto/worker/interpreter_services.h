// What the session uses of the interpreter, the snapshot code and the type-check bridge.
//
// The session reaches those subsystems only through the names below. Where a subsystem is not
// built yet, this file holds the least the session needs of it, under the name and with the
// behaviour the subsystem will provide; when the subsystem lands, its own types and functions
// take these names and the session code stays as it is. What cannot be done yet is refused with
// a text that says so; nothing here pretends to have done it.
//
//   Repl                                                  the interactive interpreter state
//                                                         (its tracker: orvik/resource.h)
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

#include "orvik/resource.h"
#include "orvik_types/sandbox_policy.h"

namespace orvik::proto::worker {

using orvik::Duration;
using orvik::ExecutionClock;
using orvik::ResourceTracker;
using orvik::TrackerLimits;

// The interpreter's interactive session state: for now its settings, its resource tracker and
// the operating-system policy it runs with.
class Repl {
public:
    // A fresh state: the script name, the tracker for its heap, the source length up to which
    // the bracket-nesting pre-scan of fed code is skipped, and the assert-message annotation
    // setting (0 off, n the longest annotation in bytes).
    static Repl create(std::string script_name, ResourceTracker tracker,
                       uint64_t source_scan_threshold, uint32_t assert_message_annotations);

    // Installs a copy of the policy in a new shared cell, releasing the previous one.
    Repl with_os_policy(types::SandboxPolicy policy) &&;
    void set_os_policy(types::SandboxPolicy policy);
    void set_legacy_binary_writes(bool on) { legacy_binary_writes_ = on; }

    const std::string& script_name() const { return script_name_; }
    const ResourceTracker& tracker() const { return tracker_; }
    const types::SandboxPolicy& os_policy() const { return *os_policy_; }
    bool legacy_binary_writes() const { return legacy_binary_writes_; }
    uint64_t source_scan_threshold() const { return source_scan_threshold_; }
    uint32_t assert_message_annotations() const { return assert_message_annotations_; }

private:
    Repl(std::string script_name, ResourceTracker tracker, uint64_t source_scan_threshold,
         uint32_t assert_message_annotations);

    std::string script_name_;
    ResourceTracker tracker_;
    std::shared_ptr<const types::SandboxPolicy> os_policy_;
    uint64_t source_scan_threshold_;
    uint32_t assert_message_annotations_;
    bool legacy_binary_writes_ = false;
};

// A run that waits for the host: the suspension's kind and the `Repl` with its tracker. The
// virtual machine and the pending call join it with the run itself.
struct RunOutcome {
    enum class Kind : uint8_t { FunctionCall, OsCall, ResolveFutures, NameLookup };
    Kind kind;
    Repl repl;

    const ResourceTracker& tracker() const { return repl.tracker(); }
};

// The checker's database while one is built.
struct TypeCheckDatabase {};

// The parse entry's checks of a source that is not run: it fails only for a source of more than
// 4,294,967,295 bytes ("source exceeds maximum length of 4294967295 bytes") or one nested too
// deeply ("Source is too deeply nested"); syntax errors pass. The nesting checks need the parser
// and arrive with it; until then only the length is checked.
std::expected<void, std::string> parse_for_syntax(std::string_view source,
                                                  std::string_view file_name,
                                                  uint64_t scan_threshold);

// A snapshot of an idle session, or the writer's error text.
std::expected<std::vector<uint8_t>, std::string> dump_snapshot(const Repl& repl,
                                                               std::string_view script_name);
// The same for a suspended one.
std::expected<std::vector<uint8_t>, std::string> dump_snapshot(const RunOutcome& run,
                                                               std::string_view script_name);

// The reader's checks of a snapshot: the header "ORVIK", a zero byte and the format version
// (13 to 17) as an unsigned 16-bit little-endian number, then the payload. Its error texts are
// the reader's: "not a orvik dump", "dump format version V is older than 13, the oldest this
// build reads", "dump format version V is newer than 17, the newest this build reads", "dump
// format version V is unsupported: ...". Payloads are not read yet: every snapshot with a good
// header is refused as unsupported.
std::expected<void, std::string> load_snapshot(std::span<const uint8_t> bytes);

}  // namespace orvik::proto::worker
