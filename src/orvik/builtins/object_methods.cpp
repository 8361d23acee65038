// The methods every class inherits from `object` and `type`, as builtins: object.__new__,
// object.__init__, object.__init_subclass__ and type.mro. Their excess-argument rules follow
// whether the class defines `__new__` or `__init__` itself, as the reference language's do.
#include <fmt/format.h>

#include "orvik/args/bind_native.h"
#include "orvik/builtins/builtins.h"
#include "orvik/bytecode/vm/loop_services.h"
#include "orvik/containers/list_ops.h"
#include "orvik/errors/exception_private.h"
#include "orvik/heap/heap.h"
#include "orvik/heap/release.h"
#include "orvik/objects/class_object.h"
#include "orvik/runtime/runtime_routines.h"
#include "orvik/types/class.h"
#include "orvik/value/value_view.h"

namespace orvik {

namespace {

// The call as these four see it: the one parameter (absent when omitted), and whether anything
// came beyond it. The excess values are released at once.
struct ExcessArgs {
    std::optional<Value> first;
    size_t extra_positional = 0;
    bool keywords = false;
    bool any() const { return extra_positional > 0 || keywords; }
};

std::expected<ExcessArgs, RunError> bind_excess(VM& vm, const NativeSignature& signature, ArgValues&& args) {
    ExcessArgs out;
    if (args.is_empty()) return out;
    ArgSlots slots(signature);
    if (auto bound = bind_native_args(signature, slots, std::move(args), vm); !bound) {
        drop_with_heap(std::move(slots), vm.heap);
        return std::unexpected(std::move(bound.error()));
    }
    out.first = slots.take(0);
    out.extra_positional = slots.var_args.size();
    out.keywords = !slots.var_kwargs.empty();
    drop_with_heap(std::move(slots), vm.heap);
    return out;
}

NativeSignature excess_signature(std::string_view name, std::string_view param) {
    return NativeSignature::make(name, ArgErrorStyle::Builtin, {NativeParam::positional_only(param, false)},
                                 {.accepts_var_args = true, .accepts_var_kwargs = true});
}

// The type a value names: a builtin type, or a class-like heap object.
std::optional<TypeRef> type_ref_of(const Value& v) {
    if (std::optional<Type> t = as_builtin_type(v)) return TypeRef::of(*t);
    if (!v.is_ref()) return std::nullopt;
    switch (v.entry()->kind()) {
        case HeapKind::Class:
        case HeapKind::NamedTupleClass:
        case HeapKind::HostClassType:
            return TypeRef::of_class(v.heap_id());
        default:
            return std::nullopt;
    }
}

// A class-like object's name, a builtin type's short name.
std::string type_display_name(VM& vm, const TypeRef& t) {
    if (!t.is_class()) return std::string(type_short_name(t.builtin));
    return type_ref_name(t, vm.heap);
}

// The builtin types whose instances have an `__init__` of their own.
bool has_own_init(Type t) {
    switch (t) {
        case Type::Type: case Type::List: case Type::Dict: case Type::DefaultDict: case Type::Counter:
        case Type::Set: case Type::Module: case Type::Path: case Type::Property: case Type::Deque:
        case Type::Random: case Type::DecimalContext:
            return true;
        default:
            return type_exc_type(t).has_value();
    }
}

bool class_defines(VM& vm, HeapId cls, StrKeyText key) { return lookup_class_attr_id(vm, cls, key).has_value(); }

}  // namespace

RunError class_takes_no_arguments(VM& vm, HeapId cls) {
    return type_error(fmt::format("{}() takes no arguments", class_name(vm, cls)));
}

RunError object_init_takes_one_argument(std::string_view name) {
    return type_error(fmt::format("{}.__init__() takes exactly one argument (the instance to initialize)", name));
}

BuiltinResult builtin_object_new(VM& vm, ArgValues&& args) {
    static const NativeSignature signature = excess_signature("object.__new__", "cls");
    std::expected<ExcessArgs, RunError> bound = bind_excess(vm, signature, std::move(args));
    if (!bound) return std::unexpected(std::move(bound.error()));
    if (!bound->first) return std::unexpected(type_error("object.__new__(): not enough arguments"));
    HeapGuard<Value> cls(*bound->first, vm.heap);
    const std::optional<TypeRef> type = type_ref_of(cls.get());
    if (!type)
        return std::unexpected(type_error(
            fmt::format("object.__new__(X): X is not a type object ({})", value_type_name(vm, cls.get()))));
    if (!type->is_class()) {
        if (type->builtin == Type::Object) return std::unexpected(type_error("cannot create 'object' instances"));
        const std::string_view name = type_short_name(type->builtin);
        return std::unexpected(type_error(fmt::format("object.__new__({}) is not safe, use {}.__new__()", name, name)));
    }
    const HeapKind kind = cls->entry()->kind();
    if (kind != HeapKind::Class) {
        const std::string name = kind == HeapKind::HostClassType
                                     ? std::string(host_class_type(vm.heap, type->class_id).name.view())
                                     : type_ref_name(*type, vm.heap);
        // A host class type names itself; a named-tuple class the builtin type it derives from.
        std::string base = name;
        if (kind != HeapKind::HostClassType) {
            base = "object";
            for (const TypeRef& t : type_supertypes(vm, *type))
                if (!t.is_class()) {
                    base = type_short_name(t.builtin);
                    break;
                }
        }
        return std::unexpected(type_error(fmt::format("object.__new__({}) is not safe, use {}.__new__()", name, base)));
    }
    const HeapId class_id = cls->heap_id();
    if (bound->any()) {
        if (class_defines(vm, class_id, new_key()))
            return std::unexpected(type_error("object.__new__() takes exactly one argument (the type to instantiate)"));
        if (!class_defines(vm, class_id, init_key())) return std::unexpected(class_takes_no_arguments(vm, class_id));
    }
    vm.heap.inc_ref(class_id);
    Instance instance;
    instance.class_id = class_id;
    return vm.heap.allocate_value(std::move(instance));
}

BuiltinResult builtin_object_init(VM& vm, ArgValues&& args) {
    static const NativeSignature signature = excess_signature("object.__init__", "instance");
    std::expected<ExcessArgs, RunError> bound = bind_excess(vm, signature, std::move(args));
    if (!bound) return std::unexpected(std::move(bound.error()));
    if (!bound->first) return std::unexpected(type_error("descriptor '__init__' of 'object' object needs an argument"));
    HeapGuard<Value> instance(*bound->first, vm.heap);
    if (!bound->any()) return Value::none();
    const TypeRef type = value_py_type(instance.get(), vm.heap, vm.interns);
    if (!type.is_class()) {
        if (has_own_init(type.builtin)) return std::unexpected(object_init_takes_one_argument("object"));
        return Value::none();
    }
    if (vm.heap.read_ptr(type.class_id).kind() != HeapKind::Class)
        return std::unexpected(object_init_takes_one_argument("object"));
    if (class_defines(vm, type.class_id, init_key())) return std::unexpected(object_init_takes_one_argument("object"));
    if (class_defines(vm, type.class_id, new_key())) return Value::none();
    return std::unexpected(object_init_takes_one_argument(class_name(vm, type.class_id)));
}

BuiltinResult builtin_object_init_subclass(VM& vm, ArgValues&& args) {
    static const NativeSignature signature = excess_signature("object.__init_subclass__", "cls");
    std::expected<ExcessArgs, RunError> bound = bind_excess(vm, signature, std::move(args));
    if (!bound) return std::unexpected(std::move(bound.error()));
    std::string name = "object";
    if (bound->first) {
        if (std::optional<TypeRef> type = type_ref_of(*bound->first)) name = type_display_name(vm, *type);
        vm.heap.release(*bound->first);
    }
    if (bound->extra_positional > 0)
        return std::unexpected(type_error(
            fmt::format("{}.__init_subclass__() takes no arguments ({} given)", name, bound->extra_positional)));
    if (bound->keywords) return std::unexpected(type_error_no_kwargs(name + ".__init_subclass__"));
    return Value::none();
}

BuiltinResult builtin_type_mro(VM& vm, ArgValues&& args) {
    if (args.has_keywords()) {
        drop_with_heap(std::move(args), vm.heap);
        return std::unexpected(type_error("type.mro() takes no keyword arguments"));
    }
    static const NativeSignature signature = excess_signature("type.mro", "cls");
    std::expected<ExcessArgs, RunError> bound = bind_excess(vm, signature, std::move(args));
    if (!bound) return std::unexpected(std::move(bound.error()));
    if (!bound->first) return std::unexpected(type_error("unbound method type.mro() needs an argument"));
    HeapGuard<Value> cls(*bound->first, vm.heap);
    const std::optional<TypeRef> type = type_ref_of(cls.get());
    if (!type)
        return std::unexpected(type_error(fmt::format("descriptor 'mro' for 'type' objects doesn't apply to a '{}' object",
                                                      value_type_name(vm, cls.get()))));
    if (bound->extra_positional > 0)
        return std::unexpected(type_error(fmt::format("{}.mro() takes no arguments ({} given)",
                                                      type_display_name(vm, *type), bound->extra_positional)));
    std::vector<Value> items;
    for (const TypeRef& t : type_supertypes(vm, *type)) items.push_back(type_ref_value(vm, t));
    return allocate_list(std::move(items), vm.heap);
}

}  // namespace orvik
