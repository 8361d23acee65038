#include "orvik/run/saved_frame.h"

#include "orvik/intern/interns.h"
#include "orvik_platform/panic.h"

namespace orvik {

std::expected<SavedFrame, std::string> SavedFrame::from_live(CallFrame frame) {
    if (frame.returns_to_native)
        return std::unexpected(
            std::string("cannot serialize frame marked for return - not yet supported"));
    SavedFrame saved;
    saved.function_id = frame.function_id;
    saved.ip = frame.ip;
    saved.stack_base = frame.stack_base;
    saved.locals_count = frame.locals_count;
    saved.exception_stack_base = frame.exception_stack_base;
    saved.call_offset = frame.call_offset;
    saved.is_initializer = frame.is_initializer;
    saved.name_context = frame.name_context;
    saved.import_from_module = frame.import_from_module;
    return saved;
}

CallFrame SavedFrame::into_live(const Interns& interns, const Code& module_code) && {
    CallFrame frame;
    if (function_id) {
        frame.code = interns.get_function(*function_id).code.get();
        frame.frozen = interns.is_frozen(*function_id);
    } else {
        frame.code = &module_code;
    }
    if (stack_base > UINT32_MAX || exception_stack_base > UINT32_MAX || ip > UINT32_MAX)
        platform::panic("VM stack index exceeds u32");
    frame.function_id = function_id;
    frame.ip = static_cast<uint32_t>(ip);
    frame.stack_base = static_cast<uint32_t>(stack_base);
    frame.exception_stack_base = static_cast<uint32_t>(exception_stack_base);
    frame.locals_count = locals_count;
    frame.call_offset = call_offset;
    frame.is_initializer = is_initializer;
    frame.name_context = std::exchange(name_context, nullptr);
    frame.import_from_module = import_from_module;
    return frame;
}

RestoredFrames restore_frames(std::vector<SavedFrame> frames, const Interns& interns,
                              const Code& module_code) {
    RestoredFrames out;
    if (frames.empty()) {
        out.frame.code = &module_code;
        out.frame.idle = true;
        return out;
    }
    out.callers.reserve(frames.size() - 1);
    for (size_t i = 0; i < frames.size(); ++i) {
        CallFrame live = std::move(frames[i]).into_live(interns, module_code);
        if (i > 0 && !live.frozen) ++out.depth;
        if (i + 1 == frames.size())
            out.frame = live;
        else
            out.callers.push_back(live);
    }
    return out;
}

void release_saved_frame(SavedFrame& frame, Heap& heap) {
    release_name_context(frame.name_context, heap);
    frame.name_context = nullptr;
}

}  // namespace orvik
