// User classes as the object model reads them: attribute lookup on a class, the lookup along its
// stored resolution order that every dunder lookup of instances starts from, its name, and the
// supertypes of any type.
//
// There are no metaclasses and no descriptors beyond the binding of functions: a class attribute
// that is a function is returned as the plain function; only `__init_subclass__` and `mro` come
// back bound to the class.
#pragma once

#include <expected>
#include <optional>
#include <string_view>
#include <vector>

#include "orvik/bytecode/vm/vm.h"
#include "orvik/errors/run_error.h"
#include "orvik/objects/str_table.h"
#include "orvik/objects/type_ref.h"
#include "orvik/types/class.h"

namespace orvik {

// The names the class and instance lookups answer or treat apart.
enum class ClassName : uint8_t {
    Other, Mro, Name, Qualname, Bases, Annotate, Annotations, InitSubclass, New, Init, SetAttr, MroMethod, Class
};
ClassName classify_class_attr_name(VM& vm, StringId name);
// The static id of an interned name, or kNoStaticId.
uint16_t static_id_of(VM& vm, StringId name);

// The qualified name of a class: the str its own namespace holds under `__qualname__` (a class
// defined in a function or in another class body gets "outer.<locals>.C" there), else its name.
// Borrowed: valid until the namespace changes.
std::string_view class_qualname(VM& vm, const Class& cls);

// The value stored under `name` in the class's own namespace, else in the first class of its
// stored order that holds it (builtin types and other class-like objects are passed over).
// Borrowed: valid until a namespace changes.
std::optional<Value> lookup_in_class_mro(VM& vm, const Class& cls, StringId name);
std::optional<Value> lookup_in_class_mro(VM& vm, const Class& cls, StrKeyText name);
// The same by the class's id (none when the id is not a class), and with a counted copy.
std::optional<Value> lookup_class_attr_id(VM& vm, HeapId cls, StringId name);
std::optional<Value> lookup_class_attr_value(VM& vm, HeapId cls, StringId name);
std::optional<Value> lookup_class_attr_id(VM& vm, HeapId cls, StrKeyText name);
std::optional<Value> lookup_class_attr_value(VM& vm, HeapId cls, StrKeyText name);

// The keys of `__new__` and `__init__`.
StrKeyText new_key();
StrKeyText init_key();

// An attribute read on a class: `__mro__`, `__name__`, `__bases__`, `__annotate__`,
// `__annotations__` (computed on first read) first, then
// the namespaces along the order, then what `object` gives every class, then `mro` and
// `__class__`. None when the class has no such attribute (the caller raises AttributeError).
std::expected<std::optional<Value>, RunError> class_getattr(VM& vm, HeapId cls, StringId name);

// The method call `cls.name(*args)`: the attribute is called as it is found (unbound), except
// `__init_subclass__` and `mro`, which come bound to the class. AttributeError "type object '{}'
// has no attribute '{}'" when it has none. `cls` is borrowed, `args` consumed.
CallOutcome class_call_method(VM& vm, Value cls, StringId name, ArgValues&& args);

// The class's name.
std::string_view class_name(VM& vm, HeapId cls);
// The record of a host class type, borrowed for reading ("host_class_type called with a
// non-host-class-type heap id" stops the worker for any other kind).
const HostClassType& host_class_type(Heap& heap, HeapId id);

// A type and its supertypes in resolution order: for a class itself and its stored order (or
// `object`), for a builtin type the type and its chain of bases up to `object` (an exception type
// with several bases: its linearised order).
std::vector<TypeRef> type_supertypes(VM& vm, TypeRef t);
// The supertypes of a builtin type, the type first: an exception type's linearised order, any
// other type's chain of first bases; `object` last.
std::vector<TypeRef> builtin_supertypes(Type t);
// The direct bases of a builtin type, in order (none for `object`).
std::vector<Type> builtin_bases(Type t);
// An attribute of a builtin type used as a value: `__name__` (the short name), `mro` (type.mro,
// bound to the type unless it is `type`), `__mro__`, `__bases__`, `__class__`, then what the
// class-attribute hooks along its order answer (`object`'s four methods). None when it has no
// such attribute.
std::expected<std::optional<Value>, RunError> builtin_type_getattr(VM& vm, Type t, StringId name);
// The value of a type: a builtin-type value, or a new reference to the class-like object.
Value type_ref_value(VM& vm, const TypeRef& t);
// Whether `sub` is `base` or derives from it.
bool type_is_subtype(VM& vm, TypeRef sub, TypeRef base);

// The attributes every class and instance inherits from `object`: `__new__`, `__init__`,
// `__setattr__`, `__init_subclass__` as their builtin functions; none for any other name.
std::optional<Value> object_class_attr(VM& vm, StringId name);

}  // namespace orvik
