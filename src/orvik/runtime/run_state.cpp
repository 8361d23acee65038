#include "orvik/runtime/run_state.h"

#include <mutex>

#include "orvik/heap/heap_data.h"
#include "orvik/runtime/static_strings.h"

namespace orvik {

namespace {

// The core entries themselves, made once per process; every run copies them into its store.
const std::vector<InternEntry>& core_entries() {
    static const std::vector<InternEntry> entries = [] {
        std::vector<InternEntry> v;
        for (uint16_t id : core_static_ids()) v.push_back(InternEntry::for_static(id));
        return v;
    }();
    return entries;
}

}  // namespace

const std::array<uint16_t, 8>& core_static_ids() {
    static constexpr std::array<uint16_t, 8> ids = {
        static_id::kModule,       static_id::kNoneRepr,           static_id::kTrueRepr,   static_id::kFalseRepr,
        static_id::kEllipsisRepr, static_id::kNotImplementedRepr, static_id::kDunderMain, static_id::kDunderDoc,
    };
    return ids;
}

RunState::RunState(std::string_view script_name_text, ResourceTracker tracker, uint64_t source_scan_threshold,
                   uint32_t assert_message_annotations)
    : heap(std::move(tracker)) {
    // 1. The first insert into an empty arena: the shared empty tuple is HeapId 0.
    const HeapId empty = heap.allocate(Tuple{});
    ORVIK_ASSERT(empty == kEmptyTupleId);
    // 2. and 3.
    script_name = RcStr(script_name_text);
    // 4. and 5. The interns are created with their first string chunk; the core entries follow.
    for (const InternEntry& core : core_entries()) {
        if (core.static_id() == kNoStaticId) platform::panic("core entries are static");
        interns.append_string(core.clone());
    }
    // 6. to 8.
    os_policy = std::make_shared<const types::SandboxPolicy>();
    cwd = RcStr("/");
    options.source_scan_threshold = source_scan_threshold;
    options.assert_message_annotations.max_bytes = assert_message_annotations;
    legacy_binary_writes = false;
}

RunState RunState::with_os_policy(RunState state, const types::SandboxPolicy& policy) {
    state.set_os_policy(policy);
    return state;
}

void RunState::set_os_policy(const types::SandboxPolicy& policy) {
    os_policy = std::make_shared<const types::SandboxPolicy>(types::clone_os_policy(policy));
}

void RunState::set_cwd(std::string_view text) { cwd = RcStr(text); }

void RunState::install_tables(ProgramTables tables) {
    global_names = std::move(tables.global_names);
    interns = std::move(tables.interns);
}

ProgramTables RunState::take_tables() {
    ProgramTables out{std::move(global_names), std::move(interns)};
    global_names = NameMap();
    interns = Interns();
    return out;
}

}  // namespace orvik
