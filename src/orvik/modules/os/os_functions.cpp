// The os functions and the os.path functions that read the current directory or ask the host:
// the ones computed here (getcwd, fspath, normpath, join, abspath) and the ones that ask the host
// through an operating-system call, with the effect that checks its reply where there is one
// (urandom, chdir, lexists, samefile, getsize, expanduser, expandvars). Paths
// reach the host as data, made absolute by the machine's issue step. The pure os.path functions
// are in path_functions.cpp.
#include <fmt/format.h>

#include <limits>

#include "orvik/args/bind_native.h"
#include "orvik/bytecode/vm/dunder.h"
#include "orvik/bytecode/vm/loop_services.h"
#include "orvik/bytecode/vm/native_calls.h"
#include "orvik/errors/exception_private.h"
#include "orvik/heap/heap.h"
#include "orvik/modules/module_functions.h"
#include "orvik/modules/os/os_bind.h"
#include "orvik/modules/os/path_args.h"
#include "orvik/object_bridge/bridge.h"
#include "orvik/object_bridge/export.h"
#include "orvik/modules/os/path_functions.h"
#include "orvik/numbers/index_conversion.h"
#include "orvik/operators/operators.h"
#include "orvik/run/os_results.h"
#include "orvik/types/str.h"
#include "orvik/modules/io/dir_scan.h"
#include "orvik/run/issued_effect.h"
#include "orvik/types/str_value.h"
#include "orvik_platform/panic.h"

namespace orvik {

namespace {



CallOutcome value(Value v) { return CallResult(v); }
CallOutcome os_call(types::OsFunction call, std::optional<OsEffect> effect = std::nullopt) {
    return CallResult(call_result::OsCall{std::move(call), std::move(effect)});
}

// The one argument of `signature` converted by `path_arg_bytes`, released either way.
std::expected<PathBytes, RunError> path_bytes_argument(const NativeSignature& signature, ArgValues&& args, VM& vm) {
    auto bound = bind_os_args<1>(signature, std::move(args), vm);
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
    auto bound = bind_os_args<1>(signature, std::move(args), vm);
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


RunError not_implemented(std::string message) { return RunError::exc(ExcType::NotImplementedError, std::move(message)); }

// A dir_fd argument: absent for None (or not given), given for a descriptor; its errors.
std::expected<bool, RunError> dir_fd_given(VM& vm, const Value& v) {
    if (v.is_undefined() || v.is_none()) return false;
    auto fd = path_arg_from_value(vm, v, PathArgMode::PathOrFd);
    if (fd) return std::unexpected(type_error(fmt::format("argument should be integer or None, not {}", value_type_name(vm, v))));
    switch (fd.error().kind) {
        case PathArgError::Kind::BadFd: return true;
        case PathArgError::Kind::FdOverflow: return std::unexpected(path_arg_error_into_run_error(fd.error(), "", ""));
        case PathArgError::Kind::Type: break;
    }
    return std::unexpected(type_error(fmt::format("argument should be integer or None, not {}", value_type_name(vm, v))));
}

// A C int argument (a mode): a bool or an int of 32 bits, or the index conversion's refusal.
std::optional<RunError> c_int_check(VM& vm, const Value& v) {
    if (v.is_undefined() || v.is(ValueKind::Bool)) return std::nullopt;
    auto i = py_index(v, vm.heap, vm.interns, instance_index_hook(vm),
                      [](const types::BigInt&) -> std::expected<int64_t, RunError> {
                          return std::unexpected(RunError::exc(ExcType::OverflowError, "Python int too large to convert to C int"));
                      });
    if (!i) return std::move(i.error());
    if (*i < std::numeric_limits<int32_t>::min() || *i > std::numeric_limits<int32_t>::max())
        return RunError::exc(ExcType::OverflowError, "Python int too large to convert to C int");
    return std::nullopt;
}

void release_values(VM& vm, std::span<Value> values) {
    for (Value& v : values) vm.release(v);
}

// The path text of a str or Path argument of makedirs and walk.
std::expected<std::string, RunError> str_or_path(VM& vm, const Value& v) {
    auto p = path_arg_from_value(vm, v, PathArgMode::PathOnly);
    if (p) return std::move(*p);
    const std::string type = value_type_name(vm, v);
    if (type == "bytes") return std::unexpected(type_error("expected str or os.PathLike object, not bytes"));
    return std::unexpected(type_error(fmt::format("expected str, bytes or os.PathLike object, not {}", type)));
}

CallOutcome os_getenv(VM& vm, ArgValues&& args) {
    if (args.has_keywords()) {
        const size_t given = args.positional_count();
        drop_with_heap(std::move(args), vm.heap);
        if (given == 0) return std::unexpected(type_error("os.getenv expected at least 1 argument, got 0"));
        return std::unexpected(type_error("os.getenv() takes no keyword arguments"));
    }
    auto positional = std::move(args).positional_only("getenv", vm.heap);
    if (!positional) return std::unexpected(std::move(positional.error()));
    std::vector<Value> values;
    while (!positional->empty()) values.push_back(positional->take());
    if (values.empty()) return std::unexpected(type_error("os.getenv expected at least 1 argument, got 0"));
    if (values.size() > 2) {
        const size_t n = values.size();
        release_values(vm, values);
        return std::unexpected(type_error(fmt::format("os.getenv expected at most 2 arguments, got {}", n)));
    }
    std::optional<std::string_view> key = str_operand_text(vm, values[0]);
    if (!key) {
        std::string type = value_type_name(vm, values[0]);
        release_values(vm, values);
        return std::unexpected(type_error(fmt::format("str expected, not {}", type)));
    }
    std::string key_text(*key);
    vm.release(values[0]);
    auto graph = export_value(values.size() == 2 ? values[1] : Value::none(), export_context_of(vm));
    if (!graph) return std::unexpected(std::move(graph.error()));
    return os_call(types::os::Getenv{std::move(key_text), std::move(*graph)});
}

// The directory argument of listdir and scandir ("." when it is absent or None), released.
std::expected<std::string, RunError> directory_arg(VM& vm, const Value& arg, std::string_view function) {
    if (arg.is_undefined() || arg.is_none()) return std::string(".");
    auto p = path_arg_from_value(vm, arg, PathArgMode::PathFdOrNone);
    vm.release(arg);
    if (!p) return std::unexpected(path_arg_error_into_run_error(p.error(), function, "path"));
    return std::move(*p);
}

CallOutcome os_listdir(VM& vm, ArgValues&& args) {
    static const NativeSignature kSignature =
        NativeSignature::make("listdir", ArgErrorStyle::Python, {NativeParam::positional("path", false)});
    auto bound = bind_os_args<1>(kSignature, std::move(args), vm, 0);
    if (!bound) return std::unexpected(std::move(bound.error()));
    std::expected<std::string, RunError> dir = directory_arg(vm, (*bound)[0], "listdir");
    if (!dir) return std::unexpected(std::move(dir.error()));
    std::string path = std::move(*dir);
    // The machine gives an Iterdir call the effect that cuts the answer to names.
    return os_call(types::os::Iterdir{std::move(path)});
}

CallOutcome os_stat(VM& vm, ArgValues&& args) {
    static const NativeSignature kSignature = NativeSignature::make(
        "stat", ArgErrorStyle::Python,
        {NativeParam::positional("path", true), NativeParam::keyword_only("dir_fd"),
         NativeParam::keyword_only("follow_symlinks")});
    auto bound = bind_os_args<3>(kSignature, std::move(args), vm, 1);
    if (!bound) return std::unexpected(std::move(bound.error()));
    auto& [path_value, dir_fd, follow] = *bound;
    std::expected<bool, RunError> follows = true;
    if (!follow.is_undefined()) follows = value_truth(vm, follow);
    std::optional<RunError> error;
    if (!follows) error = std::move(follows.error());
    auto path = path_arg_from_value(vm, path_value, PathArgMode::PathOrFd);
    if (!error && !path) error = path_arg_error_into_run_error(path.error(), "stat", "path");
    if (!error) {
        auto given = dir_fd_given(vm, dir_fd);
        if (!given) error = std::move(given.error());
        else if (*given) error = not_implemented("dir_fd unavailable on this platform");
    }
    if (!error && !*follows) error = not_implemented("stat: follow_symlinks unavailable on this platform");
    release_values(vm, *bound);
    if (error) return std::unexpected(std::move(*error));
    return os_call(types::os::Stat{std::move(*path)});
}

// mkdir, remove, unlink and rmdir: a path and a keyword-only dir_fd (mkdir also a mode).
CallOutcome os_path_and_dir_fd(VM& vm, ArgValues&& args, OsFunction function) {
    const std::string_view name = module_function_python_name(FunctionModule::Os, static_cast<uint8_t>(function));
    const bool is_mkdir = function == OsFunction::Mkdir;
    const NativeSignature signature =
        is_mkdir ? NativeSignature::make(name, ArgErrorStyle::Python,
                                         {NativeParam::positional("path", true), NativeParam::positional("mode", false),
                                          NativeParam::keyword_only("dir_fd")})
                 : NativeSignature::make(name, ArgErrorStyle::Python,
                                         {NativeParam::positional("path", true), NativeParam::keyword_only("dir_fd")});
    std::array<Value, 3> values{Value::undefined(), Value::undefined(), Value::undefined()};
    if (is_mkdir) {
        auto bound = bind_os_args<3>(signature, std::move(args), vm, 1);
        if (!bound) return std::unexpected(std::move(bound.error()));
        values = *bound;
    } else {
        auto bound = bind_os_args<2>(signature, std::move(args), vm, 1);
        if (!bound) return std::unexpected(std::move(bound.error()));
        values = {(*bound)[0], Value::undefined(), (*bound)[1]};
    }
    std::optional<RunError> error;
    auto path = path_arg_from_value(vm, values[0], PathArgMode::PathOnly);
    if (!path) error = path_arg_error_into_run_error(path.error(), name, "path");
    if (!error) error = c_int_check(vm, values[1]);
    if (!error) {
        auto given = dir_fd_given(vm, values[2]);
        if (!given) error = std::move(given.error());
        else if (*given) error = not_implemented("dir_fd unavailable on this platform");
    }
    release_values(vm, values);
    if (error) return std::unexpected(std::move(*error));
    switch (function) {
        case OsFunction::Mkdir: return os_call(types::os::Mkdir{std::move(*path), false, false});
        case OsFunction::Rmdir: return os_call(types::os::Rmdir{std::move(*path)});
        default: return os_call(types::os::Unlink{std::move(*path)});
    }
}

CallOutcome os_makedirs(VM& vm, ArgValues&& args) {
    static const NativeSignature kSignature = NativeSignature::make(
        "makedirs", ArgErrorStyle::Python,
        {NativeParam::positional("name", true), NativeParam::positional("mode", false),
         NativeParam::positional("exist_ok", false)});
    auto bound = bind_os_args<3>(kSignature, std::move(args), vm, 1);
    if (!bound) return std::unexpected(std::move(bound.error()));
    auto& [name, mode, exist_ok] = *bound;
    std::expected<bool, RunError> ok = false;
    if (!exist_ok.is_undefined()) ok = value_truth(vm, exist_ok);
    std::optional<RunError> error;
    if (!ok) error = std::move(ok.error());
    auto path = str_or_path(vm, name);
    if (!error && !path) error = std::move(path.error());
    if (!error) error = c_int_check(vm, mode);
    release_values(vm, *bound);
    if (error) return std::unexpected(std::move(*error));
    return os_call(types::os::Mkdir{std::move(*path), true, *ok});
}

CallOutcome os_rename(VM& vm, ArgValues&& args, bool replace) {
    const std::string_view name = replace ? "replace" : "rename";
    const NativeSignature signature = NativeSignature::make(
        name, ArgErrorStyle::Python,
        {NativeParam::positional("src", true), NativeParam::positional("dst", true),
         NativeParam::keyword_only("src_dir_fd"), NativeParam::keyword_only("dst_dir_fd")});
    auto bound = bind_os_args<4>(signature, std::move(args), vm, 2);
    if (!bound) return std::unexpected(std::move(bound.error()));
    std::optional<RunError> error;
    auto src = path_arg_from_value(vm, (*bound)[0], PathArgMode::PathOnly);
    if (!src) error = path_arg_error_into_run_error(src.error(), name, "src");
    auto dst = path_arg_from_value(vm, (*bound)[1], PathArgMode::PathOnly);
    if (!error && !dst) error = path_arg_error_into_run_error(dst.error(), name, "dst");
    bool given = false;
    for (size_t i = 2; i < 4 && !error; ++i) {
        auto g = dir_fd_given(vm, (*bound)[i]);
        if (!g) error = std::move(g.error());
        else given = given || *g;
    }
    if (!error && given)
        error = not_implemented(fmt::format("{}: src_dir_fd and dst_dir_fd unavailable on this platform", name));
    release_values(vm, *bound);
    if (error) return std::unexpected(std::move(*error));
    return os_call(types::os::Rename{std::move(*src), std::move(*dst)});
}

CallOutcome os_fspath(VM& vm, ArgValues&& args) {
    static const NativeSignature kSignature =
        NativeSignature::make("fspath", ArgErrorStyle::Python, {NativeParam::positional("path", true)});
    auto bound = bind_os_args<1>(kSignature, std::move(args), vm);
    if (!bound) return std::unexpected(std::move(bound.error()));
    const Value v = (*bound)[0];
    if (str_operand_text(vm, v) || bytes_operand_text(vm, v)) return value(v);
    auto p = path_arg_from_value(vm, v, PathArgMode::PathOnly);
    const std::string type = value_type_name(vm, v);
    vm.release(v);
    if (!p) return std::unexpected(type_error(fmt::format("expected str, bytes or os.PathLike object, not {}", type)));
    return value(str_value_from_string(std::move(*p), vm.heap));
}

// ---- os.path -----------------------------------------------------------------------------------

// isdir, isfile, islink, ismount: one predicate call; False at once for a descriptor (where
// descriptors are accepted) and for an empty path.
CallOutcome path_predicate(VM& vm, ArgValues&& args, OsPathFunction function) {
    const std::string_view name = module_function_python_name(FunctionModule::OsPath, static_cast<uint8_t>(function));
    const bool with_fd = function == OsPathFunction::Isdir || function == OsPathFunction::Isfile;
    const NativeSignature signature = NativeSignature::make(
        name, ArgErrorStyle::Python, {NativeParam::positional(function == OsPathFunction::Isdir ? "s" : "path", true)});
    auto argument = path_argument(signature, std::move(args), vm, with_fd ? PathArgMode::PathOrFd : PathArgMode::PathOnly);
    if (!argument) return std::unexpected(std::move(argument.error()));
    auto& path = *argument;
    if (!path) {
        if (path.error().kind == PathArgError::Kind::BadFd) return value(Value::boolean(false));
        return std::unexpected(path_arg_error_into_run_error(path.error(), with_fd ? "stat" : "lstat", "path"));
    }
    if (path->empty()) return value(Value::boolean(false));
    switch (function) {
        case OsPathFunction::Isdir: return os_call(types::os::IsDir{std::move(*path)});
        case OsPathFunction::Isfile: return os_call(types::os::IsFile{std::move(*path)});
        case OsPathFunction::Islink: return os_call(types::os::IsSymlink{std::move(*path)});
        default: return os_call(types::os::Exists{std::move(*path)});  // ismount
    }
}

// getsize, getmtime, getatime, getctime: one field of the stat of the path.
CallOutcome path_stat_field(VM& vm, ArgValues&& args, OsPathFunction function) {
    const std::string_view name = module_function_python_name(FunctionModule::OsPath, static_cast<uint8_t>(function));
    const NativeSignature signature =
        NativeSignature::make(name, ArgErrorStyle::Python, {NativeParam::positional("filename", true)});
    auto argument = path_argument(signature, std::move(args), vm, PathArgMode::PathOrFd);
    if (!argument) return std::unexpected(std::move(argument.error()));
    auto& path = *argument;
    if (!path) return std::unexpected(path_arg_error_into_run_error(path.error(), "stat", "path"));
    if (path->empty()) return std::unexpected(file_not_found_error(*path));
    using Field = effect::StatField::Field;
    const Field field = function == OsPathFunction::Getsize    ? Field::Size
                        : function == OsPathFunction::Getmtime ? Field::Mtime
                        : function == OsPathFunction::Getatime ? Field::Atime
                                                               : Field::Ctime;
    return os_call(types::os::Stat{std::move(*path)}, OsEffect{effect::StatField{field}});
}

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
    auto bound = bind_os_args<2>(kSignature, std::move(args), vm);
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

// realpath(filename, *, strict=False): the host resolves the path; with strict its existence is
// asked next. The empty path is the current directory as it is.
CallOutcome path_realpath(VM& vm, ArgValues&& args) {
    static const NativeSignature kSignature = NativeSignature::make(
        "realpath", ArgErrorStyle::Python, {NativeParam::positional("filename", true), NativeParam::keyword_only("strict")});
    auto bound = bind_os_args<2>(kSignature, std::move(args), vm, 1);
    if (!bound) return std::unexpected(std::move(bound.error()));
    const Value filename = (*bound)[0];
    const Value strict_value = (*bound)[1];
    bool strict = false;
    if (!strict_value.is_undefined()) {
        auto truth = py_bool(vm, strict_value);
        vm.release(strict_value);
        if (!truth) {
            vm.release(filename);
            return std::unexpected(std::move(truth.error()));
        }
        strict = *truth;
    }
    auto path = path_arg_bytes(vm, filename);
    vm.release(filename);
    if (!path) return std::unexpected(std::move(path.error()));
    if (path->is_bytes)
        return std::unexpected(type_error_should_be("lstat", "path", "string or os.PathLike", "bytes"));
    if (path->bytes.empty()) return value(str_value_from_string(std::string(vm.cwd ? vm.cwd->view() : "/"), vm.heap));
    return issue_with_effect(vm, types::os::Resolve{std::move(path->bytes)}, effect::ResolvedPath{strict});
}

CallOutcome path_normpath(VM& vm, ArgValues&& args) {
    static const NativeSignature kSignature =
        NativeSignature::make("_path_normpath", ArgErrorStyle::Builtin, {NativeParam::positional("path", false)});
    auto bound = bind_os_args<1>(kSignature, std::move(args), vm);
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

// scandir(path=None): one directory, listed by the host at depth 1.
CallOutcome os_scandir(VM& vm, ArgValues&& args) {
    static const NativeSignature kSignature =
        NativeSignature::make("scandir", ArgErrorStyle::Python, {NativeParam::positional("path", false)});
    auto bound = bind_os_args<1>(kSignature, std::move(args), vm, 0);
    if (!bound) return std::unexpected(std::move(bound.error()));
    std::expected<std::string, RunError> dir = directory_arg(vm, (*bound)[0], "scandir");
    if (!dir) return std::unexpected(std::move(dir.error()));
    std::string path = std::move(*dir);
    return scandir_request(vm, std::move(path));
}

// walk(top, topdown=True, onerror=None, followlinks=False): the subtree, listed by the host once.
CallOutcome os_walk(VM& vm, ArgValues&& args) {
    static const NativeSignature kSignature = NativeSignature::make(
        "walk", ArgErrorStyle::Python,
        {NativeParam::positional("top", true), NativeParam::positional("topdown", false),
         NativeParam::positional("onerror", false), NativeParam::positional("followlinks", false)});
    auto bound = bind_os_args<4>(kSignature, std::move(args), vm, 1);
    if (!bound) return std::unexpected(std::move(bound.error()));
    auto& [top, topdown, onerror, followlinks] = *bound;
    bool flags[2] = {true, false};
    std::optional<RunError> error;
    const Value* given[2] = {&topdown, &followlinks};
    for (size_t i = 0; i < 2 && !error; ++i) {
        if (given[i]->is_undefined()) continue;
        auto t = value_truth(vm, *given[i]);
        if (!t) error = std::move(t.error());
        else flags[i] = *t;
    }
    auto path = error ? std::expected<std::string, RunError>(std::string()) : str_or_path(vm, top);
    if (!error && !path) error = std::move(path.error());
    const Value callback = onerror.is_undefined() ? Value::none() : clone_value(onerror, vm.heap);
    release_values(vm, *bound);
    if (error) {
        vm.release(callback);
        return std::unexpected(std::move(*error));
    }
    return walk_request(vm, std::move(*path), false, flags[0], callback, flags[1]);
}

}  // namespace

CallOutcome dispatch_os(VM& vm, uint32_t function, ArgValues&& args) {
    switch (static_cast<OsFunction>(function)) {
        case OsFunction::Getcwd: return os_getcwd(vm, std::move(args), false);
        case OsFunction::Getcwdb: return os_getcwd(vm, std::move(args), true);
        case OsFunction::Chdir: return os_chdir(vm, std::move(args));
        case OsFunction::Urandom: return os_urandom(vm, std::move(args));
        case OsFunction::Getenv: return os_getenv(vm, std::move(args));
        case OsFunction::Listdir: return os_listdir(vm, std::move(args));
        case OsFunction::Stat: return os_stat(vm, std::move(args));
        case OsFunction::Mkdir:
        case OsFunction::Remove:
        case OsFunction::Unlink:
        case OsFunction::Rmdir: return os_path_and_dir_fd(vm, std::move(args), static_cast<OsFunction>(function));
        case OsFunction::Makedirs: return os_makedirs(vm, std::move(args));
        case OsFunction::Rename: return os_rename(vm, std::move(args), false);
        case OsFunction::Replace: return os_rename(vm, std::move(args), true);
        case OsFunction::Fspath: return os_fspath(vm, std::move(args));
        case OsFunction::Scandir: return os_scandir(vm, std::move(args));
        case OsFunction::Walk: return os_walk(vm, std::move(args));
    }
    // An id past the table: the dispatcher's caller checks ids, so this is a broken invariant.
    ORVIK_UNREACHABLE("os function {}", function);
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
        case OsPathFunction::Isdir:
        case OsPathFunction::Isfile:
        case OsPathFunction::Islink:
        case OsPathFunction::Ismount: return path_predicate(vm, std::move(args), static_cast<OsPathFunction>(function));
        case OsPathFunction::Getsize:
        case OsPathFunction::Getmtime:
        case OsPathFunction::Getatime:
        case OsPathFunction::Getctime: return path_stat_field(vm, std::move(args), static_cast<OsPathFunction>(function));
        case OsPathFunction::Realpath: return path_realpath(vm, std::move(args));
        default: break;
    }
    ORVIK_UNREACHABLE("os.path function {} is computed by call_pure_os_path", function);
}

}  // namespace orvik
