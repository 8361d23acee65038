// The generated dataclass methods: their parameter lists, argument binding with the messages of
// a Python method, and the six bodies.
#include <fmt/format.h>

#include <algorithm>

#include "orvik/args/arg_errors.h"
#include "orvik/bytecode/vm/data_depth.h"
#include "orvik/bytecode/vm/dunder.h"
#include "orvik/bytecode/vm/loop_services.h"
#include "orvik/bytecode/vm/sync_call.h"
#include "orvik/containers/hashing.h"
#include "orvik/errors/exception_private.h"
#include "orvik/heap/heap.h"
#include "orvik/heap/release.h"
#include "orvik/intern/interns.h"
#include "orvik/modules/dataclasses/dataclasses.h"
#include "orvik/objects/class_object.h"
#include "orvik/objects/instance.h"
#include "orvik/operators/operators.h"
#include "orvik/repr/dataclass_repr.h"
#include "orvik/repr/repr.h"
#include "orvik/runtime/loop_limits.h"
#include "orvik/runtime/static_strings.h"
#include "orvik/types/class.h"
#include "orvik/types/str_value.h"
#include "orvik_hash/siphash.h"

namespace orvik {

namespace {

using Result = std::expected<Value, RunError>;
using Kind = DataclassMethod::Kind;

std::string_view dunder_of(Kind kind) {
    switch (kind) {
        case Kind::Init: return "__init__";
        case Kind::Repr: return "__repr__";
        case Kind::Eq: return "__eq__";
        case Kind::Hash: return "__hash__";
        case Kind::FrozenSetattr: return "__setattr__";
        case Kind::FrozenDelattr: return "__delattr__";
    }
    ORVIK_UNREACHABLE("a dataclass method kind");
}

struct Param {
    std::string name;
    bool has_default;
};

std::vector<Param> params_of(VM& vm, const DataclassMethod& m) {
    std::vector<Param> out;
    switch (m.kind) {
        case Kind::Init: {
            const bool self_field = std::any_of(m.fields.begin(), m.fields.end(),
                                                [&](StringId f) { return vm.string_text(f) == "self"; });
            out.push_back({self_field ? "__dataclass_self__" : "self", false});
            for (size_t i = 0; i < m.fields.size(); ++i)
                out.push_back({std::string(vm.string_text(m.fields[i])), m.defaults[i] != DataclassMethod::Default::Unsupplied});
            break;
        }
        case Kind::Repr:
        case Kind::Hash: out.push_back({"self", false}); break;
        case Kind::Eq: out = {{"self", false}, {"other", false}}; break;
        case Kind::FrozenSetattr: out = {{"self", false}, {"name", false}, {"value", false}}; break;
        case Kind::FrozenDelattr: out = {{"self", false}, {"name", false}}; break;
    }
    return out;
}

std::string quoted_names(const std::vector<std::string>& names) {
    std::string out;
    for (size_t i = 0; i < names.size(); ++i) {
        if (i > 0) out += names.size() == 2 ? " and " : (i + 1 == names.size() ? ", and " : ", ");
        out += "'" + names[i] + "'";
    }
    return out;
}

// The call's arguments in one slot per parameter (owned), or the binding's error.
std::expected<std::vector<std::optional<Value>>, RunError> bind(VM& vm, std::string_view qualname,
                                                                const std::vector<Param>& params, ArgValues&& args) {
    ArgValues::Sources sources = std::move(args).into_sources();
    HeapGuard<PositionalArgs> positional(std::move(sources.positional), vm.heap);
    HeapGuard<KwargsIter> keywords(KwargsIter(std::move(sources.keywords)), vm.heap);
    const size_t n = params.size();
    std::vector<std::optional<Value>> slots(n);
    auto release_slots = [&] {
        for (auto& s : slots)
            if (s) vm.heap.release(*s);
    };
    size_t p = 0;
    while (!positional->empty()) {
        const Value v = positional->take();
        if (p < n) slots[p] = v;
        else vm.heap.release(v);
        ++p;
    }
    while (auto kw = keywords->next()) {
        HeapGuard<Value> key(kw->first, vm.heap), value(kw->second, vm.heap);
        const std::string_view text = str_operand_text(vm, key.get()).value_or("");
        auto at = std::find_if(params.begin(), params.end(), [&](const Param& q) { return q.name == text; });
        if (at == params.end()) {
            release_slots();
            return std::unexpected(type_error(fmt::format("{}() got an unexpected keyword argument '{}'", qualname, text)));
        }
        auto& slot = slots[static_cast<size_t>(at - params.begin())];
        if (slot) {
            release_slots();
            return std::unexpected(type_error(fmt::format("{}() got multiple values for argument '{}'", qualname, text)));
        }
        slot = value.take();
    }
    if (p > n) {
        release_slots();
        const size_t r = static_cast<size_t>(std::count_if(params.begin(), params.end(), [](const Param& q) { return !q.has_default; }));
        if (r == n)
            return std::unexpected(type_error(fmt::format("{}() takes {} positional argument{} but {} were given", qualname, n,
                                                          n == 1 ? "" : "s", p)));
        return std::unexpected(type_error(
            fmt::format("{}() takes from {} to {} positional arguments but {} were given", qualname, r, n, p)));
    }
    std::vector<std::string> missing;
    for (size_t i = 0; i < n; ++i)
        if (!params[i].has_default && !slots[i]) missing.push_back(params[i].name);
    if (!missing.empty()) {
        release_slots();
        if (missing.size() == 1)
            return std::unexpected(
                type_error(fmt::format("{}() missing 1 required positional argument: '{}'", qualname, missing[0])));
        return std::unexpected(type_error(fmt::format("{}() missing {} required positional arguments: {}", qualname,
                                                      missing.size(), quoted_names(missing))));
    }
    return slots;
}

// The attribute `name` of the receiver, or AttributeError naming its class.
Result field_value(VM& vm, const DataclassMethod& m, Value instance, StringId name) {
    auto found = instance_getattr(vm, instance, name);
    if (!found) return std::unexpected(std::move(found.error()));
    if (!*found)
        return std::unexpected(RunError::exc(ExcType::AttributeError, fmt::format("'{}' object has no attribute '{}'",
                                                                                  std::string_view(m.class_name),
                                                                                  vm.string_text(name))));
    return **found;
}

Result init_body(VM& vm, Value method, Value instance, std::vector<std::optional<Value>>&& args) {
    HeapGuard<std::vector<Value>> values(std::vector<Value>(), vm.heap);
    {
        const DataclassMethod& m = method.entry()->data<DataclassMethod>();
        // The defaults as the record holds them now, before any user code runs.
        for (size_t i = 0; i < m.fields.size(); ++i)
            values->push_back(args[i] ? std::exchange(*args[i], Value::none())
                                      : clone_value(m.init_values[i].is_present() ? m.init_values[i] : Value::none(), vm.heap));
    }
    HeapView guard = vm.heap.view(method);
    const DataclassMethod& m = method.entry()->data<DataclassMethod>();
    for (size_t i = 0; i < m.fields.size(); ++i) {
        if (i % 64 == 63)
            if (auto e = time_limit_error(vm)) return std::unexpected(std::move(*e));
        if (args[i] || m.defaults[i] != DataclassMethod::Default::Factory) continue;
        auto made = call_guarded(vm, values.get()[i], ArgValues());
        if (!made) return std::unexpected(std::move(made.error()));
        vm.heap.release(std::exchange(values.get()[i], *made));
    }
    for (size_t i = 0; i < m.fields.size(); ++i) {
        if (!m.frozen)
            if (auto refused = frozen_assignment_error(vm, instance, vm.string_text(m.fields[i])))
                return std::unexpected(std::move(*refused));
        if (auto r = instance_setattr(vm, instance, m.fields[i], std::exchange(values.get()[i], Value::none())); !r)
            return std::unexpected(std::move(r.error()));
    }
    if (m.post_init) {
        auto hook = instance_getattr(vm, instance, vm.interns.intern("__post_init__"));
        if (!hook) return std::unexpected(std::move(hook.error()));
        if (!*hook)
            return std::unexpected(RunError::exc(
                ExcType::AttributeError,
                fmt::format("'{}' object has no attribute '__post_init__'", std::string_view(m.class_name))));
        HeapGuard<Value> callee(**hook, vm.heap);
        auto done = call_guarded(vm, callee.get(), ArgValues());
        if (!done) return std::unexpected(std::move(done.error()));
        vm.heap.release(*done);
    }
    return Value::none();
}

HeapId class_of(Value instance) { return instance.entry()->data<Instance>().class_id; }

Result eq_body(VM& vm, const DataclassMethod& m, Value instance, Value other) {
    if (same_bits(instance, other)) return Value::boolean(true);
    if (!other.is_ref() || other.entry()->kind() != HeapKind::Instance || class_of(other) != class_of(instance))
        return Value::not_implemented();
    DataDepthScope depth(vm);
    if (depth.at_limit()) return std::unexpected(RunError::exc(ExcType::RecursionError, "maximum recursion depth exceeded"));
    for (StringId name : m.fields) {
        auto a = field_value(vm, m, instance, name);
        if (!a) return a;
        HeapGuard<Value> left(*a, vm.heap);
        auto b = field_value(vm, m, other, name);
        if (!b) return b;
        HeapGuard<Value> right(*b, vm.heap);
        auto equal = py_eq_bool(vm, left.get(), right.get());
        if (!equal) return std::unexpected(std::move(equal.error()));
        if (!*equal) return Value::boolean(false);
    }
    return Value::boolean(true);
}

Result hash_body(VM& vm, const DataclassMethod& m, Value instance) {
    DataDepthScope depth(vm);
    if (depth.at_limit()) return std::unexpected(RunError::exc(ExcType::RecursionError, "maximum recursion depth exceeded"));
    std::string bytes;
    for (StringId name : m.fields) {
        auto v = field_value(vm, m, instance, name);
        if (!v) return v;
        HeapGuard<Value> held(*v, vm.heap);
        auto h = py_hash_checked(held.get(), vm, HashUse::DictKey);
        if (!h) return std::unexpected(std::move(h.error()));
        for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<char>((*h >> (8 * i)) & 0xFF));
    }
    int64_t hash = static_cast<int64_t>(hash::siphash13(bytes));
    if (hash == -1) hash = -2;
    return Value::integer(hash);
}

Result repr_body(VM& vm, const DataclassMethod& m, Value instance) {
    auto text = dataclass_repr_text(vm, instance, m.fields);
    if (!text) return std::unexpected(std::move(text.error()));
    return str_value_from_string(std::move(*text), vm.heap);
}

RunError frozen_error(VM& vm, std::string_view verb, Value name) {
    auto shown = py_repr_text(vm, name);
    if (!shown) return std::move(shown.error());
    return RunError::exc(ExcType::FrozenInstanceError, fmt::format("cannot {} field {}", verb, *shown));
}

}  // namespace

bool class_refuses_assignment(VM& vm, HeapId cls) {
    // Every attribute store on an instance asks: the dunders' class-attribute cache answers.
    std::optional<Value> setter = class_attr(vm, cls, "__setattr__");
    if (!setter) return false;
    HeapGuard<Value> held(*setter, vm.heap);
    return held->is_ref() && held->entry()->kind() == HeapKind::DataclassMethod &&
           held->entry()->data<DataclassMethod>().kind == Kind::FrozenSetattr;
}

std::optional<RunError> frozen_assignment_error(VM& vm, Value instance, std::string_view name) {
    if (!class_refuses_assignment(vm, class_of(instance))) return std::nullopt;
    return RunError::exc(ExcType::FrozenInstanceError, fmt::format("cannot assign to field '{}'", name));
}

std::expected<Value, RunError> call_dataclass_method(VM& vm, Value method, ArgValues&& args) {
    HeapView guard = vm.heap.view(method);
    const DataclassMethod& m = method.entry()->data<DataclassMethod>();
    const std::string qualname = fmt::format("{}.{}", std::string_view(m.class_name), dunder_of(m.kind));
    auto bound = orvik::bind(vm, qualname, params_of(vm, m), std::move(args));
    if (!bound) return std::unexpected(std::move(bound.error()));
    std::vector<std::optional<Value>> slots = std::move(*bound);
    HeapGuard<Value> receiver(*slots[0], vm.heap);
    std::vector<std::optional<Value>> rest(slots.begin() + 1, slots.end());
    struct Release {
        Heap& heap;
        std::vector<std::optional<Value>>& values;
        ~Release() {
            for (auto& v : values)
                if (v) heap.release(*v);
        }
    } release{vm.heap, rest};
    if (!receiver->is_ref() || receiver->entry()->kind() != HeapKind::Instance)
        return std::unexpected(type_error(fmt::format("{}() requires a class instance as self, not '{}'", qualname,
                                                      value_type_name(vm, receiver.get()))));
    switch (m.kind) {
        case Kind::Init: return init_body(vm, method, receiver.get(), std::move(rest));
        case Kind::Repr: return repr_body(vm, m, receiver.get());
        case Kind::Eq: return eq_body(vm, m, receiver.get(), *rest[0]);
        case Kind::Hash: return hash_body(vm, m, receiver.get());
        case Kind::FrozenSetattr: return std::unexpected(frozen_error(vm, "assign to", *rest[0]));
        case Kind::FrozenDelattr: return std::unexpected(frozen_error(vm, "delete", *rest[0]));
    }
    ORVIK_UNREACHABLE("a dataclass method kind");
}

std::expected<Value, RunError> dataclass_field_getattr(VM& vm, const Value& field, std::string_view name) {
    DataclassField& f = field.entry()->data<DataclassField>();
    const auto stored_or_missing = [&](const Value& v) {
        return v.is_present() ? clone_value(v, vm.heap) : Value::marker(static_string_lookup("MISSING"));
    };
    const auto not_supported = [](std::string_view attribute, std::string_view missing_type) {
        return RunError::exc(ExcType::NotImplementedError,
                             fmt::format("Field.{} is not yet supported, {} is not implemented", attribute, missing_type));
    };
    if (name == "name") return f.name.empty() ? Value::none() : str_value_from_slice(std::string_view(f.name), vm.heap);
    if (name == "type") return f.annotation.is_present() ? clone_value(f.annotation, vm.heap) : Value::none();
    if (name == "default") return stored_or_missing(f.default_value());
    if (name == "default_factory") return stored_or_missing(f.default_factory());
    if (name == "init" || name == "repr" || name == "compare") return Value::boolean(true);
    if (name == "hash" || name == "doc") return Value::none();
    if (name == "kw_only") return Value::boolean(false);
    if (name == "metadata") return std::unexpected(not_supported(name, "types.MappingProxyType"));
    if (name == "_field_type") return std::unexpected(not_supported(name, "dataclasses._FIELD"));
    return std::unexpected(attribute_error_no_attribute("Field", name));
}

std::expected<Value, RunError> dataclass_params_getattr(VM&, const Value& params, std::string_view name) {
    const uint32_t flags = params.entry()->data<DataclassParams>().flags;
    if (name == "eq") return Value::boolean(flags & DataclassParams::kEq);
    if (name == "frozen") return Value::boolean(flags & DataclassParams::kFrozen);
    if (name == "init" || name == "repr" || name == "match_args") return Value::boolean(true);
    if (name == "order" || name == "unsafe_hash" || name == "kw_only" || name == "slots" || name == "weakref_slot")
        return Value::boolean(false);
    return std::unexpected(attribute_error_no_attribute("_DataclassParams", name));
}

}  // namespace orvik
