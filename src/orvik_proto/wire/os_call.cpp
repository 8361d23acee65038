#include "orvik_proto/wire/os_call.h"

#include <fmt/format.h>

#include <array>
#include <set>
#include <string_view>
#include <type_traits>

#include "orvik_types/file_mode.h"
#include "orvik_types/format.h"
#include "orvik_types/sandbox_time.h"

namespace orvik::proto::wire {

namespace os = types::os;
using types::OsFunction;
using types::OsFunctionKind;

// ---- decoding the payload messages -------------------------------------------------------------

namespace os_msg {

DecodeStatus merge_field(WriteText& m, uint32_t n, WireType wt, Reader& r, Depth d) {
    switch (n) {
        case 1:
            return labelled(merge_string(m.path, r, wt), "WriteText", "path");
        case 2:
            return labelled(merge_string(m.text, r, wt), "WriteText", "text");
        default:
            return skip_field(r, n, wt, d);
    }
}
DecodeStatus merge_field(WriteBytes& m, uint32_t n, WireType wt, Reader& r, Depth d) {
    switch (n) {
        case 1:
            return labelled(merge_string(m.path, r, wt), "WriteBytes", "path");
        case 2:
            return labelled(merge_bytes_as_text(m.data, r, wt), "WriteBytes", "data");
        default:
            return skip_field(r, n, wt, d);
    }
}
DecodeStatus merge_field(Open& m, uint32_t n, WireType wt, Reader& r, Depth d) {
    switch (n) {
        case 1:
            return labelled(merge_string(m.path, r, wt), "Open", "path");
        case 2:
            return labelled(merge_string(m.mode, r, wt), "Open", "mode");
        default:
            return skip_field(r, n, wt, d);
    }
}
DecodeStatus merge_field(Mkdir& m, uint32_t n, WireType wt, Reader& r, Depth d) {
    switch (n) {
        case 1:
            return labelled(merge_string(m.path, r, wt), "Mkdir", "path");
        case 2:
            return labelled(merge_bool(m.parents, r, wt), "Mkdir", "parents");
        case 3:
            return labelled(merge_bool(m.exist_ok, r, wt), "Mkdir", "exist_ok");
        default:
            return skip_field(r, n, wt, d);
    }
}
DecodeStatus merge_field(Rename& m, uint32_t n, WireType wt, Reader& r, Depth d) {
    switch (n) {
        case 1:
            return labelled(merge_string(m.src, r, wt), "Rename", "src");
        case 2:
            return labelled(merge_string(m.dst, r, wt), "Rename", "dst");
        default:
            return skip_field(r, n, wt, d);
    }
}
DecodeStatus merge_field(Getenv& m, uint32_t n, WireType wt, Reader& r, Depth d) {
    switch (n) {
        case 1:
            return labelled(merge_string(m.key, r, wt), "Getenv", "key");
        case 2:
            return labelled(merge_uint32(m.default_root, r, wt), "Getenv", "default");
        default:
            return skip_field(r, n, wt, d);
    }
}
DecodeStatus merge_field(DateTimeNow& m, uint32_t n, WireType wt, Reader& r, Depth d) {
    if (n == 1) return labelled(merge_message(m.tz, r, wt, d), "DateTimeNow", "tz");
    return skip_field(r, n, wt, d);
}
DecodeStatus merge_field(Urandom& m, uint32_t n, WireType wt, Reader& r, Depth d) {
    if (n == 1) return labelled(merge_uint64(m.size, r, wt), "Urandom", "size");
    return skip_field(r, n, wt, d);
}
DecodeStatus merge_field(TimeCall& m, uint32_t n, WireType wt, Reader& r, Depth d) {
    if (n == 1) return labelled(merge_string(m.caller, r, wt), "Time", "caller");
    return skip_field(r, n, wt, d);
}
DecodeStatus merge_field(Sleep& m, uint32_t n, WireType wt, Reader& r, Depth d) {
    if (n == 1) return labelled(merge_double(m.seconds, r, wt), "Sleep", "seconds");
    return skip_field(r, n, wt, d);
}
DecodeStatus merge_field(AsyncSleep& m, uint32_t n, WireType wt, Reader& r, Depth d) {
    if (n == 1) return labelled(merge_double(m.delay, r, wt), "AsyncSleep", "delay");
    return skip_field(r, n, wt, d);
}
DecodeStatus merge_field(Import& m, uint32_t n, WireType wt, Reader& r, Depth d) {
    switch (n) {
        case 1:
            return labelled(merge_string(m.module, r, wt), "Import", "module");
        case 2:
            return labelled(merge_repeated_string(m.search_path, r, wt), "Import", "search_path");
        default:
            return skip_field(r, n, wt, d);
    }
}
DecodeStatus merge_field(ImportStubs& m, uint32_t n, WireType wt, Reader& r, Depth d) {
    if (n == 1) return labelled(merge_repeated_string(m.modules, r, wt), "ImportStubs", "modules");
    return skip_field(r, n, wt, d);
}
DecodeStatus merge_field(Scan& m, uint32_t n, WireType wt, Reader& r, Depth d) {
    switch (n) {
        case 1:
            return labelled(merge_string(m.path, r, wt), "Scan", "path");
        case 2:
            return labelled(merge_optional_uint32(m.max_depth, r, wt), "Scan", "max_depth");
        case 3:
            return labelled(merge_bool(m.follow_symlinks, r, wt), "Scan", "follow_symlinks");
        case 4:
            return labelled(merge_repeated_string(m.pattern, r, wt), "Scan", "pattern");
        case 5:
            return labelled(merge_optional_bool(m.case_sensitive, r, wt), "Scan", "case_sensitive");
        case 6:
            return labelled(merge_bool(m.recurse_symlinks, r, wt), "Scan", "recurse_symlinks");
        default:
            return skip_field(r, n, wt, d);
    }
}
DecodeStatus merge_field(GetTypeHints& m, uint32_t n, WireType wt, Reader& r, Depth d) {
    switch (n) {
        case 1:
            return labelled(
                merge_oneof<1>(m.target, [&](std::string& v) { return merge_string(v, r, wt); }),
                "GetTypeHints", "target");
        case 2:
            return labelled(
                merge_oneof<2>(m.target,
                               [&](std::string& v) { return merge_bytes_as_text(v, r, wt); }),
                "GetTypeHints", "target");
        default:
            return skip_field(r, n, wt, d);
    }
}
DecodeStatus merge_field(CreateExclusive& m, uint32_t n, WireType wt, Reader& r, Depth d) {
    switch (n) {
        case 1:
            return labelled(merge_string(m.path, r, wt), "CreateExclusive", "path");
        case 2:
            return labelled(merge_string(m.mode, r, wt), "CreateExclusive", "mode");
        case 3:
            return labelled(merge_uint32(m.permissions, r, wt), "CreateExclusive", "permissions");
        default:
            return skip_field(r, n, wt, d);
    }
}
DecodeStatus merge_field(WriteBytesAt& m, uint32_t n, WireType wt, Reader& r, Depth d) {
    switch (n) {
        case 1:
            return labelled(merge_string(m.path, r, wt), "WriteBytesAt", "path");
        case 2:
            return labelled(merge_uint64(m.offset, r, wt), "WriteBytesAt", "offset");
        case 3:
            return labelled(merge_bytes_as_text(m.data, r, wt), "WriteBytesAt", "data");
        default:
            return skip_field(r, n, wt, d);
    }
}

}  // namespace os_msg

DecodeStatus merge_field(CallPosition& m, uint32_t n, WireType wt, Reader& r, Depth d) {
    switch (n) {
        case 1:
            return labelled(merge_string(m.filename, r, wt), "CallPosition", "filename");
        case 2:
            return labelled(merge_uint32(m.start, r, wt), "CallPosition", "start");
        case 3:
            return labelled(merge_uint32(m.end, r, wt), "CallPosition", "end");
        default:
            return skip_field(r, n, wt, d);
    }
}

namespace {

template <class T>
DecodeStatus merge_arm(T& value, Reader& r, WireType wt, Depth depth) {
    if constexpr (std::is_same_v<T, std::string>) {
        return merge_string(value, r, wt);
    } else {
        return merge_message(value, r, wt, depth);
    }
}

template <size_t... Is>
DecodeStatus dispatch_arm(OsCall& m, uint32_t number, Reader& r, WireType wt, Depth depth,
                          std::index_sequence<Is...>) {
    DecodeStatus status;
    bool handled =
        ((number == Is + 2 ? (status = merge_oneof<Is + 1>(
                                  m.call, [&](auto& v) { return merge_arm(v, r, wt, depth); }),
                              true)
                           : false) ||
         ...);
    ORVIK_ASSERT(handled);
    return status;
}

// The arm (field number) of each kind, in the interpreter's order.
constexpr std::array<uint8_t, types::kOsFunctionCount> kArmOfKind = {
    2,  3,  4,  5,  6,  7,  8,  9,  33, 10, 11, 14, 15, 16, 17, 36, 18, 35,
    19, 12, 13, 20, 21, 22, 23, 24, 25, 26, 27, 29, 28, 30, 31, 32, 34};

double duration_seconds(const types::Duration& d) {
    return static_cast<double>(d.secs) + static_cast<double>(d.nanos) / 1e9;
}

std::expected<types::FileMode, WireError> mode_from_wire(std::string mode) {
    auto parsed = types::parse_file_mode(mode);
    if (!parsed) return std::unexpected(WireError{WireError::InvalidFileMode{std::move(mode)}});
    return *parsed;
}

std::expected<types::Duration, WireError> sleep_from_wire(double seconds, std::string_view label) {
    auto d = types::duration_from_secs_f64(seconds);
    if (!d) {
        return invalid(
            label, fmt::format("sleep length {} is not a finite, non-negative number of seconds",
                               types::float_plain_decimal(seconds)));
    }
    return *d;
}

}  // namespace

DecodeStatus merge_field(OsCall& m, uint32_t number, WireType wt, Reader& r, Depth depth) {
    if (number == 1) return labelled(merge_uint32(m.call_id, r, wt), "OsCall", "call_id");
    if (number >= 2 && number <= 36) {
        return labelled(dispatch_arm(m, number, r, wt, depth, std::make_index_sequence<35>{}),
                        "OsCall", "call");
    }
    switch (number) {
        case 50:
            return labelled(merge_message(m.values, r, wt, depth), "OsCall", "values");
        case 51:
            return labelled(merge_bool(m.allow_eager_await, r, wt), "OsCall", "allow_eager_await");
        case 52:
            return labelled(merge_message(m.position, r, wt, depth), "OsCall", "position");
        default:
            return skip_field(r, number, wt, depth);
    }
}

// ---- encoding
// ------------------------------------------------------------------------------------

namespace {

template <class Sink>
void write_arm(Sink& s, uint32_t arm, const std::string& path) {
    present_text(s, arm, path);
}
template <class Sink>
void write_arm(Sink& s, uint32_t arm, const os_msg::WriteText& m) {
    s.message(arm, FieldsFn{[&](auto& p) {
                  p.string(1, m.path);
                  p.string(2, m.text);
              }});
}
std::span<const uint8_t> as_bytes(const std::string& s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}
template <class Sink>
void write_arm(Sink& s, uint32_t arm, const os_msg::WriteBytes& m) {
    s.message(arm, FieldsFn{[&](auto& p) {
                  p.string(1, m.path);
                  p.bytes(2, as_bytes(m.data));
              }});
}
template <class Sink>
void write_arm(Sink& s, uint32_t arm, const os_msg::Open& m) {
    s.message(arm, FieldsFn{[&](auto& p) {
                  p.string(1, m.path);
                  p.string(2, m.mode);
              }});
}
template <class Sink>
void write_arm(Sink& s, uint32_t arm, const os_msg::Mkdir& m) {
    s.message(arm, FieldsFn{[&](auto& p) {
                  p.string(1, m.path);
                  p.boolean(2, m.parents);
                  p.boolean(3, m.exist_ok);
              }});
}
template <class Sink>
void write_arm(Sink& s, uint32_t arm, const os_msg::Rename& m) {
    s.message(arm, FieldsFn{[&](auto& p) {
                  p.string(1, m.src);
                  p.string(2, m.dst);
              }});
}
template <class Sink>
void write_arm(Sink& s, uint32_t arm, const os_msg::Getenv& m) {
    s.message(arm, FieldsFn{[&](auto& p) {
                  p.string(1, m.key);
                  p.uint32(2, m.default_root);
              }});
}
template <class Sink>
void write_arm(Sink& s, uint32_t arm, const Empty& m) {
    s.message(arm, m);
}
template <class Sink>
void write_arm(Sink& s, uint32_t arm, const os_msg::DateTimeNow& m) {
    s.message(arm, FieldsFn{[&](auto& p) {
                  if (m.tz) p.message(1, *m.tz);
              }});
}
template <class Sink>
void write_arm(Sink& s, uint32_t arm, const os_msg::Urandom& m) {
    s.message(arm, FieldsFn{[&](auto& p) { p.uint64(1, m.size); }});
}
template <class Sink>
void write_arm(Sink& s, uint32_t arm, const os_msg::TimeCall& m) {
    s.message(arm, FieldsFn{[&](auto& p) { p.string(1, m.caller); }});
}
template <class Sink>
void write_arm(Sink& s, uint32_t arm, const os_msg::Sleep& m) {
    s.message(arm, FieldsFn{[&](auto& p) { p.float64(1, m.seconds); }});
}
template <class Sink>
void write_arm(Sink& s, uint32_t arm, const os_msg::AsyncSleep& m) {
    s.message(arm, FieldsFn{[&](auto& p) { p.float64(1, m.delay); }});
}
template <class Sink>
void write_arm(Sink& s, uint32_t arm, const os_msg::Import& m) {
    s.message(arm, FieldsFn{[&](auto& p) {
                  p.string(1, m.module);
                  p.repeated_string(2, m.search_path);
              }});
}
template <class Sink>
void write_arm(Sink& s, uint32_t arm, const os_msg::ImportStubs& m) {
    s.message(arm, FieldsFn{[&](auto& p) { p.repeated_string(1, m.modules); }});
}
template <class Sink>
void write_arm(Sink& s, uint32_t arm, const os_msg::Scan& m) {
    s.message(arm, FieldsFn{[&](auto& p) {
                  p.string(1, m.path);
                  p.optional_uint32(2, m.max_depth);
                  p.boolean(3, m.follow_symlinks);
                  p.repeated_string(4, m.pattern);
                  p.optional_bool(5, m.case_sensitive);
                  p.boolean(6, m.recurse_symlinks);
              }});
}
template <class Sink>
void write_arm(Sink& s, uint32_t arm, const os_msg::GetTypeHints& m) {
    s.message(arm, FieldsFn{[&](auto& p) {
                  if (m.target.index() == 1) present_text(p, 1, std::get<1>(m.target));
                  if (m.target.index() == 2) present_bytes(p, 2, std::get<2>(m.target));
              }});
}
template <class Sink>
void write_arm(Sink& s, uint32_t arm, const os_msg::CreateExclusive& m) {
    s.message(arm, FieldsFn{[&](auto& p) {
                  p.string(1, m.path);
                  p.string(2, m.mode);
                  p.uint32(3, m.permissions);
              }});
}
template <class Sink>
void write_arm(Sink& s, uint32_t arm, const os_msg::WriteBytesAt& m) {
    s.message(arm, FieldsFn{[&](auto& p) {
                  p.string(1, m.path);
                  p.uint64(2, m.offset);
                  p.bytes(3, as_bytes(m.data));
              }});
}
template <class Sink>
void write_arm(Sink&, uint32_t, const std::monostate&) {}

}  // namespace

template <class Sink>
void OsCall::fields(Sink& s) const {
    s.uint32(1, call_id);
    std::visit([&](const auto& arm) { write_arm(s, static_cast<uint32_t>(call.index() + 1), arm); },
               call);
    if (values) s.message(50, ArenaOut{values->nodes});
    s.boolean(51, allow_eager_await);
    if (position) s.message(52, *position);
}

template void OsCall::fields<Measurer>(Measurer&) const;
template void OsCall::fields<Writer>(Writer&) const;

// ---- conversions
// ---------------------------------------------------------------------------------

OsCall os_call_to_wire(uint32_t call_id, OsFunction call, bool allow_eager_await,
                       const types::Annotation& position) {
    OsCall out;
    out.call_id = call_id;
    out.allow_eager_await = allow_eager_await;
    out.position = CallPosition::from(position);
    std::visit(
        [&](auto&& c) {
            using C = std::decay_t<decltype(c)>;
            constexpr size_t arm = kArmOfKind[static_cast<size_t>(C::kind)];
            auto emplace = [&](auto&& value) {
                out.call.template emplace<arm - 1>(std::move(value));
            };
            if constexpr (arm <= 13) {
                emplace(std::move(c.path));
            } else if constexpr (std::is_same_v<C, os::Scan>) {
                emplace(os_msg::Scan{std::move(c.path), c.max_depth, c.follow_symlinks,
                                     c.pattern ? std::move(*c.pattern) : std::vector<std::string>{},
                                     c.case_sensitive, c.recurse_symlinks});
            } else if constexpr (std::is_same_v<C, os::WriteText> ||
                                 std::is_same_v<C, os::AppendText>) {
                emplace(os_msg::WriteText{std::move(c.path), std::move(c.text)});
            } else if constexpr (std::is_same_v<C, os::WriteBytes> ||
                                 std::is_same_v<C, os::AppendBytes>) {
                emplace(os_msg::WriteBytes{std::move(c.path), std::move(c.data)});
            } else if constexpr (std::is_same_v<C, os::WriteBytesAt>) {
                emplace(os_msg::WriteBytesAt{std::move(c.path), c.offset, std::move(c.data)});
            } else if constexpr (std::is_same_v<C, os::Open>) {
                emplace(
                    os_msg::Open{std::move(c.path), std::string(types::file_mode_text(c.mode))});
            } else if constexpr (std::is_same_v<C, os::CreateExclusive>) {
                emplace(os_msg::CreateExclusive{
                    std::move(c.path), std::string(types::file_mode_text(c.mode)), c.permissions});
            } else if constexpr (std::is_same_v<C, os::Mkdir>) {
                emplace(os_msg::Mkdir{std::move(c.path), c.parents, c.exist_ok});
            } else if constexpr (std::is_same_v<C, os::Rename>) {
                emplace(os_msg::Rename{std::move(c.src), std::move(c.dst)});
            } else if constexpr (std::is_same_v<C, os::Getenv>) {
                emplace(os_msg::Getenv{std::move(c.key), c.default_value.root});
                out.values = Arena{std::move(c.default_value.graph).into_nodes()};
            } else if constexpr (std::is_same_v<C, os::GetEnviron> ||
                                 std::is_same_v<C, os::DateToday>) {
                emplace(Empty{});
            } else if constexpr (std::is_same_v<C, os::DateTimeNow>) {
                os_msg::DateTimeNow m;
                if (c.tz) m.tz = TimeZone{c.tz->offset_seconds, std::move(c.tz->name)};
                emplace(std::move(m));
            } else if constexpr (std::is_same_v<C, os::Urandom>) {
                emplace(os_msg::Urandom{c.size});
            } else if constexpr (std::is_same_v<C, os::Time>) {
                emplace(os_msg::TimeCall{std::string(types::time_caller_name(c.caller))});
            } else if constexpr (std::is_same_v<C, os::Sleep> ||
                                 std::is_same_v<C, os::SystemSleep>) {
                emplace(os_msg::Sleep{duration_seconds(c.duration)});
            } else if constexpr (std::is_same_v<C, os::AsyncSleep> ||
                                 std::is_same_v<C, os::AsyncSystemSleep>) {
                emplace(os_msg::AsyncSleep{duration_seconds(c.duration)});
            } else if constexpr (std::is_same_v<C, os::Import>) {
                emplace(os_msg::Import{std::move(c.module), std::move(c.search_path)});
            } else if constexpr (std::is_same_v<C, os::ImportStubs>) {
                emplace(os_msg::ImportStubs{std::move(c.modules)});
            } else if constexpr (std::is_same_v<C, os::GetTypeHints>) {
                os_msg::GetTypeHints m;
                if (auto* f = std::get_if<os::TypeHintsFunction>(&c.target)) {
                    m.target.emplace<1>(std::move(f->name));
                } else {
                    const auto& id = std::get<os::TypeHintsClass>(c.target).class_id;
                    m.target.emplace<2>(reinterpret_cast<const char*>(id.data()), id.size());
                }
                emplace(std::move(m));
            } else {
                static_assert(sizeof(C) == 0, "every kind has an arm");
            }
        },
        std::move(call));
    return out;
}

std::expected<std::pair<uint32_t, OsFunction>, WireError> os_call_from_wire(OsCall wire) {
    using Result = std::expected<std::pair<uint32_t, OsFunction>, WireError>;
    const uint32_t id = wire.call_id;
    auto ok = [&](OsFunction f) -> Result { return std::pair{id, std::move(f)}; };
    auto& c = wire.call;
    switch (c.index() + 1) {
        case 1:
            return std::unexpected(WireError::missing_field("OsCall.call"));
        case 2:
            return ok(os::Exists{std::move(std::get<1>(c))});
        case 3:
            return ok(os::IsFile{std::move(std::get<2>(c))});
        case 4:
            return ok(os::IsDir{std::move(std::get<3>(c))});
        case 5:
            return ok(os::IsSymlink{std::move(std::get<4>(c))});
        case 6:
            return ok(os::ReadText{std::move(std::get<5>(c))});
        case 7:
            return ok(os::ReadBytes{std::move(std::get<6>(c))});
        case 8:
            return ok(os::Stat{std::move(std::get<7>(c))});
        case 9:
            return ok(os::Iterdir{std::move(std::get<8>(c))});
        case 10:
            return ok(os::Resolve{std::move(std::get<9>(c))});
        case 11:
            return ok(os::Absolute{std::move(std::get<10>(c))});
        case 12:
            return ok(os::Unlink{std::move(std::get<11>(c))});
        case 13:
            return ok(os::Rmdir{std::move(std::get<12>(c))});
        case 14: {
            auto& m = std::get<13>(c);
            return ok(os::WriteText{std::move(m.path), std::move(m.text)});
        }
        case 15: {
            auto& m = std::get<14>(c);
            return ok(os::AppendText{std::move(m.path), std::move(m.text)});
        }
        case 16: {
            auto& m = std::get<15>(c);
            return ok(os::WriteBytes{std::move(m.path), std::move(m.data)});
        }
        case 17: {
            auto& m = std::get<16>(c);
            return ok(os::AppendBytes{std::move(m.path), std::move(m.data)});
        }
        case 18: {
            auto& m = std::get<17>(c);
            auto mode = mode_from_wire(std::move(m.mode));
            if (!mode) return std::unexpected(std::move(mode.error()));
            return ok(os::Open{std::move(m.path), *mode});
        }
        case 19: {
            auto& m = std::get<18>(c);
            return ok(os::Mkdir{std::move(m.path), m.parents, m.exist_ok});
        }
        case 20: {
            auto& m = std::get<19>(c);
            return ok(os::Rename{std::move(m.src), std::move(m.dst)});
        }
        case 21: {
            auto& m = std::get<20>(c);
            auto value = value_from_wire(std::move(wire.values), m.default_root, "OsCall.values");
            if (!value) return std::unexpected(std::move(value.error()));
            return ok(os::Getenv{std::move(m.key), std::move(*value)});
        }
        case 22:
            return ok(os::GetEnviron{});
        case 23:
            return ok(os::DateToday{});
        case 24: {
            auto& m = std::get<23>(c);
            os::DateTimeNow out;
            if (m.tz) {
                if (auto ok = check_offset_seconds(m.tz->offset_seconds, "TimeZone.offset_seconds");
                    !ok) {
                    return std::unexpected(std::move(ok.error()));
                }
                out.tz = types::node::TimeZone{m.tz->offset_seconds, std::move(m.tz->name)};
            }
            return ok(std::move(out));
        }
        case 25:
            return ok(os::Urandom{std::get<24>(c).size});
        case 26: {
            auto& caller = std::get<25>(c).caller;
            auto known = types::time_caller_from_name(caller);
            if (!known)
                return std::unexpected(WireError{WireError::InvalidTimeCaller{std::move(caller)}});
            return ok(os::Time{*known});
        }
        case 27:
        case 29: {
            const auto& m = c.index() == 26 ? std::get<26>(c) : std::get<28>(c);
            auto d = sleep_from_wire(m.seconds, "Sleep.seconds");
            if (!d) return std::unexpected(std::move(d.error()));
            if (c.index() == 26) return ok(os::Sleep{*d});
            return ok(os::SystemSleep{*d});
        }
        case 28:
        case 30: {
            const auto& m = c.index() == 27 ? std::get<27>(c) : std::get<29>(c);
            auto d = sleep_from_wire(m.delay, "AsyncSleep.delay");
            if (!d) return std::unexpected(std::move(d.error()));
            if (c.index() == 27) return ok(os::AsyncSleep{*d});
            return ok(os::AsyncSystemSleep{*d});
        }
        case 31: {
            auto& m = std::get<30>(c);
            return ok(os::Import{std::move(m.module), std::move(m.search_path)});
        }
        case 32: {
            auto& m = std::get<31>(c);
            std::set<std::string_view> seen;
            for (const std::string& name : m.modules) {
                if (!seen.insert(name).second) {
                    return invalid("ImportStubs.modules",
                                   fmt::format("module {} is asked about twice", name));
                }
            }
            return ok(os::ImportStubs{std::move(m.modules)});
        }
        case 33: {
            auto& m = std::get<32>(c);
            os::Scan out;
            out.path = std::move(m.path);
            out.max_depth = m.max_depth;
            out.follow_symlinks = m.follow_symlinks;
            if (!m.pattern.empty()) out.pattern = std::move(m.pattern);
            out.case_sensitive = m.case_sensitive;
            out.recurse_symlinks = m.recurse_symlinks;
            return ok(std::move(out));
        }
        case 34: {
            auto& m = std::get<33>(c);
            if (m.target.index() == 0)
                return std::unexpected(WireError::missing_field("GetTypeHints.target"));
            if (m.target.index() == 1)
                return ok(
                    os::GetTypeHints{os::TypeHintsFunction{std::move(std::get<1>(m.target))}});
            const std::string& raw = std::get<2>(m.target);
            if (raw.size() != 16) {
                return invalid("GetTypeHints.class_id",
                               fmt::format("uuid must be 16 bytes, got {}", raw.size()));
            }
            os::TypeHintsClass target;
            std::copy(raw.begin(), raw.end(), reinterpret_cast<char*>(target.class_id.data()));
            return ok(os::GetTypeHints{target});
        }
        case 35: {
            auto& m = std::get<34>(c);
            auto mode = mode_from_wire(std::move(m.mode));
            if (!mode) return std::unexpected(std::move(mode.error()));
            if (m.permissions > 0777) {
                return invalid("CreateExclusive.permissions",
                               "permissions must be between 0 and 0o777");
            }
            if (m.permissions & 0111) {
                return invalid("CreateExclusive.permissions",
                               "execute permission bits are not supported");
            }
            return ok(os::CreateExclusive{std::move(m.path), *mode, m.permissions});
        }
        case 36: {
            auto& m = std::get<35>(c);
            constexpr uint64_t kMax = INT64_MAX;
            if (m.offset > kMax || m.data.size() > kMax - m.offset) {
                return invalid("WriteBytesAt.offset",
                               "write range exceeds the supported file-position range");
            }
            return ok(os::WriteBytesAt{std::move(m.path), m.offset, std::move(m.data)});
        }
    }
    ORVIK_UNREACHABLE("operating-system call arm {}", c.index() + 1);
}

}  // namespace orvik::proto::wire
