// The functions of the typing and annotationlib modules. get_type_hints validates its arguments,
// honours a class's own `__no_type_check__` and asks the annotation engine for the type-hint
// pass; annotationlib.get_annotations asks it for the annotations as they are (or with their
// strings evaluated); cast and assert_type hand their value back; assert_never always raises.
#include <fmt/format.h>

#include <array>

#include "orvik/args/bind_native.h"
#include "orvik/bytecode/vm/loop_services.h"
#include "orvik/bytecode/vm/native_calls.h"
#include "orvik/bytecode/vm/vm.h"
#include "orvik/heap/heap.h"
#include "orvik/heap/release.h"
#include "orvik/modules/annotations/annotation_engine.h"
#include "orvik/modules/module_functions.h"
#include "orvik/objects/str_table.h"
#include "orvik/repr/repr.h"
#include "orvik/types/class.h"
#include "orvik/types/dict.h"
#include "orvik_platform/panic.h"

namespace orvik {

namespace {

// The bound values of one call, released when the call is done with them.
template <size_t N>
class AnnotationArgs {
public:
    AnnotationArgs(NativeArgValues&& values, Heap& heap) : heap_(heap) {
        for (size_t i = 0; i < N; ++i) values_[i] = values[i].value_or(Value::absent());
    }
    ~AnnotationArgs() {
        for (const Value& v : values_)
            if (v.is_present()) heap_.release(v);
    }
    AnnotationArgs(const AnnotationArgs&) = delete;
    AnnotationArgs& operator=(const AnnotationArgs&) = delete;

    bool given(size_t i) const { return values_[i].is_present(); }
    const Value& operator[](size_t i) const { return values_[i]; }
    // The value, or None when it was not given.
    Value or_none(size_t i) const { return given(i) ? values_[i] : Value::none(); }
    Value take(size_t i) { return std::exchange(values_[i], Value::absent()); }

private:
    Heap& heap_;
    std::array<Value, N> values_;
};

// A class's own `__no_type_check__`, its bases not searched: whether it is set and true.
std::expected<bool, RunError> no_type_check(VM& vm, HeapId cls) {
    static const StrKeyText key = str_key_of_text("__no_type_check__");
    const Class& c = vm.heap.get_entry(cls).data<Class>();
    std::optional<Value> flag = find_str_value(c.namespace_, key, vm.heap, vm.interns);
    if (!flag) return false;
    return py_bool(vm, *flag);
}

// get_type_hints(obj, globalns=None, localns=None, include_extras=False, *, format=None)
CallOutcome get_type_hints(VM& vm, ArgValues&& args) {
    using P = NativeParam;
    static const NativeSignature signature = NativeSignature::make(
        "get_type_hints", ArgErrorStyle::Python,
        {P::positional("obj", true), P::positional("globalns", false), P::positional("localns", false),
         P::positional("include_extras", false), P::keyword_only("format")});
    auto bound = bind_native_values(signature, std::move(args), vm);
    if (!bound) return std::unexpected(std::move(bound.error()));
    AnnotationArgs<5> a(std::move(*bound), vm.heap);
    if (!a.given(0)) return std::unexpected(missing_argument_error(signature, 0));
    if (std::optional<HeapId> cls = hint_source_class(vm, a[0])) {
        auto skip = no_type_check(vm, *cls);
        if (!skip) return std::unexpected(std::move(skip.error()));
        if (*skip) return CallResult(vm.heap.allocate_value(Dict{}));
    }
    AnnotationRequest request;
    request.task = AnnotationTask::TypeHints;
    auto format = parse_annotation_format(vm, a.or_none(4), true);
    if (!format) return std::unexpected(std::move(format.error()));
    request.format = *format;
    auto globalns = optional_dict_argument(vm, a.or_none(1), "get_type_hints", "globalns");
    if (!globalns) return std::unexpected(std::move(globalns.error()));
    auto localns = optional_dict_argument(vm, a.or_none(2), "get_type_hints", "localns");
    if (!localns) return std::unexpected(std::move(localns.error()));
    request.globalns = *globalns;
    request.localns = *localns;
    if (a.given(3)) {
        auto include_extras = py_bool(vm, a[3]);
        if (!include_extras) return std::unexpected(std::move(include_extras.error()));
        request.include_extras = *include_extras;
    }
    return collect_annotations(vm, a[0], request);
}

// cast(typ, val) and assert_type(val, typ, /): the value, unchanged.
CallOutcome pass_value_through(VM& vm, ArgValues&& args, bool is_cast) {
    using P = NativeParam;
    static const NativeSignature cast_signature = NativeSignature::make(
        "cast", ArgErrorStyle::Python, {P::positional("typ", true), P::positional("val", true)});
    static const NativeSignature assert_type_signature = NativeSignature::make(
        "assert_type", ArgErrorStyle::Python, {P::positional_only("val", true), P::positional_only("typ", true)});
    const NativeSignature& signature = is_cast ? cast_signature : assert_type_signature;
    auto bound = bind_native_values(signature, std::move(args), vm);
    if (!bound) return std::unexpected(std::move(bound.error()));
    AnnotationArgs<2> a(std::move(*bound), vm.heap);
    for (size_t i = 0; i < 2; ++i)
        if (!a.given(i)) return std::unexpected(missing_argument_error(signature, i));
    return CallResult(a.take(is_cast ? 1 : 0));
}

// Whether eval_str=True may go with this format: it must equal 1 (True, 1 or 1.0).
bool is_format_value(const Value& format) {
    if (format.is(ValueKind::Bool)) return format.as_bool();
    if (format.is_int()) return format.as_int() == 1;
    if (format.is(ValueKind::Float)) return format.as_float() == 1.0;
    return false;
}

// get_annotations(obj, *, globals=None, locals=None, eval_str=False, format=Format.VALUE)
CallOutcome get_annotations(VM& vm, ArgValues&& args) {
    using P = NativeParam;
    static const NativeSignature signature = NativeSignature::make(
        "get_annotations", ArgErrorStyle::Python,
        {P::positional("obj", true), P::keyword_only("globals"), P::keyword_only("locals"), P::keyword_only("eval_str"),
         P::keyword_only("format")});
    auto bound = bind_native_values(signature, std::move(args), vm);
    if (!bound) return std::unexpected(std::move(bound.error()));
    AnnotationArgs<5> a(std::move(*bound), vm.heap);
    if (!a.given(0)) return std::unexpected(missing_argument_error(signature, 0));
    bool eval_str = false;
    if (a.given(3)) {
        auto truth = py_bool(vm, a[3]);
        if (!truth) return std::unexpected(std::move(truth.error()));
        eval_str = *truth;
    }
    const Value format_value = a.given(4) ? a[4] : Value::integer(1);
    if (eval_str && !is_format_value(format_value))
        return std::unexpected(
            RunError::exc(ExcType::ValueError, "eval_str=True is only supported with format=Format.VALUE"));
    AnnotationRequest request;
    request.include_extras = true;
    request.task = eval_str ? AnnotationTask::EvalStr : AnnotationTask::Plain;
    auto format = parse_annotation_format(vm, format_value, false);
    if (!format) return std::unexpected(std::move(format.error()));
    request.format = *format;
    auto globals = optional_dict_argument(vm, a.or_none(1), "get_annotations", "globals");
    if (!globals) return std::unexpected(std::move(globals.error()));
    auto locals = optional_dict_argument(vm, a.or_none(2), "get_annotations", "locals");
    if (!locals) return std::unexpected(std::move(locals.error()));
    request.globalns = *globals;
    request.localns = *locals;
    return collect_annotations(vm, a[0], request);
}

// assert_never(arg, /): AssertionError "Expected code to be unreachable, but got: {}" with the
// repr of `arg`, cut after 100 characters and then followed by "...".
CallOutcome assert_never(VM& vm, ArgValues&& args) {
    using P = NativeParam;
    static const NativeSignature signature =
        NativeSignature::make("assert_never", ArgErrorStyle::Python, {P::positional_only("arg", true, true)});
    auto bound = bind_native_values(signature, std::move(args), vm);
    if (!bound) return std::unexpected(std::move(bound.error()));
    HeapGuard<Value> arg(*(*bound)[0], vm.heap);
    // The repr through the 100-character writer: a cut text ends in "...", and an error raised
    // after the limit was reached is dropped for the cut text.
    auto shown = repr_chars_limited(vm, arg.get());
    if (!shown) return std::unexpected(std::move(shown.error()));
    return std::unexpected(
        RunError::exc(ExcType::AssertionError, fmt::format("Expected code to be unreachable, but got: {}", *shown)));
}

}  // namespace

CallOutcome dispatch_annotationlib(VM& vm, uint32_t, ArgValues&& args) { return get_annotations(vm, std::move(args)); }

CallOutcome dispatch_typing(VM& vm, uint32_t function, ArgValues&& args) {
    switch (static_cast<TypingFunction>(function)) {
        case TypingFunction::GetTypeHints: return get_type_hints(vm, std::move(args));
        case TypingFunction::Cast: return pass_value_through(vm, std::move(args), true);
        case TypingFunction::AssertType: return pass_value_through(vm, std::move(args), false);
        case TypingFunction::AssertNever: return assert_never(vm, std::move(args));
    }
    drop_with_heap(std::move(args), vm.heap);
    ORVIK_UNREACHABLE("typing has four functions");
}

}  // namespace orvik
