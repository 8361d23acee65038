#include "orvik/modules/pathlib/path_object.h"

#include <fmt/format.h>

#include <vector>

#include "orvik/args/arg_errors.h"
#include "orvik/bytecode/vm/loop_services.h"
#include "orvik/bytecode/vm/native_calls.h"
#include "orvik/errors/exception_private.h"
#include "orvik/heap/heap.h"
#include "orvik/modules/os/os_bind.h"
#include "orvik/modules/os/path_args.h"
#include "orvik/modules/pathlib/path_text.h"
#include "orvik/operators/operators.h"
#include "orvik/run/os_effects.h"
#include "orvik/types/list.h"
#include "orvik/types/os.h"
#include "orvik/types/str.h"
#include "orvik/types/str_value.h"
#include "orvik/modules/io/dir_scan.h"
#include "orvik/run/issued_effect.h"
#include "orvik/types/tuple.h"
#include "orvik_types/format.h"

namespace orvik {

namespace {

Value str_of(VM& vm, std::string_view text) { return str_value_from_string(std::string(text), vm.heap); }

// The path text of a str or a Path.
std::optional<std::string> text_of(VM& vm, const Value& v) {
    if (std::optional<std::string_view> p = path_object_text(v)) return std::string(*p);
    if (std::optional<std::string_view> s = str_operand_text(vm, v)) return std::string(*s);
    if (std::optional<std::string_view> e = dir_entry_path(v)) return std::string(*e);
    return std::nullopt;
}

std::vector<Value> take_all(PositionalArgs& positional) {
    std::vector<Value> out;
    out.reserve(positional.size());
    while (!positional.empty()) out.push_back(positional.take());
    return out;
}

void release_all(VM& vm, std::vector<Value>& values) {
    for (Value& v : values) vm.release(v);
}

// `base` joined with the path text of every value in turn.
std::expected<std::string, RunError> join_values(VM& vm, std::string base, const std::vector<Value>& values,
                                                 size_t from) {
    for (size_t i = from; i < values.size(); ++i) {
        std::optional<std::string> t = text_of(vm, values[i]);
        if (!t) return std::unexpected(type_error(fmt::format("expected str or Path, got {}", value_type_name(vm, values[i]))));
        base = join_path(base, *t);
    }
    return base;
}

std::string cwd_text(const VM& vm) { return normalize_path_text(vm.cwd ? vm.cwd->view() : std::string_view("/")); }

CallOutcome os_call(types::OsFunction call, std::optional<OsEffect> effect = std::nullopt) {
    return CallResult(call_result::OsCall{std::move(call), std::move(effect)});
}

// The one str argument of with_name, with_stem and with_suffix.
std::expected<std::string, RunError> one_str(VM& vm, ArgValues&& args, std::string_view name) {
    const size_t count = args.positional_count() + args.keyword_count();
    if (count != 1 || args.has_keywords()) {
        drop_with_heap(std::move(args), vm.heap);
        return std::unexpected(type_error(fmt::format("{}() takes exactly one argument ({} given)", name, count)));
    }
    const Value v = std::move(args).into_sources().positional.take();
    std::optional<std::string_view> s = str_operand_text(vm, v);
    std::expected<std::string, RunError> out =
        s ? std::expected<std::string, RunError>(std::string(*s))
          : std::unexpected(type_error(fmt::format("expected string, not {}", value_type_name(vm, v))));
    vm.release(v);
    return out;
}

std::expected<Value, RunError> with_name(VM& vm, std::string_view text, std::string_view name) {
    if (name.empty() || name == "." || name.find('/') != std::string_view::npos)
        return std::unexpected(value_error(fmt::format("Invalid name {}", types::str_repr_string(name))));
    if (path_name(text).empty()) return std::unexpected(value_error(path_repr(text) + " has an empty name"));
    const std::string_view parent = path_parent_text(text);
    std::string out;
    if (parent == ".")
        out = name;
    else if (parent == "/")
        out = "/" + std::string(name);
    else
        out = std::string(parent) + "/" + std::string(name);
    return new_path_value(vm, normalize_path_text(out));
}

// The arguments bound to `signature`, whose first parameter is the receiver (given as None).
template <size_t N>
std::expected<std::array<Value, N>, RunError> bind_method(VM& vm, const NativeSignature& signature, ArgValues&& args,
                                                          size_t required = 1) {
    return bind_os_args<N>(signature, std::move(args).prepend(Value::none()), vm, required);
}

std::expected<bool, RunError> truth_or(VM& vm, const Value& v, bool absent) {
    if (v.is_undefined()) return absent;
    auto t = value_truth(vm, v);
    vm.release(v);
    return t;
}

// The one positional argument of the Path methods that write data. Keywords are never taken:
// the count error reports the positional arguments alone.
std::expected<Value, RunError> path_data_arg(VM& vm, std::string_view name, ArgValues&& args) {
    const size_t positional = args.positional_count();
    if (positional == 0 && !args.has_keywords()) {
        drop_with_heap(std::move(args), vm.heap);
        return std::unexpected(type_error(fmt::format("Path.{}() missing 1 required positional argument: 'data'", name)));
    }
    if (positional != 1 || args.has_keywords()) {
        drop_with_heap(std::move(args), vm.heap);
        return std::unexpected(type_error_arg_count(name, 1, positional));
    }
    return std::move(args).into_sources().positional.take();
}

CallOutcome path_write(VM& vm, std::string text, std::string_view name, ArgValues&& args) {
    std::expected<Value, RunError> taken = path_data_arg(vm, name, std::move(args));
    if (!taken) return std::unexpected(std::move(taken.error()));
    const Value data = *taken;
    const bool wants_text = name == "write_text" || name == "append_text";
    if (wants_text) {
        std::optional<std::string_view> s = str_operand_text(vm, data);
        if (!s) {
            std::string type = value_type_name(vm, data);
            if (const size_t dot = type.rfind('.'); dot != std::string::npos) type.erase(0, dot + 1);
            vm.release(data);
            return std::unexpected(type_error(fmt::format("data must be str, not {}", type)));
        }
        std::string copied(*s);
        vm.release(data);
        if (name == "write_text") return os_call(types::os::WriteText{std::move(text), std::move(copied)});
        return os_call(types::os::AppendText{std::move(text), std::move(copied)});
    }
    std::optional<std::string_view> b = bytes_operand_text(vm, data);
    if (!b) {
        std::string type = value_type_name(vm, data);
        vm.release(data);
        return std::unexpected(type_error(fmt::format("memoryview: a bytes-like object is required, not '{}'", type)));
    }
    std::string copied(*b);
    vm.release(data);
    if (name == "write_bytes") return os_call(types::os::WriteBytes{std::move(text), std::move(copied)});
    return os_call(types::os::AppendBytes{std::move(text), std::move(copied)});
}

// A C int argument: a bool or an int of 32 bits, or an index conversion of anything else.
std::optional<RunError> c_int_check(VM& vm, const Value& v) {
    if (v.is(ValueKind::Bool)) return std::nullopt;
    if (v.is_int()) {
        const int64_t i = v.as_int();
        if (i < INT32_MIN || i > INT32_MAX) return RunError::exc(ExcType::OverflowError, "Python int too large to convert to C int");
        return std::nullopt;
    }
    if (v.is(ValueKind::InternLongInt) || (v.is_ref() && v.entry()->kind() == HeapKind::LongInt))
        return RunError::exc(ExcType::OverflowError, "Python int too large to convert to C int");
    return type_error(fmt::format("'{}' object cannot be interpreted as an integer", value_type_name(vm, v)));
}

CallOutcome path_mkdir(VM& vm, std::string text, ArgValues&& args) {
    static const NativeSignature kSignature = NativeSignature::make(
        "Path.mkdir", ArgErrorStyle::Python,
        {NativeParam::positional_only("self", true), NativeParam::positional("mode", false),
         NativeParam::positional("parents", false), NativeParam::positional("exist_ok", false)});
    auto bound = bind_method<4>(vm, kSignature, std::move(args));
    if (!bound) return std::unexpected(std::move(bound.error()));
    auto& [self, mode, parents, exist_ok] = *bound;
    std::optional<RunError> error;
    if (!mode.is_undefined()) error = c_int_check(vm, mode);
    std::expected<bool, RunError> p = false, e = false;
    if (!error && !parents.is_undefined())
        if (p = value_truth(vm, parents); !p) error = std::move(p.error());
    if (!error && !exist_ok.is_undefined())
        if (e = value_truth(vm, exist_ok); !e) error = std::move(e.error());
    vm.release(mode);
    vm.release(parents);
    vm.release(exist_ok);
    if (error) return std::unexpected(std::move(*error));
    return os_call(types::os::Mkdir{std::move(text), *p, *e});
}

std::expected<Value, RunError> path_match(VM& vm, std::string_view text, ArgValues&& args) {
    static const NativeSignature kSignature = NativeSignature::make(
        "Path.match", ArgErrorStyle::Python,
        {NativeParam::positional_only("self", true), NativeParam::positional("path_pattern", true),
         NativeParam::keyword_only("case_sensitive")});
    auto bound = bind_method<3>(vm, kSignature, std::move(args), 2);
    if (!bound) return std::unexpected(std::move(bound.error()));
    auto& [self, pattern_value, case_value] = *bound;
    std::optional<std::string> pattern = text_of(vm, pattern_value);
    std::string type = value_type_name(vm, pattern_value);
    vm.release(pattern_value);
    bool case_sensitive = true;
    if (!case_value.is_undefined() && !case_value.is_none()) {
        auto t = value_truth(vm, case_value);
        vm.release(case_value);
        if (!t) return std::unexpected(std::move(t.error()));
        case_sensitive = *t;
    }
    if (!pattern)
        return std::unexpected(type_error(fmt::format(
            "argument should be a str or an os.PathLike object where __fspath__ returns a str, not '{}'", type)));
    const std::string normal = normalize_path_text(*pattern);
    if (path_components(normal).empty()) return std::unexpected(value_error("empty pattern"));
    auto matched = path_matches(text, normal, case_sensitive, vm.heap.tracker());
    if (!matched) return std::unexpected(resource_error_into_exception(matched.error()));
    return Value::boolean(*matched);
}

CallOutcome path_unlink(VM& vm, std::string text, ArgValues&& args) {
    static const NativeSignature kSignature = NativeSignature::make(
        "Path.unlink", ArgErrorStyle::Python,
        {NativeParam::positional_only("self", true), NativeParam::positional("missing_ok", false)});
    auto bound = bind_method<2>(vm, kSignature, std::move(args));
    if (!bound) return std::unexpected(std::move(bound.error()));
    auto missing_ok = truth_or(vm, (*bound)[1], false);
    if (!missing_ok) return std::unexpected(std::move(missing_ok.error()));
    return os_call(types::os::Unlink{std::move(text)}, OsEffect{effect::Unlink{*missing_ok}});
}

CallOutcome path_stat(VM& vm, std::string text, ArgValues&& args) {
    static const NativeSignature kSignature = NativeSignature::make(
        "Path.stat", ArgErrorStyle::Python,
        {NativeParam::positional_only("self", true), NativeParam::keyword_only("follow_symlinks")});
    auto bound = bind_method<2>(vm, kSignature, std::move(args));
    if (!bound) return std::unexpected(std::move(bound.error()));
    auto follow = truth_or(vm, (*bound)[1], true);
    if (!follow) return std::unexpected(std::move(follow.error()));
    if (!*follow)
        return std::unexpected(RunError::exc(ExcType::NotImplementedError, "stat: follow_symlinks unavailable on this platform"));
    return os_call(types::os::Stat{std::move(text)});
}

// rename(target) and replace(target): the host renames the two absolute paths; the result is a
// Path of the target as given.
CallOutcome path_rename(VM& vm, std::string text, bool replace, ArgValues&& args) {
    static const NativeSignature kRename = NativeSignature::make(
        "Path.rename", ArgErrorStyle::Python, {NativeParam::positional_only("self", true), NativeParam::positional("target", true)});
    static const NativeSignature kReplace = NativeSignature::make(
        "Path.replace", ArgErrorStyle::Python, {NativeParam::positional_only("self", true), NativeParam::positional("target", true)});
    auto bound = bind_method<2>(vm, replace ? kReplace : kRename, std::move(args), 2);
    if (!bound) return std::unexpected(std::move(bound.error()));
    vm.release((*bound)[0]);
    auto target = path_arg_from_value(vm, (*bound)[1], PathArgMode::PathOnly);
    vm.release((*bound)[1]);
    if (!target) return std::unexpected(path_arg_error_into_run_error(target.error(), replace ? "replace" : "rename", "dst"));
    std::string kept = *target;
    return issue_with_effect(vm, types::os::Rename{std::move(text), std::move(*target)},
                             effect::RenamePath{std::move(kept), replace});
}

}  // namespace

Value new_path_value(VM& vm, std::string text) { return vm.heap.allocate_value(Path{RcStr(std::move(text))}); }

std::optional<std::string_view> path_object_text(const Value& v) {
    if (v.is_ref() && v.entry()->kind() == HeapKind::Path) return v.entry()->data<Path>().text.view();
    return std::nullopt;
}

std::string path_repr(std::string_view text) { return "PosixPath(" + types::str_repr_string(text) + ")"; }

CallOutcome path_new(VM& vm, ArgValues&& args) {
    auto positional = std::move(args).positional_only("Path", vm.heap);
    if (!positional) return std::unexpected(std::move(positional.error()));
    std::vector<Value> values = take_all(*positional);
    std::expected<std::string, RunError> text = std::string(".");
    if (!values.empty()) {
        std::optional<std::string> first = text_of(vm, values[0]);
        if (!first)
            text = std::unexpected(type_error(fmt::format("expected str or Path, got {}", value_type_name(vm, values[0]))));
        else
            text = join_values(vm, normalize_path_text(*first), values, 1);
    }
    release_all(vm, values);
    if (!text) return std::unexpected(std::move(text.error()));
    return CallResult(new_path_value(vm, std::move(*text)));
}

CallOutcome path_class_method(VM& vm, std::string_view name, ArgValues&& args) {
    if (name != "cwd") {
        drop_with_heap(std::move(args), vm.heap);
        return std::unexpected(attribute_error_no_attribute("type object 'PosixPath'", name));
    }
    if (args.positional_count() > 0) {
        const size_t n = args.positional_count();
        drop_with_heap(std::move(args), vm.heap);
        return std::unexpected(type_error(fmt::format("Path.cwd() takes 1 positional argument but {} were given", n + 1)));
    }
    if (args.has_keywords()) {
        static const NativeSignature kSignature = NativeSignature::make("Path.cwd", ArgErrorStyle::Python, {});
        auto bound = bind_native_values(kSignature, std::move(args), vm);
        if (!bound) return std::unexpected(std::move(bound.error()));
    }
    return CallResult(new_path_value(vm, cwd_text(vm)));
}

std::expected<Value, RunError> path_getattr(VM& vm, const Value& path, std::string_view name) {
    const std::string_view text = *path_object_text(path);
    if (name == "name") return str_of(vm, path_name(text));
    if (name == "stem") return str_of(vm, path_stem(text));
    if (name == "suffix") return str_of(vm, path_suffix(text));
    if (name == "suffixes") {
        List list;
        std::vector<Value> items;
        for (std::string_view s : path_suffixes(text)) items.push_back(str_of(vm, s));
        list.extend_values(std::move(items));
        return vm.heap.allocate_value(std::move(list));
    }
    if (name == "parent") return new_path_value(vm, normalize_path_text(path_parent_text(text)));
    if (name == "parts") {
        std::vector<Value> items;
        for (std::string_view s : path_components(text)) items.push_back(str_of(vm, s));
        return allocate_tuple(items, vm.heap);
    }
    if (name == "anchor" || name == "root") return str_of(vm, !text.empty() && text[0] == '/' ? "/" : "");
    if (name == "drive") return str_of(vm, "");
    return std::unexpected(attribute_error_no_attribute("PosixPath", name));
}

CallOutcome call_path_method(VM& vm, const Value& path, std::string_view name, ArgValues&& args) {
    std::string text(*path_object_text(path));
    // The methods that take no arguments.
    static constexpr std::string_view kNoArgs[] = {"exists",  "is_file",     "is_dir",  "is_symlink",
                                                   "read_text", "read_bytes", "resolve",
                                                   "absolute", "rmdir",      "is_absolute", "is_reserved",
                                                   "as_posix", "__fspath__"};
    for (std::string_view n : kNoArgs) {
        if (n != name) continue;
        if (auto checked = std::move(args).check_no_args(name, vm.heap); !checked)
            return std::unexpected(std::move(checked.error()));
        if (name == "exists") return os_call(types::os::Exists{std::move(text)});
        if (name == "is_file") return os_call(types::os::IsFile{std::move(text)});
        if (name == "is_dir") return os_call(types::os::IsDir{std::move(text)});
        if (name == "is_symlink") return os_call(types::os::IsSymlink{std::move(text)});
        if (name == "read_text") return os_call(types::os::ReadText{std::move(text)});
        if (name == "read_bytes") return os_call(types::os::ReadBytes{std::move(text)});
        if (name == "resolve") return os_call(types::os::Resolve{std::move(text)});
        if (name == "absolute") return os_call(types::os::Absolute{std::move(text)});
        if (name == "rmdir") return os_call(types::os::Rmdir{std::move(text)});
        if (name == "is_absolute") return CallResult(Value::boolean(!text.empty() && text[0] == '/'));
        if (name == "is_reserved") return CallResult(Value::boolean(false));
        return CallResult(str_of(vm, text));  // as_posix, __fspath__
    }
    if (name == "stat") return path_stat(vm, std::move(text), std::move(args));
    if (name == "write_text" || name == "append_text" || name == "write_bytes" || name == "append_bytes")
        return path_write(vm, std::move(text), name, std::move(args));
    if (name == "mkdir") return path_mkdir(vm, std::move(text), std::move(args));
    if (name == "unlink") return path_unlink(vm, std::move(text), std::move(args));
    if (name == "open") return open_builtin(vm, std::move(args).prepend(clone_value(path, vm.heap)));
    if (name == "joinpath") {
        auto positional = std::move(args).positional_only("joinpath", vm.heap);
        if (!positional) return std::unexpected(std::move(positional.error()));
        std::vector<Value> values = take_all(*positional);
        auto joined = join_values(vm, text, values, 0);
        release_all(vm, values);
        if (!joined) return std::unexpected(std::move(joined.error()));
        return CallResult(new_path_value(vm, std::move(*joined)));
    }
    if (name == "match") return outcome(path_match(vm, text, std::move(args)));
    if (name == "with_name" || name == "with_stem" || name == "with_suffix") {
        auto arg = one_str(vm, std::move(args), name);
        if (!arg) return std::unexpected(std::move(arg.error()));
        if (name == "with_name") return outcome(with_name(vm, text, *arg));
        const std::string_view suffix = path_suffix(text);
        if (name == "with_stem") {
            if (!suffix.empty() && arg->empty()) return std::unexpected(value_error(path_repr(text) + " has a non-empty suffix"));
            return outcome(with_name(vm, text, *arg + std::string(suffix)));
        }
        if (path_stem(text).empty()) return std::unexpected(value_error(path_repr(text) + " has an empty name"));
        if (!arg->empty() && (*arg)[0] != '.')
            return std::unexpected(value_error(fmt::format("Invalid suffix {}", types::str_repr_string(*arg))));
        return outcome(with_name(vm, text, std::string(path_stem(text)) + *arg));
    }
    if (name == "cwd") return path_class_method(vm, name, std::move(args));
    if (name == "iterdir") {
        if (auto checked = std::move(args).check_no_args(name, vm.heap); !checked)
            return std::unexpected(std::move(checked.error()));
        std::string kept = text;
        return issue_with_effect(vm, types::os::Iterdir{std::move(text)}, effect::IterdirPaths{std::move(kept)});
    }
    if (name == "rename" || name == "replace") return path_rename(vm, std::move(text), name == "replace", std::move(args));
    if (name == "glob" || name == "rglob") return path_glob(vm, std::move(text), std::move(args), name == "rglob");
    if (name == "walk") return path_walk(vm, std::move(text), std::move(args));
    drop_with_heap(std::move(args), vm.heap);
    return std::unexpected(attribute_error_no_attribute("PosixPath", name));
}

std::optional<Value> path_truediv(VM& vm, const Value& lhs, const Value& rhs) {
    std::optional<std::string> a = text_of(vm, lhs), b = text_of(vm, rhs);
    if (!a || !b) return std::nullopt;
    return new_path_value(vm, join_path(*a, *b));
}

std::optional<std::strong_ordering> path_order(const Value& a, const Value& b) {
    std::optional<std::string_view> x = path_object_text(a), y = path_object_text(b);
    if (!x || !y) return std::nullopt;
    const std::vector<std::string_view> p = path_components(*x), q = path_components(*y);
    return std::lexicographical_compare_three_way(p.begin(), p.end(), q.begin(), q.end());
}

}  // namespace orvik
