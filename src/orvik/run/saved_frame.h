// The detached form of a call frame: it names its function by id, widens its stack indices and
// keeps nothing that points into a running machine. Parked tasks keep their frames in it, and
// so does the machine's snapshot record.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "orvik/bytecode/vm/vm.h"

namespace orvik {

struct SavedFrame {
    std::optional<FunctionId> function_id;  // none for module code
    uint64_t ip = 0;
    uint64_t stack_base = 0;
    uint16_t locals_count = 0;
    uint64_t exception_stack_base = 0;
    std::optional<uint32_t> call_offset;
    bool is_initializer = false;
    NameContext* name_context = nullptr;  // owned: moved with the frame, never shared
    std::optional<uint32_t> import_from_module;

    // The frame of a running machine, taken over. A frame marked to return into native code
    // cannot be detached: its mark would be lost ("cannot serialize frame marked for return -
    // not yet supported").
    static std::expected<SavedFrame, std::string> from_live(CallFrame frame);
    // The live frame again: the code is the function's (the module's without a function), the
    // flags start cleared. An unknown function or a stack index beyond 32 bits stops the worker.
    CallFrame into_live(const Interns& interns, const Code& module_code) &&;
};

// The running frame and its callers rebuilt from saved frames, outermost first: the last is the
// running frame, the others its callers; no frame at all gives the idle placeholder. The depth
// counter is the number of frames but the first, less those that run frozen helpers.
struct RestoredFrames {
    CallFrame frame;
    std::vector<CallFrame> callers;
    uint64_t depth = 0;
};
RestoredFrames restore_frames(std::vector<SavedFrame> frames, const Interns& interns,
                              const Code& module_code);

// Releases a saved frame's name context.
void release_saved_frame(SavedFrame& frame, Heap& heap);

}  // namespace orvik
