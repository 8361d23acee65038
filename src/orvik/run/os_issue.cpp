#include "orvik/run/os_issue.h"

#include <fmt/format.h>

#include "orvik/errors/exception_private.h"
#include "orvik_types/format.h"

namespace orvik {

namespace {

bool is_path_predicate(types::OsFunctionKind kind) {
    using K = types::OsFunctionKind;
    return kind == K::Exists || kind == K::IsFile || kind == K::IsDir || kind == K::IsSymlink;
}

// The paths of a call, to be made absolute in place.
template <class F>
void for_each_path(types::OsFunction& call, F&& f) {
    std::visit(
        [&](auto& c) {
            using C = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<C, types::os::Rename>) {
                f(c.src);
                f(c.dst);
            } else if constexpr (requires { c.path; }) {
                f(c.path);
            }
        },
        call);
}

std::optional<RunError> empty_path_error(const types::OsFunction& call) {
    if (const auto* rename = std::get_if<types::os::Rename>(&call)) {
        if (!rename->src.empty() && !rename->dst.empty()) return std::nullopt;
        return RunError::exc(ExcType::FileNotFoundError,
                             fmt::format("[Errno 2] No such file or directory: {} -> {}", types::str_repr_string(rename->src),
                                         types::str_repr_string(rename->dst)));
    }
    const std::optional<std::string_view> path = types::os_call_path(call);
    if (!path || !path->empty()) return std::nullopt;
    return file_not_found_error(*path);
}

}  // namespace

std::string absolutize_path(std::string_view cwd, std::string_view path) {
    if (path.empty() || path.front() == '/') return std::string(path);
    std::string out(cwd);
    if (out.empty() || out.back() != '/') out += '/';
    out += path;
    return out;
}

OsIssueCheck prepare_os_call(types::OsFunction& call, std::string_view cwd) {
    std::optional<RunError> refused;
    if (std::optional<std::string_view> nul = types::os_call_null_byte_error(call))
        refused = RunError::exc(ExcType::ValueError, std::string(*nul));
    else
        refused = empty_path_error(call);
    if (refused) {
        if (is_path_predicate(types::os_function_kind(call))) return Value::boolean(false);
        return std::unexpected(std::move(*refused));
    }
    for_each_path(call, [&](std::string& path) {
        if (!path.empty() && path.front() != '/') path = absolutize_path(cwd, path);
    });
    return std::nullopt;
}

}  // namespace orvik
