// A value's type as the object model passes it around: a builtin type, or a class-like heap
// object (a class, a named-tuple class, a host class type) by its id.
#pragma once

#include <cstdint>

#include "orvik/heap/heap_entry.h"
#include "orvik/objects/builtin_type.h"

namespace orvik {

// A value's type: a builtin type or a class object.
struct TypeRef {
    enum class Kind : uint8_t { Builtin, Class };
    Kind kind = Kind::Builtin;
    Type builtin = Type::Object;
    HeapId class_id;

    static constexpr TypeRef of(Type t) { return TypeRef{Kind::Builtin, t, HeapId()}; }
    static constexpr TypeRef of_class(HeapId id) { return TypeRef{Kind::Class, Type::Object, id}; }
    bool is_class() const { return kind == Kind::Class; }
    friend bool operator==(const TypeRef&, const TypeRef&) = default;
};

}  // namespace orvik
