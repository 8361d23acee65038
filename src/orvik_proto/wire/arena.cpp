#include "orvik_proto/wire/arena.h"

#include <fmt/format.h>

#include <algorithm>
#include <type_traits>
#include <utility>

#include "orvik_types/file_mode.h"

namespace orvik::proto::wire {

namespace {

using types::OrvikNode;
namespace node = types::node;

// Bytes charged per element when an id list or a pair list grows.
constexpr uint64_t kIdSlotBytes = 16;
constexpr uint64_t kPairSlotBytes = 32;

// Grows `v` to `capacity` after charging `capacity * slot` bytes.
template <class T>
DecodeStatus reserve_charged(std::vector<T>& v, uint64_t capacity, uint64_t slot) {
    if (capacity > v.max_size() || capacity > UINT64_MAX / slot)
        return std::unexpected(decode_budget_exceeded());
    if (auto s = charge_decode_budget(capacity * slot); !s) return s;
    v.reserve(static_cast<size_t>(capacity));
    return {};
}

template <class T>
DecodeStatus push_slot(std::vector<T>& v, T element, uint64_t slot) {
    if (v.size() == v.capacity()) {
        if (auto s = reserve_charged(v, std::max<uint64_t>(4, uint64_t{v.size()} * 2), slot); !s)
            return s;
    }
    v.push_back(std::move(element));
    return {};
}

// One occurrence of a repeated uint32 field of node ids, packed or unpacked.
DecodeStatus merge_node_ids(std::vector<uint32_t>& ids, Reader& r, WireType wire_type) {
    if (wire_type == WireType::LengthDelimited) {
        auto len = r.read_varint();
        if (!len) return std::unexpected(std::move(len.error()));
        if (*len > r.remaining()) return decode_failure("buffer underflow");
        const size_t limit = r.remaining() - static_cast<size_t>(*len);
        if (ids.capacity() < ids.size() + *len) {
            if (auto s = reserve_charged(ids, ids.size() + *len, kIdSlotBytes); !s) return s;
        }
        while (r.remaining() > limit) {
            auto v = r.read_varint();
            if (!v) return std::unexpected(std::move(v.error()));
            if (r.remaining() < limit) return decode_failure("delimited length exceeded");
            if (ids.size() == ids.capacity())
                return decode_failure("decode buffer has no reserved capacity");
            ids.push_back(static_cast<uint32_t>(*v));
        }
        return {};
    }
    if (auto s = check_wire_type(WireType::Varint, wire_type); !s) return s;
    auto v = r.read_varint();
    if (!v) return std::unexpected(std::move(v.error()));
    return push_slot(ids, static_cast<uint32_t>(*v), kIdSlotBytes);
}

// ---- payload messages ---------------------------------------------------------------------

struct UuidMsg {
    std::string data;
};
DecodeStatus merge_field(UuidMsg& m, uint32_t number, WireType wt, Reader& r, Depth depth) {
    if (number == 1) return labelled(merge_bytes_as_text(m.data, r, wt), "Uuid", "data");
    return skip_field(r, number, wt, depth);
}

struct NodeListMsg {
    std::vector<uint32_t> items;
};
DecodeStatus merge_field(NodeListMsg& m, uint32_t number, WireType wt, Reader& r, Depth depth) {
    if (number == 1) return merge_node_ids(m.items, r, wt);
    return skip_field(r, number, wt, depth);
}

struct NodePairMsg {
    uint32_t key = 0;
    uint32_t value = 0;
};
DecodeStatus merge_field(NodePairMsg& m, uint32_t number, WireType wt, Reader& r, Depth depth) {
    switch (number) {
        case 1:
            return labelled(merge_uint32(m.key, r, wt), "NodePair", "key");
        case 2:
            return labelled(merge_uint32(m.value, r, wt), "NodePair", "value");
        default:
            return skip_field(r, number, wt, depth);
    }
}

struct NodePairsMsg {
    std::vector<types::NodePair> pairs;
};
DecodeStatus merge_field(NodePairsMsg& m, uint32_t number, WireType wt, Reader& r, Depth depth) {
    if (number != 1) return skip_field(r, number, wt, depth);
    NodePairMsg pair;
    if (auto s = merge_message(pair, r, wt, depth); !s) return s;
    if (m.pairs.size() == m.pairs.capacity()) {
        if (auto s = reserve_charged(m.pairs, std::max<uint64_t>(4, uint64_t{m.pairs.size()} * 2),
                                     kPairSlotBytes);
            !s)
            return s;
    }
    m.pairs.push_back({pair.key, pair.value});
    return {};
}

struct NamedTupleMsg {
    std::string type_name;
    std::vector<std::string> field_names;
    std::vector<uint32_t> values;
};
DecodeStatus merge_field(NamedTupleMsg& m, uint32_t number, WireType wt, Reader& r, Depth depth) {
    switch (number) {
        case 1:
            return merge_string(m.type_name, r, wt);
        case 2:
            return merge_repeated_string(m.field_names, r, wt);
        case 3:
            return merge_node_ids(m.values, r, wt);
        default:
            return skip_field(r, number, wt, depth);
    }
}

struct BigIntMsg {
    bool negative = false;
    std::string magnitude;
};
DecodeStatus merge_field(BigIntMsg& m, uint32_t number, WireType wt, Reader& r, Depth depth) {
    switch (number) {
        case 1:
            return labelled(merge_bool(m.negative, r, wt), "BigInt", "negative");
        case 2:
            return labelled(merge_bytes_as_text(m.magnitude, r, wt), "BigInt", "magnitude");
        default:
            return skip_field(r, number, wt, depth);
    }
}

struct ComplexMsg {
    std::optional<double> real;
    std::optional<double> imag;
};
DecodeStatus merge_field(ComplexMsg& m, uint32_t number, WireType wt, Reader& r, Depth depth) {
    switch (number) {
        case 1:
            return labelled(merge_optional_double(m.real, r, wt), "Complex", "real");
        case 2:
            return labelled(merge_optional_double(m.imag, r, wt), "Complex", "imag");
        default:
            return skip_field(r, number, wt, depth);
    }
}

struct DateMsg {
    int32_t year = 0;
    uint32_t month = 0;
    uint32_t day = 0;
};
DecodeStatus merge_field(DateMsg& m, uint32_t number, WireType wt, Reader& r, Depth depth) {
    switch (number) {
        case 1:
            return labelled(merge_int32(m.year, r, wt), "Date", "year");
        case 2:
            return labelled(merge_uint32(m.month, r, wt), "Date", "month");
        case 3:
            return labelled(merge_uint32(m.day, r, wt), "Date", "day");
        default:
            return skip_field(r, number, wt, depth);
    }
}

struct TimeMsg {
    uint32_t hour = 0, minute = 0, second = 0, microsecond = 0;
    std::optional<int32_t> offset_seconds;
    std::optional<std::string> timezone_name;
    uint32_t fold = 0;
};
DecodeStatus merge_field(TimeMsg& m, uint32_t number, WireType wt, Reader& r, Depth depth) {
    switch (number) {
        case 1:
            return labelled(merge_uint32(m.hour, r, wt), "Time", "hour");
        case 2:
            return labelled(merge_uint32(m.minute, r, wt), "Time", "minute");
        case 3:
            return labelled(merge_uint32(m.second, r, wt), "Time", "second");
        case 4:
            return labelled(merge_uint32(m.microsecond, r, wt), "Time", "microsecond");
        case 5:
            return labelled(merge_optional_int32(m.offset_seconds, r, wt), "Time",
                            "offset_seconds");
        case 6:
            return labelled(merge_optional_string(m.timezone_name, r, wt), "Time", "timezone_name");
        case 7:
            return labelled(merge_uint32(m.fold, r, wt), "Time", "fold");
        default:
            return skip_field(r, number, wt, depth);
    }
}

struct DateTimeMsg {
    int32_t year = 0;
    uint32_t month = 0, day = 0, hour = 0, minute = 0, second = 0, microsecond = 0;
    std::optional<int32_t> offset_seconds;
    std::optional<std::string> timezone_name;
};
DecodeStatus merge_field(DateTimeMsg& m, uint32_t number, WireType wt, Reader& r, Depth depth) {
    constexpr std::string_view M = "DateTime";
    switch (number) {
        case 1:
            return labelled(merge_int32(m.year, r, wt), M, "year");
        case 2:
            return labelled(merge_uint32(m.month, r, wt), M, "month");
        case 3:
            return labelled(merge_uint32(m.day, r, wt), M, "day");
        case 4:
            return labelled(merge_uint32(m.hour, r, wt), M, "hour");
        case 5:
            return labelled(merge_uint32(m.minute, r, wt), M, "minute");
        case 6:
            return labelled(merge_uint32(m.second, r, wt), M, "second");
        case 7:
            return labelled(merge_uint32(m.microsecond, r, wt), M, "microsecond");
        case 8:
            return labelled(merge_optional_int32(m.offset_seconds, r, wt), M, "offset_seconds");
        case 9:
            return labelled(merge_optional_string(m.timezone_name, r, wt), M, "timezone_name");
        default:
            return skip_field(r, number, wt, depth);
    }
}

struct TimeDeltaMsg {
    int32_t days = 0, seconds = 0, microseconds = 0;
};
DecodeStatus merge_field(TimeDeltaMsg& m, uint32_t number, WireType wt, Reader& r, Depth depth) {
    switch (number) {
        case 1:
            return labelled(merge_int32(m.days, r, wt), "TimeDelta", "days");
        case 2:
            return labelled(merge_int32(m.seconds, r, wt), "TimeDelta", "seconds");
        case 3:
            return labelled(merge_int32(m.microseconds, r, wt), "TimeDelta", "microseconds");
        default:
            return skip_field(r, number, wt, depth);
    }
}

struct ExceptionMsg {
    std::string exc_type;
    std::optional<std::string> arg;
};
DecodeStatus merge_field(ExceptionMsg& m, uint32_t number, WireType wt, Reader& r, Depth depth) {
    switch (number) {
        case 1:
            return labelled(merge_string(m.exc_type, r, wt), "Exception", "exc_type");
        case 2:
            return labelled(merge_optional_string(m.arg, r, wt), "Exception", "arg");
        default:
            return skip_field(r, number, wt, depth);
    }
}

struct TypeMsg {
    std::string name;
    std::optional<UuidMsg> id;
    int32_t origin = 0;
    bool is_dataclass = false;
    std::optional<NodePairsMsg> attrs;
    int32_t eq = 0;
    std::vector<std::string> eq_fields;
    int32_t hash = 0;
    std::vector<std::string> hash_fields;
};
DecodeStatus merge_field(TypeMsg& m, uint32_t number, WireType wt, Reader& r, Depth depth) {
    switch (number) {
        case 1:
            return labelled(merge_string(m.name, r, wt), "Type", "name");
        case 2:
            return labelled(merge_message(m.id, r, wt, depth), "Type", "id");
        case 3:
            return labelled(merge_int32(m.origin, r, wt), "Type", "origin");
        case 4:
            return labelled(merge_bool(m.is_dataclass, r, wt), "Type", "is_dataclass");
        case 5:
            return labelled(merge_message(m.attrs, r, wt, depth), "Type", "attrs");
        case 6:
            return labelled(merge_int32(m.eq, r, wt), "Type", "eq");
        case 7:
            return labelled(merge_repeated_string(m.eq_fields, r, wt), "Type", "eq_fields");
        case 8:
            return labelled(merge_int32(m.hash, r, wt), "Type", "hash");
        case 9:
            return labelled(merge_repeated_string(m.hash_fields, r, wt), "Type", "hash_fields");
        default:
            return skip_field(r, number, wt, depth);
    }
}

struct ClassInstanceMsg {
    uint32_t class_type = 0;
    std::optional<UuidMsg> instance_id;
    std::optional<NodePairsMsg> attrs;
};
DecodeStatus merge_field(ClassInstanceMsg& m, uint32_t number, WireType wt, Reader& r,
                         Depth depth) {
    constexpr std::string_view M = "ClassInstanceNode";
    switch (number) {
        case 1:
            return labelled(merge_uint32(m.class_type, r, wt), M, "class_type");
        case 2:
            return labelled(merge_message(m.instance_id, r, wt, depth), M, "instance_id");
        case 3:
            return labelled(merge_message(m.attrs, r, wt, depth), M, "attrs");
        default:
            return skip_field(r, number, wt, depth);
    }
}

struct FunctionMsg {
    std::string name;
    std::optional<std::string> docstring;
    bool is_async = false;
};
DecodeStatus merge_field(FunctionMsg& m, uint32_t number, WireType wt, Reader& r, Depth depth) {
    switch (number) {
        case 1:
            return labelled(merge_string(m.name, r, wt), "Function", "name");
        case 2:
            return labelled(merge_optional_string(m.docstring, r, wt), "Function", "docstring");
        case 3:
            return labelled(merge_bool(m.is_async, r, wt), "Function", "is_async");
        default:
            return skip_field(r, number, wt, depth);
    }
}

struct FileHandleMsg {
    std::string path;
    std::string mode;
    uint64_t position = 0;
};
DecodeStatus merge_field(FileHandleMsg& m, uint32_t number, WireType wt, Reader& r, Depth depth) {
    switch (number) {
        case 1:
            return labelled(merge_string(m.path, r, wt), "FileHandle", "path");
        case 2:
            return labelled(merge_string(m.mode, r, wt), "FileHandle", "mode");
        case 3:
            return labelled(merge_uint64(m.position, r, wt), "FileHandle", "position");
        default:
            return skip_field(r, number, wt, depth);
    }
}

struct ModuleMsg {
    std::string name;
    std::optional<UuidMsg> id;
    std::optional<NodePairsMsg> attrs;
};
DecodeStatus merge_field(ModuleMsg& m, uint32_t number, WireType wt, Reader& r, Depth depth) {
    switch (number) {
        case 1:
            return labelled(merge_string(m.name, r, wt), "ModuleNode", "name");
        case 2:
            return labelled(merge_message(m.id, r, wt, depth), "ModuleNode", "id");
        case 3:
            return labelled(merge_message(m.attrs, r, wt, depth), "ModuleNode", "attrs");
        default:
            return skip_field(r, number, wt, depth);
    }
}

// Raw bytes of a `bytes` member, kept apart from the text members in the variant below.
struct ByteData {
    std::string data;
};

// The `kind` oneof; the variant index is the member's field number (0: not set).
using Member =
    std::variant<std::monostate, Empty, Empty, Empty, bool, int64_t, BigIntMsg, double, std::string,
                 ByteData, UuidMsg, NodeListMsg, NodeListMsg, NamedTupleMsg, NodePairsMsg,
                 NodeListMsg, NodeListMsg, DateMsg, TimeMsg, DateTimeMsg, TimeDeltaMsg, TimeZone,
                 ExceptionMsg, TypeMsg, ClassInstanceMsg, FunctionMsg, std::string, std::string,
                 FileHandleMsg, std::string, std::string, ComplexMsg, ModuleMsg, std::string>;
static_assert(std::variant_size_v<Member> == 34);

struct NodeMsg {
    Member kind;
};

template <class T>
DecodeStatus merge_member(T& value, Reader& r, WireType wt, Depth depth) {
    if constexpr (std::is_same_v<T, bool>) {
        return merge_bool(value, r, wt);
    } else if constexpr (std::is_same_v<T, int64_t>) {
        return merge_sint64(value, r, wt);
    } else if constexpr (std::is_same_v<T, double>) {
        return merge_double(value, r, wt);
    } else if constexpr (std::is_same_v<T, std::string>) {
        return merge_string(value, r, wt);
    } else if constexpr (std::is_same_v<T, ByteData>) {
        return merge_bytes_as_text(value.data, r, wt);
    } else {
        return merge_message(value, r, wt, depth);
    }
}

template <size_t I>
DecodeStatus merge_member_at(NodeMsg& m, Reader& r, WireType wt, Depth depth) {
    return merge_oneof<I>(m.kind, [&](auto& v) { return merge_member(v, r, wt, depth); });
}

template <size_t... Is>
DecodeStatus dispatch_member(NodeMsg& m, uint32_t number, Reader& r, WireType wt, Depth depth,
                             std::index_sequence<Is...>) {
    DecodeStatus status;
    bool handled =
        ((number == Is + 1 ? (status = merge_member_at<Is + 1>(m, r, wt, depth), true) : false) ||
         ...);
    ORVIK_ASSERT(handled);
    return status;
}

DecodeStatus merge_field(NodeMsg& m, uint32_t number, WireType wt, Reader& r, Depth depth) {
    if (number < 1 || number > 33) return skip_field(r, number, wt, depth);
    return labelled(dispatch_member(m, number, r, wt, depth, std::make_index_sequence<33>{}),
                    "OrvikNode", "kind");
}

// ---- conversions ---------------------------------------------------------------------------

std::expected<types::Uuid, WireError> uuid_from_wire(const UuidMsg& id, std::string_view label) {
    if (id.data.size() != 16)
        return invalid(label, fmt::format("uuid must be 16 bytes, got {}", id.data.size()));
    types::Uuid out;
    std::copy(id.data.begin(), id.data.end(), reinterpret_cast<char*>(out.data()));
    return out;
}

std::expected<void, WireError> check_range(uint32_t v, uint32_t lo, uint32_t hi,
                                           std::string_view label) {
    if (v < lo || v > hi)
        return invalid(label, fmt::format("{} is outside the range {}..={}", v, lo, hi));
    return {};
}

std::expected<void, WireError> check_clock(uint32_t hour, uint32_t minute, uint32_t second,
                                           std::string_view hour_label,
                                           std::string_view minute_label,
                                           std::string_view second_label) {
    if (auto ok = check_range(hour, 0, 23, hour_label); !ok) return ok;
    if (auto ok = check_range(minute, 0, 59, minute_label); !ok) return ok;
    return check_range(second, 0, 59, second_label);
}

std::expected<void, WireError> check_microsecond(uint32_t us, std::string_view label) {
    if (us > 999'999) return invalid(label, fmt::format("{} exceeds maximum 999999", us));
    return {};
}

std::expected<OrvikNode, WireError> time_from_wire(TimeMsg&& m) {
    if (m.timezone_name && !m.offset_seconds) {
        return invalid("Time.timezone_name", "timezone_name requires offset_seconds");
    }
    if (auto ok =
            check_clock(m.hour, m.minute, m.second, "Time.hour", "Time.minute", "Time.second");
        !ok)
        return std::unexpected(ok.error());
    if (auto ok = check_microsecond(m.microsecond, "Time.microsecond"); !ok)
        return std::unexpected(ok.error());
    if (m.offset_seconds) {
        if (auto ok = check_offset_seconds(*m.offset_seconds, "Time.offset_seconds"); !ok)
            return std::unexpected(ok.error());
    }
    if (m.fold > 1)
        return invalid("Time.fold", fmt::format("{} is outside the range 0..=1", m.fold));
    return node::Time{static_cast<uint8_t>(m.hour),
                      static_cast<uint8_t>(m.minute),
                      static_cast<uint8_t>(m.second),
                      m.microsecond,
                      m.offset_seconds,
                      std::move(m.timezone_name),
                      static_cast<uint8_t>(m.fold)};
}

std::expected<OrvikNode, WireError> date_time_from_wire(DateTimeMsg&& m) {
    if (m.timezone_name && !m.offset_seconds) {
        return invalid("DateTime.timezone_name", "timezone_name requires offset_seconds");
    }
    if (auto ok = validate_date(m.year, m.month, m.day, "DateTime.year", "DateTime.month",
                                "DateTime.day");
        !ok)
        return std::unexpected(ok.error());
    if (auto ok = check_clock(m.hour, m.minute, m.second, "DateTime.hour", "DateTime.minute",
                              "DateTime.second");
        !ok)
        return std::unexpected(ok.error());
    if (auto ok = check_microsecond(m.microsecond, "DateTime.microsecond"); !ok)
        return std::unexpected(ok.error());
    if (m.offset_seconds) {
        if (auto ok = check_offset_seconds(*m.offset_seconds, "DateTime.offset_seconds"); !ok)
            return std::unexpected(ok.error());
    }
    node::DateTime out;
    out.year = m.year;
    out.month = static_cast<uint8_t>(m.month);
    out.day = static_cast<uint8_t>(m.day);
    out.hour = static_cast<uint8_t>(m.hour);
    out.minute = static_cast<uint8_t>(m.minute);
    out.second = static_cast<uint8_t>(m.second);
    out.microsecond = m.microsecond;
    out.offset_seconds = m.offset_seconds;
    out.timezone_name = std::move(m.timezone_name);
    return out;
}

std::expected<OrvikNode, WireError> time_delta_from_wire(const TimeDeltaMsg& m) {
    if (m.seconds < 0 || m.seconds > 86399) {
        return invalid("TimeDelta.seconds",
                       fmt::format("{} is outside the normalized range 0..86400", m.seconds));
    }
    if (m.microseconds < 0 || m.microseconds > 999'999) {
        return invalid(
            "TimeDelta.microseconds",
            fmt::format("{} is outside the normalized range 0..1000000", m.microseconds));
    }
    return node::TimeDelta{m.days, m.seconds, m.microseconds};
}

Decoded<OrvikNode> big_int_from_wire(BigIntMsg&& m) {
    const std::string& be = m.magnitude;
    size_t lead = 0;
    while (lead < be.size() && be[lead] == 0)
        ++lead;
    size_t significant = be.size() - lead;
    if (significant == 0) return node::BigInt{types::BigInt()};
    uint64_t charge = std::max<uint64_t>(32, (uint64_t{significant} + 7) / 8 * 8);
    if (auto s = charge_decode_budget(charge); !s) return std::unexpected(std::move(s.error()));
    std::vector<uint8_t> le(be.rbegin(), be.rend() - static_cast<ptrdiff_t>(lead));
    return node::BigInt{types::BigInt::from_le_bytes(m.negative, le)};
}

Decoded<OrvikNode> type_from_wire(TypeMsg&& m) {
    switch (m.origin) {
        case 2:
        case 3: {
            if (!m.id)
                return std::unexpected(
                    render_wire_error(invalid("Type", "a class type must carry an id").error()));
            auto id = uuid_from_wire(*m.id, "Type.id");
            if (!id) return std::unexpected(render_wire_error(std::move(id.error())));
            types::ClassTypeRecord record;
            record.name = std::move(m.name);
            record.id = *id;
            record.host_defined = m.origin == 3;
            record.is_dataclass = m.is_dataclass;
            if (m.attrs) record.attrs = std::move(m.attrs->pairs);
            switch (m.eq) {
                case 0:
                    record.eq.kind = types::EqMode::Kind::Identity;
                    break;
                case 1:
                    record.eq.kind = types::EqMode::Kind::Fields;
                    record.eq.fields = std::move(m.eq_fields);
                    break;
                default:
                    record.eq.kind = types::EqMode::Kind::Custom;
                    break;
            }
            switch (m.hash) {
                case 0:
                    record.hash.kind = types::HashMode::Kind::Identity;
                    break;
                case 1:
                    record.hash.kind = types::HashMode::Kind::Fields;
                    record.hash.fields = std::move(m.hash_fields);
                    break;
                case 2:
                    record.hash.kind = types::HashMode::Kind::Custom;
                    break;
                default:
                    record.hash.kind = types::HashMode::Kind::Unhashable;
                    break;
            }
            if (auto s = charge_decode_budget(sizeof(types::ClassTypeRecord)); !s)
                return std::unexpected(std::move(s.error()));
            return node::ClassType{std::move(record)};
        }
        case 0:
            return std::unexpected(
                render_wire_error(invalid("Type", "origin must be specified").error()));
        case 1: {
            if (m.id)
                return std::unexpected(render_wire_error(
                    invalid("Type", "a builtin type must not carry an id").error()));
            if (m.attrs)
                return std::unexpected(render_wire_error(
                    invalid("Type", "a builtin type must not carry attrs").error()));
            auto type = types::GraphBuiltinType::from_name(m.name);
            if (!type)
                return std::unexpected(
                    render_wire_error({WireError::UnknownTypeName{std::move(m.name)}}));
            return node::Type{*type};
        }
        default:
            return std::unexpected(render_wire_error(
                invalid("Type.origin", fmt::format("unknown origin {}", m.origin)).error()));
    }
}

template <class T>
Decoded<OrvikNode> rendered(std::expected<T, WireError> result) {
    if (!result) return std::unexpected(render_wire_error(std::move(result.error())));
    return OrvikNode(std::move(*result));
}

Decoded<OrvikNode> convert(Member&& member) {
    auto fail = [](WireError e) -> Decoded<OrvikNode> {
        return std::unexpected(render_wire_error(std::move(e)));
    };
    switch (member.index()) {
        case 1:
            return node::Ellipsis{};
        case 2:
            return node::None{};
        case 3:
            return node::NotImplemented{};
        case 4:
            return node::Bool{std::get<4>(member)};
        case 5:
            return node::Int{std::get<5>(member)};
        case 6:
            return big_int_from_wire(std::move(std::get<6>(member)));
        case 7:
            return node::Float{std::get<7>(member)};
        case 8:
            return node::String{std::move(std::get<8>(member))};
        case 9:
            return node::Bytes{std::move(std::get<9>(member).data)};
        case 11:
            return node::List{std::move(std::get<11>(member).items)};
        case 12:
            return node::Tuple{std::move(std::get<12>(member).items)};
        case 13: {
            auto& m = std::get<13>(member);
            return node::NamedTuple{std::move(m.type_name), std::move(m.field_names),
                                    std::move(m.values)};
        }
        case 14:
            return node::Dict{std::move(std::get<14>(member).pairs)};
        case 15:
            return node::Set{std::move(std::get<15>(member).items)};
        case 16:
            return node::FrozenSet{std::move(std::get<16>(member).items)};
        case 17: {
            const auto& m = std::get<17>(member);
            if (auto ok =
                    validate_date(m.year, m.month, m.day, "Date.year", "Date.month", "Date.day");
                !ok)
                return fail(std::move(ok.error()));
            return node::Date{m.year, static_cast<uint8_t>(m.month), static_cast<uint8_t>(m.day)};
        }
        case 18:
            return rendered(time_from_wire(std::move(std::get<18>(member))));
        case 19:
            return rendered(date_time_from_wire(std::move(std::get<19>(member))));
        case 20:
            return rendered(time_delta_from_wire(std::get<20>(member)));
        case 21: {
            auto& m = std::get<21>(member);
            if (auto ok = check_offset_seconds(m.offset_seconds, "TimeZone.offset_seconds"); !ok)
                return fail(std::move(ok.error()));
            return node::TimeZone{m.offset_seconds, std::move(m.name)};
        }
        case 22: {
            auto& m = std::get<22>(member);
            auto resolved = exc_type_from_wire(std::move(m.exc_type), std::move(m.arg));
            if (!resolved) return std::unexpected(std::move(resolved.error()));
            return node::Exception{resolved->first, std::move(resolved->second)};
        }
        case 23:
            return type_from_wire(std::move(std::get<23>(member)));
        case 24: {
            auto& m = std::get<24>(member);
            if (!m.instance_id)
                return fail(WireError::missing_field("ClassInstanceNode.instance_id"));
            if (!m.attrs) return fail(WireError::missing_field("ClassInstanceNode.attrs"));
            auto id = uuid_from_wire(*m.instance_id, "ClassInstanceNode.instance_id");
            if (!id) return fail(std::move(id.error()));
            return node::ClassInstance{m.class_type, *id, std::move(m.attrs->pairs)};
        }
        case 25: {
            auto& m = std::get<25>(member);
            return node::Function{std::move(m.name), std::move(m.docstring), m.is_async};
        }
        case 26: {
            auto& name = std::get<26>(member);
            auto function = builtin_function_from_name(name);
            if (!function) return fail({WireError::UnknownBuiltin{std::move(name)}});
            return node::BuiltinFunction{*function};
        }
        case 27:
            return node::Path{std::move(std::get<27>(member))};
        case 28: {
            auto& m = std::get<28>(member);
            auto mode = types::parse_file_mode(m.mode);
            if (!mode) return fail({WireError::InvalidFileMode{std::move(m.mode)}});
            return node::FileHandle{std::move(m.path), *mode, m.position};
        }
        case 29:
            return node::Repr{std::move(std::get<29>(member))};
        case 30:
            return node::Cycle{std::move(std::get<30>(member))};
        case 31: {
            const auto& m = std::get<31>(member);
            if (!m.real) return fail(WireError::missing_field("Complex.real"));
            if (!m.imag) return fail(WireError::missing_field("Complex.imag"));
            return node::Complex{*m.real, *m.imag};
        }
        case 32: {
            auto& m = std::get<32>(member);
            if (!m.id) return fail(WireError::missing_field("ModuleNode.id"));
            if (!m.attrs) return fail(WireError::missing_field("ModuleNode.attrs"));
            auto id = uuid_from_wire(*m.id, "ModuleNode.id");
            if (!id) return fail(std::move(id.error()));
            return node::Module{std::move(m.name), *id, std::move(m.attrs->pairs)};
        }
        case 33:
            return node::Decimal{std::move(std::get<33>(member))};
        default:  // not set, or `uuid`
            return fail(WireError::missing_field("OrvikNode.kind"));
    }
}

}  // namespace

std::expected<void, WireError> validate_date(int32_t year, uint32_t month, uint32_t day,
                                             std::string_view year_label,
                                             std::string_view month_label,
                                             std::string_view day_label) {
    if (year < 1 || year > 9999)
        return invalid(year_label, fmt::format("{} is outside the range 1..=9999", year));
    if (auto ok = check_range(month, 1, 12, month_label); !ok) return ok;
    static constexpr uint32_t kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    uint32_t n = kDays[month - 1];
    if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0)) n = 29;
    return check_range(day, 1, n, day_label);
}

std::expected<void, WireError> check_offset_seconds(int32_t offset, std::string_view label) {
    if (offset < -86399 || offset > 86399) {
        return invalid(label, fmt::format("{} is outside the range -86399..=86399", offset));
    }
    return {};
}

DecodeStatus merge_bytes_as_text(std::string& out, Reader& r, WireType wire_type) {
    if (auto s = check_wire_type(WireType::LengthDelimited, wire_type); !s) return s;
    auto data = r.read_length_delimited();
    if (!data) return std::unexpected(std::move(data.error()));
    if (data->size() > out.capacity()) {
        if (auto s = charge_decode_budget(data->size()); !s) return s;
    }
    out.assign(reinterpret_cast<const char*>(data->data()), data->size());
    return {};
}

std::optional<types::Builtins> builtin_function_from_name(std::string_view name) {
    return types::builtins_from_name(name);
}

Decoded<std::pair<types::ExcType, std::optional<std::string>>> exc_type_from_wire(
    std::string name, std::optional<std::string> arg) {
    if (auto type = types::exc_type_from_name(name)) return std::pair{*type, std::move(arg)};
    uint64_t folded = uint64_t{name.size()} + 2 + (arg ? arg->size() : 0);
    if (auto s = charge_decode_budget(folded); !s) return std::unexpected(std::move(s.error()));
    std::string text = std::move(name);
    if (arg) {
        text.reserve(folded);
        text += ": ";
        text += *arg;
    }
    return std::pair{types::ExcType::Exception, std::optional<std::string>(std::move(text))};
}

DecodeStatus merge_field(Arena& arena, uint32_t number, WireType wire_type, Reader& r,
                         Depth depth) {
    switch (number) {
        case 1: {
            uint32_t hint = 0;
            if (auto s = merge_uint32(hint, r, wire_type); !s) return s;
            if (arena.nodes.capacity() != 0) return {};
            uint64_t n = std::min<uint64_t>(hint, r.remaining() / 4);
            if (n == 0) return {};
            if (auto s = charge_decode_budget(n * sizeof(OrvikNode)); !s) return s;
            arena.nodes.reserve(static_cast<size_t>(n));
            return {};
        }
        case 2: {
            NodeMsg msg;
            if (auto s = merge_message(msg, r, wire_type, depth); !s) return s;
            auto converted = convert(std::move(msg.kind));
            if (!converted) return std::unexpected(std::move(converted.error()));
            return push_charged(arena.nodes, std::move(*converted));
        }
        default:
            return skip_field(r, number, wire_type, depth);
    }
}

std::expected<types::OrvikGraph, WireError> graph_from_arena(Arena arena) {
    auto graph = types::OrvikGraph::from_nodes(std::move(arena.nodes));
    if (!graph) return std::unexpected(WireError::invalid_value("Arena", graph.error().message()));
    return std::move(*graph);
}

std::expected<types::GraphValue, WireError> value_from_wire(std::optional<Arena> arena,
                                                            uint32_t root, std::string_view label) {
    if (!arena) return std::unexpected(WireError::missing_field(std::string(label)));
    auto graph = graph_from_arena(std::move(*arena));
    if (!graph) return std::unexpected(std::move(graph.error()));
    auto value = types::GraphValue::make(std::move(*graph), root);
    if (!value) return std::unexpected(WireError::invalid_value("Arena", value.error().message()));
    return std::move(*value);
}

}  // namespace orvik::proto::wire
