#include "orvik/objects/class_object.h"

#include <algorithm>

#include "orvik/args/arg_errors.h"
#include "orvik/bytecode/vm/call.h"
#include "orvik/bytecode/vm/call_annotations.h"
#include "orvik/bytecode/vm/dunder.h"
#include "orvik/bytecode/vm/loop_services.h"
#include "orvik/errors/exc_hierarchy.h"
#include "orvik/errors/exception_private.h"
#include "orvik/heap/heap.h"
#include "orvik/modules/datetime/datetime_module.h"
#include "orvik/modules/itertools/itertools.h"
#include "orvik/modules/hashlib/hash_object.h"
#include "orvik/objects/str_table.h"
#include "orvik/runtime/static_strings.h"
#include "orvik/types/function.h"
#include "orvik/types/str_value.h"
#include "orvik/types/tuple.h"

namespace orvik {

namespace {

const Class& class_record(VM& vm, HeapId cls) {
    HeapEntry* e = &vm.heap.read_ptr(cls);
    const Class* c = e->data_if<Class>();
    if (!c) ORVIK_UNREACHABLE("class_getattr takes a class");
    return *c;
}

}  // namespace

uint16_t static_id_of(VM& vm, StringId name) {
    if (name.value <= kEmptyStringId.value) return kNoStaticId;
    return vm.interns.string_entry(name).static_id();
}

ClassName classify_class_attr_name(VM& vm, StringId name) {
    switch (static_id_of(vm, name)) {
        case sid(StaticStrings::DunderName): return ClassName::Name;
        case sid(StaticStrings::DunderQualname): return ClassName::Qualname;
        case sid(StaticStrings::DunderAnnotate):
        case sid(StaticStrings::DunderAnnotateFunc): return ClassName::Annotate;
        case sid(StaticStrings::DunderAnnotations): return ClassName::Annotations;
        case sid(StaticStrings::DunderInit): return ClassName::Init;
        case sid(StaticStrings::DunderSetattr): return ClassName::SetAttr;
        case sid(StaticStrings::DunderClass): return ClassName::Class;
        default: break;
    }
    const std::string_view text = vm.string_text(name);
    if (text == "__mro__") return ClassName::Mro;
    if (text == "__bases__") return ClassName::Bases;
    if (text == "__init_subclass__") return ClassName::InitSubclass;
    if (text == "__new__") return ClassName::New;
    if (text == "mro") return ClassName::MroMethod;
    return ClassName::Other;
}

std::string_view class_qualname(VM& vm, const Class& cls) {
    const StringId key = vm.interns.intern_static(sid(StaticStrings::DunderQualname));
    if (std::optional<Value> own = find_str_value(cls.namespace_, key, vm.heap, vm.interns))
        if (std::optional<std::string_view> text = str_value_text(*own, vm.heap, vm.interns)) return *text;
    return cls.name.view();
}

Value type_ref_value(VM& vm, const TypeRef& t) {
    if (!t.is_class()) return builtin_type_value(t.builtin);
    vm.heap.inc_ref(t.class_id);
    return Value::ref(&vm.heap.read_ptr(t.class_id));
}

namespace {

Value bound_to(VM& vm, Value receiver, Value function) {
    BoundMethod m;
    m.instance = clone_value(receiver, vm.heap);
    m.func = function;
    return vm.heap.allocate_value(std::move(m));
}

}  // namespace

namespace {

template <class Key>
std::optional<Value> lookup_along(VM& vm, const Class& cls, Key name) {
    if (std::optional<Value> v = find_str_value(cls.namespace_, name, vm.heap, vm.interns)) return v;
    for (const TypeRef& t : cls.mro) {
        if (!t.is_class()) continue;
        const Class* c = vm.heap.read_ptr(t.class_id).data_if<Class>();
        if (!c) continue;
        if (std::optional<Value> v = find_str_value(c->namespace_, name, vm.heap, vm.interns)) return v;
    }
    return std::nullopt;
}

template <class Key>
std::optional<Value> lookup_by_id(VM& vm, HeapId cls, Key name) {
    const Class* c = vm.heap.read_ptr(cls).data_if<Class>();
    if (!c) return std::nullopt;
    return lookup_along(vm, *c, name);
}

template <class Key>
std::optional<Value> lookup_value(VM& vm, HeapId cls, Key name) {
    std::optional<Value> v = lookup_by_id(vm, cls, name);
    if (v) return clone_value(*v, vm.heap);
    return std::nullopt;
}

}  // namespace

StrKeyText new_key() {
    static const StrKeyText key = str_key_of_text("__new__");
    return key;
}

StrKeyText init_key() {
    static const StrKeyText key = str_key_of_text("__init__");
    return key;
}

std::optional<Value> lookup_in_class_mro(VM& vm, const Class& cls, StringId name) { return lookup_along(vm, cls, name); }
std::optional<Value> lookup_in_class_mro(VM& vm, const Class& cls, StrKeyText name) {
    return lookup_along(vm, cls, name);
}
std::optional<Value> lookup_class_attr_id(VM& vm, HeapId cls, StringId name) { return lookup_by_id(vm, cls, name); }
std::optional<Value> lookup_class_attr_id(VM& vm, HeapId cls, StrKeyText name) { return lookup_by_id(vm, cls, name); }
std::optional<Value> lookup_class_attr_value(VM& vm, HeapId cls, StringId name) { return lookup_value(vm, cls, name); }
std::optional<Value> lookup_class_attr_value(VM& vm, HeapId cls, StrKeyText name) {
    return lookup_value(vm, cls, name);
}

std::optional<Value> object_class_attr(VM& vm, StringId name) {
    switch (classify_class_attr_name(vm, name)) {
        case ClassName::New:
            return builtin_function_value(Builtins::ObjectNew);
        case ClassName::Init:
            return builtin_function_value(Builtins::ObjectInit);
        case ClassName::SetAttr:
            return builtin_function_value(Builtins::ObjectSetattr);
        case ClassName::InitSubclass:
            return builtin_function_value(Builtins::ObjectInitSubclass);
        default:
            return std::nullopt;
    }
}

std::expected<std::optional<Value>, RunError> class_getattr(VM& vm, HeapId cls, StringId name) {
    const Class& c = class_record(vm, cls);
    const Value self = Value::ref(&vm.heap.read_ptr(cls));
    const ClassName kind = classify_class_attr_name(vm, name);
    switch (kind) {
        case ClassName::Mro: {
            std::vector<Value> items;
            for (const TypeRef& t : type_supertypes(vm, TypeRef::of_class(cls))) items.push_back(type_ref_value(vm, t));
            return allocate_tuple(items, vm.heap);
        }
        case ClassName::Name:
            return str_value_from_slice(c.name.view(), vm.heap);
        case ClassName::Qualname:
            return str_value_from_slice(class_qualname(vm, c), vm.heap);
        case ClassName::Bases: {
            std::vector<Value> items;
            for (const Value& b : c.bases) items.push_back(clone_value(b, vm.heap));
            if (items.empty()) items.push_back(builtin_type_value(Type::Object));
            return allocate_tuple(items, vm.heap);
        }
        case ClassName::Annotate: {
            // Own names only. The class body keeps its annotate function as __annotate_func__,
            // which __annotate__ reads first.
            std::optional<Value> own;
            if (static_id_of(vm, name) == sid(StaticStrings::DunderAnnotate))
                own = find_str_value(c.namespace_, vm.interns.intern_static(sid(StaticStrings::DunderAnnotateFunc)),
                                     vm.heap, vm.interns);
            if (!own) own = find_str_value(c.namespace_, name, vm.heap, vm.interns);
            return own ? clone_value(*own, vm.heap) : Value::none();
        }
        case ClassName::Annotations: return class_annotations(vm, cls);
        default:
            break;
    }
    if (std::optional<Value> found = lookup_in_class_mro(vm, c, name)) {
        const Value v = clone_value(*found, vm.heap);
        if (kind == ClassName::InitSubclass && binds_as_method(v)) return bound_to(vm, self, v);
        return v;
    }
    if (std::optional<Value> inherited = object_class_attr(vm, name)) {
        if (kind == ClassName::InitSubclass) return bound_to(vm, self, *inherited);
        return *inherited;
    }
    if (kind == ClassName::MroMethod) return bound_to(vm, self, builtin_function_value(Builtins::TypeMro));
    if (kind == ClassName::Class) return builtin_type_value(Type::Type);
    return std::optional<Value>();
}

CallOutcome class_call_method(VM& vm, Value cls, StringId name, ArgValues&& args) {
    std::expected<std::optional<Value>, RunError> attr = class_getattr(vm, cls.heap_id(), name);
    if (!attr || !*attr) {
        drop_with_heap(std::move(args), vm.heap);
        if (!attr) return std::unexpected(std::move(attr.error()));
        return std::unexpected(attribute_error_type_object(class_name(vm, cls.heap_id()), vm.string_text(name)));
    }
    const Value callee = **attr;
    CallOutcome outcome = call_value(vm, callee, std::move(args));
    vm.heap.release(callee);
    return outcome;
}

const HostClassType& host_class_type(Heap& heap, HeapId id) {
    const HostClassType* t = heap.read_ptr(id).data_if<HostClassType>();
    if (!t) ORVIK_UNREACHABLE("host_class_type called with a non-host-class-type heap id");
    return *t;
}

std::string_view class_name(VM& vm, HeapId cls) {
    const Class* c = vm.heap.read_ptr(cls).data_if<Class>();
    if (!c) ORVIK_UNREACHABLE("class_name called with a non-class heap id");
    return c->name.view();
}

namespace {

// The linearised order of an exception type over its bases (the type first, `object` not
// included).
std::vector<ExcType> exc_order(ExcType e) {
    const detail::ExcTypeBases& b = detail::kExcTypeBases[static_cast<size_t>(e)];
    std::vector<ExcType> out{e};
    if (b.count == 0) return out;
    if (b.count == 1) {
        std::vector<ExcType> rest = exc_order(b.bases[0]);
        out.insert(out.end(), rest.begin(), rest.end());
        return out;
    }
    std::vector<std::vector<ExcType>> seqs;
    for (uint8_t i = 0; i < b.count; ++i) seqs.push_back(exc_order(b.bases[i]));
    seqs.emplace_back(b.bases.begin(), b.bases.begin() + b.count);
    for (;;) {
        std::erase_if(seqs, [](const auto& s) { return s.empty(); });
        if (seqs.empty()) return out;
        std::optional<ExcType> pick;
        for (const auto& s : seqs) {
            const bool in_tail = std::any_of(seqs.begin(), seqs.end(), [&](const auto& o) {
                return std::find(o.begin() + 1, o.end(), s.front()) != o.end();
            });
            if (!in_tail) {
                pick = s.front();
                break;
            }
        }
        if (!pick) ORVIK_UNREACHABLE("the exception hierarchy has a consistent order");
        out.push_back(*pick);
        for (auto& s : seqs)
            if (!s.empty() && s.front() == *pick) s.erase(s.begin());
    }
}

}  // namespace

std::vector<Type> builtin_bases(Type t) {
    if (std::optional<ExcType> e = type_exc_type(t)) {
        const detail::ExcTypeBases& b = detail::kExcTypeBases[static_cast<size_t>(*e)];
        if (b.count == 0) return {Type::Object};
        std::vector<Type> out;
        for (uint8_t i = 0; i < b.count; ++i) out.push_back(exc_type_builtin_type(b.bases[i]));
        return out;
    }
    switch (t) {
        case Type::Object: return {};
        case Type::Bool: return {Type::Int};
        case Type::DateTime: return {Type::Date};
        case Type::NamedTuple: return {Type::Tuple};
        case Type::DefaultDict:
        case Type::Counter: return {Type::Dict};
        default: return {Type::Object};
    }
}

std::vector<TypeRef> builtin_supertypes(Type t) {
    std::vector<TypeRef> out;
    if (std::optional<ExcType> e = type_exc_type(t)) {
        for (ExcType x : exc_order(*e)) out.push_back(TypeRef::of(exc_type_builtin_type(x)));
        out.push_back(TypeRef::of(Type::Object));
        return out;
    }
    // The chain of first bases, ending with `object`.
    for (std::optional<Type> at = t; at;) {
        out.push_back(TypeRef::of(*at));
        const std::vector<Type> bases = builtin_bases(*at);
        at = bases.empty() ? std::nullopt : std::optional<Type>(bases.front());
    }
    return out;
}

std::expected<std::optional<Value>, RunError> builtin_type_getattr(VM& vm, Type t, StringId name) {
    const std::string_view text = vm.string_text(name);
    const Value self = builtin_type_value(t);
    if (text == "__name__" || text == "__qualname__") return str_value_from_slice(type_short_name(t), vm.heap);
    if (text == "mro") {
        if (t == Type::Type) return builtin_function_value(Builtins::TypeMro);
        return bound_to(vm, self, builtin_function_value(Builtins::TypeMro));
    }
    if (text == "__mro__" || text == "__bases__") {
        std::vector<Value> items;
        if (text == "__mro__") {
            for (const TypeRef& s : builtin_supertypes(t)) items.push_back(builtin_type_value(s.builtin));
        } else {
            for (Type b : builtin_bases(t)) items.push_back(builtin_type_value(b));
        }
        return allocate_tuple(items, vm.heap);
    }
    if (text == "__class__") return builtin_type_value(Type::Type);
    if (t == Type::ItertoolsChain)
        if (std::optional<Value> from_iterable = chain_type_attribute(text)) return *from_iterable;
    if (std::optional<Value> constant = blake2_class_attr(t, text)) return *constant;
    if (is_datetime_type(t))
        if (std::optional<Value> attribute = datetime_class_attr(vm, t, text)) return *attribute;
    // The class-attribute hooks along the order: `object`'s four names.
    if (std::optional<Value> inherited = object_class_attr(vm, name)) {
        if (classify_class_attr_name(vm, name) == ClassName::InitSubclass) return bound_to(vm, self, *inherited);
        return *inherited;
    }
    return std::optional<Value>();
}

std::vector<TypeRef> type_supertypes(VM& vm, TypeRef t) {
    if (!t.is_class()) return builtin_supertypes(t.builtin);
    HeapEntry* e = &vm.heap.read_ptr(t.class_id);
    std::vector<TypeRef> out{t};
    switch (e->kind()) {
        case HeapKind::Class: {
            const Class& c = e->data<Class>();
            out.insert(out.end(), c.mro.begin(), c.mro.end());
            if (c.mro.empty()) out.push_back(TypeRef::of(Type::Object));
            break;
        }
        case HeapKind::NamedTupleClass:
            out.push_back(TypeRef::of(Type::Tuple));
            out.push_back(TypeRef::of(Type::Object));
            break;
        case HeapKind::HostClassType:
            out.push_back(TypeRef::of(Type::Object));
            break;
        default:
            ORVIK_UNREACHABLE("TypeRef::Class names a class object");
    }
    return out;
}

bool type_is_subtype(VM& vm, TypeRef sub, TypeRef base) {
    if (sub == base || (!base.is_class() && base.builtin == Type::Object)) return true;
    const std::vector<TypeRef> order = type_supertypes(vm, sub);
    return std::find(order.begin(), order.end(), base) != order.end();
}

}  // namespace orvik
