// The os and os.path functions this build has: the ones computed here (getcwd, normpath, join,
// abspath) and the ones that ask the host through an operating-system call, with the effect that
// checks its reply (urandom, chdir, exists, lexists, samefile, expanduser, expandvars). Paths
// reach the host as data, made absolute by the machine's issue step.
#include <fmt/format.h>

#include <limits>

#include "orvik/args/bind_native.h"
#include "orvik/bytecode/vm/dunder.h"
#include "orvik/bytecode/vm/loop_services.h"
#include "orvik/bytecode/vm/native_calls.h"
#include "orvik/errors/exception_private.h"
#include "orvik/heap/heap.h"
#include "orvik/modules/module_functions.h"
#include "orvik/modules/os/path_args.h"
#include "orvik/modules/os/path_functions.h"
#include "orvik/numbers/index_conversion.h"
#include "orvik/operators/operators.h"
#include "orvik/run/os_results.h"
#include "orvik/types/str.h"
#include "orvik/types/str_value.h"

namespace orvik {

namespace {

RunError type_error(std::string message) { return RunError::exc(ExcType::TypeError, std::move(message)); }

std::string_view cwd_of(const VM& vm) { return vm.cwd ? vm.cwd->view() : std::string_view("/"); }

CallOutcome value(Value v) { return CallResult(v); }
CallOutcome os_call(types::OsFunction call, std::optional<OsEffect> effect = std::nullopt) {
    return CallResult(call_result::OsCall{std::move(call), std::move(effect)});
}

// The values of a signature's required parameters, in order; the binder's error (or the
// missing-argument error) with everything released otherwise. The built-in style leaves its
// parameters optional to the binder, so that a missing one gets the C functions' wording here.
template <size_t N>
std::expected<std::array<Value, N>, RunError> bind_required(const NativeSignature& signature, ArgValues&& args,
                                                            VM& vm) {
    std::array<Value, N> out{};
    if (N == 1 && args.positional_count() == 1 && !args.has_keywords()) {
        out[0] = std::move(args).into_sources().positional.take();
        return out;
    }
    auto bound = bind_native_values(signature, std::move(args), vm);
    if (!bound) return std::unexpected(std::move(bound.error()));
    for (size_t i = 0; i < N; ++i) {
        if ((*bound)[i]) continue;
        for (size_t j = 0; j < N; ++j)
            if ((*bound)[j]) vm.release(*(*bound)[j]);
        if (signature.style == ArgErrorStyle::Builtin)
            // The wording of the C-level functions of os and os.path.
            return std::unexpected(type_error(fmt::format("{}() missing required argument '{}' (pos {})",
                                                          signature.name, signature.params[i].name, i + 1)));
        return std::unexpected(missing_argument_error(signature, i));
    }
    for (size_t i = 0; i < N; ++i) out[i] = *(*bound)[i];
    return out;
}

// The one argument of `signature` converted by `path_arg_bytes`, released either way.
std::expected<PathBytes, RunError> path_bytes_argument(const NativeSignature& signature, ArgValues&& args, VM& vm) {
    auto bound = bind_required<1>(signature, std::move(args), vm);
    if (!bound) return std::unexpected(std::move(bound.error()));
    auto path = path_arg_bytes(vm, (*bound)[0]);
    vm.release((*bound)[0]);
    return path;
}

// The one argument of `signature` converted by `path_arg_from_value` (the outer error is the
// binder's), released either way.
std::expected<std::expected<std::string, PathArgError>, RunError> path_argument(const NativeSignature& signature,
                                                                                ArgValues&& args, VM& vm,
                                                                                PathArgMode mode) {
    auto bound = bind_required<1>(signature, std::move(args), vm);
    if (!bound) return std::unexpected(std::move(bound.error()));
    auto path = path_arg_from_value(vm, (*bound)[0], mode);
    vm.release((*bound)[0]);
    return path;
}

// ---- os ----------------------------------------------------------------------------------------

CallOutcome os_getcwd(VM& vm, ArgValues&& args, bool as_bytes) {
    if (auto checked = std::move(args).check_no_args(as_bytes ? "getcwdb" : "getcwd", vm.heap); !checked)
        return std::unexpected(std::move(checked.error()));
    return value(path_value_from_bytes(vm, std::string(cwd_of(vm)), as_bytes));
}

CallOutcome os_chdir(VM& vm, ArgValues&& args) {
    static const NativeSignature kSignature =
        NativeSignature::make("chdir", ArgErrorStyle::Builtin, {NativeParam::positional("path", false)});
    auto argument = path_argument(kSignature, std::move(args), vm, PathArgMode::PathOrFd);
    if (!argument) return std::unexpected(std::move(argument.error()));
    auto& path = *argument;
    if (!path) return std::unexpected(path_arg_error_into_run_error(path.error(), "chdir", "path"));
    if (path->empty()) return std::unexpected(file_not_found_error(*path));
    if (path->find('\0') != std::string::npos)
        return std::unexpected(RunError::exc(ExcType::ValueError, "chdir: embedded null character in path"));
    std::string spelled = *path;
    return os_call(types::os::Stat{std::move(*path)}, OsEffect{effect::Chdir{std::move(spelled)}});
}

CallOutcome os_urandom(VM& vm, ArgValues&& args) {
    auto positional = std::move(args).positional_only("urandom", vm.heap);
    if (!positional) return std::unexpected(std::move(positional.error()));
    if (positional->size() != 1) {
        const size_t given = positional->size();
        while (!positional->empty()) vm.release(positional->take());
        return std::unexpected(type_error(fmt::format("urandom() takes exactly one argument ({} given)", given)));
    }
    const Value size_value = positional->take();
    auto size = py_index(size_value, vm.heap, vm.interns, instance_index_hook(vm),
                         [](const types::BigInt&) -> std::expected<int64_t, RunError> {
                             return std::unexpected(RunError::exc(ExcType::OverflowError,
                                                                  "Python int too large to convert to C ssize_t"));
                         });
    vm.release(size_value);
    if (!size) return std::unexpected(std::move(size.error()));
    if (*size < 0) return std::unexpected(RunError::exc(ExcType::ValueError, "negative argument not allowed"));
    const auto wanted = static_cast<uint64_t>(*size);
    if (auto memory = vm.heap.tracker().check_memory(wanted)) return std::unexpected(resource_error_into_exception(*memory));
    return os_call(types::os::Urandom{wanted}, OsEffect{effect::UrandomLength{wanted}});
}

// ---- os.path -----------------------------------------------------------------------------------

// exists(path): False for a descriptor or an empty path, without asking.
CallOutcome path_exists(VM& vm, ArgValues&& args) {
    static const NativeSignature kSignature =
        NativeSignature::make("exists", ArgErrorStyle::Python, {NativeParam::positional("path", true)});
    auto argument = path_argument(kSignature, std::move(args), vm, PathArgMode::PathOrFd);
    if (!argument) return std::unexpected(std::move(argument.error()));
    auto& path = *argument;
    if (!path) {
        if (path.error().kind == PathArgError::Kind::BadFd) return value(Value::boolean(false));
        return std::unexpected(path_arg_error_into_run_error(path.error(), "stat", "path"));
    }
    if (path->empty()) return value(Value::boolean(false));
    return os_call(types::os::Exists{std::move(*path)});
}

// lexists(path): Exists, then IsSymlink when the path does not exist.
CallOutcome path_lexists(VM& vm, ArgValues&& args) {
    static const NativeSignature kSignature =
        NativeSignature::make("lexists", ArgErrorStyle::Python, {NativeParam::positional("path", true)});
    auto argument = path_argument(kSignature, std::move(args), vm, PathArgMode::PathOnly);
    if (!argument) return std::unexpected(std::move(argument.error()));
    auto& path = *argument;
    if (!path) return std::unexpected(path_arg_error_into_run_error(path.error(), "lstat", "path"));
    if (path->empty()) return value(Value::boolean(false));
    std::string kept = *path;
    return os_call(types::os::Exists{std::move(*path)}, OsEffect{effect::Lexists{std::move(kept)}});
}

// samefile(f1, f2): the stat of f1, then of f2; a bad f2 is reported after the first answer.
CallOutcome path_samefile(VM& vm, ArgValues&& args) {
    static const NativeSignature kSignature = NativeSignature::make(
        "samefile", ArgErrorStyle::Python, {NativeParam::positional("f1", true), NativeParam::positional("f2", true)});
    auto bound = bind_required<2>(kSignature, std::move(args), vm);
    if (!bound) return std::unexpected(std::move(bound.error()));
    auto first = path_arg_from_value(vm, (*bound)[0], PathArgMode::PathOrFd);
    auto second = path_arg_from_value(vm, (*bound)[1], PathArgMode::PathOrFd);
    vm.release((*bound)[0]);
    vm.release((*bound)[1]);
    if (!first) return std::unexpected(path_arg_error_into_run_error(first.error(), "stat", "path"));
    if (first->empty()) return std::unexpected(file_not_found_error(*first));
    effect::SamefileFirst e{*first, second ? *second : std::string()};
    if (!second) e.second_error = path_arg_error_parts(second.error(), "stat", "path");
    return os_call(types::os::Stat{std::move(*first)}, OsEffect{std::move(e)});
}

// expanduser(path): "~" and "~/..." ask the host for HOME; anything else is the path itself.
CallOutcome path_expanduser(VM& vm, ArgValues&& args) {
    static const NativeSignature kSignature =
        NativeSignature::make("expanduser", ArgErrorStyle::Python, {NativeParam::positional("path", true)});
    auto path = path_bytes_argument(kSignature, std::move(args), vm);
    if (!path) return std::unexpected(std::move(path.error()));
    const std::string& p = path->bytes;
    if (p.empty() || p[0] != '~' || (p.size() > 1 && p[1] != '/'))
        return value(path_value_from_bytes(vm, std::move(path->bytes), path->is_bytes));
    auto [graph, root] = types::OrvikGraph::single(types::node::None{});
    return os_call(types::os::Getenv{"HOME", types::GraphValue{std::move(graph), root}},
                   OsEffect{effect::ExpandUser{p.substr(1), path->is_bytes}});
}

// expandvars(path): a path with a "$" asks the host for the environment.
CallOutcome path_expandvars(VM& vm, ArgValues&& args) {
    static const NativeSignature kSignature =
        NativeSignature::make("expandvars", ArgErrorStyle::Python, {NativeParam::positional("path", true)});
    auto path = path_bytes_argument(kSignature, std::move(args), vm);
    if (!path) return std::unexpected(std::move(path.error()));
    if (path->bytes.find('$') == std::string::npos)
        return value(path_value_from_bytes(vm, std::move(path->bytes), path->is_bytes));
    return os_call(types::os::GetEnviron{}, OsEffect{effect::ExpandVars{std::move(path->bytes), path->is_bytes}});
}

CallOutcome path_normpath(VM& vm, ArgValues&& args) {
    static const NativeSignature kSignature =
        NativeSignature::make("_path_normpath", ArgErrorStyle::Builtin, {NativeParam::positional("path", false)});
    auto bound = bind_required<1>(kSignature, std::move(args), vm);
    if (!bound) return std::unexpected(std::move(bound.error()));
    auto path = path_arg_bytes_named(vm, (*bound)[0], "_path_normpath");
    vm.release((*bound)[0]);
    if (!path) return std::unexpected(std::move(path.error()));
    return value(path_value_from_bytes(vm, posix_normpath(path->bytes), path->is_bytes));
}

CallOutcome path_abspath(VM& vm, ArgValues&& args) {
    static const NativeSignature kSignature =
        NativeSignature::make("abspath", ArgErrorStyle::Python, {NativeParam::positional("path", true)});
    auto path = path_bytes_argument(kSignature, std::move(args), vm);
    if (!path) return std::unexpected(std::move(path.error()));
    std::string joined;
    if (path->bytes.empty() || path->bytes[0] != '/') {
        joined = cwd_of(vm);
        if (!joined.empty() && joined.back() != '/') joined += '/';
    }
    joined += path->bytes;
    return value(path_value_from_bytes(vm, posix_normpath(joined), path->is_bytes));
}

// The refusal of join's arguments once one fails or mixes str and bytes: the first argument
// whose type is neither str nor bytes is named, else the mix is.
RunError join_argument_error(VM& vm, const std::vector<Value>& rest) {
    for (const Value& v : rest) {
        if (str_operand_text(vm, v) || bytes_operand_text(vm, v)) continue;
        std::string name = value_type_name(vm, v);
        if (const size_t dot = name.rfind('.'); dot != std::string::npos) name.erase(0, dot + 1);
        return type_error(fmt::format("join() argument must be str, bytes, or os.PathLike object, not '{}'", name));
    }
    return type_error("Can't mix strings and bytes in path components");
}

CallOutcome path_join(VM& vm, ArgValues&& args) {
    static const NativeSignature kSignature = NativeSignature::make(
        "join", ArgErrorStyle::Python, {NativeParam::positional("a", true)}, NativeFlags{.accepts_var_args = true});
    ArgSlots slots(kSignature);
    if (auto b = bind_native_args(kSignature, slots, std::move(args), vm); !b) {
        drop_with_heap(std::move(slots), vm.heap);
        return std::unexpected(std::move(b.error()));
    }
    std::optional<RunError> error = slots.take_error();
    if (!error && !slots.has(0)) error = missing_argument_error(kSignature, 0);
    std::optional<PathBytes> out;
    if (!error) {
        auto first = path_arg_bytes(vm, *slots.slot(0));
        if (first)
            out = std::move(*first);
        else
            error = std::move(first.error());
    }
    for (size_t i = 0; !error && i < slots.var_args.size(); ++i) {
        auto part = path_arg_bytes(vm, slots.var_args[i]);
        if (!part || part->is_bytes != out->is_bytes) {
            error = join_argument_error(vm, slots.var_args);
            break;
        }
        std::string& result = out->bytes;
        if (!part->bytes.empty() && part->bytes[0] == '/')
            result = std::move(part->bytes);
        else if (result.empty() || result.back() == '/')
            result += part->bytes;
        else
            result += '/' + part->bytes;
    }
    drop_with_heap(std::move(slots), vm.heap);
    if (error) return std::unexpected(std::move(*error));
    return value(path_value_from_bytes(vm, std::move(out->bytes), out->is_bytes));
}

CallOutcome not_built(VM& vm, ArgValues&& args, FunctionModule module, uint32_t function) {
    drop_with_heap(std::move(args), vm.heap);
    return std::unexpected(not_available_error(
        fmt::format("{}.{}", module == FunctionModule::Os ? "os" : "os.path",
                    module_function_python_name(module, static_cast<uint8_t>(function)))));
}

}  // namespace

CallOutcome dispatch_os(VM& vm, uint32_t function, ArgValues&& args) {
    switch (static_cast<OsFunction>(function)) {
        case OsFunction::Getcwd: return os_getcwd(vm, std::move(args), false);
        case OsFunction::Getcwdb: return os_getcwd(vm, std::move(args), true);
        case OsFunction::Chdir: return os_chdir(vm, std::move(args));
        case OsFunction::Urandom: return os_urandom(vm, std::move(args));
        default: return not_built(vm, std::move(args), FunctionModule::Os, function);
    }
}

CallOutcome dispatch_os_path(VM& vm, uint32_t function, ArgValues&& args) {
    if (auto pure = call_pure_os_path(vm, static_cast<OsPathFunction>(function), args)) return std::move(*pure);
    switch (static_cast<OsPathFunction>(function)) {
        case OsPathFunction::Exists: return path_exists(vm, std::move(args));
        case OsPathFunction::Lexists: return path_lexists(vm, std::move(args));
        case OsPathFunction::Samefile: return path_samefile(vm, std::move(args));
        case OsPathFunction::Expanduser: return path_expanduser(vm, std::move(args));
        case OsPathFunction::Expandvars: return path_expandvars(vm, std::move(args));
        case OsPathFunction::Normpath: return path_normpath(vm, std::move(args));
        case OsPathFunction::Abspath: return path_abspath(vm, std::move(args));
        case OsPathFunction::Join: return path_join(vm, std::move(args));
        default: return not_built(vm, std::move(args), FunctionModule::OsPath, function);
    }
}

}  // namespace orvik
