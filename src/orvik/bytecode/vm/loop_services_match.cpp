// Structural pattern matching: the shape test of sequence and mapping patterns, the key lookup
// and rest dictionary of mapping patterns, and the class test and attribute fetches of class
// patterns. Each pushes a flag that the compiled pattern tests; the values the next tests need
// stay on the operand stack.
#include <fmt/format.h>

#include "orvik/builtins/builtins.h"
#include "orvik/bytecode/vm/loop_services_core.h"
#include "orvik/bytecode/vm/operand_errors.h"
#include "orvik/containers/dict_ops.h"
#include "orvik/containers/hashing.h"
#include "orvik/heap/heap.h"
#include "orvik/heap/release.h"
#include "orvik/intern/interns.h"
#include "orvik/objects/builtin_type.h"
#include "orvik/objects/class_object.h"
#include "orvik/objects/getattr.h"
#include "orvik/objects/instance.h"
#include "orvik/objects/str_table.h"
#include "orvik/operators/operators.h"
#include "orvik/repr/repr.h"
#include "orvik/runtime/runtime_routines.h"
#include "orvik/types/class.h"
#include "orvik/types/deque.h"
#include "orvik/types/range.h"
#include "orvik/types/str_value.h"
#include "orvik/types/tuple.h"
#include "orvik_platform/panic.h"

namespace orvik {

namespace {

HeapKind kind_of(const Value& v) { return v.entry()->kind(); }

// The length of a sequence-typed value (list, tuple, named tuple, deque, range); none for every
// other value.
std::optional<uint64_t> sequence_length(const Value& v) {
    if (!v.is_ref()) return std::nullopt;
    HeapEntry* e = v.entry();
    switch (e->kind()) {
        case HeapKind::List: return e->data<List>().items.size();
        case HeapKind::Tuple: return e->data<Tuple>().size();
        case HeapKind::NamedTuple: return e->data<NamedTuple>().items.size();
        case HeapKind::Deque: return e->data<Deque>().len;
        case HeapKind::Range: {
            const Range& r = e->data<Range>();
            // The count of a range without overflow: the distance in unsigned arithmetic.
            if (r.step > 0 && r.start < r.stop)
                return (static_cast<uint64_t>(r.stop) - static_cast<uint64_t>(r.start) - 1) /
                           static_cast<uint64_t>(r.step) + 1;
            if (r.step < 0 && r.start > r.stop)
                return (static_cast<uint64_t>(r.start) - static_cast<uint64_t>(r.stop) - 1) /
                           (0 - static_cast<uint64_t>(r.step)) + 1;
            return 0;
        }
        default: return std::nullopt;
    }
}

// The builtin types whose class pattern with one positional sub-pattern matches the subject.
bool is_self_matching(Type t) {
    switch (t) {
        case Type::Bool:
        case Type::Int:
        case Type::Float:
        case Type::Str:
        case Type::Bytes:
        case Type::List:
        case Type::Tuple:
        case Type::Dict:
        case Type::DefaultDict:
        case Type::Counter:
        case Type::Set:
        case Type::FrozenSet:
            return true;
        default:
            return false;
    }
}

bool is_match_class(const Value& cls) {
    if (as_builtin_type(cls)) return true;
    if (!cls.is_ref()) return false;
    switch (kind_of(cls)) {
        case HeapKind::Class:
        case HeapKind::HostClassType:
        case HeapKind::NamedTupleClass:
            return true;
        default:
            return false;
    }
}

// The name of a pattern's class in messages.
std::string match_class_name(VM& vm, const Value& cls) {
    if (std::optional<Type> t = as_builtin_type(cls)) return std::string(type_name(*t));
    switch (kind_of(cls)) {
        case HeapKind::Class: return std::string(cls.entry()->data<Class>().name.view());
        case HeapKind::HostClassType: return std::string(cls.entry()->data<HostClassType>().name.view());
        case HeapKind::NamedTupleClass: return std::string(cls.entry()->data<NamedTupleClass>().name.view());
        default: return value_type_name(vm, cls);
    }
}

// The positional attribute names of a class pattern with `p` positional sub-patterns (new
// references), or its TypeError.
std::expected<std::vector<Value>, RunError> positional_names(VM& vm, const Value& cls, uint8_t p) {
    std::vector<Value> names;
    if (std::optional<Type> t = as_builtin_type(cls)) {
        const uint64_t accepted = is_self_matching(*t) ? 1 : 0;
        if (std::optional<RunError> e = match_class_arity_error(vm, p, cls, accepted)) return std::unexpected(std::move(*e));
        names.push_back(Value::none());
        return names;
    }
    if (kind_of(cls) == HeapKind::NamedTupleClass) {
        const std::vector<StringId>& fields = cls.entry()->data<NamedTupleClass>().field_names;
        if (std::optional<RunError> e = match_class_arity_error(vm, p, cls, fields.size())) return std::unexpected(std::move(*e));
        for (size_t i = 0; i < p; ++i) names.push_back(Value::intern_string(fields[i]));
        return names;
    }
    // Only the class's own namespace: `__match_args__` of a base class is not looked at.
    const DictStorage& ns = kind_of(cls) == HeapKind::Class ? cls.entry()->data<Class>().namespace_
                                                             : cls.entry()->data<HostClassType>().attrs;
    const std::optional<Value> match_args = dict_get_str(ns, "__match_args__", vm.heap, vm.interns);
    if (!match_args) {
        if (std::optional<RunError> e = match_class_arity_error(vm, p, cls, 0)) return std::unexpected(std::move(*e));
        return names;
    }
    if (!is_kind(*match_args, HeapKind::Tuple)) {
        return std::unexpected(RunError::exc(
            ExcType::TypeError, fmt::format("{}.__match_args__ must be a tuple (got {})", match_class_name(vm, cls),
                                            value_type_name(vm, *match_args))));
    }
    const std::span<const Value> items = match_args->entry()->data<Tuple>().items();
    if (std::optional<RunError> e = match_class_arity_error(vm, p, cls, items.size())) return std::unexpected(std::move(*e));
    for (size_t i = 0; i < p; ++i) {
        if (!str_value_text(items[i], vm.heap, vm.interns)) {
            drop_with_heap(std::move(names), vm.heap);
            return std::unexpected(RunError::exc(
                ExcType::TypeError,
                fmt::format("__match_args__ elements must be strings (got {})", value_type_name(vm, items[i]))));
        }
        names.push_back(share(items[i]));
    }
    return names;
}

// An attribute of a class pattern's subject: the value (new reference), none when the subject
// has no such attribute, or the error of the lookup.
std::expected<std::optional<Value>, RunError> pattern_attribute(VM& vm, const Value& subject, StringId name) {
    if (subject.is_ref()) {
        HeapEntry* e = subject.entry();
        switch (e->kind()) {
            case HeapKind::Instance:
                return instance_getattr(vm, subject, name);
            case HeapKind::Class:
                return class_getattr(vm, e->heap_id(), name);
            case HeapKind::NamedTuple: {
                const NamedTuple& t = e->data<NamedTuple>();
                for (size_t i = 0; i < t.field_names.size(); ++i)
                    if (t.field_names[i] == name) return std::optional<Value>(share(t.items[i]));
                break;
            }
            default:
                break;
        }
    }
    // Every other value: its attribute read; an AttributeError is no match.
    std::expected<Value, RunError> value = py_getattr(vm, subject, name);
    if (value) return std::optional<Value>(*value);
    if (value.error().is_catchable() && value.error().exc_type() == ExcType::AttributeError)
        return std::optional<Value>();
    return std::unexpected(std::move(value.error()));
}

}  // namespace

LoopStep match_shape(VM& vm, uint16_t count, uint8_t kind) {
    const Value& subject = vm.peek(0);
    bool matched = false;
    if (kind & 1) {
        if (is_kind(subject, HeapKind::Dict)) {
            const uint64_t n = subject.entry()->data<Dict>().table.live_count();
            matched = (kind & 2) ? n >= count : n == count;
        }
    } else if (std::optional<uint64_t> n = sequence_length(subject)) {
        matched = (kind & 2) ? *n >= count : *n == count;
    }
    vm.push(Value::boolean(matched));
    return LoopStep::Continue;
}

LoopStep match_keys(VM& vm, uint8_t mode) {
    HeapGuard<Value> keys(vm.pop(), vm.heap);
    HeapGuard<Value> subject(vm.pop(), vm.heap);
    const bool shapes = is_kind(subject.get(), HeapKind::Dict) && is_kind(keys.get(), HeapKind::Tuple);
    if (mode == 1) {
        if (!shapes) ORVIK_UNREACHABLE("MatchKeys rest mode runs after a successful mapping MatchShape");
        std::expected<std::vector<ValuePair>, RunError> pairs = dict_clone_pairs(subject->entry()->data<Dict>(), vm.heap);
        if (!pairs) return fail(vm, std::move(pairs.error()));
        std::expected<Dict, RunError> rest = dict_from_pairs(std::move(*pairs), vm);
        if (!rest) return fail(vm, std::move(rest.error()));
        HeapGuard<Value> rest_value(vm.heap.allocate_value(std::move(*rest)), vm.heap);
        Dict& rest_dict = rest_value->entry()->data<Dict>();
        for (const Value& key : keys->entry()->data<Tuple>().items()) {
            std::expected<std::optional<ValuePair>, RunError> removed = dict_pop(rest_dict, key, vm);
            if (!removed) return fail(vm, std::move(removed.error()));
            if (*removed) {
                vm.release((*removed)->first);
                vm.release((*removed)->second);
            }
        }
        vm.push(rest_value.take());
        return LoopStep::Continue;
    }
    HeapGuard<std::vector<Value>> found(std::vector<Value>{}, vm.heap);
    bool matched = shapes;
    if (shapes) {
        const std::span<const Value> items = keys->entry()->data<Tuple>().items();
        std::vector<uint64_t> hashes;
        hashes.reserve(items.size());
        for (size_t i = 0; i < items.size() && matched; ++i) {
            std::expected<uint64_t, RunError> hash = py_hash_checked(items[i], vm, HashUse::SetElement);
            if (!hash) return fail(vm, std::move(hash.error()));
            for (size_t j = 0; j < i; ++j) {
                if (hashes[j] != *hash) continue;
                // Identity first, then the truth of ==.
                std::expected<bool, RunError> same = py_eq_bool(vm, items[i], items[j]);
                if (!same) return fail(vm, std::move(same.error()));
                if (*same) {
                    std::expected<std::string, RunError> text = py_repr_text(vm, items[i]);
                    if (!text) return fail(vm, std::move(text.error()));
                    return fail(vm, RunError::exc(ExcType::ValueError,
                                                  fmt::format("mapping pattern checks duplicate key ({})", *text)));
                }
            }
            hashes.push_back(*hash);
            std::expected<std::optional<Value>, RunError> value =
                dict_lookup(subject->entry()->data<Dict>(), items[i], *hash, vm);
            if (!value) return fail(vm, std::move(value.error()));
            if (!*value) {
                matched = false;
                break;
            }
            found->push_back(**value);
        }
    }
    vm.push(subject.take());
    vm.push(keys.take());
    if (!matched) {
        vm.push(Value::none());
        vm.push(Value::boolean(false));
        return LoopStep::Continue;
    }
    vm.push(allocate_tuple(found.take(), vm.heap));
    vm.push(Value::boolean(true));
    return LoopStep::Continue;
}

LoopStep match_class(VM& vm, uint8_t positional) {
    HeapGuard<Value> keyword_names(vm.pop(), vm.heap);
    const Value cls = vm.peek(0);
    const Value subject = vm.peek(1);
    if (!is_match_class(cls))
        return fail(vm, RunError::exc(ExcType::TypeError, "called match pattern must be a class"));
    BuiltinResult is_instance = builtin_isinstance(vm, subject, cls);
    if (!is_instance) return fail(vm, std::move(is_instance.error()));
    if (!is_instance->as_bool()) {
        vm.push(Value::none());
        vm.push(Value::boolean(false));
        return LoopStep::Continue;
    }
    std::vector<Value> names;
    if (positional > 0) {
        std::expected<std::vector<Value>, RunError> p = positional_names(vm, cls, positional);
        if (!p) return fail(vm, std::move(p.error()));
        names = std::move(*p);
    }
    if (!is_kind(keyword_names.get(), HeapKind::Tuple)) {
        drop_with_heap(std::move(names), vm.heap);
        ORVIK_UNREACHABLE("MatchClass keyword names are a tuple built by the compiler");
    }
    for (const Value& name : keyword_names->entry()->data<Tuple>().items()) names.push_back(share(name));
    vm.push(allocate_tuple(names, vm.heap));
    vm.push(Value::boolean(true));
    return LoopStep::Continue;
}

LoopStep match_attr(VM& vm, uint8_t index) {
    const Value names = vm.peek(0);
    const Value cls = vm.peek(1);
    const Value subject = vm.peek(2);
    if (!is_kind(names, HeapKind::Tuple))
        ORVIK_UNREACHABLE("MatchAttr follows a successful MatchClass, which pushed the names tuple");
    const std::span<const Value> entries = names.entry()->data<Tuple>().items();
    ORVIK_ASSERT(index < entries.size());
    const std::optional<std::string_view> text = str_value_text(entries[index], vm.heap, vm.interns);
    if (!text) {
        vm.push(share(subject));
        vm.push(Value::boolean(true));
        return LoopStep::Continue;
    }
    for (size_t j = 0; j < index; ++j) {
        if (str_value_text(entries[j], vm.heap, vm.interns) == text) {
            return fail(vm, RunError::exc(ExcType::TypeError,
                                          fmt::format("{}() got multiple sub-patterns for attribute '{}'",
                                                      match_class_name(vm, cls), *text)));
        }
    }
    const StringId name = entries[index].is(ValueKind::InternString) ? entries[index].string_id()
                                                                     : vm.interns.intern(*text);
    if (is_kind(subject, HeapKind::HostClass)) {
        // An object the host owns: its own attributes, else the host looks the name up and its
        // answer pushes the value and true, or None and false.
        const HostClass& host = subject.entry()->data<HostClass>();
        if (std::optional<Value> own = find_str_value(host.attrs, name, vm.heap, vm.interns)) {
            vm.push(share(*own));
            vm.push(Value::boolean(true));
            return LoopStep::Continue;
        }
        vm.loop_exit.emplace(frame_exit::AttributeLookup{RcStr(type_name_text(subject, vm.heap, vm.interns)),
                                                         RcStr(*text), host.identity, false,
                                                         LookupFallback::MatchAttr, Value::absent()});
        return LoopStep::Exit;
    }
    std::expected<std::optional<Value>, RunError> value = pattern_attribute(vm, subject, name);
    if (!value) {
        if (value.error().is_catchable() && value.error().exc_type() == ExcType::AttributeError) {
            vm.push(Value::none());
            vm.push(Value::boolean(false));
            return LoopStep::Continue;
        }
        return fail(vm, std::move(value.error()));
    }
    if (!*value) {
        vm.push(Value::none());
        vm.push(Value::boolean(false));
        return LoopStep::Continue;
    }
    vm.push(**value);
    vm.push(Value::boolean(true));
    return LoopStep::Continue;
}

}  // namespace orvik
