#include "orvik/objects/instance.h"

#include "orvik/args/arg_errors.h"
#include "orvik/builtins/builtins.h"
#include "orvik/bytecode/vm/call.h"
#include "orvik/bytecode/vm/dunder.h"
#include "orvik/bytecode/vm/loop_services.h"
#include "orvik/bytecode/vm/native_calls.h"
#include "orvik/bytecode/vm/sync_call.h"
#include "orvik/errors/exception_private.h"
#include "orvik/heap/heap.h"
#include "orvik/heap/release.h"
#include "orvik/modules/dataclasses/dataclasses.h"
#include "orvik/objects/class_object.h"
#include "orvik/objects/str_table.h"
#include "orvik/runtime/runtime_routines.h"
#include "orvik/runtime/static_strings.h"
#include "orvik/types/class.h"
#include "orvik/types/function.h"
#include "orvik/types/numbers.h"

namespace orvik {

namespace {

Instance& instance_record(Value instance) {
    Instance* i = instance.is_ref() ? instance.entry()->data_if<Instance>() : nullptr;
    if (!i) ORVIK_UNREACHABLE("instance_class called on non-instance heap value");
    return *i;
}

Value class_value(VM& vm, HeapId cls) { return Value::ref(&vm.heap.read_ptr(cls)); }

Value bound_method(VM& vm, Value receiver, Value function) {
    BoundMethod m;
    m.instance = clone_value(receiver, vm.heap);
    m.func = function;
    return vm.heap.allocate_value(std::move(m));
}

}  // namespace

std::expected<std::optional<Value>, RunError> instance_getattr(VM& vm, Value instance, StringId name) {
    const Instance& inst = instance_record(instance);
    if (std::optional<Value> own = find_str_value(inst.attrs, name, vm.heap, vm.interns))
        return clone_value(*own, vm.heap);
    const HeapId cls = inst.class_id;
    if (std::optional<Value> found = lookup_class_attr_value(vm, cls, name)) {
        if (!binds_as_method(*found)) {
            // A class's qualified name is the class's own: its instances do not read it.
            if (static_id_of(vm, name) != sid(StaticStrings::DunderQualname)) return *found;
            vm.heap.release(*found);
            return std::optional<Value>();
        }
        switch (classify_class_attr_name(vm, name)) {
            case ClassName::InitSubclass:
                return bound_method(vm, class_value(vm, cls), *found);
            case ClassName::New:
                return *found;
            default:
                return bound_method(vm, instance, *found);
        }
    }
    const ClassName kind = classify_class_attr_name(vm, name);
    if (kind == ClassName::Class) return clone_value(class_value(vm, cls), vm.heap);
    if (std::optional<Value> inherited = object_class_attr(vm, name)) {
        switch (kind) {
            case ClassName::New:
                return *inherited;
            case ClassName::InitSubclass:
                return bound_method(vm, class_value(vm, cls), *inherited);
            default:
                return bound_method(vm, instance, *inherited);
        }
    }
    return std::optional<Value>();
}

std::expected<Value, RunError> instance_getattr_or_raise(VM& vm, Value instance, StringId name) {
    std::expected<std::optional<Value>, RunError> found = instance_getattr(vm, instance, name);
    if (!found) return std::unexpected(std::move(found.error()));
    if (*found) return **found;
    return std::unexpected(attribute_error_no_attribute(class_name(vm, instance_record(instance).class_id),
                                                        vm.string_text(name)));
}

CallOutcome instance_call_method(VM& vm, Value instance, StringId name, ArgValues&& args) {
    HeapGuard<Value> held(instance, vm.heap);
    const Instance& inst = instance_record(instance);
    CallOutcome outcome;
    if (std::optional<Value> own = find_str_value(inst.attrs, name, vm.heap, vm.interns)) {
        const Value callee = clone_value(*own, vm.heap);
        outcome = call_value(vm, callee, std::move(args));
        vm.heap.release(callee);
        return outcome;
    }
    const HeapId cls = inst.class_id;
    if (std::optional<Value> found = lookup_class_attr_value(vm, cls, name)) {
        const ClassName kind = binds_as_method(*found) ? classify_class_attr_name(vm, name) : ClassName::Other;
        if (kind == ClassName::New) {
            outcome = call_value(vm, *found, std::move(args));
        } else {
            const Value receiver = kind == ClassName::InitSubclass ? class_value(vm, cls) : instance;
            outcome = call_attribute_as_method(vm, receiver, *found, std::move(args));
            return outcome;  // the attribute is released by the call
        }
        vm.heap.release(*found);
        return outcome;
    }
    const ClassName kind = classify_class_attr_name(vm, name);
    if (kind == ClassName::Class) {
        const Value c = clone_value(class_value(vm, cls), vm.heap);
        outcome = call_value(vm, c, std::move(args));
        vm.heap.release(c);
        return outcome;
    }
    if (std::optional<Value> inherited = object_class_attr(vm, name)) {
        const Value callee = kind == ClassName::New ? *inherited
                             : kind == ClassName::InitSubclass ? bound_method(vm, class_value(vm, cls), *inherited)
                                                               : bound_method(vm, instance, *inherited);
        outcome = call_value(vm, callee, std::move(args));
        vm.heap.release(callee);
        return outcome;
    }
    drop_with_heap(std::move(args), vm.heap);
    return std::unexpected(attribute_error_no_attribute(class_name(vm, cls), vm.string_text(name)));
}

namespace {

std::expected<void, RunError> assign_class(VM& vm, Instance& inst, Value v) {
    if (v.is_ref() && v.entry()->kind() == HeapKind::Class) {
        const HeapId old = inst.class_id;
        inst.class_id = v.heap_id();
        vm.heap.dec_ref(old);
        return {};
    }
    std::string type_name = value_type_name(vm, v);
    const bool builtin = as_builtin_type(v).has_value();
    const bool class_like = v.is_ref() && (v.entry()->kind() == HeapKind::NamedTupleClass ||
                                           v.entry()->kind() == HeapKind::HostClassType);
    std::string class_like_name;
    if (class_like) class_like_name = type_ref_name(TypeRef::of_class(v.heap_id()), vm.heap);
    vm.heap.release(v);
    if (builtin) return std::unexpected(RunError::exc(ExcType::TypeError,
        "__class__ assignment only supported for mutable types or ModuleType subclasses"));
    if (class_like) return std::unexpected(RunError::exc(ExcType::TypeError,
        fmt::format("__class__ assignment: '{}' object layout differs from '{}'", class_like_name,
                    class_name(vm, inst.class_id))));
    return std::unexpected(
        RunError::exc(ExcType::TypeError, fmt::format("__class__ must be set to a class, not '{}' object", type_name)));
}

}  // namespace

// Instances of a class mostly take the same attributes: the first store sizes the table for as
// many as the class's instances have held (up to a bound: one instance used as a bag of names
// must not make every later one large), so that `__init__` fills one block.
constexpr uint32_t kMaxSizedAttrs = AttrTable::kScanEntries;

void append_instance_attribute(VM& vm, Instance& inst, Value key, uint64_t hash, Value value) {
    Class* cls = vm.heap.read_ptr(inst.class_id).data_if<Class>();
    const auto held = static_cast<uint32_t>(inst.attrs.entries().size());
    if (cls != nullptr && held == 0 && cls->instance_attrs > 1)
        inst.attrs.reserve(std::min(cls->instance_attrs, kMaxSizedAttrs));
    inst.attrs.append_new(key, value, hash);
    if (cls != nullptr && held + 1 > cls->instance_attrs) cls->instance_attrs = held + 1;
}

std::expected<std::optional<Value>, RunError> instance_setattr_value(VM& vm, Value instance, Value name, Value value) {
    Instance& inst = instance_record(instance);
    const std::optional<StrKeyText> key = str_key_of(name, vm.heap, vm.interns);
    if (!key) ORVIK_UNREACHABLE("attribute names are strs");
    if (key->text == "__class__") {
        vm.heap.release(name);
        if (auto assigned = assign_class(vm, inst, value); !assigned) return std::unexpected(std::move(assigned.error()));
        return std::optional<Value>();
    }
    if (DictEntry* e = find_str_entry(inst.attrs, *key, vm.heap, vm.interns)) {
        const Value old = e->value;
        e->value = value;
        vm.heap.release(name);
        return old;
    }
    append_instance_attribute(vm, inst, name, key->hash, value);
    return std::optional<Value>();
}

std::expected<void, RunError> instance_setattr(VM& vm, Value instance, StringId name, Value value) {
    std::expected<std::optional<Value>, RunError> old =
        instance_setattr_value(vm, instance, Value::intern_string(name), value);
    if (!old) return std::unexpected(std::move(old.error()));
    if (*old) vm.heap.release(**old);
    return {};
}

std::expected<bool, RunError> instance_truth(VM& vm, Value instance) {
    DunderResult b = call_instance_dunder(vm, instance, "__bool__", ArgValues());
    if (!b) return std::unexpected(std::move(b.error()));
    if (*b) {
        const Value r = **b;
        if (r.is(ValueKind::Bool)) return r.as_bool();
        RunError error = RunError::exc(ExcType::TypeError,
                                       fmt::format("__bool__ should return bool, returned {}", value_type_name(vm, r)));
        vm.heap.release(r);
        return std::unexpected(std::move(error));
    }
    DunderResult n = call_instance_dunder(vm, instance, "__len__", ArgValues());
    if (!n) return std::unexpected(std::move(n.error()));
    if (!*n) return true;
    const Value r = **n;
    if (r.is(ValueKind::Bool)) return r.as_bool();
    if (r.is_int()) {
        if (r.as_int() < 0) return std::unexpected(RunError::exc(ExcType::ValueError, "__len__() should return >= 0"));
        return r.as_int() != 0;
    }
    const types::BigInt* big = nullptr;
    if (r.is(ValueKind::InternLongInt)) big = &vm.interns.get_long_int(r.long_int_id()).value;
    else if (r.is_ref() && r.entry()->kind() == HeapKind::LongInt) big = &r.entry()->data<LongInt>().value;
    if (big) {
        // A length beyond 64 bits: the sign is checked first, as for a small one.
        RunError error = big->is_negative()
                             ? RunError::exc(ExcType::ValueError, "__len__() should return >= 0")
                             : RunError::exc(ExcType::OverflowError, "cannot fit 'int' into an index-sized integer");
        vm.heap.release(r);
        return std::unexpected(std::move(error));
    }
    RunError error = type_error_not_integer(value_type_name(vm, r));
    vm.heap.release(r);
    return std::unexpected(std::move(error));
}

// ---- calling a class ------------------------------------------------------------------------

namespace {

bool has_arguments(const ArgValues& args) { return args.positional_count() > 0 || args.has_keywords(); }

// Runs `__init__` for the new `instance` (owned): a Python `__init__` as an initializer frame
// (the instance waits below it on the operand stack), a native one to completion.
CallOutcome initialise(VM& vm, HeapId cls, Value instance, ArgValues&& args) {
    std::optional<Value> init = lookup_class_attr_value(vm, cls, init_key());
    if (!init) {
        if (has_arguments(args)) {
            drop_with_heap(std::move(args), vm.heap);
            if (!lookup_class_attr_id(vm, cls, new_key())) {
                vm.heap.release(instance);
                return std::unexpected(class_takes_no_arguments(vm, cls));
            }
        }
        return CallResult(instance);
    }
    HeapGuard<Value> callee(*init, vm.heap);
    if (init->is_ref() && init->entry()->kind() == HeapKind::DataclassMethod) {
        auto done = call_dataclass_method(vm, *init, std::move(args).prepend(clone_value(instance, vm.heap)));
        if (!done) {
            vm.heap.release(instance);
            return std::unexpected(std::move(done.error()));
        }
        vm.heap.release(*done);
        return CallResult(instance);
    }
    if (is_regular_function(vm, *init)) {
        vm.push(instance);
        CallOutcome outcome = call_value(vm, *init, std::move(args).prepend(clone_value(instance, vm.heap)));
        if (outcome && std::holds_alternative<FramePushed>(*outcome)) {
            vm.frame.is_initializer = true;
            return outcome;
        }
        vm.release(vm.pop());
        if (!outcome) return outcome;
        release_call_result(std::move(*outcome), vm.heap);
        return std::unexpected(RunError::exc(ExcType::TypeError, "__init__() must be a regular function"));
    }
    std::expected<Value, RunError> result = call_guarded(vm, *init, std::move(args).prepend(clone_value(instance, vm.heap)));
    if (!result) {
        vm.heap.release(instance);
        return std::unexpected(std::move(result.error()));
    }
    if (!result->is_none()) {
        RunError error = init_returned_error(vm, *result);
        vm.heap.release(*result);
        vm.heap.release(instance);
        return std::unexpected(std::move(error));
    }
    return CallResult(instance);
}

}  // namespace

CallOutcome instantiate_class(VM& vm, Value cls, ArgValues&& args) {
    const HeapId class_id = cls.heap_id();
    std::optional<Value> new_fn = lookup_class_attr_value(vm, class_id, new_key());
    if (!new_fn) {
        vm.heap.inc_ref(class_id);
        Instance inst;
        inst.class_id = class_id;
        return initialise(vm, class_id, vm.heap.allocate_value(std::move(inst)), std::move(args));
    }
    HeapGuard<Value> callee(*new_fn, vm.heap);
    if (std::optional<ResourceError> late = vm.heap.tracker().check_time()) {
        drop_with_heap(std::move(args), vm.heap);
        return std::unexpected(resource_error_into_exception(*late));
    }
    ArgValues new_args = clone_with_heap(args, vm.heap).prepend(clone_value(cls, vm.heap));
    std::expected<Value, RunError> made = call_guarded(vm, *new_fn, std::move(new_args));
    if (!made) {
        drop_with_heap(std::move(args), vm.heap);
        return std::unexpected(std::move(made.error()));
    }
    const Value v = *made;
    if (v.is_ref() && v.entry()->kind() == HeapKind::Instance) {
        const HeapId made_class = v.entry()->data<Instance>().class_id;
        if (type_is_subtype(vm, TypeRef::of_class(made_class), TypeRef::of_class(class_id)))
            return initialise(vm, made_class, v, std::move(args));
    }
    drop_with_heap(std::move(args), vm.heap);
    return CallResult(v);
}

}  // namespace orvik
