#include "orvik/objects/getattr.h"

#include <fmt/format.h>

#include "orvik/args/arg_errors.h"
#include "orvik/bytecode/vm/call_annotations.h"
#include "orvik/bytecode/vm/function_callee.h"
#include "orvik/bytecode/vm/loop_services.h"
#include "orvik/bytecode/vm/operand_errors.h"
#include "orvik/bytecode/vm/sync_call.h"
#include "orvik/bytecode/vm/vm.h"
#include "orvik/containers/dict_ops.h"
#include "orvik/errors/exception_private.h"
#include "orvik/heap/heap.h"
#include "orvik/heap/release.h"
#include "orvik/intern/function_repr.h"
#include "orvik/modules/datetime/datetime_module.h"
#include "orvik/modules/decimal/decimal_py.h"
#include "orvik/modules/annotations/forward_ref.h"
#include "orvik/modules/dataclasses/dataclasses.h"
#include "orvik/modules/functools/lru_cache.h"
#include "orvik/modules/functools/partial.h"
#include "orvik/modules/hashlib/hash_object.h"
#include "orvik/modules/imports/module_object.h"
#include "orvik/modules/pathlib/path_object.h"
#include "orvik/modules/re/re_pattern.h"
#include "orvik/objects/builtin_type.h"
#include "orvik/objects/class_object.h"
#include "orvik/objects/generic_alias.h"
#include "orvik/objects/host_objects.h"
#include "orvik/objects/instance.h"
#include "orvik/objects/kind_table.h"
#include "orvik/objects/traits.h"
#include "orvik/objects/union.h"
#include "orvik/types/class.h"
#include "orvik/types/dict.h"
#include "orvik/types/exception.h"
#include "orvik/types/function.h"
#include "orvik/types/module.h"
#include "orvik/modules/csv/csv_objects.h"
#include "orvik/containers/deque_ops.h"
#include "orvik/containers/named_tuple_ops.h"
#include "orvik/types/numbers.h"
#include "orvik/types/range.h"
#include "orvik/types/str_value.h"
#include "orvik/types/tuple.h"
#include "orvik/modules/io/dir_scan.h"
#include "orvik/modules/io/file_objects.h"

namespace orvik {

namespace {

bool is_bound_method(const Value& v) { return v.is_ref() && v.entry()->kind() == HeapKind::BoundMethod; }

Value optional_int(std::optional<int64_t> v) { return v ? Value::integer(*v) : Value::none(); }

// The data attribute `text` of a builtin heap object, or none.
std::optional<Value> builtin_data_attr(VM& vm, const Value& object, std::string_view text) {
    HeapEntry* e = object.entry();
    switch (e->kind()) {
        case HeapKind::Exception: {
            auto* chain = e->data<Exception>().exc.chain.get();
            auto id_value = [&](std::optional<HeapId> id) { return id ? vm.heap.new_ref(*id) : Value::none(); };
            if (text == "__cause__") return id_value(chain ? chain->cause : std::nullopt);
            if (text == "__context__") return id_value(chain ? chain->context : std::nullopt);
            if (text == "__suppress_context__") return Value::boolean(chain && chain->suppress_context);
            if (text == "args") {
                if (const std::optional<HeapId>& args = e->data<Exception>().args) return vm.heap.new_ref(*args);
                const std::optional<std::string>& arg = e->data<Exception>().exc.arg;
                if (!arg) return allocate_tuple({}, vm.heap);
                const Value item = str_value_from_slice(*arg, vm.heap);
                return allocate_tuple(std::span<const Value>(&item, 1), vm.heap);
            }
            return std::nullopt;
        }
        case HeapKind::Dict: return dict_getattr(object, text, vm.heap);
        case HeapKind::Deque: return deque_getattr(object, text);
        case HeapKind::Range: {
            const Range& r = e->data<Range>();
            if (text == "start") return Value::integer(r.start);
            if (text == "stop") return Value::integer(r.stop);
            if (text == "step") return Value::integer(r.step);
            return std::nullopt;
        }
        case HeapKind::Slice: {
            const Slice& s = e->data<Slice>();
            if (text == "start") return optional_int(s.start);
            if (text == "stop") return optional_int(s.stop);
            if (text == "step") return optional_int(s.step);
            return std::nullopt;
        }
        case HeapKind::Complex: {
            const Complex& c = e->data<Complex>();
            if (text == "real") return Value::floating(c.real);
            if (text == "imag") return Value::floating(c.imag);
            return std::nullopt;
        }
        case HeapKind::Date:
        case HeapKind::DateTime:
        case HeapKind::Time:
        case HeapKind::TimeDelta:
        case HeapKind::TimeZone: return datetime_getattr(vm, object, text);
        case HeapKind::LruCache: return lru_cache_getattr(vm, object, text);
        case HeapKind::HashObject: return hash_getattr(vm, object, text);
        case HeapKind::ForwardRef: return forward_ref_getattr(vm, object, text);
        case HeapKind::Decimal: return decimal_getattr(vm, object, text);
        case HeapKind::DecimalContext: return context_getattr(vm, object, text);
        case HeapKind::RePattern: {
            auto found = pattern_getattr(vm, object, text);
            if (found) return *found;
            return std::nullopt;
        }
        case HeapKind::ReMatch: {
            auto found = match_getattr(vm, object, text);
            if (found) return *found;
            return std::nullopt;
        }
        default: return std::nullopt;
    }
}

}  // namespace

std::expected<Value, RunError> py_getattr(VM& vm, const Value& object, StringId name) {
    const std::string_view text = vm.string_text(name);
    if (std::optional<Type> type = as_builtin_type(object)) {
        std::expected<std::optional<Value>, RunError> found = builtin_type_getattr(vm, *type, name);
        if (!found) return std::unexpected(std::move(found.error()));
        if (*found) return **found;
        return std::unexpected(attribute_error_type_object(type_name(*type), text));
    }
    // The numbers' own parts.
    if (object.is_int() || object.is(ValueKind::Bool)) {
        const int64_t n = object.is_int() ? object.as_int() : object.as_bool();
        if (text == "real" || text == "numerator") return Value::integer(n);
        if (text == "imag") return Value::integer(0);
        if (text == "denominator") return Value::integer(1);
    } else if (object.is(ValueKind::InternLongInt) || (object.is_ref() && object.entry()->kind() == HeapKind::LongInt)) {
        if (text == "real" || text == "numerator") return clone_value(object, vm.heap);
        if (text == "imag") return Value::integer(0);
        if (text == "denominator") return Value::integer(1);
    } else if (object.is(ValueKind::Float)) {
        if (text == "real") return object;
        if (text == "imag") return Value::floating(0.0);
    }
    if (object.is_ref()) {
        switch (object.entry()->kind()) {
            case HeapKind::Instance: return instance_getattr_or_raise(vm, object, name);
            case HeapKind::Class: {
                auto attribute = class_getattr(vm, object.heap_id(), name);
                if (!attribute) return std::unexpected(std::move(attribute.error()));
                if (!*attribute) return std::unexpected(attribute_error_type_object(class_name(vm, object.heap_id()), text));
                return **attribute;
            }
            case HeapKind::Module: return module_getattr_or_raise(vm, object.entry()->data<Module>(), text);
            case HeapKind::Path: return path_getattr(vm, object, text);
            case HeapKind::OpenFile: return file_getattr(vm, object, text);
            case HeapKind::DirScan: return dir_scan_getattr(vm, object, text);
            case HeapKind::NamedTupleClass: return named_tuple_class_getattr(vm, object, text);
            case HeapKind::NamedTuple: {
                std::expected<std::optional<Value>, RunError> found = named_tuple_getattr(vm, object, text);
                if (!found) return std::unexpected(std::move(found.error()));
                if (*found) return **found;
                break;
            }
            case HeapKind::GenericAlias: return generic_alias_getattr(vm, object, name);
            case HeapKind::Csv: {
                std::expected<std::optional<Value>, RunError> found = csv_getattr(vm, object, text);
                if (!found) return std::unexpected(std::move(found.error()));
                if (*found) return **found;
                break;
            }
            case HeapKind::Partial: {
                std::expected<std::optional<Value>, RunError> found = partial_getattr(vm, object, text);
                if (!found) return std::unexpected(std::move(found.error()));
                if (*found) return **found;
                break;
            }
            case HeapKind::Union:
                if (std::optional<Value> found = union_getattr(vm, object, name)) return *found;
                break;
            case HeapKind::ForwardRef:
                if (std::optional<Value> found = forward_ref_getattr(vm, object, text)) return *found;
                return std::unexpected(attribute_error_no_attribute("ForwardRef", text));
            case HeapKind::DataclassField: return dataclass_field_getattr(vm, object, text);
            case HeapKind::DataclassParams: return dataclass_params_getattr(vm, object, text);
            case HeapKind::HostClass:
            case HeapKind::HostClassType: {
                // Here the host cannot be asked: a name it would answer is missing.
                CallOutcome found = host_object_getattr(vm, object, name);
                if (!found) return std::unexpected(std::move(found.error()));
                if (Value* v = std::get_if<Value>(&*found)) return *v;
                auto& lookup = std::get<call_result::AttributeLookup>(*found);
                return std::unexpected(lookup.type_object
                                           ? attribute_error_type_object(lookup.class_name.view(), text)
                                           : attribute_error_no_attribute(lookup.class_name.view(), text));
            }
            default:
                if (std::optional<Value> found = builtin_data_attr(vm, object, text)) return *found;
                break;
        }
    }
    // A bound method answers its function's annotations and names.
    const bool names = text == "__name__" || text == "__qualname__";
    if (is_bound_method(object) && (names || text == "__annotations__" || text == "__annotate__")) {
        HeapGuard<Value> function(clone_value(object.entry()->data<BoundMethod>().func, vm.heap), vm.heap);
        return py_getattr(vm, function.get(), name);
    }
    // A function's annotations: its annotate function run to completion with the VALUE format.
    if (text == "__annotations__")
        if (std::optional<CallOutcome> started = function_annotations(vm, object)) return call_sync(vm, std::move(*started));
    if (text == "__annotate__")
        if (std::optional<Value> annotate = function_annotate_attr(vm, object)) return *annotate;
    // A compiled function's name and qualified name ("outer.<locals>.f").
    if (names)
        if (std::optional<FunctionCallee> f = as_function_callee(object))
            return str_value_from_slice(text == "__name__" ? vm.interns.get_str(vm.interns.get_function(f->function).name)
                                                           : function_qualname(vm.interns, f->function),
                                        vm.heap);
    return std::unexpected(attribute_error_no_attribute(py_type_name(object, vm.heap, vm.interns), text));
}

namespace {

using SetAttrResult = std::expected<void, RunError>;

// The arms of attribute assignment: the default body releases the value.
template <ValueViewKind K>
struct SetAttrArm : DefaultArm {
    static SetAttrResult run(VM& vm, const Value& object, StringId name, Value value) {
        return std::unexpected(default_setattr(object, vm.string_text(name), value, vm.heap, vm.interns));
    }
};

#define ORVIK_SETATTR_ARM(K) \
    ORVIK_KIND_ARM(SetAttrArm, K, SetAttrResult, (VM & vm, const Value& object, StringId name, Value value))

ORVIK_SETATTR_ARM(Deque) {
    if (vm.string_text(name) == "maxlen") {
        vm.heap.release(value);
        return std::unexpected(attribute_error_not_writable("maxlen", "collections.deque"));
    }
    return std::unexpected(default_setattr(object, vm.string_text(name), value, vm.heap, vm.interns));
}
ORVIK_SETATTR_ARM(Dict) { return dict_setattr(object, vm.string_text(name), value, vm.heap); }
ORVIK_SETATTR_ARM(HostClass) { return host_instance_setattr(vm, object, name, value); }
ORVIK_SETATTR_ARM(Class) { return class_namespace_set_item(vm, object, Value::intern_string(name), value); }
ORVIK_SETATTR_ARM(Instance) {
    if (auto refused = frozen_assignment_error(vm, object, vm.string_text(name))) {
        vm.heap.release(value);
        return std::unexpected(std::move(*refused));
    }
    return instance_setattr(vm, object, name, value);
}
ORVIK_SETATTR_ARM(Module) { return module_setattr(vm, object.entry()->data<Module>(), name, value); }
ORVIK_SETATTR_ARM(HashObject) { return std::unexpected(hash_setattr(vm, object, vm.string_text(name), value)); }
ORVIK_SETATTR_ARM(Csv) { return csv_setattr(vm, object, vm.string_text(name), value); }
ORVIK_SETATTR_ARM(Decimal) { return decimal_setattr(vm, object, vm.string_text(name), value); }
ORVIK_SETATTR_ARM(DecimalContext) { return context_setattr(vm, object, vm.string_text(name), value); }
#undef ORVIK_SETATTR_ARM

static_assert(kArmsAgree<SetAttrArm, kind_op::SetAttr>);

}  // namespace

std::expected<void, RunError> py_setattr(VM& vm, const Value& object, StringId name, Value value) {
    return dispatch_view_kind(view_kind_of(object), [&]<ValueViewKind K>() {
        return SetAttrArm<K>::run(vm, object, name, value);
    });
}

}  // namespace orvik
