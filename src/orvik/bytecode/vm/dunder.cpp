#include "orvik/bytecode/vm/dunder.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "orvik/args/arg_errors.h"
#include "orvik/bytecode/vm/call.h"
#include "orvik/bytecode/vm/fast_call.h"
#include "orvik/bytecode/vm/loop_services.h"
#include "orvik/bytecode/vm/native_calls.h"
#include "orvik/bytecode/vm/sync_call.h"
#include "orvik/heap/class_generation.h"
#include "orvik/heap/heap.h"
#include "orvik/intern/interns.h"
#include "orvik/modules/decimal/decimal_py.h"
#include "orvik/runtime/static_strings.h"
#include "orvik/types/class.h"
#include "orvik/types/str_value.h"
#include "orvik/modules/io/file_objects.h"
#include "orvik/modules/io/dir_scan.h"
#include "orvik/objects/dispatch.h"
#include "orvik/objects/kind_table.h"
#include "orvik/objects/traits.h"
#include "orvik/value/value_view.h"

namespace orvik {

namespace {

HeapId instance_class(Value instance) {
    if (!instance.is_ref()) ORVIK_UNREACHABLE("instance dunders are called on instances of user classes");
    const Instance* i = instance.entry()->data_if<Instance>();
    if (!i) ORVIK_UNREACHABLE("instance dunders are called on instances of user classes");
    return i->class_id;
}

}  // namespace

namespace {

// What looking a name up along a class's order found (the value borrowed from the namespace that
// holds it), while the class generation is the one it was found under: no namespace has been
// written and no class freed since. The name is kept by its text, so any caller's copy of it
// finds the entry.
struct ClassAttrCacheEntry {
    static constexpr size_t kMaxName = 30;
    uint64_t generation = 0;  // 0: never filled (the generation starts at 1)
    const Heap* heap = nullptr;
    uint32_t cls = 0;
    uint8_t name_length = 0;
    // The name's first and last bytes as `name_words` reads them: they are the whole name up to
    // 16 bytes, so only a longer one compares its text.
    uint64_t head = 0;
    uint64_t tail = 0;
    char name[kMaxName] = {};
    std::optional<Value> found;

    bool holds(uint64_t gen, const Heap& h, HeapId c, std::string_view text, uint64_t text_head,
               uint64_t text_tail) const {
        return generation == gen && heap == &h && cls == c.value && name_length == text.size() && head == text_head &&
               tail == text_tail && (text.size() <= 16 || std::memcmp(name, text.data(), text.size()) == 0);
    }
};

constexpr size_t kClassAttrCacheSize = 256;
thread_local std::array<ClassAttrCacheEntry, kClassAttrCacheSize> t_class_attr_cache;

template <class Word>
Word load_word(const char* p) {
    Word w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

// Two words that together hold every byte of a name of up to 16 bytes (the two reads overlap for
// the shorter ones), with fixed-size loads only.
std::pair<uint64_t, uint64_t> name_words(std::string_view name) {
    const char* p = name.data();
    const size_t n = name.size();
    if (n >= 8) return {load_word<uint64_t>(p), load_word<uint64_t>(p + n - 8)};
    if (n >= 4) return {load_word<uint32_t>(p), load_word<uint32_t>(p + n - 4)};
    uint64_t head = 0;
    for (size_t i = 0; i < n; ++i) head |= uint64_t{static_cast<unsigned char>(p[i])} << (8 * i);
    return {head, 0};
}

ClassAttrCacheEntry& class_attr_slot(HeapId cls, size_t length, uint64_t head, uint64_t tail) {
    const uint64_t mixed = (uint64_t{cls.value} * 0x9E3779B97F4A7C15ull) ^ (head * 0xC2B2AE3D27D4EB4Full) ^
                           (tail * 0x165667B19E3779F9ull) ^ length;
    return t_class_attr_cache[(mixed >> 32) % kClassAttrCacheSize];
}

// The attribute `name` of the class or of a class it derives from, borrowed.
std::optional<Value> class_attr_borrowed(VM& vm, HeapId cls, std::string_view name) {
    if (name.size() > ClassAttrCacheEntry::kMaxName) return lookup_class_attr(vm.heap, vm.interns, cls, name);
    const uint64_t generation = class_generation();
    const auto [head, tail] = name_words(name);
    ClassAttrCacheEntry& slot = class_attr_slot(cls, name.size(), head, tail);
    if (slot.holds(generation, vm.heap, cls, name, head, tail)) [[likely]]
        return slot.found;
    std::optional<Value> found = lookup_class_attr(vm.heap, vm.interns, cls, name);
    slot.generation = generation;
    slot.heap = &vm.heap;
    slot.cls = cls.value;
    slot.name_length = static_cast<uint8_t>(name.size());
    slot.head = head;
    slot.tail = tail;
    std::memcpy(slot.name, name.data(), name.size());
    slot.found = found;
    return found;
}

}  // namespace

std::optional<FunctionId> class_method_function(VM& vm, HeapId cls, std::string_view name) {
    const std::optional<Value> found = class_attr_borrowed(vm, cls, name);
    if (!found) return std::nullopt;
    return fast_callee_function(*found);
}

std::optional<Value> class_attr(VM& vm, HeapId cls, std::string_view name) {
    std::optional<Value> found = class_attr_borrowed(vm, cls, name);
    if (found) return clone_value(*found, vm.heap);
    return std::nullopt;
}

bool binds_as_method(Value attribute) {
    if (attribute.is(ValueKind::DefFunction)) return true;
    if (!attribute.is_ref()) return false;
    switch (attribute.entry()->kind()) {
        case HeapKind::Closure:
        case HeapKind::Function:
        case HeapKind::DataclassMethod:
        case HeapKind::Partial:
        case HeapKind::LruCache:
            return true;
        default:
            return false;
    }
}

namespace {

ArgValues bound_args(VM& vm, Value instance, Value attribute, ArgValues&& args) {
    if (!binds_as_method(attribute)) return std::move(args);
    return std::move(args).prepend(clone_value(instance, vm.heap));
}

}  // namespace

std::expected<Value, RunError> call_method_sync(VM& vm, Value instance, Value attribute, ArgValues&& args) {
    std::expected<Value, RunError> result = call_guarded(vm, attribute, bound_args(vm, instance, attribute, std::move(args)));
    vm.heap.release(attribute);
    return result;
}

CallOutcome call_attribute_as_method(VM& vm, Value instance, Value attribute, ArgValues&& args) {
    CallOutcome outcome = call_value(vm, attribute, bound_args(vm, instance, attribute, std::move(args)));
    vm.heap.release(attribute);
    return outcome;
}

DunderResult call_instance_dunder(VM& vm, Value instance, std::string_view name, ArgValues&& args) {
    std::optional<Value> attribute = class_attr(vm, instance_class(instance), name);
    if (!attribute) {
        drop_with_heap(std::move(args), vm.heap);
        return std::nullopt;
    }
    auto result = call_method_sync(vm, instance, *attribute, std::move(args));
    if (!result) return std::unexpected(std::move(result.error()));
    return *result;
}

DunderResult call_instance_binary_dunder(VM& vm, Value instance, std::string_view name, Value first,
                                         std::optional<Value> second) {
    // A plain compiled function of the class takes the short road: its frame starts on the
    // operand stack with the instance and the operands, no argument pack or bound arguments.
    // The method stays borrowed: the short road reads it before any code runs, and the frame it
    // starts holds no count on it.
    if (std::optional<Value> method = class_attr_borrowed(vm, instance_class(instance), name)) {
        const Value operands[3] = {instance, first, second.value_or(Value::none())};
        std::optional<std::expected<Value, RunError>> fast =
            call_function_fast(vm, *method, std::span<const Value>(operands, second ? 3 : 2));
        if (fast) {
            if (!*fast) return std::unexpected(std::move(fast->error()));
            if ((*fast)->is(ValueKind::NotImplemented)) return std::nullopt;
            return **fast;
        }
    }
    ArgValues args = second ? ArgValues::two(clone_value(first, vm.heap), clone_value(*second, vm.heap))
                            : ArgValues::one(clone_value(first, vm.heap));
    DunderResult result = call_instance_dunder(vm, instance, name, std::move(args));
    if (result && *result && (*result)->is(ValueKind::NotImplemented)) return std::nullopt;
    return result;
}

IndexHookFn instance_index_hook(VM& vm) {
    return [&vm](const Value& operand) -> std::expected<std::optional<Value>, RunError> {
        if (!operand.is_ref() || operand.entry()->kind() != HeapKind::Instance) return std::optional<Value>();
        return call_instance_dunder_int(vm, operand, "__index__");
    };
}

DunderResult call_instance_dunder_int(VM& vm, Value instance, std::string_view name) {
    DunderResult result = call_instance_dunder(vm, instance, name, ArgValues());
    if (!result || !*result) return result;
    const Value v = **result;
    if (v.is(ValueKind::Bool)) return Value::integer(v.as_bool() ? 1 : 0);
    if (v.is_int() || v.is(ValueKind::InternLongInt)) return v;
    if (v.is_ref() && v.entry()->kind() == HeapKind::LongInt) return v;
    RunError error = type_error_returned_non_int(name, value_type_name(vm, v));
    vm.heap.release(v);
    return std::unexpected(std::move(error));
}

DunderResult call_instance_dunder_str(VM& vm, Value instance, std::string_view name) {
    DunderResult result = call_instance_dunder(vm, instance, name, ArgValues());
    if (!result || !*result) return result;
    const Value v = **result;
    if (v.is_inline_string() || v.is(ValueKind::InternString)) return v;
    if (v.is_ref() && v.entry()->kind() == HeapKind::Str) return v;
    RunError error = type_error_returned_non_string(name, value_type_name(vm, v));
    vm.heap.release(v);
    return std::unexpected(std::move(error));
}

DunderResult call_instance_copy_dunder(VM& vm, Value instance, std::string_view name, std::optional<Value> argument) {
    std::optional<Value> attribute = class_attr(vm, instance_class(instance), name);
    if (!attribute || attribute->is_none()) {
        if (attribute) vm.heap.release(*attribute);
        if (argument) vm.heap.release(*argument);
        return std::nullopt;
    }
    ArgValues args = argument ? ArgValues::one(*argument) : ArgValues();
    auto result = call_method_sync(vm, instance, *attribute, std::move(args));
    if (!result) return std::unexpected(std::move(result.error()));
    return *result;
}

bool prefers_reflected_dunder(HeapEntry* left, HeapEntry* right, std::optional<std::string_view> name, VM& vm) {
    const Instance* l = left->data_if<Instance>();
    const Instance* r = right->data_if<Instance>();
    if (!l || !r || l->class_id == r->class_id) return false;
    const std::vector<TypeRef> right_mro = class_mro(vm.heap, r->class_id);
    if (std::find(right_mro.begin(), right_mro.end(), TypeRef::of_class(l->class_id)) == right_mro.end()) return false;
    if (!name) return true;
    std::optional<Value> right_method = class_attr(vm, r->class_id, *name);
    if (!right_method) return false;
    std::optional<Value> left_method = class_attr(vm, l->class_id, *name);
    const bool prefer = !left_method || !same_bits(*left_method, *right_method);
    vm.heap.release(*right_method);
    if (left_method) vm.heap.release(*left_method);
    return prefer;
}

namespace {

// The arms of the context-manager enter and exit: the default bodies, and the interpreter's own
// context managers.
template <ValueViewKind K>
struct EnterArm : DefaultArm {
    static CallOutcome run(VM& vm, const Value& manager) {
        return std::unexpected(default_enter_error(manager, vm.heap, vm.interns));
    }
};
template <ValueViewKind K>
struct ExitArm : DefaultArm {
    static CallOutcome run(VM& vm, const Value& manager, std::optional<HeapId>) {
        return std::unexpected(default_exit_error(manager, vm.heap, vm.interns));
    }
};

#define ORVIK_ENTER_ARM(K) ORVIK_KIND_ARM(EnterArm, K, CallOutcome, (VM & vm, const Value& manager))
#define ORVIK_EXIT_ARM(K) \
    ORVIK_KIND_ARM(ExitArm, K, CallOutcome, (VM & vm, const Value& manager, std::optional<HeapId>))

ORVIK_ENTER_ARM(OpenFile) { return file_enter(vm, manager); }
ORVIK_ENTER_ARM(DirScan) { return dir_scan_enter(vm, manager); }
ORVIK_ENTER_ARM(DecimalContextManager) { return decimal_context_manager_enter(vm, manager); }
// An open file marks itself closed; the exception is not suppressed.
ORVIK_EXIT_ARM(OpenFile) { return file_exit(vm, manager); }
ORVIK_EXIT_ARM(DirScan) { return dir_scan_exit(vm, manager); }
ORVIK_EXIT_ARM(DecimalContextManager) { return decimal_context_manager_exit(vm, manager); }
#undef ORVIK_ENTER_ARM
#undef ORVIK_EXIT_ARM

static_assert(kArmsAgree<EnterArm, kind_op::Enter>);
static_assert(kArmsAgree<ExitArm, kind_op::Exit>);

}  // namespace

CallOutcome py_enter(VM& vm, const Value& manager) {
    return dispatch_view_kind(view_kind_of(manager), [&]<ValueViewKind K>() { return EnterArm<K>::run(vm, manager); });
}

CallOutcome py_exit(VM& vm, const Value& manager, std::optional<HeapId> exception) {
    return dispatch_view_kind(view_kind_of(manager),
                              [&]<ValueViewKind K>() { return ExitArm<K>::run(vm, manager, exception); });
}

CallOutcome dispatch_dunder(VM& vm, Value receiver, StringId name, std::optional<ArgValues>& args) {
    const auto take_args = [&]() {
        if (!args) ORVIK_UNREACHABLE("dispatch_dunder called with empty args slot");
        ArgValues taken = std::move(*args);
        args.reset();
        return taken;
    };
    // The static id of the name: ids up to 128 are their own; interned names carry theirs.
    const uint16_t static_id = name.index() <= kEmptyStringId.index()
                                   ? static_cast<uint16_t>(name.index())
                                   : vm.interns.string_entry(name).static_id();
    static const uint16_t kEnter = static_string_lookup("__enter__");
    static const uint16_t kExit = static_string_lookup("__exit__");
    const bool native = receiver.is_ref() && receiver.entry()->kind() != HeapKind::Instance &&
                        static_id != kNoStaticId && (static_id == kEnter || static_id == kExit);
    CallOutcome outcome;
    if (native && static_id == kEnter) {
        if (auto checked = take_args().check_no_args("__enter__", vm.heap); !checked) {
            outcome = std::unexpected(std::move(checked.error()));
        } else {
            outcome = py_enter(vm, receiver);
        }
    } else if (native) {
        auto positional = take_args().positional_only("__exit__", vm.heap);
        if (!positional) {
            outcome = std::unexpected(std::move(positional.error()));
        } else if (positional->size() != 3) {
            const size_t given = positional->size();
            drop_with_heap(std::move(*positional), vm.heap);
            outcome = std::unexpected(type_error_arg_count("__exit__", 3, given));
        } else {
            const Value type = positional->take();
            const Value exc = positional->take();
            const Value traceback = positional->take();
            outcome = py_exit(vm, receiver, exc.is_ref() ? std::optional<HeapId>(exc.heap_id()) : std::nullopt);
            vm.heap.release(type);
            vm.heap.release(exc);
            vm.heap.release(traceback);
        }
    } else {
        outcome = call_method_by_name(vm, receiver, vm.string_text(name), take_args());
    }
    vm.heap.release(receiver);
    return outcome;
}

CallOutcome call_method_by_name(VM& vm, Value receiver, std::string_view name, ArgValues&& args) {
    if (receiver.is_ref() && receiver.entry()->kind() == HeapKind::Instance) {
        if (std::optional<Value> attribute = class_attr(vm, instance_class(receiver), name)) {
            return call_attribute_as_method(vm, receiver, *attribute, std::move(args));
        }
        drop_with_heap(std::move(args), vm.heap);
        return std::unexpected(attribute_error_no_attribute(value_type_name(vm, receiver), name));
    }
    std::optional<StringId> id = vm.interns.lookup(name);
    return py_call_attr(vm, receiver, id ? StrKey::interned(*id) : StrKey::owned(std::string(name)), std::move(args));
}

}  // namespace orvik
