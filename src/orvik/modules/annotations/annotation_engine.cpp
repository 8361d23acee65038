#include "orvik/modules/annotations/annotation_engine.h"

#include <cmath>
#include <string>
#include <variant>

#include <fmt/format.h>

#include "orvik/builtins/builtins.h"
#include "orvik/builtins/frozen_helpers.h"
#include "orvik/bytecode/function_record.h"
#include "orvik/bytecode/vm/call_annotations.h"
#include "orvik/bytecode/vm/function_callee.h"
#include "orvik/bytecode/vm/loop_services.h"
#include "orvik/bytecode/vm/native_calls.h"
#include "orvik/errors/exception_private.h"
#include "orvik/heap/heap.h"
#include "orvik/heap/release.h"
#include "orvik/modules/module_functions.h"
#include "orvik/objects/builtin_type.h"
#include "orvik/objects/str_table.h"
#include "orvik/repr/repr.h"
#include "orvik/runtime/static_strings.h"
#include "orvik/types/class.h"
#include "orvik/types/dict.h"
#include "orvik/types/function.h"
#include "orvik/types/tuple.h"
#include "orvik_types/os_call.h"

namespace orvik {

namespace {

// What an object's annotations come from.
namespace source {
struct Function {
    FunctionCallee callee;  // borrowed from the function value
};
struct Class {
    HeapId cls;
};
struct Host {
    types::os::GetTypeHints call;
};
struct Empty {};
struct NotAnnotatable {};
}  // namespace source
using HintSource = std::variant<source::Function, source::Class, source::Host, source::Empty, source::NotAnnotatable>;

// Bound methods and cache wrappers are looked through to the function they hold.
HintSource hint_source(VM& vm, Value value) {
    for (;;) {
        if (std::optional<FunctionCallee> f = as_function_callee(value)) return source::Function{*f};
        if (!value.is_ref()) return value_is_callable(vm, value) ? HintSource(source::Empty{}) : source::NotAnnotatable{};
        HeapEntry* e = value.entry();
        switch (e->kind()) {
            case HeapKind::BoundMethod: value = e->data<BoundMethod>().func; continue;
            case HeapKind::LruCache: {
                const Value& wrapped = e->data<LruCache>().wrapped;
                if (!wrapped.is_present()) return source::Empty{};
                value = wrapped;
                continue;
            }
            case HeapKind::Class: return source::Class{value.heap_id()};
            case HeapKind::ExtFunction:
                return source::Host{{types::os::TypeHintsFunction{std::string(e->data<ExtFunction>().name.view())}}};
            case HeapKind::HostClassType:
                return source::Host{{types::os::TypeHintsClass{e->data<HostClassType>().identity}}};
            case HeapKind::Module: return source::Empty{};
            default:
                return value_is_callable(vm, value) ? HintSource(source::Empty{}) : source::NotAnnotatable{};
        }
    }
}

// The value under a static name in the class's own namespace (a new reference); None counts as
// absent.
std::optional<Value> own_member(VM& vm, HeapId cls, StaticStrings name) {
    const StringId key = vm.interns.intern_static(sid(name));
    const Class& c = vm.heap.get_entry(cls).data<Class>();
    std::optional<Value> v = find_str_value(c.namespace_, key, vm.heap, vm.interns);
    if (!v || v->is_none()) return std::nullopt;
    return clone_value(*v, vm.heap);
}

bool has_own_member(VM& vm, HeapId cls, StaticStrings name) {
    const StringId key = vm.interns.intern_static(sid(name));
    const Class& c = vm.heap.get_entry(cls).data<Class>();
    return find_str_value(c.namespace_, key, vm.heap, vm.interns).has_value();
}

// The first of two static names the class's own namespace holds, the second read only when the
// first is not there at all; None counts as absent.
std::optional<Value> own_member_or(VM& vm, HeapId cls, StaticStrings first, StaticStrings second) {
    return own_member(vm, cls, has_own_member(vm, cls, first) ? first : second);
}

Value optional_ref(VM& vm, std::optional<HeapId> id) { return id ? vm.heap.new_ref(*id) : Value::none(); }

std::string_view caller_name(const AnnotationRequest& request) {
    return request.task == AnnotationTask::TypeHints ? "get_type_hints" : "get_annotations";
}

// The helper's sources of one object, owned until the frame takes them.
struct Sources {
    Value annotate = Value::none();
    Value stored = Value::none();
    Value classdict = Value::none();
};

CallOutcome start_helper(VM& vm, const Value& owner, Sources sources, Value scope_globals, Value scope_locals,
                         bool globals_first, const AnnotationRequest& request, bool is_class) {
    const Value scope_items[3] = {scope_globals, scope_locals, Value::boolean(globals_first)};
    const Value scopes = allocate_tuple(scope_items, vm.heap);
    const Value args[29] = {clone_value(owner, vm.heap),
                            sources.annotate,
                            sources.stored,
                            sources.classdict,
                            scopes,
                            Value::integer(static_cast<int64_t>(request.format)),
                            Value::integer(static_cast<int64_t>(request.task)),
                            Value::boolean(request.include_extras),
                            Value::boolean(is_class),
                            frozen_operation(FrozenFunction::CallAnnotate),
                            is_class ? frozen_operation(FrozenFunction::CacheClassAnnotations) : Value::none(),
                            frozen_operation(FrozenFunction::EvalHint),
                            frozen_operation(FrozenFunction::AliasWith),
                            builtin_type_value(Type::ForwardRef),
                            frozen_operation(FrozenFunction::TypeRepr),
                            builtin_function_value(Builtins::Isinstance),
                            builtin_function_value(Builtins::Len),
                            builtin_type_value(Type::Str),
                            builtin_type_value(Type::Tuple),
                            builtin_type_value(Type::Dict),
                            builtin_function_value(Builtins::Repr),
                            builtin_type_value(Type::GenericAlias),
                            Value::marker(sid(StaticStrings::Literal)),
                            builtin_type_value(Type::Union),
                            builtin_type_value(Type::NoneType),
                            builtin_type_value(Type::Exception),
                            builtin_type_value(Type::NotImplementedError),
                            builtin_type_value(Type::SyntaxError),
                            builtin_type_value(Type::ValueError)};
    return setup_frozen_call(vm, FrozenFunctionKind::GetAnnotations, args);
}

CallOutcome function_annotations_of(VM& vm, const Value& owner, const source::Function& f,
                                    const AnnotationRequest& request) {
    if (!vm.function_record(f.callee.function).annotate) return CallResult(vm.heap.allocate_value(Dict{}));
    Sources sources;
    sources.annotate = function_annotate_value(vm, f.callee);
    const Value globals =
        request.globalns ? vm.heap.new_ref(*request.globalns) : optional_ref(vm, f.callee.globals);
    return start_helper(vm, owner, sources, globals, optional_ref(vm, request.localns), false, request, false);
}

CallOutcome class_annotations_of(VM& vm, const Value& owner, HeapId cls, const AnnotationRequest& request) {
    std::optional<Value> stored =
        own_member_or(vm, cls, StaticStrings::DunderAnnotations, StaticStrings::DunderAnnotationsCache);
    std::optional<Value> annotate =
        own_member_or(vm, cls, StaticStrings::DunderAnnotateFunc, StaticStrings::DunderAnnotate);
    const auto release_sources = [&] {
        if (stored) vm.heap.release(*stored);
        if (annotate) vm.heap.release(*annotate);
    };
    if (!stored && !annotate) return CallResult(vm.heap.allocate_value(Dict{}));
    if (stored && !is_kind(*stored, HeapKind::Dict)) {
        release_sources();
        auto shown = py_repr_text(vm, owner);
        if (!shown) return std::unexpected(std::move(shown.error()));
        return std::unexpected(value_error(fmt::format("{}.__annotations__ is neither a dict nor None", *shown)));
    }
    std::expected<Value, RunError> classdict = class_namespace_copy(vm, cls);
    if (!classdict) {
        release_sources();
        return std::unexpected(std::move(classdict.error()));
    }
    Sources sources;
    sources.annotate = annotate.value_or(Value::none());
    sources.stored = stored.value_or(Value::none());
    sources.classdict = *classdict;
    const bool globals_first = request.task == AnnotationTask::TypeHints && !request.globalns && !request.localns;
    const Value locals = request.localns ? vm.heap.new_ref(*request.localns) : clone_value(*classdict, vm.heap);
    return start_helper(vm, owner, sources, optional_ref(vm, request.globalns), locals, globals_first, request, true);
}

}  // namespace

std::expected<AnnotationFormat, RunError> parse_annotation_format(VM& vm, const Value& format, bool allow_none) {
    if (allow_none && format.is_none()) return AnnotationFormat::Value;
    std::optional<int64_t> n;
    if (format.is_int()) n = format.as_int();
    else if (format.is(ValueKind::Bool)) n = format.as_bool() ? 1 : 0;
    else if (format.is(ValueKind::Float)) {
        const double d = format.as_float();
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 16) n = static_cast<int64_t>(d);
    }
    if (n == 1) return AnnotationFormat::Value;
    if (n == 3) return AnnotationFormat::ForwardRef;
    if (n == 4) return AnnotationFormat::String;
    if (n == 2) return std::unexpected(value_error("The VALUE_WITH_FAKE_GLOBALS format is for internal use only"));
    auto text = py_repr_text(vm, format);
    if (!text) return std::unexpected(std::move(text.error()));
    return std::unexpected(value_error(fmt::format("Unsupported format {}", *text)));
}

std::expected<std::optional<HeapId>, RunError> optional_dict_argument(VM& vm, const Value& value,
                                                                        std::string_view function,
                                                                        std::string_view parameter) {
    if (value.is_none()) return std::nullopt;
    if (is_kind(value, HeapKind::Dict)) return value.heap_id();
    return std::unexpected(RunError::exc(
        ExcType::TypeError, fmt::format("{}() {} must be a dict, not {}", function, parameter, value_type_name(vm, value))));
}

std::optional<HeapId> hint_source_class(VM& vm, const Value& value) {
    const HintSource source = hint_source(vm, value);
    if (const auto* cls = std::get_if<source::Class>(&source)) return cls->cls;
    return std::nullopt;
}

CallOutcome collect_annotations(VM& vm, const Value& target, const AnnotationRequest& request) {
    HintSource source = hint_source(vm, target);
    if (std::holds_alternative<source::NotAnnotatable>(source)) {
        auto shown = py_repr_text(vm, target);
        if (!shown) return std::unexpected(std::move(shown.error()));
        return std::unexpected(RunError::exc(ExcType::TypeError, fmt::format("{} does not have annotations", *shown)));
    }
    if (std::holds_alternative<source::Empty>(source)) return CallResult(vm.heap.allocate_value(Dict{}));
    if (auto* host = std::get_if<source::Host>(&source)) {
        if (request.format == AnnotationFormat::String)
            return std::unexpected(RunError::exc(
                ExcType::NotImplementedError,
                fmt::format("{}() format=Format.STRING is not supported for host functions and classes", caller_name(request))));
        return CallResult(call_result::OsCall{types::OsFunction(std::move(host->call))});
    }
    if (auto* cls = std::get_if<source::Class>(&source)) return class_annotations_of(vm, target, cls->cls, request);
    return function_annotations_of(vm, target, std::get<source::Function>(source), request);
}

}  // namespace orvik
