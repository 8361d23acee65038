// eval and exec: the argument checks, the choice of namespaces and the hand-over to the
// source entry, whose pushed frame delivers the call's value.
#include <fmt/format.h>

#include <algorithm>
#include <optional>

#include "orvik/args/bind_native.h"
#include "orvik/builtins/builtins.h"
#include "orvik/bytecode/vm/loop_services.h"
#include "orvik/bytecode/vm/namespaces.h"
#include "orvik/errors/exception_private.h"
#include "orvik/heap/heap.h"
#include "orvik/intern/interns.h"
#include "orvik/source/source_entry.h"
#include "orvik/types/dict.h"
#include "orvik/types/str.h"
#include "orvik/types/str_value.h"
#include "orvik_types/unicode.h"

namespace orvik {

namespace {

enum class Entry : uint8_t { Eval, Exec };

std::string_view entry_name(Entry e) { return e == Entry::Eval ? "eval" : "exec"; }

// Whether the frame runs eval or exec source (a "<module>" function under a scope context).
bool is_snippet_frame(const VM& vm, const CallFrame& frame) {
    return frame.function_id && frame.name_context &&
           std::holds_alternative<NameContext::Scopes>(frame.name_context->kind) &&
           vm.function_record(*frame.function_id).name == kModuleFrameName;
}

bool is_dict(Value v) { return v.is_ref() && v.entry()->kind() == HeapKind::Dict; }


// The position of the first byte that does not start a well-formed UTF-8 character.
std::optional<size_t> first_invalid_utf8(std::string_view bytes) {
    size_t pos = 0;
    while (pos < bytes.size()) {
        if (!types::decode_utf8(bytes, pos)) return pos;
    }
    return std::nullopt;
}

// The source argument as text (str as it stands, bytes decoded as UTF-8).
std::expected<RcStr, RunError> source_text(VM& vm, Entry entry, Value source) {
    if (std::optional<std::string_view> text = str_value_text(source, vm.heap, vm.interns)) return RcStr(*text);
    std::optional<std::string_view> bytes;
    if (source.is(ValueKind::InternBytes)) {
        bytes = vm.interns.get_bytes(source.bytes_id()).bytes;
    } else if (source.is_ref() && source.entry()->kind() == HeapKind::Bytes) {
        bytes = source.entry()->data<Bytes>().bytes;
    }
    if (!bytes) return std::unexpected(eval_exec_source_type_error(entry_name(entry)));
    if (std::optional<size_t> bad = first_invalid_utf8(*bytes)) {
        const size_t line = 1 + static_cast<size_t>(std::count(bytes->begin(), bytes->begin() + *bad, '\n'));
        return std::unexpected(RunError::exc(
            ExcType::SyntaxError,
            fmt::format("Non-UTF-8 code starting with '\\x{:02x}' on line {}, but no encoding declared; see "
                        "https://peps.python.org/pep-0263/ for details (<string>, line {})",
                        static_cast<unsigned char>((*bytes)[*bad]), line, line)));
    }
    return RcStr(*bytes);
}

std::expected<std::optional<HeapId>, RunError> globals_argument(VM& vm, Entry entry, Value globals) {
    if (globals.is_none()) return std::optional<HeapId>();
    if (is_dict(globals)) return std::optional<HeapId>(globals.heap_id());
    const std::string type = value_type_name(vm, globals);
    if (entry == Entry::Exec) return std::unexpected(type_error(fmt::format("exec() globals must be a dict, not {}", type)));
    static constexpr std::string_view kMappingLike[] = {"range", "str", "bytes", "list", "tuple", "deque"};
    const bool instance = globals.is_ref() && globals.entry()->kind() == HeapKind::Instance;
    if (!instance && std::find(std::begin(kMappingLike), std::end(kMappingLike), type) != std::end(kMappingLike))
        return std::unexpected(type_error("globals must be a real dict; try eval(expr, {}, mapping)"));
    return std::unexpected(type_error("globals must be a dict"));
}

std::expected<std::optional<HeapId>, RunError> locals_argument(VM& vm, Entry entry, Value locals) {
    if (locals.is_none()) return std::optional<HeapId>();
    if (is_dict(locals)) return std::optional<HeapId>(locals.heap_id());
    if (entry == Entry::Eval) return std::unexpected(type_error("locals must be a mapping"));
    return std::unexpected(
        type_error(fmt::format("locals must be a mapping or None, not {}", value_type_name(vm, locals))));
}

// The new frame's namespaces, chosen from the arguments and the caller's own namespace.
struct Namespaces {
    NameContext* context = nullptr;
    uint8_t kind = kModuleNamespace;
};

std::expected<Namespaces, RunError> choose_namespaces(VM& vm, std::optional<HeapId> globals,
                                                      std::optional<HeapId> locals) {
    NameContext::Scopes scopes;
    const auto owned = [&](std::optional<HeapId> dict) {
        if (dict) vm.heap.inc_ref(*dict);
        return dict;
    };
    const auto finish = [&](uint8_t kind) { return Namespaces{new NameContext{scopes}, kind}; };
    // A snapshot of the caller's locals when no locals dict was given.
    const auto locals_or_snapshot = [&](const CallFrame& caller) -> std::expected<void, RunError> {
        if (locals) {
            scopes.locals = owned(locals);
            return {};
        }
        auto snapshot = function_locals_snapshot(vm, caller);
        if (!snapshot) return std::unexpected(std::move(snapshot.error()));
        scopes.locals = snapshot->heap_id();
        return {};
    };

    if (globals) {
        scopes.globals = owned(globals);
        scopes.locals = owned(locals);
        return finish(kOwnNamespace);
    }
    const CallFrame& caller = python_caller_frame(vm);
    if (is_snippet_frame(vm, caller)) {
        const auto& s = std::get<NameContext::Scopes>(caller.name_context->kind);
        scopes.globals = owned(s.globals);
        scopes.locals = owned(locals ? locals : s.locals);
        if (scopes.globals) return finish(kOwnNamespace);
        return finish(scopes.locals ? kLocalsBesideModule : kModuleNamespace);
    }
    if (!caller.function_id) {
        scopes.locals = owned(locals);
        return finish(scopes.locals ? kLocalsBesideModule : kModuleNamespace);
    }
    // A function frame: its globals (a dict when the function was made under one), and its
    // locals as a snapshot.
    if (caller.name_context) scopes.globals = owned(caller.name_context->globals_dict());
    if (auto filled = locals_or_snapshot(caller); !filled) {
        if (scopes.globals) vm.heap.dec_ref(*scopes.globals);
        return std::unexpected(std::move(filled.error()));
    }
    return finish(scopes.globals ? kOwnNamespace : kLocalsBesideModule);
}

// The arguments of eval and exec, bound by position or keyword.
struct SourceCall {
    Value source = Value::none();
    Value globals = Value::none();
    Value locals = Value::none();
    Value closure = Value::none();
};

const NativeSignature& signature_of(Entry entry) {
    static const NativeSignature kEval = NativeSignature::make(
        "eval", ArgErrorStyle::Builtin,
        {NativeParam::positional_only("source", true), NativeParam::positional("globals", false),
         NativeParam::positional("locals", false)});
    static const NativeSignature kExec = NativeSignature::make(
        "exec", ArgErrorStyle::Builtin,
        {NativeParam::positional_only("source", true), NativeParam::positional("globals", false),
         NativeParam::positional("locals", false), NativeParam::keyword_only("closure")});
    return entry == Entry::Eval ? kEval : kExec;
}

std::expected<SourceCall, RunError> bind_source_call(VM& vm, Entry entry, ArgValues&& args) {
    // exec's closure is keyword-only: too many values are counted as positional ones.
    if (entry == Entry::Exec && args.positional_count() > 3) {
        const size_t given = args.positional_count();
        drop_with_heap(std::move(args), vm.heap);
        return std::unexpected(type_error_positional_count("exec", 3, given, false));
    }
    const NativeSignature& signature = signature_of(entry);
    ArgSlots slots(signature);
    if (auto bound = bind_native_args(signature, slots, std::move(args), vm); !bound) {
        drop_with_heap(std::move(slots), vm.heap);
        return std::unexpected(std::move(bound.error()));
    }
    std::optional<RunError> error = slots.take_error();
    if (!error && !slots.has(0)) error = missing_first_argument_error(signature);
    if (error) {
        drop_with_heap(std::move(slots), vm.heap);
        return std::unexpected(std::move(*error));
    }
    SourceCall call;
    Value* fields[] = {&call.source, &call.globals, &call.locals, &call.closure};
    for (size_t i = 0; i < slots.size(); ++i)
        if (std::optional<Value> v = slots.take(i)) *fields[i] = *v;
    drop_with_heap(std::move(slots), vm.heap);
    return call;
}

CallOutcome run_source(VM& vm, Entry entry, const SourceCall& call) {
    if (entry == Entry::Exec && !call.closure.is_none())
        return std::unexpected(type_error("closure can only be used when source is a code object"));
    auto text = source_text(vm, entry, call.source);
    if (!text) return std::unexpected(std::move(text.error()));
    auto globals = globals_argument(vm, entry, call.globals);
    if (!globals) return std::unexpected(std::move(globals.error()));
    auto locals = locals_argument(vm, entry, call.locals);
    if (!locals) return std::unexpected(std::move(locals.error()));
    if (text->view().find('\0') != std::string_view::npos)
        return std::unexpected(RunError::exc(ExcType::SyntaxError, "source code string cannot contain null bytes"));
    auto namespaces = choose_namespaces(vm, *globals, *locals);
    if (!namespaces) return std::unexpected(std::move(namespaces.error()));
    // A text eval compiled before for this kind of namespace runs its function again.
    if (entry == Entry::Eval) {
        if (std::optional<FunctionId> cached = vm.interns.cached_eval(namespaces->kind, text->view())) {
            if (auto pushed = vm.push_namespace_frame(*cached, namespaces->context); !pushed)
                return std::unexpected(std::move(pushed.error()));
            return CallResult(FramePushed{});
        }
    }
    auto pushed = parse_source(vm, entry == Entry::Eval ? SourceKind::Eval : SourceKind::Exec, std::move(*text),
                               namespaces->kind, namespaces->context);
    if (!pushed) return std::unexpected(std::move(pushed.error()));
    return CallResult(FramePushed{});
}

CallOutcome call_source_builtin(VM& vm, Entry entry, ArgValues&& args) {
    auto call = bind_source_call(vm, entry, std::move(args));
    if (!call) return std::unexpected(std::move(call.error()));
    CallOutcome outcome = run_source(vm, entry, *call);
    for (Value v : {call->source, call->globals, call->locals, call->closure}) vm.heap.release(v);
    return outcome;
}

}  // namespace

CallOutcome builtin_eval(VM& vm, ArgValues&& args) { return call_source_builtin(vm, Entry::Eval, std::move(args)); }

CallOutcome builtin_exec(VM& vm, ArgValues&& args) { return call_source_builtin(vm, Entry::Exec, std::move(args)); }


}  // namespace orvik
