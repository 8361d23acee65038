// The dataclasses module's functions and the processing of a decorated class.
#include "orvik/modules/dataclasses/dataclasses.h"

#include <fmt/format.h>

#include "orvik/args/bind_native.h"
#include "orvik/bytecode/vm/loop_services.h"
#include "orvik/bytecode/vm/native_calls.h"
#include "orvik/bytecode/vm/operand_errors.h"
#include "orvik/bytecode/vm/sync_call.h"
#include "orvik/containers/dict_ops.h"
#include "orvik/errors/exception_private.h"
#include "orvik/heap/class_generation.h"
#include "orvik/heap/heap.h"
#include "orvik/heap/release.h"
#include "orvik/intern/interns.h"
#include "orvik/modules/annotations/annotation_engine.h"
#include "orvik/modules/annotations/annotation_walks.h"
#include "orvik/modules/module_functions.h"
#include "orvik/objects/class_object.h"
#include "orvik/operators/operators.h"
#include "orvik/runtime/static_strings.h"
#include "orvik/types/class.h"
#include "orvik/types/dict.h"
#include "orvik/types/str.h"
#include "orvik/types/tuple.h"
#include "orvik/types/typing.h"

namespace orvik {

namespace {

using Result = std::expected<Value, RunError>;
using Done = std::expected<void, RunError>;
using P = NativeParam;

Value missing_marker() { return Value::marker(static_string_lookup("MISSING")); }
bool is_missing(const Value& v) { return same_bits(v, missing_marker()); }

bool is_class(const Value& v) { return v.is_ref() && v.entry()->kind() == HeapKind::Class; }
Class& class_at(const Value& v) { return v.entry()->data<Class>(); }

// The value the class's own namespace holds under `name` (borrowed), or none.
std::optional<Value> own_attr(VM& vm, const Value& cls, std::string_view name) {
    return dict_get_str(class_at(cls).namespace_, name, vm.heap, vm.interns);
}

Done set_attr(VM& vm, const Value& cls, std::string_view name, Value value) {
    return class_namespace_set_item(vm, cls, Value::intern_string(vm.interns.intern(name)), value);
}

// Removes `name` from the class's own namespace (nothing when absent).
Done remove_attr(VM& vm, const Value& cls, std::string_view name) {
    // Cached lookups along the class are stale.
    note_class_change();
    Dict table;
    table.table = std::move(class_at(cls).namespace_);
    table.contains_refs = true;
    auto removed = dict_pop(table, Value::intern_string(vm.interns.intern(name)), vm);
    class_at(cls).namespace_ = std::move(table.table);
    if (!removed) return std::unexpected(std::move(removed.error()));
    if (*removed) {
        vm.heap.release((*removed)->first);
        vm.heap.release((*removed)->second);
    }
    return {};
}

// The text of an annotation: a str's own, a forward reference's string; none for other values.
std::optional<std::string> annotation_text(VM& vm, const Value& annotation) {
    if (auto text = str_operand_text(vm, annotation)) return std::string(*text);
    if (annotation.is_ref() && annotation.entry()->kind() == HeapKind::ForwardRef) {
        return std::string(std::string_view(annotation.entry()->data<ForwardRef>().arg));
    }
    return std::nullopt;
}

// The text rule for a typing form named in an annotation's text ("InitVar", "dataclasses.InitVar[int]").
bool names_form(std::string_view text, std::string_view form) {
    auto trim = [](std::string_view& t) {
        while (!t.empty() && (t.front() == ' ' || t.front() == '\t' || t.front() == '\n')) t.remove_prefix(1);
        while (!t.empty() && (t.back() == ' ' || t.back() == '\t' || t.back() == '\n')) t.remove_suffix(1);
    };
    trim(text);
    while (!text.empty() && (text.front() == '\'' || text.front() == '"')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == '\'' || text.back() == '"')) text.remove_suffix(1);
    trim(text);
    if (size_t bracket = text.find('['); bracket != std::string_view::npos) text = text.substr(0, bracket);
    trim(text);
    if (size_t dot = text.rfind('.'); dot != std::string_view::npos) text = text.substr(dot + 1);
    return text == form;
}

// A default that instances would share by mistake: a list, a dict or a set, or an instance of a
// class whose `__hash__` is None (refused by its type; the value itself is not hashed).
bool is_mutable_default(VM& vm, const Value& v) {
    if (!v.is_ref()) return false;
    switch (v.entry()->kind()) {
        case HeapKind::List:
        case HeapKind::Dict:
        case HeapKind::Set:
            return true;
        case HeapKind::Instance: {
            std::optional<Value> hash = lookup_class_attr_value(vm, v.entry()->data<Instance>().class_id,
                                                                vm.interns.intern("__hash__"));
            if (!hash) return false;
            const bool none = hash->is_none();
            vm.heap.release(*hash);
            return none;
        }
        default:
            return false;
    }
}

// Bound arguments released on every way out.
struct HeldArgs {
    Heap& heap;
    NativeArgValues values;
    ~HeldArgs() {
        for (auto& v : values)
            if (v) heap.release(*v);
    }
    NativeArgValues& get() { return values; }
};

struct FieldEntry {
    StringId name;
    Value field;  // a DataclassField reference
};

Done install_method(VM& vm, const Value& cls, std::string_view dunder, DataclassMethod method) {
    return set_attr(vm, cls, dunder, vm.heap.allocate_value(std::move(method)));
}

}  // namespace

// The methods the class body does not define, for fields `names` (their `DataclassField`
// objects `fields`, in the same order).
std::expected<void, RunError> finalize_dataclass(VM& vm, const Value& cls, std::span<const StringId> names,
                                                 std::span<const Value> fields, DataclassOptions options) {
    auto field = [&](size_t i) -> DataclassField& { return fields[i].entry()->data<DataclassField>(); };
    const RcStr class_name(orvik::class_name(vm, cls.heap_id()));
    auto method = [&](DataclassMethod::Kind kind) {
        DataclassMethod m;
        m.class_name = class_name;
        m.kind = kind;
        m.fields.assign(names.begin(), names.end());
        return m;
    };
    bool has_explicit_hash = false;
    if (std::optional<Value> hash = own_attr(vm, cls, "__hash__"))
        has_explicit_hash = !hash->is_none() || !own_attr(vm, cls, "__eq__");
    const bool post_init = own_attr(vm, cls, "__post_init__").has_value();
    if (!own_attr(vm, cls, "__init__")) {
        DataclassMethod init = method(DataclassMethod::Kind::Init);
        for (size_t i = 0; i < names.size(); ++i) {
            if (field(i).default_value().is_present()) {
                init.defaults.push_back(DataclassMethod::Default::Default);
                init.init_values.push_back(clone_value(field(i).default_value(), vm.heap));
            } else if (field(i).default_factory().is_present()) {
                init.defaults.push_back(DataclassMethod::Default::Factory);
                init.init_values.push_back(clone_value(field(i).default_factory(), vm.heap));
            } else {
                init.defaults.push_back(DataclassMethod::Default::Unsupplied);
                init.init_values.push_back(Value::absent());
            }
        }
        init.post_init = post_init;
        init.frozen = options.frozen;
        if (auto r = install_method(vm, cls, "__init__", std::move(init)); !r) return std::unexpected(std::move(r.error()));
    }
    if (!own_attr(vm, cls, "__repr__"))
        if (auto r = install_method(vm, cls, "__repr__", method(DataclassMethod::Kind::Repr)); !r)
            return std::unexpected(std::move(r.error()));
    if (options.eq && !own_attr(vm, cls, "__eq__"))
        if (auto r = install_method(vm, cls, "__eq__", method(DataclassMethod::Kind::Eq)); !r)
            return std::unexpected(std::move(r.error()));
    if (options.frozen) {
        for (auto [dunder, kind] : {std::pair{"__setattr__", DataclassMethod::Kind::FrozenSetattr},
                                    std::pair{"__delattr__", DataclassMethod::Kind::FrozenDelattr}}) {
            if (own_attr(vm, cls, dunder))
                return std::unexpected(
                    type_error(fmt::format("Cannot overwrite attribute {} in class {}", dunder, std::string_view(class_name))));
            if (auto r = install_method(vm, cls, dunder, method(kind)); !r) return std::unexpected(std::move(r.error()));
        }
    }
    if (options.eq && !has_explicit_hash) {
        Done r = options.frozen ? install_method(vm, cls, "__hash__", method(DataclassMethod::Kind::Hash))
                                : set_attr(vm, cls, "__hash__", Value::none());
        if (!r) return std::unexpected(std::move(r.error()));
    }
    if (!own_attr(vm, cls, "__match_args__")) {
        std::vector<Value> items;
        for (StringId name : names) items.push_back(Value::intern_string(name));
        if (auto r = set_attr(vm, cls, "__match_args__", allocate_tuple(items, vm.heap)); !r)
            return std::unexpected(std::move(r.error()));
    }
    return {};
}

namespace {

Result process_dataclass(VM& vm, Value cls_in, DataclassOptions options) {
    HeapGuard<Value> cls(cls_in, vm.heap);
    if (!is_class(cls.get()))
        return std::unexpected(
            type_error(fmt::format("dataclass() should be called on a class, not '{}'", value_type_name(vm, cls.get()))));
    AnnotationRequest request;
    request.format = AnnotationFormat::ForwardRef;
    auto annotations = call_sync(vm, collect_annotations(vm, cls.get(), request));
    if (!annotations) return std::unexpected(std::move(annotations.error()));
    HeapGuard<Value> notes(*annotations, vm.heap);
    if (!notes->is_ref() || notes->entry()->kind() != HeapKind::Dict)
        return std::unexpected(type_error("the class annotations are not a dict"));

    // The fields, in annotation order.
    std::vector<StringId> names;
    {
        DataclassFieldWalk walk(notes->entry()->data<Dict>().table);
        while (auto name = walk.next(vm.heap, vm.interns)) names.push_back(*name);
    }
    HeapGuard<std::vector<Value>> fields(std::vector<Value>(), vm.heap);
    for (StringId name : names) {
        const std::string_view text = vm.string_text(name);
        Value annotation = dict_get_str(notes->entry()->data<Dict>().table, text, vm.heap, vm.interns).value_or(Value::none());
        std::optional<Value> body = own_attr(vm, cls.get(), text);
        if (body && body->is_ref() && body->entry()->kind() == HeapKind::DataclassField) {
            DataclassField& f = body->entry()->data<DataclassField>();
            f.name = RcStr(text);
            if (f.annotation.is_present()) vm.heap.release(f.annotation);
            f.annotation = clone_value(annotation, vm.heap);
            fields->push_back(clone_value(*body, vm.heap));
        } else {
            DataclassField f;
            f.name = RcStr(text);
            f.annotation = clone_value(annotation, vm.heap);
            if (body) f.default_value() = clone_value(*body, vm.heap);
            fields->push_back(vm.heap.allocate_value(std::move(f)));
        }
    }
    auto field_at = [&](size_t i) -> DataclassField& { return fields.get()[i].entry()->data<DataclassField>(); };

    for (size_t i = 0; i < names.size(); ++i) {
        const std::string_view text = vm.string_text(names[i]);
        if (auto t = annotation_text(vm, field_at(i).annotation); t && names_form(*t, "InitVar"))
            return std::unexpected(RunError::exc(
                ExcType::NotImplementedError,
                fmt::format("dataclass() does not yet support InitVar (field {}), which would become an ordinary field", text)));
        const Value dflt = field_at(i).default_value();
        if (dflt.is_present() && is_mutable_default(vm, dflt))
            return std::unexpected(RunError::exc(
                ExcType::ValueError, fmt::format("mutable default <class '{}'> for field {} is not allowed: use default_factory",
                                                 value_type_name(vm, dflt), text)));
    }
    std::optional<size_t> last_defaulted;
    for (size_t i = 0; i < names.size(); ++i) {
        const bool defaulted = field_at(i).default_value().is_present() || field_at(i).default_factory().is_present();
        if (defaulted) {
            last_defaulted = i;
        } else if (last_defaulted) {
            return std::unexpected(type_error(fmt::format("non-default argument '{}' follows default argument '{}'",
                                                          vm.string_text(names[i]), vm.string_text(names[*last_defaulted]))));
        }
    }
    // Every decorated class of the method resolution order has the same frozenness.
    for (const TypeRef& base : class_at(cls.get()).mro) {
        if (!base.is_class()) continue;
        HeapEntry& entry = vm.heap.read_ptr(base.class_id);
        if (entry.kind() != HeapKind::Class) continue;
        std::optional<Value> params = dict_get_str(entry.data<Class>().namespace_, "__dataclass_params__", vm.heap, vm.interns);
        if (!params || !params->is_ref() || params->entry()->kind() != HeapKind::DataclassParams) continue;
        const bool frozen = params->entry()->data<DataclassParams>().flags & DataclassParams::kFrozen;
        if (frozen != options.frozen)
            return std::unexpected(type_error(options.frozen ? "cannot inherit frozen dataclass from a non-frozen one"
                                                             : "cannot inherit non-frozen dataclass from a frozen one"));
    }

    // __dataclass_fields__.
    Dict fields_dict = dict_with_capacity(names.size());
    fields_dict.contains_refs = true;
    for (size_t i = 0; i < names.size(); ++i) {
        auto stored = dict_set_item(fields_dict, Value::intern_string(names[i]), clone_value(fields.get()[i], vm.heap), vm);
        if (!stored) {
            drop_with_heap(vm.heap.allocate_value(std::move(fields_dict)), vm.heap);
            return std::unexpected(std::move(stored.error()));
        }
    }
    if (auto r = set_attr(vm, cls.get(), "__dataclass_fields__", vm.heap.allocate_value(std::move(fields_dict))); !r)
        return std::unexpected(std::move(r.error()));

    // The field objects left in the class body give way to their defaults.
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string_view text = vm.string_text(names[i]);
        std::optional<Value> body = own_attr(vm, cls.get(), text);
        if (!body || !same_bits(*body, fields.get()[i])) continue;
        const Value dflt = field_at(i).default_value();
        Done r = dflt.is_present() ? set_attr(vm, cls.get(), text, clone_value(dflt, vm.heap)) : remove_attr(vm, cls.get(), text);
        if (!r) return std::unexpected(std::move(r.error()));
    }

    DataclassParams params;
    params.flags = (options.eq ? DataclassParams::kEq : 0) | (options.frozen ? DataclassParams::kFrozen : 0);
    if (auto r = set_attr(vm, cls.get(), "__dataclass_params__", vm.heap.allocate_value(std::move(params))); !r)
        return std::unexpected(std::move(r.error()));

    if (auto r = finalize_dataclass(vm, cls.get(), names, fields.get(), options); !r) return std::unexpected(std::move(r.error()));
    return cls.take();
}

// dataclass(cls=None, /, *, init=True, repr=True, eq=True, order=False, unsafe_hash=False,
// frozen=False, match_args=True, kw_only=False, slots=False, weakref_slot=False)
Result dataclass_call(VM& vm, ArgValues&& args) {
    static const NativeSignature signature = NativeSignature::make(
        "dataclass", ArgErrorStyle::Python,
        {P::positional_only("cls", false, true), P::keyword_only("init"), P::keyword_only("repr"), P::keyword_only("eq"),
         P::keyword_only("order"), P::keyword_only("unsafe_hash"), P::keyword_only("frozen"),
         P::keyword_only("match_args"), P::keyword_only("kw_only"), P::keyword_only("slots"),
         P::keyword_only("weakref_slot")});
    static constexpr std::string_view kOptions[] = {"init", "repr", "eq", "order", "unsafe_hash",
                                                    "frozen", "match_args", "kw_only", "slots", "weakref_slot"};
    static constexpr bool kDefaults[] = {true, true, true, false, false, false, true, false, false, false};
    auto bound = bind_native_values(signature, std::move(args), vm);
    if (!bound) return std::unexpected(std::move(bound.error()));
    HeldArgs held{vm.heap, std::move(*bound)};
    bool truth[10];
    for (size_t i = 0; i < 10; ++i) {
        const std::optional<Value>& v = held.get()[i + 1];
        if (!v) {
            truth[i] = kDefaults[i];
            continue;
        }
        auto t = value_truth(vm, *v);
        if (!t) return std::unexpected(std::move(t.error()));
        truth[i] = *t;
    }
    // init, repr, order, unsafe_hash, match_args, kw_only, slots, weakref_slot in that order.
    for (size_t i : {0, 1, 3, 4, 6, 7, 8, 9})
        if (truth[i] != kDefaults[i])
            return std::unexpected(RunError::exc(ExcType::NotImplementedError,
                                                 fmt::format("dataclass() does not yet support the {} option", kOptions[i])));
    const DataclassOptions options{truth[2], truth[5]};
    std::optional<Value> cls = std::exchange(held.get()[0], std::nullopt);
    if (!cls || cls->is_none())
        return Value::module_function(static_cast<uint8_t>(FunctionModule::Dataclasses),
                                      dataclasses_function_id(DataclassesFunction::Configured, options));
    return process_dataclass(vm, *cls, options);
}

Result configured_call(VM& vm, DataclassOptions options, ArgValues&& args) {
    static const NativeSignature signature =
        NativeSignature::make("dataclass.<locals>.wrap", ArgErrorStyle::Python, {P::positional("cls", true)});
    auto bound = bind_native_values(signature, std::move(args), vm);
    if (!bound) return std::unexpected(std::move(bound.error()));
    return process_dataclass(vm, *(*bound)[0], options);
}

Result is_dataclass_call(VM& vm, ArgValues&& args) {
    const size_t given = args.positional_count();
    if (given != 1 || args.has_keywords()) {
        drop_with_heap(std::move(args), vm.heap);
        return std::unexpected(type_error(fmt::format("is_dataclass() takes exactly one argument ({} given)", given)));
    }
    ArgValues::Sources sources = std::move(args).into_sources();
    HeapGuard<PositionalArgs> positional(std::move(sources.positional), vm.heap);
    HeapGuard<KwargsValues> keywords(std::move(sources.keywords), vm.heap);
    const Value v = positional->remaining()[0];
    std::optional<HeapId> cls;
    if (is_class(v)) cls = v.heap_id();
    else if (v.is_ref() && v.entry()->kind() == HeapKind::Instance) cls = v.entry()->data<Instance>().class_id;
    else if (v.is_ref() && v.entry()->kind() == HeapKind::HostClassType) return Value::boolean(v.entry()->data<HostClassType>().is_dataclass);
    else if (v.is_ref() && v.entry()->kind() == HeapKind::HostClass)
        return Value::boolean(host_class_type(vm.heap, v.entry()->data<HostClass>().class_id).is_dataclass);
    if (!cls || vm.heap.read_ptr(*cls).kind() != HeapKind::Class) return Value::boolean(false);
    std::optional<Value> fields = lookup_class_attr_value(vm, *cls, vm.interns.intern("__dataclass_fields__"));
    if (fields) vm.heap.release(*fields);
    return Value::boolean(fields.has_value());
}

// field(*, default=MISSING, default_factory=MISSING, init=True, repr=True, hash=None,
// compare=True, metadata=None, kw_only=MISSING, doc=None)
Result field_call(VM& vm, ArgValues&& args) {
    static const NativeSignature signature = NativeSignature::make(
        "field", ArgErrorStyle::Python,
        {P::keyword_only("default"), P::keyword_only("default_factory"), P::keyword_only("init"), P::keyword_only("repr"),
         P::keyword_only("hash"), P::keyword_only("compare"), P::keyword_only("metadata"), P::keyword_only("kw_only"),
         P::keyword_only("doc")});
    auto bound = bind_native_values(signature, std::move(args), vm);
    if (!bound) return std::unexpected(std::move(bound.error()));
    HeldArgs held{vm.heap, std::move(*bound)};
    auto given = [&](size_t i) { return held.get()[i].has_value() && !is_missing(*held.get()[i]); };
    if (given(0) && given(1))
        return std::unexpected(RunError::exc(ExcType::ValueError, "cannot specify both default and default_factory"));
    auto truth = [&](size_t i) -> std::expected<bool, RunError> {
        if (!held.get()[i]) return true;
        return value_truth(vm, *held.get()[i]);
    };
    bool flags[3];
    const size_t flag_slots[3] = {2, 3, 5};
    for (size_t k = 0; k < 3; ++k) {
        auto t = truth(flag_slots[k]);
        if (!t) return std::unexpected(std::move(t.error()));
        flags[k] = *t;
    }
    auto refuse = [](std::string_view name) {
        return std::unexpected(
            RunError::exc(ExcType::NotImplementedError, fmt::format("field() does not yet support the {} argument", name)));
    };
    auto not_none = [&](size_t i) { return held.get()[i].has_value() && !held.get()[i]->is_none(); };
    if (!flags[0]) return refuse("init");
    if (!flags[1]) return refuse("repr");
    if (not_none(4)) return refuse("hash");
    if (!flags[2]) return refuse("compare");
    if (not_none(6)) return refuse("metadata");
    if (given(7)) return refuse("kw_only");
    if (not_none(8)) return refuse("doc");
    DataclassField f;
    if (given(0)) f.default_value() = *std::exchange(held.get()[0], std::nullopt);
    if (given(1)) f.default_factory() = *std::exchange(held.get()[1], std::nullopt);
    return vm.heap.allocate_value(std::move(f));
}

}  // namespace

std::expected<Value, RunError> dispatch_dataclasses(VM& vm, uint32_t function, uint8_t high, ArgValues&& args) {
    const auto low = static_cast<uint8_t>(function & 0xFF);
    if (low <= 1) return configured_call(vm, DataclassOptions{low == 1, high == 1}, std::move(args));
    switch (static_cast<DataclassesFunction>(low - 2)) {
        case DataclassesFunction::Dataclass: return dataclass_call(vm, std::move(args));
        case DataclassesFunction::IsDataclass: return is_dataclass_call(vm, std::move(args));
        case DataclassesFunction::Field: return field_call(vm, std::move(args));
        default: break;
    }
    drop_with_heap(std::move(args), vm.heap);
    ORVIK_UNREACHABLE("a dataclasses function id");
}

}  // namespace orvik
