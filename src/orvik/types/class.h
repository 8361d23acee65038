// User classes and instances, host-defined classes, and the dataclass records.
#pragma once

#include <array>
#include <memory>
#include <cstdint>
#include <optional>
#include <vector>

#include "orvik/heap/heap_entry.h"
#include "orvik/heap/visit.h"
#include "orvik/objects/type_ref.h"
#include "orvik/strings/rc_str.h"
#include "orvik/types/attr_table.h"
#include "orvik/types/hash_entries.h"

namespace orvik {

// The 16-byte identity under which the host knows an object.
using HostIdentity = std::array<uint8_t, 16>;

// An instance of a class the host defined.
struct HostClass {
    static constexpr HeapKind kKind = HeapKind::HostClass;
    HostIdentity identity{};
    HeapId class_id;  // its HostClassType
    DictStorage attrs;

    template <class V>
    void visit_refs(V& v) {
        visit_id(v, class_id);
        attrs.visit_entries(v);
    }
};

struct HostClassType {
    static constexpr HeapKind kKind = HeapKind::HostClassType;
    RcStr name;
    HostIdentity identity{};
    bool is_dataclass = false;
    DictStorage attrs;

    template <class V>
    void visit_refs(V& v) {
        attrs.visit_entries(v);
    }
};

struct Class {
    static constexpr HeapKind kKind = HeapKind::Class;
    RcStr name;
    DictStorage namespace_;
    // Bases in order: builtin types as immediates, heap classes as `Ref`s.
    std::vector<Value> bases;
    // The method resolution order without the class itself, as class creation linearised it
    // (empty: `object` alone). Not counted: the bases keep their own orders alive.
    std::vector<TypeRef> mro;
    std::optional<HostIdentity> identity;
    // The most attributes an instance of the class has held so far: a new instance's attribute
    // table is sized for as many at its first store (not part of the class's state).
    uint32_t instance_attrs = 0;

    template <class V>
    void visit_refs(V& v) {
        visit_values(v, bases);
        namespace_.visit_entries(v);
    }
};

// A host identity most objects never get, kept out of line (one pointer while absent). It reads
// like an optional identity.
class BoxedIdentity {
public:
    BoxedIdentity() = default;
    BoxedIdentity(const HostIdentity& id) : p_(std::make_unique<HostIdentity>(id)) {}
    BoxedIdentity(const std::optional<HostIdentity>& id) { *this = id; }
    BoxedIdentity(BoxedIdentity&& o) noexcept : p_(std::move(o.p_)) {}
    BoxedIdentity& operator=(BoxedIdentity&& o) noexcept {
        p_ = std::move(o.p_);
        return *this;
    }
    BoxedIdentity& operator=(const HostIdentity& id) {
        if (p_)
            *p_ = id;
        else
            p_ = std::make_unique<HostIdentity>(id);
        return *this;
    }
    BoxedIdentity& operator=(const std::optional<HostIdentity>& id) {
        if (id)
            *this = *id;
        else
            p_.reset();
        return *this;
    }
    explicit operator bool() const { return p_ != nullptr; }
    const HostIdentity& operator*() const { return *p_; }
    friend bool operator==(const BoxedIdentity& a, const HostIdentity& b) { return a && *a == b; }

private:
    std::unique_ptr<HostIdentity> p_;
};

// An instance of a user class, held in its heap entry: the class, the attribute table and the
// host identity (when the host has seen it).
struct Instance {
    static constexpr HeapKind kKind = HeapKind::Instance;
    HeapId class_id;
    AttrTable attrs;
    BoxedIdentity identity;

    template <class V>
    void visit_refs(V& v) {
        visit_id(v, class_id);
        attrs.visit_entries(v);
    }
};

static_assert(kPayloadInline<Instance>, "an instance lives in its heap entry");

struct DataclassField {
    static constexpr HeapKind kKind = HeapKind::DataclassField;
    RcStr name;  // empty until a class adopts the field
    // Up to three optional values in field order (default, default_factory, metadata); an
    // absent one is `Value::absent()`.
    std::array<Value, 3> values{Value::absent(), Value::absent(), Value::absent()};
    Value annotation = Value::absent();  // the adopting class's annotation

    Value& default_value() { return values[0]; }
    Value& default_factory() { return values[1]; }

    template <class V>
    void visit_refs(V& v) {
        for (Value& x : values)
            if (x.is_present()) visit_value(v, x);
        if (annotation.is_present()) visit_value(v, annotation);
    }
};

// A method the dataclass decorator generated, stored in the class under its dunder name.
struct DataclassMethod {
    static constexpr HeapKind kKind = HeapKind::DataclassMethod;
    enum class Kind : uint8_t { Init, Repr, Eq, Hash, FrozenSetattr, FrozenDelattr };
    // How `__init__` fills a field the call did not pass.
    enum class Default : uint8_t { Unsupplied, Default, Factory };
    RcStr class_name;
    Kind kind = Kind::Init;
    // The fields the method covers, in field order.
    std::vector<StringId> fields;
    // Init: per field its default kind and value (the default or the factory; absent when
    // unsupplied); whether `__post_init__` runs; whether the class is frozen.
    std::vector<Default> defaults;
    std::vector<Value> init_values;
    bool post_init = false;
    bool frozen = false;

    template <class V>
    void visit_refs(V& v) {
        if (kind != Kind::Init) return;
        for (Value& x : init_values)
            if (x.is_present()) visit_value(v, x);
    }
};

struct DataclassParams {
    static constexpr HeapKind kKind = HeapKind::DataclassParams;
    // The dataclass options as flag bits (`kEq`, `kFrozen`).
    static constexpr uint32_t kEq = 1, kFrozen = 2;
    uint32_t flags = 0;

    template <class V>
    void visit_refs(V&) {}
};

}  // namespace orvik
