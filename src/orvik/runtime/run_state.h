// The interpreter state of a session, built once when the session is configured: the heap, the
// run's global names and interned data, the script name, the operating-system policy, the
// current directory and the run's settings.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "orvik/heap/heap.h"
#include "orvik/intern/interns.h"
#include "orvik/runtime/name_map.h"
#include "orvik/strings/rc_str.h"
#include "orvik/value/value.h"
#include "orvik_types/sandbox_policy.h"

namespace orvik {

// How much of an assert statement's source a failing assert's message shows.
struct AssertMessageAnnotations {
    // 0 is Off; any other number n is MaxBytes n.
    uint32_t max_bytes = 0;
    bool off() const { return max_bytes == 0; }
};

struct RunOptions {
    uint64_t source_scan_threshold = 4096;
    AssertMessageAnnotations assert_message_annotations{120};
    // The session's postponed-annotations mode: on once a fed input imported
    // `from __future__ import annotations`; exec code inherits it.
    bool future_annotations = false;
};

// The tables a compiled program brings: its global names and its interned data.
struct ProgramTables {
    NameMap global_names;
    Interns interns;
};

// A module loaded from source as the module registry holds it: one count on the module, and
// whether its body is still running.
struct ModuleEntry {
    HeapId heap_id;
    bool initializing = true;
};

// The modules loaded from source, by full dotted name (`modules/module_registry.h`).
using ModuleRegistry = std::map<std::string, ModuleEntry, std::less<>>;

class RunState {
public:
    // In this order: the heap around `tracker` with the shared empty tuple as HeapId 0 (count
    // 1); the script name; empty global names; the interns with the eight core strings as
    // StringIds 129 to 136 ("<module>", "None", "True", "False", "Ellipsis", "NotImplemented",
    // "__main__", "__doc__"); the default policy (zone "UTC"); cwd "/"; the options.
    RunState(std::string_view script_name, ResourceTracker tracker, uint64_t source_scan_threshold,
             uint32_t assert_message_annotations);
    RunState(RunState&&) noexcept = default;
    RunState& operator=(RunState&&) noexcept = default;

    // The state with its policy replaced by a shared copy of `policy`.
    static RunState with_os_policy(RunState state, const types::SandboxPolicy& policy);
    void set_os_policy(const types::SandboxPolicy& policy);
    void set_cwd(std::string_view cwd);
    // A newly compiled program's tables replace the old ones as a whole.
    void install_tables(ProgramTables tables);
    // Hands the tables to a run that takes them over; `install_tables` gives them back (also
    // after a run that failed).
    ProgramTables take_tables();

    Heap heap;
    RcStr script_name;
    NameMap global_names;
    Interns interns;
    std::shared_ptr<const types::SandboxPolicy> os_policy;
    RcStr cwd;
    RunOptions options;
    bool legacy_binary_writes = false;
    // The interactive side: the module's global slots (one per name of `global_names`, Undefined
    // until bound; a run takes them and gives them back), the source of every fed input under
    // its file name "<python-input-N>" (tracebacks read their lines from it), and the number the
    // next input gets.
    std::vector<Value> globals;
    std::map<std::string, RcStr, std::less<>> sources;
    uint64_t next_input_id = 0;
    // The modules loaded from source by earlier feeds: a run takes them and gives back those
    // whose bodies completed, so a later feed's import finds the same module object.
    ModuleRegistry modules;
};

// The shared empty tuple every empty tuple of a run refers to.
inline constexpr HeapId kEmptyTupleId{0};

// The process-wide core entries, built once on first use: the static strings given StringIds
// 129 to 136 at start-up.
const std::array<uint16_t, 8>& core_static_ids();

}  // namespace orvik
