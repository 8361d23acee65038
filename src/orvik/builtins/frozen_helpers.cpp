#include "orvik/builtins/frozen_helpers.h"

#include <memory>

#include "orvik/bytecode/compiler/frozen.h"
#include "orvik/bytecode/function_record.h"
#include "orvik/bytecode/op.h"
#include "orvik/bytecode/vm/dunder.h"
#include "orvik/heap/heap.h"
#include "orvik/intern/compile.h"
#include "orvik/modules/module_functions.h"
#include "orvik/objects/builtin_type.h"
#include "orvik/types/class.h"
#include "orvik/types/iterators.h"
#include "orvik_platform/panic.h"

namespace orvik {

namespace {

// The sources of helpers 0-7: one `def` each, every dependency a parameter.
constexpr std::string_view kSources[8] = {
    R"(
def __orvik_functools_reduce(function, iterable, accumulator, has_initial, iter_, next_, stop_iteration, type_error):
    try:
        iterator = iter_(iterable)
    except type_error:
        raise type_error("reduce() arg 2 must support iteration")
    if not has_initial:
        try:
            accumulator = next_(iterator)
        except stop_iteration:
            raise type_error("reduce() of empty iterable with no initial value")
    while True:
        try:
            item = next_(iterator)
        except stop_iteration:
            return accumulator
        accumulator = function(accumulator, item)
)",
    R"(
def __orvik_iter(object, get_iter, validate):
    return validate(get_iter(object))
)",
    R"(
def __orvik_cache_miss(store, cache, key, function, args, kwargs):
    result = function(*args, **kwargs)
    store(cache, key, result)
    return result
)",
    R"(
def __orvik_map_init(function, iterables, strict, iter_, build):
    iterators = []
    for iterable in iterables:
        iterators = iterators + [iter_(iterable)]
    return build(function, iterators, strict)
)",
    R"(
def __orvik_map_next(function, iterators, strict, next_, stop_iteration, length_error):
    items = []
    index = 0
    for iterator in iterators:
        try:
            item = next_(iterator)
        except stop_iteration as end:
            if strict:
                if index > 0:
                    length_error(index, False)
                position = 0
                for other in iterators:
                    if position > 0:
                        try:
                            next_(other)
                        except stop_iteration:
                            pass
                        else:
                            length_error(position, True)
                    position = position + 1
            raise end
        items = items + [item]
        index = index + 1
    return function(*items)
)",
    R"(
def __orvik_filter_init(function, iterable, iter_, build):
    return build(function, iter_(iterable))
)",
    R"(
def __orvik_filter_next(function, iterator, next_):
    while True:
        item = next_(iterator)
        if function is None:
            if item:
                return item
        elif function(item):
            return item
)",
    R"(
def __orvik_next_default(iterator, default, next_, stop_iteration):
    try:
        return next_(iterator)
    except stop_iteration:
        return default
)",
};

void put_u16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

// The iteration catcher: returns the item it receives at offset 0; a StopIteration that reaches
// offset 0 ends the caller's loop through EndForIter, anything else is raised again.
std::shared_ptr<FunctionRecord> iteration_catcher(StringId name) {
    auto code = std::make_shared<Code>();
    std::vector<uint8_t>& b = code->bytecode;
    b.push_back(static_cast<uint8_t>(Opcode::ReturnValue));   // 0
    b.push_back(static_cast<uint8_t>(Opcode::LoadConst));     // 1
    put_u16(b, 0);
    b.push_back(static_cast<uint8_t>(Opcode::CheckExcMatch));  // 4
    b.push_back(static_cast<uint8_t>(Opcode::JumpIfTrue));     // 5: to 9
    put_u16(b, 1);
    b.push_back(static_cast<uint8_t>(Opcode::Reraise));  // 8
    b.push_back(static_cast<uint8_t>(Opcode::Pop));      // 9
    b.push_back(static_cast<uint8_t>(Opcode::LoadConst));  // 10
    put_u16(b, 1);
    b.push_back(static_cast<uint8_t>(Opcode::CallFunction));  // 13
    b.push_back(0);
    code->constants = {builtin_type_value(Type::StopIteration),
                       Value::module_function(static_cast<uint8_t>(FunctionModule::Frozen),
                                              static_cast<uint32_t>(FrozenFunction::EndForIter))};
    code->exception_table.push_back(ExceptionEntry{0, 1, 1, 0, 0, ExceptionKind::Consuming});
    code->max_stack = 2;
    auto record = std::make_shared<FunctionRecord>();
    record->code = std::move(code);
    record->name = name;
    return record;
}

}  // namespace

std::optional<std::string_view> iteration_helper_source(FrozenFunctionKind kind) {
    const auto index = static_cast<size_t>(kind);
    if (index < 8) return kSources[index];
    return std::nullopt;
}

std::expected<FunctionId, RunError> compile_iteration_catcher(Interns& interns) {
    constexpr FrozenFunctionKind kind = FrozenFunctionKind::BuiltinsForIter;
    if (std::optional<FunctionId> known = interns.frozen_function(kind)) return *known;
    const uint64_t base = interns.function_count();
    if (base >= 65535)
        return std::unexpected(RunError::exc(
            ExcType::SyntaxError, fmt::format("module defines too many functions/lambdas ({}); maximum is {}", base + 1, 65535)));
    CompileInterner interner(interns);
    interner.add_function(iteration_catcher(interner.intern("__orvik_for_iter")));
    interner.finish();
    const FunctionId id(static_cast<uint32_t>(base));
    interns.set_frozen_function(kind, id);
    return id;
}

CallOutcome setup_frozen_call(VM& vm, FrozenFunctionKind kind, std::span<const Value> args) {
    std::expected<FunctionId, RunError> id = compile_frozen(kind, vm.interns);
    if (!id) {
        for (const Value& v : args) vm.heap.release(v);
        return std::unexpected(std::move(id.error()));
    }
    const FunctionRecord& record = vm.function_record(*id);
    if (!record.cell_var_slots.empty() || !record.free_var_slots.empty())
        platform::panic("assertion failed: func.cell_var_slots.is_empty() && func.free_var_slots.is_empty()");
    if (record.namespace_size > UINT16_MAX) platform::panic("frozen function namespace exceeds u16");
    if (record.namespace_size < args.size()) platform::panic("frozen function has too few local slots");
    const size_t base = vm.stack.size();
    vm.stack.reserve(base + record.namespace_size);
    for (const Value& v : args) vm.stack.push(v);
    for (size_t i = args.size(); i < record.namespace_size; ++i) vm.stack.push(Value::undefined());
    CallFrame f;
    f.function_id = *id;
    if (!vm.frame.idle) f.call_offset = vm.instruction_ip;
    f.code = record.code.get();
    f.stack_base = static_cast<uint32_t>(base);
    f.exception_stack_base = static_cast<uint32_t>(vm.exception_stack.size());
    f.locals_count = static_cast<uint16_t>(record.namespace_size);
    f.frozen = true;
    // Frozen frames skip the recursion check and leave the depth alone.
    vm.frames.push_back(vm.frame);
    vm.frame = f;
    return CallResult(FramePushed{});
}

Value frozen_operation(FrozenFunction f) {
    return Value::module_function(static_cast<uint8_t>(FunctionModule::Frozen), static_cast<uint32_t>(f));
}

std::optional<CallOutcome> start_map_filter_step(VM& vm, Value iterator) {
    if (!iterator.is_ref() || iterator.entry()->kind() != HeapKind::MapFilter) return std::nullopt;
    const MapFilter& m = iterator.entry()->data<MapFilter>();
    const Value function = clone_value(m.function, vm.heap);
    const Value iterators = clone_value(m.iterator, vm.heap);
    const Value next = builtin_function_value(Builtins::Next);
    if (m.is_filter) {
        const Value args[3] = {function, iterators, next};
        return setup_frozen_call(vm, FrozenFunctionKind::BuiltinsFilterNext, args);
    }
    const Value args[6] = {function, iterators, Value::boolean(m.strict), next, builtin_type_value(Type::StopIteration),
                           frozen_operation(FrozenFunction::MapLengthError)};
    return setup_frozen_call(vm, FrozenFunctionKind::BuiltinsMapNext, args);
}

std::optional<CallOutcome> start_catched_next(VM& vm, Value iterator) {
    if (iterator.is_ref() && iterator.entry()->kind() == HeapKind::MapFilter) {
        CallOutcome catcher = setup_frozen_call(vm, FrozenFunctionKind::BuiltinsForIter, {});
        if (!catcher) return catcher;
        // The catcher stands at offset 0 while the step helper runs.
        vm.instruction_ip = 0;
        std::optional<CallOutcome> step = start_map_filter_step(vm, iterator);
        if (!*step) vm.pop_frame();
        return step;
    }
    if (!iterator.is_ref() || iterator.entry()->kind() != HeapKind::Instance) return std::nullopt;
    std::optional<Value> next = class_attr(vm, iterator.entry()->data<Instance>().class_id, "__next__");
    if (!next) return std::nullopt;
    const bool python = next->is(ValueKind::DefFunction) ||
                        (next->is_ref() && (next->entry()->kind() == HeapKind::Function ||
                                            next->entry()->kind() == HeapKind::Closure));
    if (!python) {
        vm.release(*next);
        return std::nullopt;
    }
    CallOutcome catcher = setup_frozen_call(vm, FrozenFunctionKind::BuiltinsForIter, {});
    if (!catcher) {
        vm.release(*next);
        return catcher;
    }
    // The catcher stands at offset 0 while __next__ runs: the item returns there, a raised
    // exception is handled there.
    vm.instruction_ip = 0;
    CallOutcome step = call_attribute_as_method(vm, iterator, *next, ArgValues{});
    if (step && std::holds_alternative<FramePushed>(*step)) return step;
    // __next__ finished (or failed) without a frame: the catcher goes again.
    vm.pop_frame();
    return step;
}

}  // namespace orvik
