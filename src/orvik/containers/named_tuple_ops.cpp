#include "orvik/containers/named_tuple_ops.h"

#include <fmt/format.h>

#include <string>

#include "orvik/args/arg_errors.h"
#include "orvik/builtins/builtins.h"
#include "orvik/bytecode/vm/vm.h"
#include "orvik/containers/dict_ops.h"
#include "orvik/containers/iteration.h"
#include "orvik/errors/exception_private.h"
#include "orvik/heap/heap.h"
#include "orvik/heap/heap_data.h"
#include "orvik/heap/release.h"
#include "orvik/intern/interns.h"
#include "orvik/objects/builtin_type.h"
#include "orvik/types/dict.h"
#include "orvik/types/str_value.h"
#include "orvik/types/tuple.h"

namespace orvik {

namespace {

NamedTupleClass& class_of(const Value& v) {
    NamedTupleClass* c = v.is_ref() ? v.entry()->data_if<NamedTupleClass>() : nullptr;
    if (!c) ORVIK_UNREACHABLE("a named-tuple class operation is given a named-tuple class");
    return *c;
}

// The field names as a tuple of strs (the shared empty tuple without fields).
Value names_tuple(VM& vm, const std::vector<StringId>& fields) {
    std::vector<Value> names;
    names.reserve(fields.size());
    for (StringId f : fields) names.push_back(Value::intern_string(f));
    return allocate_tuple(names, vm.heap);
}

// The defaults keyed by the names of the last fields.
std::expected<Value, RunError> field_defaults(VM& vm, const NamedTupleClass& c) {
    const size_t n = c.field_names.size(), d = c.defaults.size();
    std::vector<ValuePair> pairs;
    pairs.reserve(d);
    for (size_t j = 0; j < d; ++j) {
        pairs.emplace_back(Value::intern_string(c.field_names[n - d + j]), clone_value(c.defaults[j], vm.heap));
    }
    auto dict = dict_from_pairs(std::move(pairs), vm);
    if (!dict) return std::unexpected(std::move(dict.error()));
    return vm.heap.allocate_value(std::move(*dict));
}

// "P(x, y)"; one field keeps its comma: "P(x,)".
std::string doc_text(VM& vm, const NamedTupleClass& c) {
    std::string out(c.name.view());
    out += '(';
    for (size_t i = 0; i < c.field_names.size(); ++i) {
        if (i > 0) out += ", ";
        out += vm.interns.get_str(c.field_names[i]);
    }
    if (c.field_names.size() == 1) out += ',';
    out += ')';
    return out;
}

// A new instance of the class from exactly as many items as it has fields.
std::expected<Value, RunError> make_from_items(VM& vm, const Value& class_value, std::vector<Value>&& items) {
    const NamedTupleClass& c = class_of(class_value);
    if (items.size() != c.field_names.size()) {
        const size_t got = items.size();
        for (const Value& v : items) vm.heap.release(v);
        return std::unexpected(
            RunError::exc(ExcType::TypeError, fmt::format("Expected {} arguments, got {}", c.field_names.size(), got)));
    }
    vm.heap.inc_ref(class_value.heap_id());
    return vm.heap.allocate_value(NamedTuple::make(c.name, c.field_names, std::move(items), class_value.heap_id()));
}

// _make(iterable) for the class `class_value`.
std::expected<Value, RunError> make_namedtuple(VM& vm, const Value& class_value, ArgValues&& args) {
    if (!std::holds_alternative<args::One>(args.form)) {
        const size_t given = args.positional_count();
        drop_with_heap(std::move(args), vm.heap);
        return std::unexpected(type_error_arg_count("_make", 1, given));
    }
    HeapGuard<Value> iterable(std::get<args::One>(args.form).a, vm.heap);
    args.form = args::Empty{};
    auto items = collect_iterable(vm, iterable.get());
    if (!items) return std::unexpected(std::move(items.error()));
    return make_from_items(vm, class_value, std::move(*items));
}

// The keyword arguments as (name text, value) in call order; TypeError "keywords must be strings"
// for another key. The values are the caller's (released with the pairs on failure).
std::expected<std::vector<std::pair<std::string, Value>>, RunError> keyword_pairs(VM& vm, KwargsValues&& keywords) {
    std::vector<std::pair<std::string, Value>> out;
    KwargsIter it(std::move(keywords));
    std::optional<RunError> error;
    while (std::optional<std::pair<Value, Value>> entry = it.next()) {
        const std::optional<std::string_view> text = str_value_text(entry->first, vm.heap, vm.interns);
        if (!text && !error) error = RunError::exc(ExcType::TypeError, "keywords must be strings");
        out.emplace_back(text ? std::string(*text) : std::string(), entry->second);
        vm.heap.release(entry->first);
    }
    if (error) {
        for (auto& [name, value] : out) vm.heap.release(value);
        return std::unexpected(std::move(*error));
    }
    return out;
}

std::optional<size_t> field_index(VM& vm, const std::vector<StringId>& fields, std::string_view name) {
    for (size_t i = 0; i < fields.size(); ++i)
        if (vm.interns.get_str(fields[i]) == name) return i;
    return std::nullopt;
}

std::expected<Value, RunError> named_tuple_replace(VM& vm, const Value& named_tuple, ArgValues&& args) {
    ArgValues::Sources sources = std::move(args).into_sources();
    if (!sources.positional.empty()) {
        const size_t given = sources.positional.size();
        drop_with_heap(std::move(sources.positional), vm.heap);
        drop_with_heap(std::move(sources.keywords), vm.heap);
        return std::unexpected(RunError::exc(
            ExcType::TypeError, fmt::format("_replace() takes 1 positional argument but {} were given", given + 1)));
    }
    auto keywords = keyword_pairs(vm, std::move(sources.keywords));
    if (!keywords) return std::unexpected(std::move(keywords.error()));
    const NamedTuple& nt = named_tuple.entry()->data<NamedTuple>();
    std::vector<Value> items;
    items.reserve(nt.items.size());
    for (const Value& v : nt.items) items.push_back(clone_value(v, vm.heap));
    std::vector<std::string> unknown;
    for (auto& [name, value] : *keywords) {
        if (std::optional<size_t> i = field_index(vm, nt.field_names, name)) {
            vm.heap.release(std::exchange(items[*i], value));
        } else {
            unknown.push_back(fmt::format("'{}'", name));
            vm.heap.release(value);
        }
    }
    if (!unknown.empty()) {
        for (const Value& v : items) vm.heap.release(v);
        return std::unexpected(RunError::exc(
            ExcType::TypeError, fmt::format("Got unexpected field names: [{}]", fmt::join(unknown, ", "))));
    }
    vm.heap.inc_ref(*nt.class_id);
    return vm.heap.allocate_value(NamedTuple::make(nt.name, nt.field_names, std::move(items), nt.class_id));
}

}  // namespace

Value allocate_named_tuple_class(VM& vm, std::string_view name, std::vector<StringId> fields, std::vector<Value> defaults,
                                 Value module) {
    NamedTupleClass c;
    c.name = RcStr(name);
    c.field_names = std::move(fields);
    for (const Value& v : defaults) c.contains_refs |= v.is_ref();
    c.defaults = std::move(defaults);
    c.module = module;
    c.contains_refs |= module.is_ref();
    return vm.heap.allocate_value(std::move(c));
}

std::expected<Value, RunError> construct_namedtuple(VM& vm, const Value& class_value, ArgValues&& args) {
    const NamedTupleClass& c = class_of(class_value);
    const std::string printed = fmt::format("{}.__new__", c.name.view());
    const size_t n = c.field_names.size(), d = c.defaults.size();
    ArgValues::Sources sources = std::move(args).into_sources();
    const size_t k = sources.positional.size();
    if (k > n) {
        drop_with_heap(std::move(sources.positional), vm.heap);
        drop_with_heap(std::move(sources.keywords), vm.heap);
        if (d == 0) {
            return std::unexpected(RunError::exc(
                ExcType::TypeError, fmt::format("{}() takes {} positional arguments but {} were given", printed, n + 1, k + 1)));
        }
        return std::unexpected(RunError::exc(
            ExcType::TypeError, fmt::format("{}() takes from {} to {} positional arguments but {} were given", printed,
                                            n - d + 1, n + 1, k + 1)));
    }
    std::vector<std::optional<Value>> slots(n);
    auto release_slots = [&]() {
        for (std::optional<Value>& s : slots)
            if (s) vm.heap.release(*s);
    };
    for (size_t i = 0; i < k; ++i) slots[i] = sources.positional.take();
    auto keywords = keyword_pairs(vm, std::move(sources.keywords));
    if (!keywords) {
        release_slots();
        return std::unexpected(std::move(keywords.error()));
    }
    std::optional<RunError> error;
    const NamedTupleClass& cls = class_of(class_value);
    for (auto& [name, value] : *keywords) {
        const std::optional<size_t> i = field_index(vm, cls.field_names, name);
        if (i && !slots[*i]) {
            slots[*i] = value;
            continue;
        }
        if (!error) error = i ? type_error_multiple_values(printed, name) : type_error_unexpected_kwarg(printed, name);
        vm.heap.release(value);
    }
    if (error) {
        release_slots();
        return std::unexpected(std::move(*error));
    }
    for (size_t j = 0; j < d; ++j) {
        if (!slots[n - d + j]) slots[n - d + j] = clone_value(cls.defaults[j], vm.heap);
    }
    std::vector<std::string_view> missing;
    for (size_t i = 0; i < n; ++i)
        if (!slots[i]) missing.push_back(vm.interns.get_str(cls.field_names[i]));
    if (!missing.empty()) {
        release_slots();
        return std::unexpected(type_error_missing_positional(printed, missing));
    }
    std::vector<Value> items;
    items.reserve(n);
    for (std::optional<Value>& s : slots) items.push_back(*s);
    vm.heap.inc_ref(class_value.heap_id());
    return vm.heap.allocate_value(NamedTuple::make(cls.name, cls.field_names, std::move(items), class_value.heap_id()));
}

std::expected<Value, RunError> call_named_tuple_class_method(VM& vm, const Value& class_value, std::string_view name,
                                                             ArgValues&& args) {
    if (name == "_make") return make_namedtuple(vm, class_value, std::move(args));
    if (name == "mro") return builtin_type_mro(vm, std::move(args).prepend(clone_value(class_value, vm.heap)));
    drop_with_heap(std::move(args), vm.heap);
    return std::unexpected(attribute_error_type_object(class_of(class_value).name.view(), name));
}

std::expected<Value, RunError> named_tuple_class_getattr(VM& vm, const Value& class_value, std::string_view name) {
    const NamedTupleClass& c = class_of(class_value);
    if (name == "__doc__") return str_value_from_string(doc_text(vm, c), vm.heap);
    if (name == "__module__") return clone_value(c.module, vm.heap);
    if (name == "__name__" || name == "__qualname__") return str_value_from_slice(c.name.view(), vm.heap);
    if (name == "_fields" || name == "__match_args__") return names_tuple(vm, c.field_names);
    if (name == "_field_defaults") return field_defaults(vm, c);
    if (name == "__class__") return builtin_type_value(Type::Type);
    if (name == "__bases__") {
        const Value base = builtin_type_value(Type::Tuple);
        return allocate_tuple(std::span<const Value>(&base, 1), vm.heap);
    }
    if (name == "__mro__") {
        const Value items[3] = {class_value, builtin_type_value(Type::Tuple), builtin_type_value(Type::Object)};
        vm.heap.inc_ref(class_value.heap_id());
        return allocate_tuple(items, vm.heap);
    }
    return std::unexpected(attribute_error_type_object(c.name.view(), name));
}

std::expected<std::optional<Value>, RunError> named_tuple_getattr(VM& vm, const Value& named_tuple, std::string_view name) {
    const NamedTuple& nt = named_tuple.entry()->data<NamedTuple>();
    if (nt.class_id) {
        const Value class_value = Value::ref(&vm.heap.get_entry(*nt.class_id));
        if (name == "_fields" || name == "__match_args__") return names_tuple(vm, nt.field_names);
        if (name == "_field_defaults" || name == "__doc__" || name == "__module__") {
            auto found = named_tuple_class_getattr(vm, class_value, name);
            if (!found) return std::unexpected(std::move(found.error()));
            return std::optional<Value>(*found);
        }
    }
    if (std::optional<size_t> i = field_index(vm, nt.field_names, name)) return clone_value(nt.items[*i], vm.heap);
    return std::optional<Value>();
}

std::optional<std::expected<Value, RunError>> call_named_tuple_method(VM& vm, const Value& named_tuple,
                                                                      std::string_view name, ArgValues& args) {
    const NamedTuple& nt = named_tuple.entry()->data<NamedTuple>();
    if (name == "__getnewargs__") {
        if (auto none = std::move(args).check_no_args("__getnewargs__", vm.heap); !none) return std::unexpected(std::move(none.error()));
        if (auto violation = vm.heap.tracker().check_memory(nt.items.size() * sizeof(Value))) {
            return std::unexpected(resource_error_into_exception(*violation));
        }
        std::vector<Value> items;
        items.reserve(nt.items.size());
        for (const Value& v : nt.items) items.push_back(clone_value(v, vm.heap));
        const Value inner = allocate_tuple(items, vm.heap);
        if (nt.class_id) return inner;
        return allocate_tuple(std::span<const Value>(&inner, 1), vm.heap);
    }
    if (!nt.class_id || (name != "_asdict" && name != "_make" && name != "_replace")) return std::nullopt;
    if (name == "_make") return make_namedtuple(vm, Value::ref(&vm.heap.get_entry(*nt.class_id)), std::move(args));
    if (name == "_replace") return named_tuple_replace(vm, named_tuple, std::move(args));
    if (auto none = std::move(args).check_no_args("_asdict", vm.heap); !none) return std::unexpected(std::move(none.error()));
    std::vector<ValuePair> pairs;
    pairs.reserve(nt.items.size());
    for (size_t i = 0; i < nt.items.size(); ++i) {
        pairs.emplace_back(Value::intern_string(nt.field_names[i]), clone_value(nt.items[i], vm.heap));
    }
    auto dict = dict_from_pairs(std::move(pairs), vm);
    if (!dict) return std::unexpected(std::move(dict.error()));
    return vm.heap.allocate_value(std::move(*dict));
}

}  // namespace orvik
