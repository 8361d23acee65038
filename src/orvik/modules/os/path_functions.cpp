#include "orvik/modules/os/path_functions.h"

#include <fmt/format.h>

#include <algorithm>
#include <span>
#include <string_view>
#include <vector>

#include "orvik/bytecode/vm/loop_services.h"
#include "orvik/containers/iteration.h"
#include "orvik/errors/exception_private.h"
#include "orvik/heap/heap.h"
#include "orvik/modules/os/os_bind.h"
#include "orvik/modules/os/path_args.h"
#include "orvik/objects/getattr.h"
#include "orvik/operators/operators.h"
#include "orvik/run/os_results.h"
#include "orvik/types/list.h"
#include "orvik/types/str.h"
#include "orvik/types/str_value.h"
#include "orvik/types/tuple.h"

namespace orvik {

namespace {

void release_all(VM& vm, std::span<Value> values) {
    for (Value& v : values) vm.release(v);
}

// The one path argument of a function named `name` with the parameter `parameter`, converted
// by `path_arg_bytes` (or by the splitroot conversion when `named`).
std::expected<PathBytes, RunError> one_path(VM& vm, ArgValues&& args, std::string_view name,
                                            std::string_view parameter, bool named = false) {
    const NativeSignature signature = NativeSignature::make(name, named ? ArgErrorStyle::Builtin : ArgErrorStyle::Python,
                                                            {NativeParam::positional(parameter, !named)});
    auto bound = bind_os_args<1>(signature, std::move(args), vm);
    if (!bound) return std::unexpected(std::move(bound.error()));
    auto path = named ? path_arg_bytes_named(vm, (*bound)[0], name) : path_arg_bytes(vm, (*bound)[0]);
    vm.release((*bound)[0]);
    return path;
}

Value text(VM& vm, std::string_view bytes, bool is_bytes) {
    return path_value_from_bytes(vm, std::string(bytes), is_bytes);
}

Value tuple_of(VM& vm, std::initializer_list<Value> items) {
    return allocate_tuple(std::span<const Value>(items.begin(), items.size()), vm.heap);
}

// The index just after the last slash, and the head before it as dirname gives it.
std::string_view dirname_of(std::string_view p, size_t& cut) {
    const size_t slash = p.rfind('/');
    cut = slash == std::string_view::npos ? 0 : slash + 1;
    std::string_view head = p.substr(0, cut);
    if (!head.empty() && head.find_first_not_of('/') != std::string_view::npos)
        while (!head.empty() && head.back() == '/') head.remove_suffix(1);
    return head;
}

// The position of the extension of `p`, or npos.
size_t extension_at(std::string_view p) {
    const size_t slash = p.rfind('/');
    const size_t dot = p.rfind('.');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return std::string_view::npos;
    const size_t start = slash == std::string_view::npos ? 0 : slash + 1;
    for (size_t i = start; i < dot; ++i)
        if (p[i] != '.') return dot;
    return std::string_view::npos;
}

std::vector<std::string_view> components(std::string_view p) {
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i <= p.size()) {
        size_t j = p.find('/', i);
        if (j == std::string_view::npos) j = p.size();
        const std::string_view part = p.substr(i, j - i);
        if (!part.empty() && part != ".") out.push_back(part);
        i = j + 1;
    }
    return out;
}

CallOutcome splitting(VM& vm, OsPathFunction function, ArgValues&& args) {
    std::string_view name = module_function_python_name(FunctionModule::OsPath, static_cast<uint8_t>(function));
    const bool is_root = function == OsPathFunction::Splitroot;
    std::string_view parameter = "p";
    if (function == OsPathFunction::Isabs || function == OsPathFunction::Normcase) parameter = "s";
    if (function == OsPathFunction::Isjunction || function == OsPathFunction::Isdevdrive) parameter = "path";
    if (is_root) name = "_path_splitroot_ex";
    auto converted = one_path(vm, std::move(args), name, parameter, is_root);
    if (!converted) return std::unexpected(std::move(converted.error()));
    const std::string_view p = converted->bytes;
    const bool b = converted->is_bytes;
    switch (function) {
        case OsPathFunction::Basename: {
            const size_t slash = p.rfind('/');
            return CallResult(text(vm, slash == std::string_view::npos ? p : p.substr(slash + 1), b));
        }
        case OsPathFunction::Dirname: {
            size_t cut = 0;
            return CallResult(text(vm, dirname_of(p, cut), b));
        }
        case OsPathFunction::Split: {
            size_t cut = 0;
            const std::string_view head = dirname_of(p, cut);
            return CallResult(tuple_of(vm, {text(vm, head, b), text(vm, p.substr(cut), b)}));
        }
        case OsPathFunction::Splitext: {
            const size_t dot = extension_at(p);
            if (dot == std::string_view::npos) return CallResult(tuple_of(vm, {text(vm, p, b), text(vm, "", b)}));
            return CallResult(tuple_of(vm, {text(vm, p.substr(0, dot), b), text(vm, p.substr(dot), b)}));
        }
        case OsPathFunction::Splitdrive: return CallResult(tuple_of(vm, {text(vm, "", b), text(vm, p, b)}));
        case OsPathFunction::Splitroot: {
            size_t root = 0;
            if (!p.empty() && p[0] == '/') root = (p.size() >= 2 && p[1] == '/' && (p.size() == 2 || p[2] != '/')) ? 2 : 1;
            return CallResult(
                tuple_of(vm, {text(vm, "", b), text(vm, p.substr(0, root), b), text(vm, p.substr(root), b)}));
        }
        case OsPathFunction::Isabs: return CallResult(Value::boolean(!p.empty() && p[0] == '/'));
        case OsPathFunction::Normcase: return CallResult(text(vm, p, b));
        default: return CallResult(Value::boolean(false));  // isjunction, isdevdrive
    }
}

const NativeSignature& relpath_signature() {
    static const NativeSignature s = NativeSignature::make(
        "relpath", ArgErrorStyle::Python, {NativeParam::positional("path", true), NativeParam::positional("start", false)});
    return s;
}

CallOutcome relpath(VM& vm, ArgValues&& args) {
    auto bound = bind_os_args<2>(relpath_signature(), std::move(args), vm, 1);
    if (!bound) return std::unexpected(std::move(bound.error()));
    auto path = path_arg_bytes(vm, (*bound)[0]);
    std::optional<std::expected<PathBytes, RunError>> start;
    if (!(*bound)[1].is_undefined() && !(*bound)[1].is_none()) start = path_arg_bytes(vm, (*bound)[1]);
    release_all(vm, *bound);
    if (!path) return std::unexpected(std::move(path.error()));
    if (path->bytes.empty()) return std::unexpected(value_error("no path specified"));
    std::string start_bytes = ".";
    if (start) {
        if (!*start) return std::unexpected(std::move(start->error()));
        if ((*start)->is_bytes != path->is_bytes)
            return std::unexpected(type_error("Can't mix strings and bytes in path components"));
        start_bytes = std::move((*start)->bytes);
    }
    const std::string from = absolute_normpath(start_bytes, cwd_of(vm));
    const std::string to = absolute_normpath(path->bytes, cwd_of(vm));
    const std::vector<std::string_view> s = components(from), t = components(to);
    size_t i = 0;
    while (i < s.size() && i < t.size() && s[i] == t[i]) ++i;
    std::string out;
    for (size_t k = i; k < s.size(); ++k) out += out.empty() ? ".." : "/..";
    for (size_t k = i; k < t.size(); ++k) {
        if (!out.empty()) out += '/';
        out += t[k];
    }
    if (out.empty()) out = ".";
    return CallResult(path_value_from_bytes(vm, std::move(out), path->is_bytes));
}

// The items of the one argument `name`(`parameter`), collected.
std::expected<std::vector<Value>, RunError> collected_argument(VM& vm, ArgValues&& args, std::string_view name,
                                                               std::string_view parameter, Value* kept = nullptr) {
    const NativeSignature signature =
        NativeSignature::make(name, ArgErrorStyle::Python, {NativeParam::positional(parameter, true)});
    auto bound = bind_os_args<1>(signature, std::move(args), vm);
    if (!bound) return std::unexpected(std::move(bound.error()));
    auto items = collect_iterable(vm, (*bound)[0]);
    if (kept)
        *kept = (*bound)[0];
    else
        vm.release((*bound)[0]);
    return items;
}

CallOutcome commonpath(VM& vm, ArgValues&& args) {
    auto items = collected_argument(vm, std::move(args), "commonpath", "paths");
    if (!items) return std::unexpected(std::move(items.error()));
    std::vector<PathBytes> paths;
    std::optional<RunError> error;
    for (const Value& v : *items) {
        auto p = path_arg_bytes(vm, v);
        if (!p) {
            error = std::move(p.error());
            break;
        }
        paths.push_back(std::move(*p));
    }
    release_all(vm, *items);
    if (error) return std::unexpected(std::move(*error));
    if (paths.empty()) return std::unexpected(value_error("commonpath() arg is an empty sequence"));
    const bool is_bytes = paths[0].is_bytes;
    for (const PathBytes& p : paths)
        if (p.is_bytes != is_bytes) return std::unexpected(type_error("Can't mix strings and bytes in path components"));
    const bool absolute = !paths[0].bytes.empty() && paths[0].bytes[0] == '/';
    for (const PathBytes& p : paths)
        if ((!p.bytes.empty() && p.bytes[0] == '/') != absolute)
            return std::unexpected(value_error("Can't mix absolute and relative paths"));
    std::vector<std::vector<std::string_view>> split;
    split.reserve(paths.size());
    for (const PathBytes& p : paths) split.push_back(components(p.bytes));
    const auto [low, high] = std::minmax_element(split.begin(), split.end());
    std::string out = absolute ? "/" : "";
    for (size_t i = 0; i < low->size() && i < high->size() && (*low)[i] == (*high)[i]; ++i) {
        if (i) out += '/';
        out += (*low)[i];
    }
    return CallResult(path_value_from_bytes(vm, std::move(out), is_bytes));
}

bool is_sequence_value(const Value& v) {
    if (!v.is_ref()) return false;
    const HeapKind kind = v.entry()->kind();
    return kind == HeapKind::List || kind == HeapKind::Tuple || kind == HeapKind::NamedTuple;
}

// The common prefix of two lists or tuples compared item by item; s1[:i] as a new value.
std::expected<Value, RunError> sequence_prefix(VM& vm, const Value& s1, const Value& s2) {
    auto left = collect_iterable(vm, s1);
    if (!left) return std::unexpected(std::move(left.error()));
    auto right = collect_iterable(vm, s2);
    if (!right) {
        release_all(vm, *left);
        return std::unexpected(std::move(right.error()));
    }
    size_t i = 0;
    std::optional<RunError> error;
    for (; i < left->size(); ++i) {
        if (i >= right->size()) {
            error = RunError::exc(ExcType::IndexError,
                                  s2.entry()->kind() == HeapKind::List ? "list index out of range" : "tuple index out of range");
            break;
        }
        auto same = py_eq_bool(vm, (*left)[i], (*right)[i]);
        if (!same) {
            error = std::move(same.error());
            break;
        }
        if (!*same) break;
    }
    release_all(vm, *right);
    if (error) {
        release_all(vm, *left);
        return std::unexpected(std::move(*error));
    }
    if (i == left->size()) {
        release_all(vm, *left);
        return clone_value(s1, vm.heap);
    }
    for (size_t k = i; k < left->size(); ++k) vm.release((*left)[k]);
    left->resize(i);
    if (s1.entry()->kind() == HeapKind::List) {
        List list;
        list.extend_values(std::move(*left));
        return vm.heap.allocate_value(std::move(list));
    }
    return allocate_tuple(*left, vm.heap);
}

CallOutcome commonprefix(VM& vm, ArgValues&& args) {
    Value m = Value::none();
    auto items = collected_argument(vm, std::move(args), "commonprefix", "m", &m);
    if (!items) {
        vm.release(m);
        return std::unexpected(std::move(items.error()));
    }
    vm.release(m);
    if (items->empty()) return CallResult(str_value_from_string(std::string(), vm.heap));
    if (!is_sequence_value((*items)[0])) {
        for (Value& v : *items) {
            auto p = path_arg_bytes(vm, v);
            if (!p) {
                release_all(vm, *items);
                return std::unexpected(std::move(p.error()));
            }
            vm.release(v);
            v = path_value_from_bytes(vm, std::move(p->bytes), p->is_bytes);
        }
    }
    Value low = (*items)[0], high = (*items)[0];
    std::optional<RunError> error;
    for (size_t i = 1; i < items->size() && !error; ++i) {
        const Value v = (*items)[i];
        auto less = compare_ordering(vm, CmpOp::Lt, v, low);
        if (!less) {
            error = std::move(less.error());
            break;
        }
        if (*less) low = v;
    }
    for (size_t i = 1; i < items->size() && !error; ++i) {
        const Value v = (*items)[i];
        auto greater = compare_ordering(vm, CmpOp::Gt, v, high);
        if (!greater) {
            error = std::move(greater.error());
            break;
        }
        if (*greater) high = v;
    }
    std::expected<Value, RunError> result = Value::none();
    if (!error) {
        const auto ls = str_operand_text(vm, low), hs = str_operand_text(vm, high);
        const auto lb = bytes_operand_text(vm, low), hb = bytes_operand_text(vm, high);
        if ((ls && hs) || (lb && hb)) {
            const std::string_view a = ls ? *ls : *lb, c = ls ? *hs : *hb;
            size_t i = 0;
            while (i < a.size() && i < c.size() && a[i] == c[i]) ++i;
            // A str prefix stops at a character boundary: back off continuation bytes.
            if (ls)
                while (i > 0 && i < a.size() && (static_cast<unsigned char>(a[i]) & 0xC0) == 0x80) --i;
            result = path_value_from_bytes(vm, std::string(a.substr(0, i)), !ls);
        } else if (is_sequence_value(low) && is_sequence_value(high)) {
            result = sequence_prefix(vm, low, high);
        } else {
            result = std::unexpected(type_error(fmt::format("'<' not supported between instances of '{}' and '{}'",
                                                            value_type_name(vm, low), value_type_name(vm, high))));
        }
    }
    release_all(vm, *items);
    if (error) return std::unexpected(std::move(*error));
    if (!result) return std::unexpected(std::move(result.error()));
    return CallResult(*result);
}

// samestat(s1, s2): st_ino, then st_dev, read with getattr and compared with ==.
CallOutcome samestat(VM& vm, ArgValues&& args) {
    static const NativeSignature kSignature = NativeSignature::make(
        "samestat", ArgErrorStyle::Python, {NativeParam::positional("s1", true), NativeParam::positional("s2", true)});
    auto bound = bind_os_args<2>(kSignature, std::move(args), vm);
    if (!bound) return std::unexpected(std::move(bound.error()));
    std::expected<bool, RunError> same = true;
    for (std::string_view field : {"st_ino", "st_dev"}) {
        const StringId id = vm.interns.intern(field);
        auto x = py_getattr(vm, (*bound)[0], id);
        if (!x) {
            same = std::unexpected(std::move(x.error()));
            break;
        }
        auto y = py_getattr(vm, (*bound)[1], id);
        if (!y) {
            vm.release(*x);
            same = std::unexpected(std::move(y.error()));
            break;
        }
        same = py_eq_bool(vm, *x, *y);
        vm.release(*x);
        vm.release(*y);
        if (!same || !*same) break;
    }
    release_all(vm, *bound);
    if (!same) return std::unexpected(std::move(same.error()));
    return CallResult(Value::boolean(*same));
}

}  // namespace

std::optional<CallOutcome> call_pure_os_path(VM& vm, OsPathFunction function, ArgValues& args) {
    switch (function) {
        case OsPathFunction::Basename:
        case OsPathFunction::Dirname:
        case OsPathFunction::Split:
        case OsPathFunction::Splitext:
        case OsPathFunction::Splitdrive:
        case OsPathFunction::Splitroot:
        case OsPathFunction::Isabs:
        case OsPathFunction::Normcase:
        case OsPathFunction::Isjunction:
        case OsPathFunction::Isdevdrive: return splitting(vm, function, std::move(args));
        case OsPathFunction::Relpath: return relpath(vm, std::move(args));
        case OsPathFunction::Commonpath: return commonpath(vm, std::move(args));
        case OsPathFunction::Commonprefix: return commonprefix(vm, std::move(args));
        case OsPathFunction::Samestat: return samestat(vm, std::move(args));
        default: return std::nullopt;
    }
}

}  // namespace orvik
