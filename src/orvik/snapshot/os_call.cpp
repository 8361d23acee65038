#include "orvik/snapshot/os_call.h"

#include "orvik/snapshot/graph.h"
#include "orvik/snapshot/primitives.h"
#include "orvik_cbor/records.h"
#include "orvik_cbor/untagged.h"

namespace orvik::snapshot {

using cbor::DecodeResult;
using cbor::Decoder;
using cbor::Encoder;
using cbor::NameTable;
namespace os = types::os;
using K = types::OsFunctionKind;

namespace {

// In the order of the call kinds.
constexpr std::array<std::string_view, 35> kOsCalls{
    "Exists",      "IsFile",      "IsDir",       "IsSymlink",   "ReadText",    "ReadBytes",      "Stat",
    "Iterdir",     "Scan",        "Resolve",     "Absolute",    "WriteText",   "AppendText",     "WriteBytes",
    "AppendBytes", "WriteBytesAt", "Open",       "CreateExclusive", "Mkdir",  "Unlink",         "Rmdir",
    "Rename",      "Getenv",      "GetEnviron",  "DateToday",   "DateTimeNow", "Urandom",        "Time",
    "Sleep",       "SystemSleep", "AsyncSleep",  "AsyncSystemSleep", "Import", "ImportStubs",    "GetTypeHints"};
constexpr std::array<std::string_view, 11> kTimeFunctions{"Time",   "TimeNs",    "Monotonic", "MonotonicNs",
                                                          "PerfCounter", "PerfCounterNs", "Gmtime", "Localtime",
                                                          "Asctime", "Ctime", "Strftime"};
constexpr std::array<std::string_view, 2> kTypeHintTargets{"Function", "Class"};

constexpr cbor::Field kScanFields[] = {{"path"},    {"max_depth", kOpt},      {"follow_symlinks"},
                                       {"pattern", kOpt}, {"case_sensitive", kOpt}, {"recurse_symlinks"}};
constexpr cbor::Field kTextWriteFields[] = {{"path"}, {"data"}};
constexpr cbor::Field kWriteAtFields[] = {{"path"}, {"offset"}, {"data"}};
constexpr cbor::Field kOpenFields[] = {{"path"}, {"mode"}};
constexpr cbor::Field kCreateFields[] = {{"path"}, {"mode"}, {"permissions"}};
constexpr cbor::Field kMkdirFields[] = {{"path"}, {"parents"}, {"exist_ok"}};
constexpr cbor::Field kRenameFields[] = {{"src"}, {"dst"}};
constexpr cbor::Field kGetenvFields[] = {{"key"}, {"default"}};
constexpr cbor::Field kZoneFields[] = {{"offset_seconds"}, {"name", kOpt}};
constexpr cbor::Field kUrandomFields[] = {{"size"}};
constexpr cbor::Field kImportFields[] = {{"module"}, {"search_path"}};

template <class T>
constexpr bool kPathCall = false;
template <K kind>
constexpr bool kPathCall<os::PathCall<kind>> = true;

std::span<const uint8_t> byte_span(const std::string& s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

void write_mode(Encoder& out, types::FileMode m) {
    write_file_mode(out, FileModeForm{static_cast<uint8_t>(m.kind), m.binary});
}

DecodeResult<std::string> read_byte_string(Decoder& in) {
    auto b = in.read_bytes();
    if (!b) return std::unexpected(b.error());
    return std::string(b->begin(), b->end());
}
DecodeResult<void> read_mode(Decoder& in, types::FileMode& into) {
    auto m = read_file_mode(in);
    if (!m) return std::unexpected(m.error());
    into = types::FileMode{static_cast<types::FileModeKind>(m->kind), m->binary};
    return {};
}

template <class T>
DecodeResult<types::OsFunction> record(Decoder& in, std::span<const cbor::Field> fields, T value, auto&& read) {
    auto seen = cbor::read_record(in, fields, [&](size_t f) { return read(f, value); });
    if (!seen) return std::unexpected(seen.error());
    return types::OsFunction(std::move(value));
}

template <K kind>
DecodeResult<types::OsFunction> path_call(Decoder& in) {
    auto p = cbor::read_owned_text(in);
    if (!p) return std::unexpected(p.error());
    return types::OsFunction(os::PathCall<kind>{std::move(*p)});
}

template <class T>
DecodeResult<types::OsFunction> sleep_call(Decoder& in) {
    auto d = read_duration(in);
    if (!d) return std::unexpected(d.error());
    return types::OsFunction(T{types::Duration{d->secs, d->nanos}});
}

// An import's arguments: the module's name alone (no search path), or {"module", "search_path"}.
DecodeResult<types::OsFunction> read_import(Decoder& in) {
    os::Import import;
    auto read = cbor::read_name_or_record(
        in, "DumpedImportArgs", [&](std::string_view module) { import.module = module; },
        [&](cbor::BufRef map) {
            return cbor::buffered_record(map, kImportFields, "DumpedImportArgs", [&](size_t f, cbor::BufRef v) -> DecodeResult<void> {
                if (f == 0) {
                    auto module = cbor::buffered_string(v);
                    if (!module) return std::unexpected(module.error());
                    import.module = *module;
                    return {};
                }
                if (v.kind() != cbor::BufKind::Seq) return std::unexpected(cbor::invalid_type(v.describe(), "a sequence"));
                import.search_path.reserve(v.count());
                cbor::BufRef element = v.first_child();
                for (uint64_t i = 0; i < v.count(); ++i, element = element.next_sibling()) {
                    auto path = cbor::buffered_string(element);
                    if (!path) return std::unexpected(path.error());
                    import.search_path.emplace_back(*path);
                }
                return {};
            });
        });
    if (!read) return std::unexpected(read.error());
    return types::OsFunction(std::move(import));
}

DecodeResult<types::OsFunction> read_payload(Decoder& in, K kind) {
    switch (kind) {
        case K::Exists: return path_call<K::Exists>(in);
        case K::IsFile: return path_call<K::IsFile>(in);
        case K::IsDir: return path_call<K::IsDir>(in);
        case K::IsSymlink: return path_call<K::IsSymlink>(in);
        case K::ReadText: return path_call<K::ReadText>(in);
        case K::ReadBytes: return path_call<K::ReadBytes>(in);
        case K::Stat: return path_call<K::Stat>(in);
        case K::Iterdir: return path_call<K::Iterdir>(in);
        case K::Resolve: return path_call<K::Resolve>(in);
        case K::Absolute: return path_call<K::Absolute>(in);
        case K::Unlink: return path_call<K::Unlink>(in);
        case K::Rmdir: return path_call<K::Rmdir>(in);
        case K::Scan:
            return record(in, kScanFields, os::Scan{}, [&](size_t f, os::Scan& s) -> DecodeResult<void> {
                switch (f) {
                    case 0: return store(cbor::read_owned_text(in), s.path);
                    case 1: return store(read_opt_u32(in), s.max_depth);
                    case 2: return store(in.read_bool(), s.follow_symlinks);
                    case 3: return store(cbor::read_optional(in, [&] { return read_string_vec(in); }), s.pattern);
                    case 4: return store(read_opt_bool(in), s.case_sensitive);
                    default: return store(in.read_bool(), s.recurse_symlinks);
                }
            });
        case K::WriteText:
        case K::AppendText: {
            auto text = [&](auto value) {
                return record(in, kTextWriteFields, std::move(value), [&](size_t f, auto& w) {
                    return store(cbor::read_owned_text(in), f == 0 ? w.path : w.text);
                });
            };
            return kind == K::WriteText ? text(os::WriteText{}) : text(os::AppendText{});
        }
        case K::WriteBytes:
        case K::AppendBytes: {
            auto bytes = [&](auto value) {
                return record(in, kTextWriteFields, std::move(value), [&](size_t f, auto& w) {
                    return f == 0 ? store(cbor::read_owned_text(in), w.path) : store(read_byte_string(in), w.data);
                });
            };
            return kind == K::WriteBytes ? bytes(os::WriteBytes{}) : bytes(os::AppendBytes{});
        }
        case K::WriteBytesAt:
            return record(in, kWriteAtFields, os::WriteBytesAt{}, [&](size_t f, os::WriteBytesAt& w) -> DecodeResult<void> {
                if (f == 0) return store(cbor::read_owned_text(in), w.path);
                if (f == 1) return store(in.read_u64(), w.offset);
                return store(read_byte_string(in), w.data);
            });
        case K::Open:
            return record(in, kOpenFields, os::Open{}, [&](size_t f, os::Open& o) -> DecodeResult<void> {
                if (f == 0) return store(cbor::read_owned_text(in), o.path);
                return read_mode(in, o.mode);
            });
        case K::CreateExclusive:
            return record(in, kCreateFields, os::CreateExclusive{}, [&](size_t f, os::CreateExclusive& c) -> DecodeResult<void> {
                if (f == 0) return store(cbor::read_owned_text(in), c.path);
                if (f == 1) return read_mode(in, c.mode);
                return store(in.read_u32(), c.permissions);
            });
        case K::Mkdir:
            return record(in, kMkdirFields, os::Mkdir{}, [&](size_t f, os::Mkdir& m) -> DecodeResult<void> {
                if (f == 0) return store(cbor::read_owned_text(in), m.path);
                return store(in.read_bool(), f == 1 ? m.parents : m.exist_ok);
            });
        case K::Rename:
            return record(in, kRenameFields, os::Rename{}, [&](size_t f, os::Rename& r) {
                return store(cbor::read_owned_text(in), f == 0 ? r.src : r.dst);
            });
        case K::Getenv: {
            std::string key;
            std::optional<types::GraphValue> value;
            auto seen = cbor::read_record(in, kGetenvFields, [&](size_t f) -> DecodeResult<void> {
                if (f == 0) return store(cbor::read_owned_text(in), key);
                auto v = read_rooted_graph(in);
                if (!v) return std::unexpected(v.error());
                value.emplace(std::move(*v));
                return {};
            });
            if (!seen) return std::unexpected(seen.error());
            return types::OsFunction(os::Getenv(std::move(key), std::move(*value)));
        }
        case K::DateTimeNow: {
            os::DateTimeNow now;
            if (in.consume_null()) return types::OsFunction(now);
            types::node::TimeZone tz;
            auto seen = cbor::read_record(in, kZoneFields, [&](size_t f) -> DecodeResult<void> {
                if (f == 0) return store(in.read_i32(), tz.offset_seconds);
                return store(read_opt_string(in), tz.name);
            });
            if (!seen) return std::unexpected(seen.error());
            now.tz = std::move(tz);
            return types::OsFunction(std::move(now));
        }
        case K::Urandom:
            return record(in, kUrandomFields, os::Urandom{}, [&](size_t, os::Urandom& u) { return store(in.read_u64(), u.size); });
        case K::Time: {
            auto t = cbor::read_unit_variant(in, NameTable(kTimeFunctions));
            if (!t) return std::unexpected(t.error());
            return types::OsFunction(os::Time{static_cast<types::TimeCaller>(*t)});
        }
        case K::Sleep: return sleep_call<os::Sleep>(in);
        case K::SystemSleep: return sleep_call<os::SystemSleep>(in);
        case K::AsyncSleep: return sleep_call<os::AsyncSleep>(in);
        case K::AsyncSystemSleep: return sleep_call<os::AsyncSystemSleep>(in);
        case K::Import: return read_import(in);
        case K::ImportStubs: {
            auto names = read_string_vec(in);
            if (!names) return std::unexpected(names.error());
            return types::OsFunction(os::ImportStubs{std::move(*names)});
        }
        case K::GetTypeHints: {
            auto v = cbor::read_variant(in, NameTable(kTypeHintTargets));
            if (!v) return std::unexpected(v.error());
            if (v->index == 0) {
                auto name = cbor::read_owned_text(in);
                if (!name) return std::unexpected(name.error());
                return types::OsFunction(os::GetTypeHints{os::TypeHintsFunction{std::move(*name)}});
            }
            auto id = read_id16(in);
            if (!id) return std::unexpected(id.error());
            return types::OsFunction(os::GetTypeHints{os::TypeHintsClass{*id}});
        }
        case K::GetEnviron:
        case K::DateToday: break;
    }
    return std::unexpected(cbor::error_message("unit operating-system call read as a payload"));
}

}  // namespace

void write_os_call(Encoder& out, const types::OsFunction& call) {
    const size_t index = call.index();
    if (std::holds_alternative<os::GetEnviron>(call) || std::holds_alternative<os::DateToday>(call)) {
        out.write_text(kOsCalls[index]);
        return;
    }
    out.write_map_header(1);
    out.write_text(kOsCalls[index]);
    std::visit(
        [&](const auto& c) {
            using T = std::remove_cvref_t<decltype(c)>;
            if constexpr (kPathCall<T>) {
                out.write_text(c.path);
            } else if constexpr (std::is_same_v<T, os::Scan>) {
                out.write_map_header(6);
                write_key_text(out, "path", c.path);
                write_key_opt_u64(out, "max_depth", c.max_depth ? std::optional<uint64_t>(*c.max_depth) : std::nullopt);
                write_key_bool(out, "follow_symlinks", c.follow_symlinks);
                write_key(out, "pattern");
                if (c.pattern)
                    out.write_array_header(c.pattern->size());
                else
                    out.write_null();
                if (c.pattern)
                    for (const std::string& p : *c.pattern) out.write_text(p);
                write_key_opt_bool(out, "case_sensitive", c.case_sensitive);
                write_key_bool(out, "recurse_symlinks", c.recurse_symlinks);
            } else if constexpr (std::is_same_v<T, os::WriteText> || std::is_same_v<T, os::AppendText>) {
                out.write_map_header(2);
                write_key_text(out, "path", c.path);
                write_key_text(out, "data", c.text);
            } else if constexpr (std::is_same_v<T, os::WriteBytes> || std::is_same_v<T, os::AppendBytes>) {
                out.write_map_header(2);
                write_key_text(out, "path", c.path);
                write_key(out, "data");
                out.write_bytes(byte_span(c.data));
            } else if constexpr (std::is_same_v<T, os::WriteBytesAt>) {
                out.write_map_header(3);
                write_key_text(out, "path", c.path);
                write_key_u64(out, "offset", c.offset);
                write_key(out, "data");
                out.write_bytes(byte_span(c.data));
            } else if constexpr (std::is_same_v<T, os::Open>) {
                out.write_map_header(2);
                write_key_text(out, "path", c.path);
                write_key(out, "mode");
                write_mode(out, c.mode);
            } else if constexpr (std::is_same_v<T, os::CreateExclusive>) {
                out.write_map_header(3);
                write_key_text(out, "path", c.path);
                write_key(out, "mode");
                write_mode(out, c.mode);
                write_key_u64(out, "permissions", c.permissions);
            } else if constexpr (std::is_same_v<T, os::Mkdir>) {
                out.write_map_header(3);
                write_key_text(out, "path", c.path);
                write_key_bool(out, "parents", c.parents);
                write_key_bool(out, "exist_ok", c.exist_ok);
            } else if constexpr (std::is_same_v<T, os::Rename>) {
                out.write_map_header(2);
                write_key_text(out, "src", c.src);
                write_key_text(out, "dst", c.dst);
            } else if constexpr (std::is_same_v<T, os::Getenv>) {
                out.write_map_header(2);
                write_key_text(out, "key", c.key);
                write_key(out, "default");
                write_rooted_graph(out, c.default_value);
            } else if constexpr (std::is_same_v<T, os::DateTimeNow>) {
                if (!c.tz) {
                    out.write_null();
                    return;
                }
                out.write_map_header(2);
                write_key_i64(out, "offset_seconds", c.tz->offset_seconds);
                write_key_opt_text(out, "name", c.tz->name ? std::optional<std::string_view>(*c.tz->name) : std::nullopt);
            } else if constexpr (std::is_same_v<T, os::Urandom>) {
                out.write_map_header(1);
                write_key_u64(out, "size", c.size);
            } else if constexpr (std::is_same_v<T, os::Time>) {
                out.write_text(kTimeFunctions[static_cast<size_t>(c.caller)]);
            } else if constexpr (requires { c.duration; }) {
                write_duration(out, Duration{c.duration.secs, c.duration.nanos});
            } else if constexpr (std::is_same_v<T, os::Import>) {
                out.write_map_header(2);
                write_key_text(out, "module", c.module);
                write_key_texts(out, "search_path", c.search_path);
            } else if constexpr (std::is_same_v<T, os::ImportStubs>) {
                out.write_array_header(c.modules.size());
                for (const std::string& m : c.modules) out.write_text(m);
            } else if constexpr (std::is_same_v<T, os::GetTypeHints>) {
                out.write_map_header(1);
                if (const auto* f = std::get_if<os::TypeHintsFunction>(&c.target)) {
                    write_key_text(out, kTypeHintTargets[0], f->name);
                } else {
                    write_key_id16(out, kTypeHintTargets[1], std::get<os::TypeHintsClass>(c.target).class_id);
                }
            }
        },
        call);
}

DecodeResult<types::OsFunction> read_os_call(Decoder& in) {
    auto v = cbor::read_variant(in, NameTable(kOsCalls));
    if (!v) return std::unexpected(v.error());
    const auto kind = static_cast<K>(v->index);
    if (kind == K::GetEnviron || kind == K::DateToday) {
        if (auto u = cbor::expect_unit(*v); !u) return std::unexpected(u.error());
        if (kind == K::GetEnviron) return types::OsFunction(os::GetEnviron{});
        return types::OsFunction(os::DateToday{});
    }
    return read_payload(in, kind);
}

}  // namespace orvik::snapshot
