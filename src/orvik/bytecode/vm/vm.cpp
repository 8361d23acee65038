#include "orvik/bytecode/vm/vm.h"

#include <fmt/format.h>

#include "orvik/args/bind_python.h"
#include "orvik/bytecode/vm/exceptions.h"
#include "orvik/bytecode/vm/native_calls.h"
#include "orvik/heap/heap.h"
#include "orvik/intern/interns.h"
#include "orvik/runtime/name_map.h"
#include "orvik/source/source_entry.h"
#include "orvik/types/function.h"
#include "orvik_platform/panic.h"

namespace orvik {

VM::VM(std::vector<Value> globals_, const Code& module_code_, NameMap& global_names_,
       Interns& interns_, Heap& heap_)
    : globals(std::move(globals_)),
      heap(heap_),
      interns(interns_),
      module_code(&module_code_),
      global_names(&global_names_),
      module_dispatchers(&default_module_dispatchers()) {
    frames.reserve(kInitialFrames);
    frame.code = module_code;
    reserve_frame_room();
}

VM::~VM() {
    truncate_stack(0);
    while (!exception_stack.empty()) {
        release(exception_stack.back().exception);
        exception_stack.pop_back();
    }
    for (CallFrame& f : frames) release_name_context(f.name_context, heap);
    release_name_context(frame.name_context, heap);
    for (const Value& v : globals) heap.release(v);
    release_kept_exceptions(*this);
    for (const auto& [name, entry] : modules) heap.dec_ref(entry.heap_id);
}

void VM::release(Value v) { heap.release(v); }

const FastCallShape& VM::fill_fast_call_shape(FunctionId function) {
    const FunctionRecord& record = function_record(function);
    if (function.value >= fast_calls.size()) fast_calls.resize(size_t{function.value} + 1);
    FastCallShape& shape = fast_calls[function.value];
    const ParamSignature& params = record.params();
    shape.known = true;
    shape.code = record.code.get();
    shape.fast = shape.code != nullptr && !record.is_async && params.bind_kind() != BindKind::General && record.cell_var_slots.empty() &&
                 record.free_var_slots.empty() && record.namespace_size <= UINT16_MAX &&
                 params.args_count() <= record.namespace_size && !is_frozen(function);
    if (shape.fast) {
        shape.locals_count = static_cast<uint16_t>(record.namespace_size);
        shape.positional = static_cast<uint16_t>(params.args_count());
    }
    return shape;
}

void VM::truncate_stack(size_t length) {
    if (stack.size() < length) {
        platform::panic(fmt::format("stack cut to {} but holds only {}", length, stack.size()));
    }
    // Released from the top down, the order in which the values would have been popped.
    while (stack.size() > length) heap.release(stack.pop());
}

uint64_t VM::recursion_limit() const {
    const ResourceTracker& t = heap.tracker();
    return t.recursion_limit_override.value_or(t.limits.max_recursion_depth);
}

std::optional<ResourceError> VM::check_frame_growth(const CallFrame& new_frame) const {
    // Recursion the program controls grows the frame list and the operand stack: each growth
    // (a whole new buffer, allocated while the old one is held) is charged against the memory
    // limit before it happens (the frame's room is reserved when it starts to run).
    uint64_t growth = 0;
    if (frames.size() == frames.capacity()) {
        const uint64_t c = frames.capacity();
        growth += std::max<uint64_t>({c + 1, 2 * c, 4}) * sizeof(CallFrame);
    }
    if (new_frame.code != nullptr) {
        const uint64_t need = uint64_t{new_frame.stack_base} + new_frame.locals_count + new_frame.code->max_stack + kStackMargin;
        if (need > stack.capacity()) growth += std::max<uint64_t>(need, 2 * stack.capacity()) * sizeof(Value);
    }
    if (growth == 0) return std::nullopt;
    return heap.tracker().check_memory(growth);
}

std::expected<void, RunError> VM::push_frame(CallFrame new_frame) {
    if (!frame.idle) {
        if (depth >= recursion_limit()) {
            release_frame(new_frame);
            return std::unexpected(resource_error_into_exception(ResourceError{ResourceError::Recursion{}}));
        }
        ++depth;
    }
    if (stack.size() > UINT32_MAX || exception_stack.size() > UINT32_MAX) {
        platform::panic("VM stack index exceeds u32");
    }
    if (auto violation = check_frame_growth(new_frame)) {
        if (!frame.idle) --depth;
        release_frame(new_frame);
        return std::unexpected(resource_error_into_exception(*violation));
    }
    frames.push_back(frame);
    frame = new_frame;
    return {};
}

std::expected<void, RunError> VM::push_function_frame(FunctionId function,
                                                      std::vector<Value> slots,
                                                      NameContext* name_context) {
    const FunctionRecord& record = function_record(function);
    if (record.namespace_size > UINT16_MAX) platform::panic("function namespace size exceeds u16");
    ORVIK_ASSERT(slots.size() == record.namespace_size);
    const size_t base = stack.size();
    stack.reserve(base + slots.size());
    for (const Value& v : slots) stack.push(v);
    install_cell_variables(*this, record, base);
    return push_prepared_frame(function, record, name_context);
}

std::expected<void, RunError> VM::push_function_frame(FunctionId function, const FunctionRecord& record,
                                                      std::span<const HeapId> cells,
                                                      std::span<const Value> defaults,
                                                      NameContext* name_context, ArgValues&& args) {
    if (record.namespace_size > UINT16_MAX) platform::panic("function namespace size exceeds u16");
    const size_t base = stack.size();
    if (auto bound = bind_python_args(*this, record.params(), std::move(args), defaults, record.name); !bound) {
        truncate_stack(base);
        release_name_context(name_context, heap);
        return std::unexpected(std::move(bound.error()));
    }
    complete_function_namespace(*this, record, cells, base);
    return push_prepared_frame(function, record, name_context);
}

std::expected<void, RunError> VM::push_namespace_frame(FunctionId function, NameContext* context) {
    const FunctionRecord& record = function_record(function);
    if (record.namespace_size > UINT16_MAX) platform::panic("function namespace size exceeds u16");
    CallFrame f;
    f.function_id = function;
    if (!frame.idle) f.call_offset = instruction_ip;
    f.code = record.code.get();
    f.name_context = context;
    f.stack_base = static_cast<uint32_t>(stack.size());
    f.exception_stack_base = static_cast<uint32_t>(exception_stack.size());
    f.locals_count = static_cast<uint16_t>(record.namespace_size);
    f.frozen = is_frozen(function);
    const size_t base = stack.size();
    for (uint32_t i = 0; i < record.namespace_size; ++i) push(Value::undefined());
    // push_frame counts the depth only when the running frame is not idle, so a namespace frame
    // started from the idle frame leaves the depth as it was (and its pop does not lower it).
    auto pushed = push_frame(f);
    if (!pushed) truncate_stack(base);
    return pushed;
}

std::expected<void, RunError> VM::push_prepared_frame(FunctionId function, const FunctionRecord& record,
                                                      NameContext* name_context) {
    if (record.namespace_size > UINT16_MAX) platform::panic("function namespace size exceeds u16");
    ORVIK_ASSERT(stack.size() >= record.namespace_size);
    const size_t base = stack.size() - record.namespace_size;
    if (base > UINT32_MAX || exception_stack.size() > UINT32_MAX) {
        platform::panic("VM stack index exceeds u32");
    }
    CallFrame f;
    f.function_id = function;
    if (!frame.idle) f.call_offset = instruction_ip;
    f.code = record.code.get();
    f.name_context = name_context;
    f.stack_base = static_cast<uint32_t>(base);
    f.exception_stack_base = static_cast<uint32_t>(exception_stack.size());
    f.locals_count = static_cast<uint16_t>(record.namespace_size);
    f.frozen = is_frozen(function);
    return push_frame(f);
}

void VM::release_frame(CallFrame& f) {
    if (stack.size() < f.stack_base) {
        platform::panic(fmt::format("frame stack base {} beyond the stack of {}", f.stack_base,
                                    stack.size()));
    }
    truncate_stack(f.stack_base);
    if (exception_stack.size() < f.exception_stack_base) {
        platform::panic(fmt::format("frame exception base {} beyond the exception stack of {}",
                                    f.exception_stack_base, exception_stack.size()));
    }
    while (exception_stack.size() > f.exception_stack_base) {
        release(exception_stack.back().exception);
        exception_stack.pop_back();
    }
    release_name_context(f.name_context, heap);
    f.name_context = nullptr;
}

void VM::pop_frame() {
    if (frames.empty()) platform::panic("cannot pop the root frame");
    const bool hidden = frame.frozen;
    CallFrame returning = frame;
    frame = frames.back();
    frames.pop_back();
    release_frame(returning);
    instruction_ip = frame.ip;
    if (!hidden && !frame.idle) --depth;
}

void VM::reset_to_module() {
    truncate_stack(0);
    while (!exception_stack.empty()) {
        release(exception_stack.back().exception);
        exception_stack.pop_back();
    }
    for (CallFrame& f : frames) release_name_context(f.name_context, heap);
    frames.clear();
    release_name_context(frame.name_context, heap);
    frame = CallFrame{};
    frame.code = module_code;
    frame.idle = true;
    instruction_ip = 0;
}

std::string_view VM::string_text(StringId id) const { return interns.get_str(id); }

std::string_view VM::bytes_text(BytesId id) const { return interns.get_bytes(id).bytes; }

const FunctionRecord& VM::function_record(FunctionId id) const { return interns.get_function(id); }

bool VM::is_frozen(FunctionId id) const { return interns.is_frozen(id); }

StringId VM::frame_name() const { return frame_name_of(frame); }

StringId VM::frame_name_of(const CallFrame& f) const {
    if (f.function_id) return function_record(*f.function_id).name;
    return kModuleFrameName;
}

SourcePosition VM::current_location() const {
    const LocationEntry* entry = frame.code->location_at(instruction_ip);
    if (!entry && frame.call_offset && !frames.empty()) {
        entry = frames.back().code->location_at(*frame.call_offset);
    }
    SourcePosition out;
    if (!entry) return out;
    std::string_view name = source_file_name(interns, entry->range.filename);
    if (name.size() > 256) {
        size_t cut = 256;
        // Continuation bytes at the cut belong to a character that does not fit.
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
        name = name.substr(0, cut);
    }
    out.file_name = std::string(name);
    out.range = std::pair{entry->range.start_byte, entry->range.end_byte};
    return out;
}

FrameExit resume_turn(VM& vm) {
    vm.heap.tracker().start_clock();
    FrameExit exit = run_dispatch_loop(vm);
    vm.heap.tracker().stop_clock();
    return exit;
}

std::optional<RunError> periodic_check(VM& vm, bool limits_active) {
    if (auto violation = vm.heap.periodic_check(limits_active)) {
        return resource_error_into_exception(*violation);
    }
    // Output printed before a long stretch without prints leaves once its flush interval has
    // passed, not with the next print. A failed send is raised where the machine stands.
    if (vm.print.polls()) {
        if (auto polled = vm.print.poll(); !polled) {
            return RunError::exc(polled.error().exc_type, std::move(polled.error().message));
        }
    }
    return std::nullopt;
}

}  // namespace orvik
