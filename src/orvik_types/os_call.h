// Operating-system calls: every operation that sandboxed code cannot perform itself and hands to
// the host. `OsFunction` is the pending operation with its arguments, one variant per kind (the
// variant index is the kind's number); also the path a call carries, the NUL-byte check Python
// code expects, and the default answer when the host declines a call.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "orvik_types/graph.h"
#include "orvik_types/sandbox_time.h"

namespace orvik::types {

enum class OsFunctionKind : uint8_t {
    Exists,
    IsFile,
    IsDir,
    IsSymlink,
    ReadText,
    ReadBytes,
    Stat,
    Iterdir,
    Scan,
    Resolve,
    Absolute,
    WriteText,
    AppendText,
    WriteBytes,
    AppendBytes,
    WriteBytesAt,
    Open,
    CreateExclusive,
    Mkdir,
    Unlink,
    Rmdir,
    Rename,
    Getenv,
    GetEnviron,
    DateToday,
    DateTimeNow,
    Urandom,
    Time,
    Sleep,
    SystemSleep,
    AsyncSleep,
    AsyncSystemSleep,
    Import,
    ImportStubs,
    GetTypeHints,
};
inline constexpr size_t kOsFunctionCount = 35;

// Which time-module function asked for the time.
enum class TimeCaller : uint8_t {
    Time,
    TimeNs,
    Monotonic,
    MonotonicNs,
    PerfCounter,
    PerfCounterNs,
    Gmtime,
    Localtime,
    Asctime,
    Ctime,
    Strftime,
};
inline constexpr size_t kTimeCallerCount = 11;
// "time.time", "time.time_ns", ...
std::string_view time_caller_name(TimeCaller caller);
std::optional<TimeCaller> time_caller_from_name(std::string_view name);

namespace os {
template <OsFunctionKind K>
struct PathCall {
    static constexpr OsFunctionKind kind = K;
    std::string path;
    friend bool operator==(const PathCall&, const PathCall&) = default;
};
template <OsFunctionKind K>
struct TextWrite {
    static constexpr OsFunctionKind kind = K;
    std::string path;
    std::string text;
    friend bool operator==(const TextWrite&, const TextWrite&) = default;
};
template <OsFunctionKind K>
struct BytesWrite {
    static constexpr OsFunctionKind kind = K;
    std::string path;
    std::string data;
    friend bool operator==(const BytesWrite&, const BytesWrite&) = default;
};
template <OsFunctionKind K>
struct NoArgs {
    static constexpr OsFunctionKind kind = K;
    friend bool operator==(const NoArgs&, const NoArgs&) = default;
};
template <OsFunctionKind K>
struct SleepCall {
    static constexpr OsFunctionKind kind = K;
    Duration duration;
    friend bool operator==(const SleepCall&, const SleepCall&) = default;
};

using Exists = PathCall<OsFunctionKind::Exists>;
using IsFile = PathCall<OsFunctionKind::IsFile>;
using IsDir = PathCall<OsFunctionKind::IsDir>;
using IsSymlink = PathCall<OsFunctionKind::IsSymlink>;
using ReadText = PathCall<OsFunctionKind::ReadText>;
using ReadBytes = PathCall<OsFunctionKind::ReadBytes>;
using Stat = PathCall<OsFunctionKind::Stat>;
using Iterdir = PathCall<OsFunctionKind::Iterdir>;
struct Scan {
    static constexpr OsFunctionKind kind = OsFunctionKind::Scan;
    std::string path;
    std::optional<uint32_t> max_depth;
    bool follow_symlinks = false;
    std::optional<std::vector<std::string>> pattern;
    std::optional<bool> case_sensitive;
    bool recurse_symlinks = false;
    friend bool operator==(const Scan&, const Scan&) = default;
};
using Resolve = PathCall<OsFunctionKind::Resolve>;
using Absolute = PathCall<OsFunctionKind::Absolute>;
using WriteText = TextWrite<OsFunctionKind::WriteText>;
using AppendText = TextWrite<OsFunctionKind::AppendText>;
using WriteBytes = BytesWrite<OsFunctionKind::WriteBytes>;
using AppendBytes = BytesWrite<OsFunctionKind::AppendBytes>;
struct WriteBytesAt {
    static constexpr OsFunctionKind kind = OsFunctionKind::WriteBytesAt;
    std::string path;
    uint64_t offset = 0;
    std::string data;
    friend bool operator==(const WriteBytesAt&, const WriteBytesAt&) = default;
};
struct Open {
    static constexpr OsFunctionKind kind = OsFunctionKind::Open;
    std::string path;
    FileMode mode;
    friend bool operator==(const Open&, const Open&) = default;
};
struct CreateExclusive {
    static constexpr OsFunctionKind kind = OsFunctionKind::CreateExclusive;
    std::string path;
    FileMode mode;
    uint32_t permissions = 0;
    friend bool operator==(const CreateExclusive&, const CreateExclusive&) = default;
};
struct Mkdir {
    static constexpr OsFunctionKind kind = OsFunctionKind::Mkdir;
    std::string path;
    bool parents = false;
    bool exist_ok = false;
    friend bool operator==(const Mkdir&, const Mkdir&) = default;
};
using Unlink = PathCall<OsFunctionKind::Unlink>;
using Rmdir = PathCall<OsFunctionKind::Rmdir>;
struct Rename {
    static constexpr OsFunctionKind kind = OsFunctionKind::Rename;
    std::string src;
    std::string dst;
    friend bool operator==(const Rename&, const Rename&) = default;
};
struct Getenv {
    static constexpr OsFunctionKind kind = OsFunctionKind::Getenv;
    std::string key;
    GraphValue default_value;

    Getenv(std::string k, GraphValue v) : key(std::move(k)), default_value(std::move(v)) {}
    Getenv(const Getenv& o)
        : key(o.key), default_value{o.default_value.graph.clone(), o.default_value.root} {}
    Getenv(Getenv&&) noexcept = default;
    Getenv& operator=(const Getenv& o) {
        if (this != &o) *this = Getenv(o);
        return *this;
    }
    Getenv& operator=(Getenv&&) noexcept = default;
    friend bool operator==(const Getenv& a, const Getenv& b) {
        return a.key == b.key && a.default_value.root == b.default_value.root &&
               a.default_value.graph == b.default_value.graph;
    }
};
using GetEnviron = NoArgs<OsFunctionKind::GetEnviron>;
using DateToday = NoArgs<OsFunctionKind::DateToday>;
struct DateTimeNow {
    static constexpr OsFunctionKind kind = OsFunctionKind::DateTimeNow;
    std::optional<node::TimeZone> tz;
    friend bool operator==(const DateTimeNow&, const DateTimeNow&) = default;
};
struct Urandom {
    static constexpr OsFunctionKind kind = OsFunctionKind::Urandom;
    uint64_t size = 0;
    friend bool operator==(const Urandom&, const Urandom&) = default;
};
struct Time {
    static constexpr OsFunctionKind kind = OsFunctionKind::Time;
    TimeCaller caller = TimeCaller::Time;
    friend bool operator==(const Time&, const Time&) = default;
};
using Sleep = SleepCall<OsFunctionKind::Sleep>;
using SystemSleep = SleepCall<OsFunctionKind::SystemSleep>;
using AsyncSleep = SleepCall<OsFunctionKind::AsyncSleep>;
using AsyncSystemSleep = SleepCall<OsFunctionKind::AsyncSystemSleep>;
struct Import {
    static constexpr OsFunctionKind kind = OsFunctionKind::Import;
    std::string module;
    std::vector<std::string> search_path;
    friend bool operator==(const Import&, const Import&) = default;
};
struct ImportStubs {
    static constexpr OsFunctionKind kind = OsFunctionKind::ImportStubs;
    std::vector<std::string> modules;
    friend bool operator==(const ImportStubs&, const ImportStubs&) = default;
};
// The target of typing.get_type_hints: a function by name, or a class by its identifier.
struct TypeHintsFunction {
    std::string name;
    friend bool operator==(const TypeHintsFunction&, const TypeHintsFunction&) = default;
};
struct TypeHintsClass {
    Uuid class_id{};
    friend bool operator==(const TypeHintsClass&, const TypeHintsClass&) = default;
};
struct GetTypeHints {
    static constexpr OsFunctionKind kind = OsFunctionKind::GetTypeHints;
    std::variant<TypeHintsFunction, TypeHintsClass> target;
    friend bool operator==(const GetTypeHints&, const GetTypeHints&) = default;
};
}  // namespace os

using OsFunction =
    std::variant<os::Exists, os::IsFile, os::IsDir, os::IsSymlink, os::ReadText, os::ReadBytes,
                 os::Stat, os::Iterdir, os::Scan, os::Resolve, os::Absolute, os::WriteText,
                 os::AppendText, os::WriteBytes, os::AppendBytes, os::WriteBytesAt, os::Open,
                 os::CreateExclusive, os::Mkdir, os::Unlink, os::Rmdir, os::Rename, os::Getenv,
                 os::GetEnviron, os::DateToday, os::DateTimeNow, os::Urandom, os::Time, os::Sleep,
                 os::SystemSleep, os::AsyncSleep, os::AsyncSystemSleep, os::Import, os::ImportStubs,
                 os::GetTypeHints>;
static_assert(std::variant_size_v<OsFunction> == kOsFunctionCount);

inline OsFunctionKind os_function_kind(const OsFunction& call) {
    return static_cast<OsFunctionKind>(call.index());
}
// The Python-facing name of a kind ("Path.exists", "os.getenv", ...).
std::string_view os_function_name(OsFunctionKind kind);

// The path of kinds 0 to 21 (the source path of a rename); nothing for the others.
std::optional<std::string_view> os_call_path(const OsFunction& call);
// The ValueError message when the path (then a rename's destination) holds a NUL byte.
std::optional<std::string_view> os_call_null_byte_error(const OsFunction& call);

// The named outcome of a declined call ("import").
struct NamedOutcome {
    std::string name;
    friend bool operator==(const NamedOutcome&, const NamedOutcome&) = default;
};
using NotHandledOutcome = std::variant<ExcMessage, GraphValue, NamedOutcome>;

// What a call gives when the host declines to handle it.
NotHandledOutcome os_call_not_handled(const OsFunction& call);

}  // namespace orvik::types
