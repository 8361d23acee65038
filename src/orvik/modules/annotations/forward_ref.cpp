#include "orvik/modules/annotations/forward_ref.h"

#include <cmath>
#include <vector>

#include <fmt/format.h>

#include "orvik/args/arg_errors.h"
#include "orvik/args/bind_native.h"
#include "orvik/builtins/frozen_helpers.h"
#include "orvik/bytecode/vm/loop_services.h"
#include "orvik/bytecode/vm/name_context.h"
#include "orvik/bytecode/vm/native_calls.h"
#include "orvik/errors/exception_private.h"
#include "orvik/heap/heap.h"
#include "orvik/heap/release.h"
#include "orvik/modules/annotations/stringify.h"
#include "orvik/modules/imports/module_registry.h"
#include "orvik/modules/imports/standard_lib.h"
#include "orvik/modules/module_functions.h"
#include "orvik/objects/builtin_type.h"
#include "orvik/objects/class_object.h"
#include "orvik/objects/traits.h"
#include "orvik/operators/operators.h"
#include "orvik/repr/repr.h"
#include "orvik/runtime/resource.h"
#include "orvik/runtime/static_strings.h"
#include "orvik/source/source_entry.h"
#include "orvik/types/class.h"
#include "orvik/types/dict.h"
#include "orvik/types/str.h"
#include "orvik/types/str_value.h"
#include "orvik/types/module.h"
#include "orvik/types/table_copy.h"
#include "orvik/types/tuple.h"
#include "orvik/types/typing.h"
#include "orvik_platform/panic.h"
#include "orvik_types/unicode.h"
#include "ucd/ucd.h"

namespace orvik {

namespace {

constexpr uint8_t kTuplePrecedence = 0;

bool is_true(const Value& v) { return v.is(ValueKind::Bool) && v.as_bool(); }

std::expected<bool, RunError> truth(VM& vm, const Value& v) {
    if (v.is(ValueKind::Bool)) return v.as_bool();
    if (v.is_int()) return v.as_int() != 0;
    if (v.is_none()) return false;
    return py_bool(vm, v);
}

// The values of a service call that takes exactly `count` positional arguments, owned until the
// service is done with them.
class ServiceArgs {
public:
    ServiceArgs(Heap& heap) : heap_(heap) {}
    ~ServiceArgs() {
        for (const Value& v : values_) heap_.release(v);
    }
    ServiceArgs(const ServiceArgs&) = delete;
    ServiceArgs& operator=(const ServiceArgs&) = delete;

    std::optional<RunError> take(std::string_view name, size_t count, ArgValues&& args) {
        auto positional = std::move(args).positional_only(name, heap_);
        if (!positional) return std::move(positional.error());
        for (const Value& v : positional->remaining()) values_.push_back(v);
        positional->advance(positional->size());
        if (values_.size() != count) return type_error_arg_count(name, count, values_.size());
        return std::nullopt;
    }
    const Value& operator[](size_t i) const { return values_[i]; }

private:
    Heap& heap_;
    std::vector<Value> values_;
};

// The text of a hint as eval reads its first argument: a str's text, the UTF-8 of bytes.
std::expected<std::string, RunError> hint_text(VM& vm, const Value& source) {
    if (std::optional<std::string_view> text = str_value_text(source, vm.heap, vm.interns)) return std::string(*text);
    if (is_kind(source, HeapKind::Bytes)) return source.entry()->data<Bytes>().bytes;
    return std::unexpected(eval_exec_source_type_error("eval"));
}

bool is_identifier_text(std::string_view text) {
    if (text.empty()) return false;
    size_t pos = 0;
    const char32_t first = types::decode_utf8_valid(text, pos);
    if (!(first == '_' || ucd::is_xid_start(first))) return false;
    while (pos < text.size())
        if (!ucd::is_xid_continue(types::decode_utf8_valid(text, pos))) return false;
    return true;
}

Value optional_dict(const Value& v, VM& vm) { return is_kind(v, HeapKind::Dict) ? clone_value(v, vm.heap) : Value::none(); }

// The globals of the module a reference names (`module=`): the namespace of a module the run
// imported, None for "__main__", a copy of a standard module's namespace; nothing for any other
// value, and the reference's own globals are used.
std::expected<std::optional<Value>, RunError> module_globals(VM& vm, const Value& module) {
    const std::optional<std::string_view> name = str_value_text(module, vm.heap, vm.interns);
    if (!name) return std::nullopt;
    if (std::optional<Value> found = registry_lookup(vm, *name)) {
        HeapGuard<Value> held(*found, vm.heap);
        if (const Module* m = held->entry()->data_if<Module>(); m && m->file)
            return std::optional<Value>(vm.heap.new_ref(m->file->namespace_id));
    }
    if (*name == "__main__") return std::optional<Value>(Value::none());
    const std::optional<StandardLib> lib = standard_lib_from_name(*name);
    if (!lib) return std::nullopt;
    HeapGuard<Value> created(Value::ref(&vm.heap.get_entry(create_standard_lib(*lib, vm))), vm.heap);
    const Module* m = created->entry()->data_if<Module>();
    if (!m) platform::panic("StandardLib::create allocates a module");
    std::expected<DictStorage, RunError> table = clone_checked(m->attrs, vm.heap);
    if (!table) return std::unexpected(std::move(table.error()));
    Dict dict;
    dict.table = std::move(*table);
    dict.contains_refs = true;
    return std::optional<Value>(vm.heap.allocate_value(std::move(dict)));
}

// The format argument of evaluate: 1, 3 or 4 given as an int, a bool or an integral float of
// magnitude below 16; NotImplementedError with its repr otherwise.
std::expected<int64_t, RunError> evaluate_format(VM& vm, const Value& format) {
    std::optional<int64_t> n;
    if (format.is_int()) n = format.as_int();
    else if (format.is(ValueKind::Bool)) n = format.as_bool() ? 1 : 0;
    else if (format.is(ValueKind::Float)) {
        const double d = format.as_float();
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 16) n = static_cast<int64_t>(d);
    }
    if (n && (*n == 1 || *n == 3 || *n == 4)) return *n;
    auto text = py_repr_text(vm, format);
    if (!text) return std::unexpected(std::move(text.error()));
    return std::unexpected(RunError::exc(ExcType::NotImplementedError, std::move(*text)));
}

}  // namespace

std::optional<RunError> forward_ref_text_error(std::string_view text) {
    size_t start = 0;
    bool decided = false;
    while (!decided && start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (end < text.size() && line.ends_with('\r')) line.remove_suffix(1);
        bool indented = false;
        for (const char c : line) {
            if (c == ' ' || c == '\t') {
                indented = true;
                continue;
            }
            if (c == '\f') {
                indented = false;
                continue;
            }
            if (c == '#') break;
            if (indented) return forward_ref_syntax_error(text);
            decided = true;
            break;
        }
        start = end + 1;
    }
    if (text.find('\0') != std::string_view::npos) return forward_ref_syntax_error(text);
    return std::nullopt;
}

CallOutcome forward_ref_new(VM& vm, ArgValues&& args) {
    using P = NativeParam;
    static const NativeSignature signature = NativeSignature::make(
        "ForwardRef", ArgErrorStyle::Python,
        {P::positional("arg", true), P::keyword_only("module"), P::keyword_only("owner"), P::keyword_only("is_argument"),
         P::keyword_only("is_class")});
    auto bound = bind_native_values(signature, std::move(args), vm);
    if (!bound) return std::unexpected(std::move(bound.error()));
    std::vector<HeapGuard<Value>> held;
    held.reserve(5);
    for (size_t i = 0; i < 5; ++i) held.emplace_back((*bound)[i].value_or(Value::absent()), vm.heap);
    if (!(*bound)[0]) return std::unexpected(missing_argument_error(signature, 0));
    const std::optional<std::string_view> text = str_value_text(held[0].get(), vm.heap, vm.interns);
    if (!text) {
        auto shown = py_repr_text(vm, held[0].get());
        if (!shown) return std::unexpected(std::move(shown.error()));
        return std::unexpected(type_error(fmt::format("Forward reference must be a string -- got {}", *shown)));
    }
    const auto flag = [&](size_t i, bool fallback) -> std::expected<bool, RunError> {
        return held[i].get().is_present() ? truth(vm, held[i].get()) : fallback;
    };
    auto is_argument = flag(3, true);
    if (!is_argument) return std::unexpected(std::move(is_argument.error()));
    auto is_class = flag(4, false);
    if (!is_class) return std::unexpected(std::move(is_class.error()));
    ForwardRef ref;
    ref.arg = RcStr(*text);
    ref.values[0] = Value::none();
    ref.values[1] = held[2].get().is_present() ? held[2].take() : Value::none();
    ref.values[2] = Value::boolean(*is_class);
    ref.module = held[1].get().is_present() ? held[1].take() : Value::none();
    ref.is_argument = *is_argument;
    ref.owner_derived = true;
    ref.precedence = is_identifier_text(*text) ? ForwardRef::kAtom : kTuplePrecedence;
    return CallResult(vm.heap.allocate_value(std::move(ref)));
}

std::optional<Value> forward_ref_getattr(VM& vm, const Value& fwd, std::string_view name) {
    const ForwardRef& f = fwd.entry()->data<ForwardRef>();
    if (name == "__forward_arg__") return str_value_from_slice(f.arg.view(), vm.heap);
    if (name == "__forward_module__") return clone_value(f.module, vm.heap);
    if (name == "__owner__") return f.values[1].is_present() ? clone_value(f.values[1], vm.heap) : Value::none();
    if (name == "__forward_is_argument__") return Value::boolean(f.is_argument);
    if (name == "__forward_is_class__") return Value::boolean(f.is_class());
    // While annotations are stringified, any other attribute is the text of the access.
    return forward_ref_attribute(vm, fwd, name);
}

CallOutcome forward_ref_method(VM& vm, const Value& fwd, const StrKey& name, ArgValues&& args) {
    if (name.as_str(vm.interns) != "evaluate") {
        if (std::optional<std::expected<Value, RunError>> text =
                forward_ref_method_call(vm, fwd, name.as_str(vm.interns), args)) {
            if (!*text) return std::unexpected(std::move(text->error()));
            return CallResult(**text);
        }
        drop_with_heap(std::move(args), vm.heap);
        return std::unexpected(attribute_error_no_attribute("ForwardRef", name.as_str(vm.interns)));
    }
    using P = NativeParam;
    static const NativeSignature signature = NativeSignature::make(
        "ForwardRef.evaluate", ArgErrorStyle::Python,
        {P::keyword_only("globals"), P::keyword_only("locals"), P::keyword_only("type_params"), P::keyword_only("owner"),
         P::keyword_only("format")});
    auto bound = bind_native_values(signature, std::move(args), vm);
    if (!bound) return std::unexpected(std::move(bound.error()));
    std::vector<HeapGuard<Value>> held;
    held.reserve(5);
    for (size_t i = 0; i < 5; ++i) held.emplace_back((*bound)[i].value_or(Value::none()), vm.heap);
    auto format = evaluate_format(vm, (*bound)[4] ? held[4].get() : Value::integer(1));
    if (!format) return std::unexpected(std::move(format.error()));
    const ForwardRef& f = fwd.entry()->data<ForwardRef>();
    if (*format == 4) return CallResult(str_value_from_slice(f.arg.view(), vm.heap));
    for (size_t i = 0; i < 2; ++i) {
        const Value& v = held[i].get();
        if (!v.is_none() && !is_kind(v, HeapKind::Dict))
            return std::unexpected(type_error(fmt::format("ForwardRef.evaluate() {} must be a dict, not {}",
                                                          i == 0 ? "globals" : "locals", value_type_name(vm, v))));
    }
    // Without globals: those of the module it names, else those it was made under (none for the
    // constructor's).
    Value globals = held[0].take();
    if (globals.is_none()) {
        std::expected<std::optional<Value>, RunError> named = module_globals(vm, f.module);
        if (!named) return std::unexpected(std::move(named.error()));
        globals = *named ? **named : optional_dict(f.values[0], vm);
    }
    const Value owner = !held[3].get().is_none() ? held[3].take()
                        : f.values[1].is_present() ? clone_value(f.values[1], vm.heap)
                                                   : Value::none();
    const Value helper_args[12] = {clone_value(fwd, vm.heap),
                                   str_value_from_slice(f.arg.view(), vm.heap),
                                   globals,
                                   held[1].take(),
                                   owner,
                                   Value::boolean(f.is_class()),
                                   Value::boolean(*format == 3),
                                   frozen_operation(FrozenFunction::EvalHint),
                                   builtin_type_value(Type::ForwardRef),
                                   builtin_function_value(Builtins::Isinstance),
                                   builtin_type_value(Type::Exception),
                                   builtin_type_value(Type::SyntaxError)};
    return setup_frozen_call(vm, FrozenFunctionKind::ForwardRefEvaluate, helper_args);
}

// eval_hint(source, globals, locals, globals_first, forward_ref, missing, owner, is_class): the
// hint's text compiled once per kind of namespace and run as an eval under its own scopes.
CallOutcome frozen_eval_hint(VM& vm, ArgValues&& args) {
    ServiceArgs a(vm.heap);
    if (auto e = a.take("eval_hint", 8, std::move(args))) return std::unexpected(std::move(*e));
    if (!a[5].is_int()) ORVIK_UNREACHABLE("frozen code passes the name mode as an int");
    const int64_t missing = a[5].as_int();
    auto text = hint_text(vm, a[0]);
    if (!text) return std::unexpected(std::move(text.error()));
    const bool forward_ref = is_true(a[4]);
    if (forward_ref) {
        if (auto e = forward_ref_text_error(*text)) return std::unexpected(std::move(*e));
    } else if (text->find('\0') != std::string::npos) {
        return std::unexpected(RunError::exc(ExcType::SyntaxError, "source code string cannot contain null bytes"));
    }
    NameContext::Scopes scopes;
    if (is_kind(a[1], HeapKind::Dict)) {
        scopes.globals = a[1].heap_id();
        vm.heap.inc_ref(*scopes.globals);
    }
    if (is_kind(a[2], HeapKind::Dict)) {
        scopes.locals = a[2].heap_id();
        vm.heap.inc_ref(*scopes.locals);
    }
    if (missing != 0) {
        scopes.name_mode = 1;
        scopes.is_class = is_true(a[7]);
        scopes.stringify_all = missing == 2;
        scopes.owner = clone_value(a[6], vm.heap);
    }
    scopes.globals_first = is_true(a[3]);
    const uint8_t mode = scopes.globals ? kOwnNamespace : scopes.locals ? kLocalsBesideModule : kModuleNamespace;
    NameContext* context = new NameContext{scopes};
    if (std::optional<FunctionId> cached = vm.interns.cached_eval(mode, *text)) {
        if (auto pushed = vm.push_namespace_frame(*cached, context); !pushed) return std::unexpected(std::move(pushed.error()));
        return CallResult(FramePushed{});
    }
    auto pushed = parse_source(vm, SourceKind::Eval, RcStr(*text), mode, context);
    if (!pushed) {
        if (forward_ref && pushed.error().is_catchable() && pushed.error().exc_type() == ExcType::SyntaxError)
            return std::unexpected(forward_ref_syntax_error(*text));
        return std::unexpected(std::move(pushed.error()));
    }
    return CallResult(FramePushed{});
}

// alias_with(alias, resolved, include_extras): a generic alias over resolved arguments. An
// Annotated alias gives its resolved first argument alone, or with include_extras a new alias
// that keeps the metadata.
CallOutcome frozen_alias_with(VM& vm, ArgValues&& args) {
    ServiceArgs a(vm.heap);
    if (auto e = a.take("alias_with", 3, std::move(args))) return std::unexpected(std::move(*e));
    if (!is_kind(a[0], HeapKind::GenericAlias)) ORVIK_UNREACHABLE("frozen code passes a generic alias");
    const GenericAlias& alias = a[0].entry()->data<GenericAlias>();
    const Value origin = alias.origin;
    const Value alias_args = alias.args;
    const Value& resolved = a[1];
    const auto new_alias = [&](Value arguments) {
        return CallResult(vm.heap.allocate_value(GenericAlias{clone_value(origin, vm.heap), arguments}));
    };
    if (origin.is(ValueKind::Marker) && origin.marker_id() == static_string_lookup("Annotated")) {
        if (!is_kind(resolved, HeapKind::Tuple) || resolved.entry()->data<Tuple>().size() == 0)
            ORVIK_UNREACHABLE("frozen code passes the resolved args as a tuple");
        const Value first = clone_value(resolved.entry()->data<Tuple>().items()[0], vm.heap);
        if (!is_true(a[2])) return CallResult(first);
        if (!is_kind(alias_args, HeapKind::Tuple)) ORVIK_UNREACHABLE("GenericAlias::args is always a tuple");
        const std::span<const Value> metadata = alias_args.entry()->data<Tuple>().items();
        if (auto violation = vm.heap.tracker().check_memory(metadata.size() * sizeof(Value))) {
            vm.heap.release(first);
            return std::unexpected(resource_error_into_exception(*violation));
        }
        std::vector<Value> items{first};
        for (size_t i = 1; i < metadata.size(); ++i) items.push_back(clone_value(metadata[i], vm.heap));
        return new_alias(allocate_tuple(items, vm.heap));
    }
    bool equal = is_identical(resolved, alias_args);
    if (!equal) {
        auto compared = py_eq_bool(vm, resolved, alias_args);
        if (!compared) return std::unexpected(std::move(compared.error()));
        equal = *compared;
    }
    if (equal) return CallResult(clone_value(a[0], vm.heap));
    if (is_kind(resolved, HeapKind::Tuple)) return new_alias(clone_value(resolved, vm.heap));
    const Value one = clone_value(resolved, vm.heap);
    return new_alias(allocate_tuple(std::span<const Value>(&one, 1), vm.heap));
}

// type_repr(value): a value as annotation text.
CallOutcome frozen_type_repr(VM& vm, ArgValues&& args) {
    ServiceArgs a(vm.heap);
    if (auto e = a.take("type_repr", 1, std::move(args))) return std::unexpected(std::move(*e));
    const Value& v = a[0];
    if (v.is(ValueKind::Ellipsis)) return CallResult(str_value_from_slice("...", vm.heap));
    if (std::optional<Type> t = as_builtin_type(v)) return CallResult(str_value_from_slice(type_name(*t), vm.heap));
    if (is_kind(v, HeapKind::Class)) return CallResult(str_value_from_slice(class_name(vm, v.heap_id()), vm.heap));
    if (is_kind(v, HeapKind::NamedTupleClass))
        return CallResult(str_value_from_slice(v.entry()->data<NamedTupleClass>().name.view(), vm.heap));
    if (is_kind(v, HeapKind::HostClassType))
        return CallResult(str_value_from_slice(v.entry()->data<HostClassType>().name.view(), vm.heap));
    auto text = py_repr_text(vm, v);
    if (!text) return std::unexpected(std::move(text.error()));
    return CallResult(str_value_from_string(std::move(*text), vm.heap));
}

}  // namespace orvik
