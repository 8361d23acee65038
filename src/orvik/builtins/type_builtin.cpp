// type(obj) and type(name, bases, namespace, **kwargs): the type of a value, and class creation
// (bases checked, the order linearised by C3, the namespace copied, `__classcell__` filled, then
// the `__init_subclass__` of the nearest base that defines one).
#include <algorithm>

#include <fmt/format.h>

#include "orvik/builtins/builtins.h"
#include "orvik/bytecode/vm/loop_services.h"
#include "orvik/bytecode/vm/sync_call.h"
#include "orvik/errors/exception_private.h"
#include "orvik/heap/heap.h"
#include "orvik/heap/release.h"
#include "orvik/objects/class_object.h"
#include "orvik/objects/str_table.h"
#include "orvik/runtime/runtime_routines.h"
#include "orvik/runtime/static_strings.h"
#include "orvik/types/class.h"
#include "orvik/types/dict.h"
#include "orvik/types/function.h"
#include "orvik/types/str_value.h"
#include "orvik/types/tuple.h"
#include "orvik/value/value_view.h"

namespace orvik {

namespace {

// The type name in the argument errors of type.__new__: NoneType prints as None.
std::string argument_type_name(VM& vm, Value v) {
    if (v.is_none()) return "None";
    return value_type_name(vm, v);
}

// The builtin types Python code may derive from; apart from exception types and `object`, this
// interpreter refuses them as bases.
bool is_base_type(Type t) {
    switch (t) {
        case Type::Int: case Type::Float: case Type::Complex: case Type::Str: case Type::Bytes:
        case Type::List: case Type::Tuple: case Type::Dict: case Type::Set: case Type::FrozenSet:
        case Type::Object: case Type::Property: case Type::Date: case Type::DateTime: case Type::Time:
        case Type::TimeDelta: case Type::DefaultDict: case Type::Counter: case Type::Deque:
        case Type::Partial: case Type::Path: case Type::Random: case Type::Decimal:
            return true;
        default:
            return type_exc_type(t).has_value();
    }
}

std::string entry_name(VM& vm, const TypeRef& t) {
    if (t.is_class()) return type_ref_name(t, vm.heap);
    return std::string(type_short_name(t.builtin));
}

std::expected<std::vector<TypeRef>, RunError> check_bases(VM& vm, const Tuple& bases) {
    std::vector<TypeRef> out;
    size_t i = 0;
    for (const Value& b : bases.items()) {
        if (i++ % 64 == 63) {
            if (std::optional<ResourceError> late = vm.heap.tracker().check_time())
                return std::unexpected(resource_error_into_exception(*late));
        }
        std::optional<TypeRef> ref;
        if (std::optional<Type> t = as_builtin_type(b)) {
            ref = TypeRef::of(*t);
        } else if (b.is_ref()) {
            const HeapKind k = b.entry()->kind();
            if (k == HeapKind::Class || k == HeapKind::NamedTupleClass || k == HeapKind::HostClassType)
                ref = TypeRef::of_class(b.heap_id());
        }
        if (!ref)
            return std::unexpected(type_error("metaclass conflict: the metaclass of a derived class must be a "
                                              "(non-strict) subclass of the metaclasses of all its bases"));
        if (ref->is_class() && b.entry()->kind() != HeapKind::Class)
            return std::unexpected(type_error(fmt::format("Orvik does not support subclassing '{}': classes can only "
                                                          "inherit from classes defined in Python and object",
                                                          entry_name(vm, *ref))));
        if (!ref->is_class() && ref->builtin != Type::Object && !type_exc_type(ref->builtin)) {
            if (is_base_type(ref->builtin))
                return std::unexpected(type_error(fmt::format("Orvik does not support subclassing '{}': classes can "
                                                              "only inherit from classes defined in Python and object",
                                                              type_short_name(ref->builtin))));
            return std::unexpected(
                type_error(fmt::format("type '{}' is not an acceptable base type", type_name(ref->builtin))));
        }
        if (std::find(out.begin(), out.end(), *ref) != out.end())
            return std::unexpected(type_error(fmt::format("duplicate base class {}", entry_name(vm, *ref))));
        out.push_back(*ref);
    }
    if (out.empty()) out.push_back(TypeRef::of(Type::Object));
    return out;
}

std::expected<std::vector<TypeRef>, RunError> linearise(VM& vm, const std::vector<TypeRef>& bases) {
    std::vector<std::vector<TypeRef>> seqs;
    for (const TypeRef& b : bases) seqs.push_back(type_supertypes(vm, b));
    seqs.push_back(bases);
    std::vector<TypeRef> out;
    uint64_t count = 0;
    for (;;) {
        std::erase_if(seqs, [](const std::vector<TypeRef>& s) { return s.empty(); });
        if (seqs.empty()) return out;
        std::optional<TypeRef> pick;
        for (const std::vector<TypeRef>& s : seqs) {
            if (count++ % 64 == 63) {
                if (std::optional<ResourceError> late = vm.heap.tracker().check_time())
                    return std::unexpected(resource_error_into_exception(*late));
            }
            const TypeRef head = s.front();
            const bool in_tail = std::any_of(seqs.begin(), seqs.end(), [&](const std::vector<TypeRef>& o) {
                return std::find(o.begin() + 1, o.end(), head) != o.end();
            });
            if (!in_tail) {
                pick = head;
                break;
            }
        }
        if (!pick) {
            std::vector<TypeRef> heads;
            for (const std::vector<TypeRef>& s : seqs)
                if (std::find(heads.begin(), heads.end(), s.front()) == heads.end()) heads.push_back(s.front());
            std::string names;
            for (const TypeRef& h : heads) names += (names.empty() ? "" : ", ") + entry_name(vm, h);
            return std::unexpected(type_error(
                fmt::format("Cannot create a consistent method resolution order (MRO) for bases {}", names)));
        }
        out.push_back(*pick);
        for (std::vector<TypeRef>& s : seqs)
            if (!s.empty() && s.front() == *pick) s.erase(s.begin());
    }
}

// `__init_subclass__` of the nearest base that defines one, called with the class and the
// keywords (consumed).
std::expected<void, RunError> run_init_subclass(VM& vm, Value cls, KwargsValues&& keywords) {
    const Class& c = cls.entry()->data<Class>();
    static const StrKeyText kKey = str_key_of_text("__init_subclass__");
    std::optional<Value> hook;
    for (const TypeRef& t : c.mro) {
        if (!t.is_class()) continue;
        const Class* base = vm.heap.read_ptr(t.class_id).data_if<Class>();
        if (!base) continue;
        if (std::optional<Value> v = find_str_value(base->namespace_, kKey, vm.heap, vm.interns)) {
            hook = clone_value(*v, vm.heap);
            break;
        }
    }
    if (!hook) {
        const bool has_keywords = !keywords.empty();
        drop_with_heap(std::move(keywords), vm.heap);
        if (has_keywords)
            return std::unexpected(type_error(fmt::format("{}.__init_subclass__() takes no keyword arguments", c.name.view())));
        return {};
    }
    HeapGuard<Value> callee(*hook, vm.heap);
    std::vector<Value> positional{clone_value(cls, vm.heap)};
    ArgValues args = ArgValues::make(std::move(positional), std::move(keywords));
    if (std::optional<ResourceError> late = vm.heap.tracker().check_time()) {
        drop_with_heap(std::move(args), vm.heap);
        return std::unexpected(resource_error_into_exception(*late));
    }
    std::expected<Value, RunError> r = call_guarded(vm, *hook, std::move(args));
    if (!r) return std::unexpected(std::move(r.error()));
    vm.heap.release(*r);
    return {};
}

BuiltinResult create_class(VM& vm, Value name, Value bases_value, Value ns_value, KwargsValues&& keywords) {
    HeapGuard<KwargsValues> kw(std::move(keywords), vm.heap);
    const std::optional<std::string_view> name_text = str_value_text(name, vm.heap, vm.interns);
    if (!name_text)
        return std::unexpected(type_error(
            fmt::format("type.__new__() argument 1 must be str, not {}", argument_type_name(vm, name))));
    const Tuple* bases_tuple = bases_value.is_ref() ? bases_value.entry()->data_if<Tuple>() : nullptr;
    if (!bases_tuple)
        return std::unexpected(type_error(
            fmt::format("type.__new__() argument 2 must be tuple, not {}", argument_type_name(vm, bases_value))));
    std::expected<std::vector<TypeRef>, RunError> bases = check_bases(vm, *bases_tuple);
    if (!bases) return std::unexpected(std::move(bases.error()));
    std::expected<std::vector<TypeRef>, RunError> mro = linearise(vm, *bases);
    if (!mro) return std::unexpected(std::move(mro.error()));
    const Dict* ns = ns_value.is_ref() ? ns_value.entry()->data_if<Dict>() : nullptr;
    if (!ns)
        return std::unexpected(type_error(
            fmt::format("type.__new__() argument 3 must be dict, not {}", argument_type_name(vm, ns_value))));
    // Keys, `__classcell__`, then the copy.
    std::optional<Value> cell;
    bool has_doc = false, has_eq = false, has_hash = false;
    for (const DictEntry& e : ns->table.entries) {
        if (e.removed()) continue;
        const std::optional<std::string_view> key = str_value_text(e.key, vm.heap, vm.interns);
        if (!key)
            return std::unexpected(type_error(fmt::format("non-string key ({}) in the namespace of class '{}'",
                                                          value_type_name(vm, e.key), *name_text)));
        if (*key == "__classcell__") {
            if (!e.value.is_ref() || e.value.entry()->kind() != HeapKind::Cell)
                return std::unexpected(type_error(fmt::format("__classcell__ must be a nonlocal cell, not <class '{}'>",
                                                              value_type_name(vm, e.value))));
            cell = e.value;
        }
        if (*key == "__qualname__" && !str_value_text(e.value, vm.heap, vm.interns))
            return std::unexpected(
                type_error(fmt::format("type __qualname__ must be a str, not {}", value_type_name(vm, e.value))));
        has_doc |= *key == "__doc__";
        has_eq |= *key == "__eq__";
        has_hash |= *key == "__hash__";
    }
    Class c;
    c.name = RcStr(*name_text);
    for (const DictEntry& e : ns->table.entries) {
        if (e.removed() || (cell && same_bits(e.value, *cell) && *str_value_text(e.key, vm.heap, vm.interns) == "__classcell__"))
            continue;
        c.namespace_.append_new(clone_value(e.key, vm.heap), clone_value(e.value, vm.heap), e.hash);
    }
    if (!has_doc) {
        const StringId doc = vm.interns.intern_static(sid(StaticStrings::DunderDoc));
        c.namespace_.append_new(Value::intern_string(doc), Value::none(), str_key_of(doc, vm.interns).hash);
    }
    if (has_eq && !has_hash) {
        const StringId hash = vm.interns.intern_static(sid(StaticStrings::DunderHash));
        c.namespace_.append_new(Value::intern_string(hash), Value::none(), str_key_of(hash, vm.interns).hash);
    }
    for (const Value& b : bases_tuple->items()) c.bases.push_back(clone_value(b, vm.heap));
    c.mro = std::move(*mro);
    const Value cls = vm.heap.allocate_value(std::move(c));
    if (cell) {
        Cell* target = cell->entry()->data_if<Cell>();
        if (!target) ORVIK_UNREACHABLE("__classcell__ was checked to be a cell");
        const Value old = std::exchange(target->value, clone_value(cls, vm.heap));
        vm.heap.release(old);
    }
    if (auto hooked = run_init_subclass(vm, cls, kw.take()); !hooked) {
        vm.heap.release(cls);
        return std::unexpected(std::move(hooked.error()));
    }
    return cls;
}

Value type_of(VM& vm, Value v) {
    const TypeRef t = isinstance_type(vm, v);
    if (!t.is_class()) return builtin_type_value(t.builtin);
    vm.heap.inc_ref(t.class_id);
    return Value::ref(&vm.heap.read_ptr(t.class_id));
}

}  // namespace

BuiltinResult builtin_type(VM& vm, ArgValues&& args) {
    const size_t n = args.positional_count();
    if (n != 1 && n != 3) {
        drop_with_heap(std::move(args), vm.heap);
        return std::unexpected(type_error("type() takes 1 or 3 arguments"));
    }
    if (n == 1 && args.has_keywords()) {
        drop_with_heap(std::move(args), vm.heap);
        return std::unexpected(type_error("type() takes no keyword arguments"));
    }
    ArgValues::Sources sources = std::move(args).into_sources();
    HeapGuard<PositionalArgs> positional(std::move(sources.positional), vm.heap);
    HeapGuard<Value> first(positional->take(), vm.heap);
    if (n == 1) {
        drop_with_heap(std::move(sources.keywords), vm.heap);
        return type_of(vm, first.get());
    }
    HeapGuard<Value> bases(positional->take(), vm.heap);
    HeapGuard<Value> ns(positional->take(), vm.heap);
    return create_class(vm, first.get(), bases.get(), ns.get(), std::move(sources.keywords));
}

}  // namespace orvik
