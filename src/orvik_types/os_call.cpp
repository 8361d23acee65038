#include "orvik_types/os_call.h"

#include "orvik_platform/panic.h"
#include "orvik_types/format.h"
#include "orvik_types/scan.h"

namespace orvik::types {

namespace {

constexpr std::string_view kNames[] = {"Path.exists",
                                       "Path.is_file",
                                       "Path.is_dir",
                                       "Path.is_symlink",
                                       "Path.read_text",
                                       "Path.read_bytes",
                                       "Path.stat",
                                       "Path.iterdir",
                                       "Path.scan",
                                       "Path.resolve",
                                       "Path.absolute",
                                       "Path.write_text",
                                       "Path.append_text",
                                       "Path.write_bytes",
                                       "Path.append_bytes",
                                       "Path.write_bytes_at",
                                       "open",
                                       "Path.create_exclusive",
                                       "Path.mkdir",
                                       "Path.unlink",
                                       "Path.rmdir",
                                       "Path.rename",
                                       "os.getenv",
                                       "os.environ",
                                       "date.today",
                                       "datetime.now",
                                       "os.urandom",
                                       "time.time",
                                       "time.sleep",
                                       "system.sleep",
                                       "asyncio.sleep",
                                       "system.async_sleep",
                                       "import",
                                       "import_stubs",
                                       "typing.get_type_hints"};
static_assert(std::size(kNames) == kOsFunctionCount);

constexpr std::string_view kTimeCallers[] = {
    "time.time",         "time.time_ns",         "time.monotonic", "time.monotonic_ns",
    "time.perf_counter", "time.perf_counter_ns", "time.gmtime",    "time.localtime",
    "time.asctime",      "time.ctime",           "time.strftime"};
static_assert(std::size(kTimeCallers) == kTimeCallerCount);

constexpr std::string_view kNullByte = "embedded null byte";

bool has_nul(std::string_view s) {
    return s.find('\0') != std::string_view::npos;
}

}  // namespace

std::string_view time_caller_name(TimeCaller caller) {
    return kTimeCallers[static_cast<size_t>(caller)];
}

std::optional<TimeCaller> time_caller_from_name(std::string_view name) {
    for (size_t i = 0; i < kTimeCallerCount; ++i) {
        if (kTimeCallers[i] == name) return static_cast<TimeCaller>(i);
    }
    return std::nullopt;
}

std::string_view os_function_name(OsFunctionKind kind) {
    auto i = static_cast<size_t>(kind);
    ORVIK_ASSERT(i < kOsFunctionCount);
    return kNames[i];
}

std::optional<std::string_view> os_call_path(const OsFunction& call) {
    return std::visit(
        [](const auto& c) -> std::optional<std::string_view> {
            using C = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<C, os::Rename>) {
                return c.src;
            } else if constexpr (requires { c.path; }) {
                return c.path;
            } else {
                return std::nullopt;
            }
        },
        call);
}

std::optional<std::string_view> os_call_null_byte_error(const OsFunction& call) {
    auto path = os_call_path(call);
    if (!path) return std::nullopt;
    OsFunctionKind kind = os_function_kind(call);
    if (has_nul(*path)) {
        switch (kind) {
            case OsFunctionKind::Stat:
                return "stat: embedded null character in path";
            case OsFunctionKind::Iterdir:
            case OsFunctionKind::Scan:
                return "scandir: embedded null character in path";
            case OsFunctionKind::Resolve:
                return "lstat: embedded null character in path";
            case OsFunctionKind::Mkdir:
                return "mkdir: embedded null character in path";
            case OsFunctionKind::Unlink:
                return "unlink: embedded null character in path";
            case OsFunctionKind::Rmdir:
                return "rmdir: embedded null character in path";
            case OsFunctionKind::Rename:
                return "rename: embedded null character in src";
            default:
                return kNullByte;
        }
    }
    if (auto* rename = std::get_if<os::Rename>(&call); rename && has_nul(rename->dst)) {
        return "rename: embedded null character in dst";
    }
    return std::nullopt;
}

NotHandledOutcome os_call_not_handled(const OsFunction& call) {
    OsFunctionKind kind = os_function_kind(call);
    if (kind == OsFunctionKind::Import) return NamedOutcome{"import"};
    if (kind == OsFunctionKind::GetTypeHints) {
        auto [graph, root] = OrvikGraph::single(node::Dict{});
        return GraphValue{std::move(graph), root};
    }
    if (auto path = os_call_path(call)) {
        std::string shown = path->empty() ? str_repr_string("")
                                          : str_repr_string(normalize_absolute_path(*path).text());
        return ExcMessage{ExcType::PermissionError, "Permission denied: " + shown};
    }
    return ExcMessage{
        ExcType::RuntimeError,
        fmt::format("'{}' is not supported in this environment", os_function_name(kind))};
}

}  // namespace orvik::types
