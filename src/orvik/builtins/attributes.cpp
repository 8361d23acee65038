// The attribute builtins getattr, hasattr, setattr and object.__setattr__, and issubclass.
// Reads go through py_getattr; writes to instances and classes through the object model.
#include <fmt/format.h>

#include "orvik/builtins/builtins.h"
#include "orvik/bytecode/vm/data_depth.h"
#include "orvik/bytecode/vm/loop_services.h"
#include "orvik/bytecode/vm/operand_errors.h"
#include "orvik/containers/nesting.h"
#include "orvik/errors/exception_private.h"
#include "orvik/heap/heap.h"
#include "orvik/heap/release.h"
#include "orvik/objects/class_object.h"
#include "orvik/objects/getattr.h"
#include "orvik/objects/instance.h"
#include "orvik/objects/str_table.h"
#include "orvik/runtime/runtime_routines.h"
#include "orvik/types/class.h"
#include "orvik/types/str_value.h"
#include "orvik/types/tuple.h"
#include "orvik/types/typing.h"
#include "orvik/value/value_view.h"

namespace orvik {

namespace {

// The positional arguments of an attribute builtin, refused with keywords.
std::expected<HeapGuard<std::vector<Value>>, RunError> positional_values(VM& vm, std::string_view name, ArgValues&& args) {
    std::expected<PositionalArgs, RunError> positional = std::move(args).positional_only(name, vm.heap);
    if (!positional) return error_of(positional);
    std::vector<Value> values;
    extend_values_from_positional(values, std::move(*positional));
    return HeapGuard<std::vector<Value>>(std::move(values), vm.heap);
}

// The attribute name argument as an interned id, or TypeError.
std::expected<StringId, RunError> attribute_name(VM& vm, Value name) {
    if (name.is(ValueKind::InternString)) return name.string_id();
    const std::optional<std::string_view> text = str_value_text(name, vm.heap, vm.interns);
    if (!text)
        return std::unexpected(RunError::exc(
            ExcType::TypeError, fmt::format("attribute name must be string, not '{}'", value_type_name(vm, name))));
    return vm.interns.intern(*text);
}

// object.__setattr__'s store: an instance's attributes only (value taken over).
std::expected<void, RunError> write_instance_attribute(VM& vm, Value object, StringId name, Value value) {
    if (is_kind(object, HeapKind::Instance)) return instance_setattr(vm, object, name, value);
    vm.heap.release(value);
    return std::unexpected(attribute_error_no_dict(value_type_name(vm, object), vm.string_text(name)));
}

bool is_exact_attribute_error(const RunError& e) { return e.is_catchable() && e.exc_type() == ExcType::AttributeError; }

// The type a value names, when it names one.
std::optional<TypeRef> as_type(Value v) {
    if (std::optional<Type> t = as_builtin_type(v)) return TypeRef::of(*t);
    if (v.is_ref()) {
        switch (v.entry()->kind()) {
            case HeapKind::Class:
            case HeapKind::NamedTupleClass:
            case HeapKind::HostClassType:
                return TypeRef::of_class(v.heap_id());
            default:
                break;
        }
    }
    return std::nullopt;
}

std::expected<bool, RunError> subclass_of(VM& vm, Value cls, Value classinfo);

// The items of a tuple classinfo, each tested until one holds.
std::expected<bool, RunError> subclass_of_any(VM& vm, Value cls, std::span<const Value> items) {
    // One level of the call depth that Python frames share, given back on every way out; a
    // recursion limit raised by the host still meets the native stack's end as RecursionError.
    std::expected<NestingGuard, RunError> level = enter_nesting_level(vm);
    if (!level) return std::unexpected(std::move(level.error()));
    if (platform::stack_nearly_exhausted(kDataDepthStackMargin))
        return std::unexpected(resource_error_into_exception(ResourceError{ResourceError::Recursion{}}));
    for (size_t i = 0; i < items.size(); ++i) {
        if (i % 64 == 63)
            if (auto late = vm.heap.tracker().check_time()) return std::unexpected(resource_error_into_exception(*late));
        std::expected<bool, RunError> m = subclass_of(vm, cls, items[i]);
        if (!m || *m) return m;
    }
    return false;
}

std::expected<bool, RunError> subclass_of(VM& vm, Value cls, Value classinfo) {
    if (is_kind(classinfo, HeapKind::Tuple)) {
        if (auto late = vm.heap.tracker().check_time()) return std::unexpected(resource_error_into_exception(*late));
        const HeapView held = vm.heap.view(classinfo);
        return subclass_of_any(vm, cls, classinfo.entry()->data<Tuple>().items());
    }
    if (is_kind(classinfo, HeapKind::Union)) {
        const Value members = classinfo.entry()->data<Union>().args;
        if (!is_kind(members, HeapKind::Tuple)) ORVIK_UNREACHABLE("a union's members are a tuple");
        const HeapView held = vm.heap.view(members);
        return subclass_of_any(vm, cls, members.entry()->data<Tuple>().items());
    }
    const std::optional<TypeRef> sub = as_type(cls);
    if (!sub) return std::unexpected(RunError::exc(ExcType::TypeError, "issubclass() arg 1 must be a class"));
    if (const std::optional<TypeRef> sup = as_type(classinfo)) return type_is_subtype(vm, *sub, *sup);
    if (is_kind(classinfo, HeapKind::GenericAlias))
        return std::unexpected(RunError::exc(ExcType::TypeError, "issubclass() argument 2 cannot be a parameterized generic"));
    return std::unexpected(
        RunError::exc(ExcType::TypeError, "issubclass() arg 2 must be a class, a tuple of classes, or a union"));
}

}  // namespace

CallOutcome builtin_getattr(VM& vm, ArgValues&& args) {
    auto values = positional_values(vm, "getattr", std::move(args));
    if (!values) return error_of(values);
    const std::vector<Value>& v = values->get();
    if (v.size() < 2) return std::unexpected(type_error_at_least_args("getattr", 2, v.size()));
    if (v.size() > 3) return std::unexpected(type_error_at_most_args("getattr", 3, v.size()));
    std::expected<StringId, RunError> name = attribute_name(vm, v[1]);
    if (!name) return error_of(name);
    std::expected<Value, RunError> found = py_getattr(vm, v[0], *name);
    if (found) return CallResult(*found);
    if (v.size() == 3 && is_exact_attribute_error(found.error())) return CallResult(clone_value(v[2], vm.heap));
    return error_of(found);
}

CallOutcome builtin_hasattr(VM& vm, ArgValues&& args) {
    auto values = positional_values(vm, "hasattr", std::move(args));
    if (!values) return error_of(values);
    const std::vector<Value>& v = values->get();
    if (v.size() != 2) return std::unexpected(type_error_expected_args("hasattr", 2, v.size()));
    std::expected<StringId, RunError> name = attribute_name(vm, v[1]);
    if (!name) return error_of(name);
    if (is_kind(v[0], HeapKind::HostClass)) {
        // An object the host owns: its own attributes answer at once, any other name is the
        // host's to look up, and an undefined answer is False.
        const HostClass& host = v[0].entry()->data<HostClass>();
        if (find_str_value(host.attrs, *name, vm.heap, vm.interns)) return CallResult(Value::boolean(true));
        return CallResult(call_result::AttributeLookup{RcStr(type_name_text(v[0], vm.heap, vm.interns)),
                                                       RcStr(vm.string_text(*name)), host.identity, false,
                                                       LookupFallback::HasAttr, Value::absent()});
    }
    std::expected<Value, RunError> found = py_getattr(vm, v[0], *name);
    if (!found) {
        if (is_exact_attribute_error(found.error())) return CallResult(Value::boolean(false));
        return error_of(found);
    }
    vm.heap.release(*found);
    return CallResult(Value::boolean(true));
}

BuiltinResult builtin_setattr(VM& vm, ArgValues&& args) {
    auto values = positional_values(vm, "setattr", std::move(args));
    if (!values) return error_of(values);
    const std::vector<Value>& v = values->get();
    if (v.size() != 3) return std::unexpected(type_error_expected_args("setattr", 3, v.size()));
    std::expected<StringId, RunError> name = attribute_name(vm, v[1]);
    if (!name) return error_of(name);
    if (auto w = py_setattr(vm, v[0], *name, clone_value(v[2], vm.heap)); !w) return error_of(w);
    return Value::none();
}

BuiltinResult builtin_object_setattr(VM& vm, ArgValues&& args) {
    auto values = positional_values(vm, "wrapper __setattr__", std::move(args));
    if (!values) return error_of(values);
    const std::vector<Value>& v = values->get();
    if (v.empty())
        return std::unexpected(RunError::exc(ExcType::TypeError, "descriptor '__setattr__' of 'object' object needs an argument"));
    if (v.size() != 3)
        return std::unexpected(RunError::exc(ExcType::TypeError, fmt::format("__setattr__ expected 2 arguments, got {}", v.size() - 1)));
    std::expected<StringId, RunError> name = attribute_name(vm, v[1]);
    if (!name) return error_of(name);
    if (auto w = write_instance_attribute(vm, v[0], *name, clone_value(v[2], vm.heap)); !w) return error_of(w);
    return Value::none();
}

BuiltinResult builtin_issubclass(VM& vm, Value cls, Value classinfo) {
    std::expected<bool, RunError> m = subclass_of(vm, cls, classinfo);
    if (!m) return error_of(m);
    return Value::boolean(*m);
}

}  // namespace orvik
