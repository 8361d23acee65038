#include "orvik/snapshot/graph.h"

#include "orvik/intern/snapshot.h"
#include "orvik/snapshot/names.h"
#include "orvik/snapshot/primitives.h"
#include "orvik/snapshot/values.h"
#include "orvik_cbor/records.h"

namespace orvik::snapshot {

using cbor::DecodeResult;
using cbor::Decoder;
using cbor::Encoder;
using cbor::NameTable;
namespace node = types::node;

namespace {

// In the order of the node kinds.
constexpr std::array<std::string_view, 33> kNodeKinds{
    "Ellipsis", "NotImplemented", "None",     "Bool",      "Int",        "BigInt",   "Float",
    "Complex",  "String",         "Bytes",    "Date",      "DateTime",   "Time",     "TimeDelta",
    "TimeZone", "Decimal",        "Exception", "Type",     "BuiltinFunction", "Path", "FileHandle",
    "Function", "Repr",           "Cycle",    "List",      "Tuple",      "Set",      "FrozenSet",
    "NamedTuple", "Dict",         "ClassType", "ClassInstance", "Module"};
constexpr std::array<std::string_view, 3> kEqModes{"Identity", "Fields", "Custom"};

constexpr cbor::Field kComplexNodeFields[] = {{"real"}, {"imag"}};
constexpr cbor::Field kDateFields[] = {{"year"}, {"month"}, {"day"}};
constexpr cbor::Field kDateTimeNodeFields[] = {{"year"},   {"month"},       {"day"},
                                           {"hour"},   {"minute"},      {"second"},
                                           {"microsecond"}, {"offset_seconds", kOpt}, {"timezone_name", kOpt}};
constexpr cbor::Field kTimeNodeFields[] = {{"hour"},           {"minute"},          {"second"}, {"microsecond"},
                                       {"offset_seconds", kOpt}, {"timezone_name", kOpt}, {"fold"}};
constexpr cbor::Field kTimeDeltaFields[] = {{"days"}, {"seconds"}, {"microseconds"}};
constexpr cbor::Field kTimeZoneNodeFields[] = {{"offset_seconds"}, {"name", kOpt}};
constexpr cbor::Field kExceptionNodeFields[] = {{"exc_type"}, {"arg", kOpt}};
constexpr cbor::Field kFileFields[] = {{"path"}, {"mode"}, {"position"}};
constexpr cbor::Field kFunctionNodeFields[] = {{"name"}, {"docstring", kOpt}, {"is_async"}};
constexpr cbor::Field kNamedTupleNodeFields[] = {{"type_name"}, {"field_names"}, {"values"}};
constexpr cbor::Field kClassTypeFields[] = {{"name"}, {"id"}, {"host_defined"}, {"is_dataclass"},
                                            {"attrs"}, {"eq", kOpt}, {"hash", kOpt}};
constexpr cbor::Field kInstanceNodeFields[] = {{"class_type"}, {"instance_id"}, {"attrs"}};
constexpr cbor::Field kModuleNodeFields[] = {{"name"}, {"id"}, {"attrs"}};
constexpr cbor::Field kGraphFields[] = {{"nodes"}};
constexpr cbor::Field kRootedFields[] = {{"graph"}, {"root"}};
constexpr cbor::Field kArgsFields[] = {{"graph"}, {"arg_ids"}, {"kwarg_ids"}};

void write_opt_text(Encoder& out, const std::optional<std::string>& t) {
    if (t)
        out.write_text(*t);
    else
        out.write_null();
}
void write_opt_i32(Encoder& out, const std::optional<int32_t>& v) {
    if (v)
        out.write_i64(*v);
    else
        out.write_null();
}
void write_ids(Encoder& out, const std::vector<types::NodeId>& ids) {
    out.write_array_header(ids.size());
    for (types::NodeId id : ids) out.write_u64(id);
}
void write_pairs(Encoder& out, const std::vector<types::NodePair>& pairs) {
    out.write_array_header(pairs.size());
    for (const types::NodePair& p : pairs) {
        out.write_array_header(2);
        out.write_u64(p.key);
        out.write_u64(p.value);
    }
}
void write_fields_mode(Encoder& out, std::string_view name, const std::vector<std::string>& fields) {
    out.write_map_header(1);
    out.write_text(name);
    out.write_array_header(fields.size());
    for (const std::string& f : fields) out.write_text(f);
}

// The calendar day and the clock fields shared by the date, datetime and time nodes.
template <class D>
void write_day_fields(Encoder& out, const D& v) {
    write_key_i64(out, "year", v.year);
    write_key_u64(out, "month", v.month);
    write_key_u64(out, "day", v.day);
}
template <class T>
void write_clock_fields(Encoder& out, const T& v) {
    write_key_u64(out, "hour", v.hour);
    write_key_u64(out, "minute", v.minute);
    write_key_u64(out, "second", v.second);
    write_key_u64(out, "microsecond", v.microsecond);
    write_key(out, "offset_seconds");
    write_opt_i32(out, v.offset_seconds);
    write_key(out, "timezone_name");
    write_opt_text(out, v.timezone_name);
}

// Opens {kind: ...}: the map header and the name.
void open(Encoder& out, types::NodeKind kind) {
    out.write_map_header(1);
    out.write_text(kNodeKinds[static_cast<size_t>(kind)]);
}

DecodeResult<std::vector<types::NodeId>> read_ids(Decoder& in) { return read_u32_vec(in); }
DecodeResult<std::vector<types::NodePair>> read_pairs(Decoder& in) {
    auto pairs = read_u32_pairs(in);
    if (!pairs) return std::unexpected(pairs.error());
    std::vector<types::NodePair> out;
    out.reserve(pairs->size());
    for (auto [k, v] : *pairs) out.push_back({k, v});
    return out;
}
DecodeResult<types::Uuid> read_uuid(Decoder& in) { return read_id16(in); }

DecodeResult<types::EqMode> read_eq_mode(Decoder& in) {
    auto v = cbor::read_variant(in, NameTable(kEqModes));
    if (!v) return std::unexpected(v.error());
    types::EqMode m;
    m.kind = static_cast<types::EqMode::Kind>(v->index);
    if (v->index != 1) {
        if (auto u = cbor::expect_unit(*v); !u) return std::unexpected(u.error());
        return m;
    }
    if (auto r = store(read_string_vec(in), m.fields); !r) return std::unexpected(r.error());
    return m;
}

DecodeResult<types::OrvikNode> read_content(Decoder& in, types::NodeKind kind) {
    using K = types::NodeKind;
    auto rec = [&](std::span<const cbor::Field> fields, auto&& read) -> DecodeResult<void> {
        auto seen = cbor::read_record(in, fields, read);
        if (!seen) return std::unexpected(seen.error());
        return {};
    };
    // The value is taken once its fields are read (`value` hands it over then).
    auto done = [](DecodeResult<void> r, auto&& value) -> DecodeResult<types::OrvikNode> {
        if (!r) return std::unexpected(r.error());
        return types::OrvikNode(value());
    };
    switch (kind) {
        case K::Bool: {
            auto b = in.read_bool();
            if (!b) return std::unexpected(b.error());
            return node::Bool{*b};
        }
        case K::Int: {
            auto i = in.read_i64();
            if (!i) return std::unexpected(i.error());
            return node::Int{*i};
        }
        case K::BigInt: {
            auto b = read_big_int(in);
            if (!b) return std::unexpected(b.error());
            return node::BigInt{std::move(*b)};
        }
        case K::Float: {
            auto f = in.read_f64();
            if (!f) return std::unexpected(f.error());
            return node::Float{*f};
        }
        case K::Complex: {
            node::Complex c;
            return done(rec(kComplexNodeFields, [&](size_t f) { return store(in.read_f64(), f == 0 ? c.real : c.imag); }), [&] { return c; });
        }
        case K::String: case K::Decimal: case K::Path: case K::Repr: case K::Cycle: {
            auto t = cbor::read_owned_text(in);
            if (!t) return std::unexpected(t.error());
            if (kind == K::String) return node::String{std::move(*t)};
            if (kind == K::Decimal) return node::Decimal{std::move(*t)};
            if (kind == K::Path) return node::Path{std::move(*t)};
            if (kind == K::Repr) return node::Repr{std::move(*t)};
            return node::Cycle{std::move(*t)};
        }
        case K::Bytes: {
            auto b = in.read_bytes();
            if (!b) return std::unexpected(b.error());
            return node::Bytes{std::string(b->begin(), b->end())};
        }
        case K::Date: {
            node::Date d;
            return done(rec(kDateFields, [&](size_t f) -> DecodeResult<void> {
                            if (f == 0) return store(in.read_i32(), d.year);
                            return store(in.read_u8(), f == 1 ? d.month : d.day);
                        }), [&] { return d; });
        }
        case K::DateTime: {
            node::DateTime d;
            return done(rec(kDateTimeNodeFields, [&](size_t f) -> DecodeResult<void> {
                            switch (f) {
                                case 0: return store(in.read_i32(), d.year);
                                case 1: return store(in.read_u8(), d.month);
                                case 2: return store(in.read_u8(), d.day);
                                case 3: return store(in.read_u8(), d.hour);
                                case 4: return store(in.read_u8(), d.minute);
                                case 5: return store(in.read_u8(), d.second);
                                case 6: return store(in.read_u32(), d.microsecond);
                                case 7: return store(read_opt_i32(in), d.offset_seconds);
                                default: return store(read_opt_string(in), d.timezone_name);
                            }
                        }), [&] { return std::move(d); });
        }
        case K::Time: {
            node::Time t;
            return done(rec(kTimeNodeFields, [&](size_t f) -> DecodeResult<void> {
                            switch (f) {
                                case 0: return store(in.read_u8(), t.hour);
                                case 1: return store(in.read_u8(), t.minute);
                                case 2: return store(in.read_u8(), t.second);
                                case 3: return store(in.read_u32(), t.microsecond);
                                case 4: return store(read_opt_i32(in), t.offset_seconds);
                                case 5: return store(read_opt_string(in), t.timezone_name);
                                default: return store(in.read_u8(), t.fold);
                            }
                        }), [&] { return std::move(t); });
        }
        case K::TimeDelta: {
            node::TimeDelta t;
            return done(rec(kTimeDeltaFields, [&](size_t f) {
                            return store(in.read_i32(), f == 0 ? t.days : f == 1 ? t.seconds : t.microseconds);
                        }), [&] { return t; });
        }
        case K::TimeZone: {
            node::TimeZone z;
            return done(rec(kTimeZoneNodeFields, [&](size_t f) -> DecodeResult<void> {
                            if (f == 0) return store(in.read_i32(), z.offset_seconds);
                            return store(read_opt_string(in), z.name);
                        }), [&] { return std::move(z); });
        }
        case K::Exception: {
            node::Exception e;
            return done(rec(kExceptionNodeFields, [&](size_t f) -> DecodeResult<void> {
                            if (f == 0) return store(read_exc_type(in), e.exc_type);
                            return store(read_opt_string(in), e.arg);
                        }), [&] { return std::move(e); });
        }
        case K::Type: {
            auto t = read_graph_type(in);
            if (!t) return std::unexpected(t.error());
            return node::Type{*t};
        }
        case K::BuiltinFunction: {
            auto t = in.read_text();
            if (!t) return std::unexpected(t.error());
            const NameTable& names = builtin_function_names();
            auto found = names.find(*t);
            if (!found) return std::unexpected(cbor::unknown_variant(*t, names));
            return node::BuiltinFunction{static_cast<types::Builtins>(*found)};
        }
        case K::FileHandle: {
            node::FileHandle h;
            return done(rec(kFileFields, [&](size_t f) -> DecodeResult<void> {
                            if (f == 0) return store(cbor::read_owned_text(in), h.path);
                            if (f == 2) return store(in.read_u64(), h.position);
                            auto m = read_file_mode(in);
                            if (!m) return std::unexpected(m.error());
                            h.mode = types::FileMode{static_cast<types::FileModeKind>(m->kind), m->binary};
                            return {};
                        }), [&] { return std::move(h); });
        }
        case K::Function: {
            node::Function fn;
            return done(rec(kFunctionNodeFields, [&](size_t f) -> DecodeResult<void> {
                            if (f == 0) return store(cbor::read_owned_text(in), fn.name);
                            if (f == 1) return store(read_opt_string(in), fn.docstring);
                            return store(in.read_bool(), fn.is_async);
                        }), [&] { return std::move(fn); });
        }
        case K::List: case K::Tuple: case K::Set: case K::FrozenSet: {
            auto ids = read_ids(in);
            if (!ids) return std::unexpected(ids.error());
            if (kind == K::List) return node::List{std::move(*ids)};
            if (kind == K::Tuple) return node::Tuple{std::move(*ids)};
            if (kind == K::Set) return node::Set{std::move(*ids)};
            return node::FrozenSet{std::move(*ids)};
        }
        case K::NamedTuple: {
            node::NamedTuple t;
            return done(rec(kNamedTupleNodeFields, [&](size_t f) -> DecodeResult<void> {
                            if (f == 0) return store(cbor::read_owned_text(in), t.type_name);
                            if (f == 1) return store(read_string_vec(in), t.field_names);
                            return store(read_ids(in), t.values);
                        }), [&] { return std::move(t); });
        }
        case K::Dict: {
            auto pairs = read_pairs(in);
            if (!pairs) return std::unexpected(pairs.error());
            return node::Dict{std::move(*pairs)};
        }
        case K::ClassType: {
            types::ClassTypeRecord r;
            auto read = rec(kClassTypeFields, [&](size_t f) -> DecodeResult<void> {
                switch (f) {
                    case 0: return store(cbor::read_owned_text(in), r.name);
                    case 1: return store(read_uuid(in), r.id);
                    case 2: return store(in.read_bool(), r.host_defined);
                    case 3: return store(in.read_bool(), r.is_dataclass);
                    case 4: return store(read_pairs(in), r.attrs);
                    case 5: return store(read_eq_mode(in), r.eq);
                    default: {
                        auto h = read_hash_kind(in);
                        if (!h) return std::unexpected(h.error());
                        r.hash = types::HashMode{static_cast<types::HashMode::Kind>(h->kind), std::move(h->fields)};
                        return {};
                    }
                }
            });
            return done(std::move(read), [&] { return node::ClassType(std::move(r)); });
        }
        case K::ClassInstance: {
            node::ClassInstance c;
            return done(rec(kInstanceNodeFields, [&](size_t f) -> DecodeResult<void> {
                            if (f == 0) return store(in.read_u32(), c.class_type);
                            if (f == 1) return store(read_uuid(in), c.instance_id);
                            return store(read_pairs(in), c.attrs);
                        }), [&] { return std::move(c); });
        }
        case K::Module: {
            node::Module m;
            return done(rec(kModuleNodeFields, [&](size_t f) -> DecodeResult<void> {
                            if (f == 0) return store(cbor::read_owned_text(in), m.name);
                            if (f == 1) return store(read_uuid(in), m.id);
                            return store(read_pairs(in), m.attrs);
                        }), [&] { return std::move(m); });
        }
        case K::Ellipsis: case K::NotImplemented: case K::None: break;
    }
    return std::unexpected(cbor::error_message("unit node read as content"));
}

DecodeResult<types::OrvikGraph> graph_of(std::vector<types::OrvikNode> nodes) {
    auto g = types::OrvikGraph::from_nodes(std::move(nodes));
    if (!g) return std::unexpected(cbor::error_message("snapshot value graph: " + g.error().message()));
    return std::move(*g);
}

DecodeResult<void> check_node_id(const types::OrvikGraph& g, types::NodeId id) {
    if (id >= g.size())
        return std::unexpected(cbor::error_message(fmt::format("snapshot value graph has no node {} (it has {})", id, g.size())));
    return {};
}

}  // namespace

void write_graph_node(Encoder& out, const types::OrvikNode& n) {
    using K = types::NodeKind;
    const K kind = types::node_kind(n);
    std::visit(
        [&](const auto& v) {
            using T = std::remove_cvref_t<decltype(v)>;
            if constexpr (std::is_same_v<T, node::Ellipsis> || std::is_same_v<T, node::NotImplemented> ||
                          std::is_same_v<T, node::None>) {
                out.write_text(kNodeKinds[static_cast<size_t>(kind)]);
                return;
            } else {
                open(out, kind);
                if constexpr (std::is_same_v<T, node::Bool>) {
                    out.write_bool(v.value);
                } else if constexpr (std::is_same_v<T, node::Int>) {
                    out.write_i64(v.value);
                } else if constexpr (std::is_same_v<T, node::BigInt>) {
                    write_big_int(out, v.value);
                } else if constexpr (std::is_same_v<T, node::Float>) {
                    out.write_f64(v.value);
                } else if constexpr (std::is_same_v<T, node::Complex>) {
                    out.write_map_header(2);
                    write_key(out, "real");
                    out.write_f64(v.real);
                    write_key(out, "imag");
                    out.write_f64(v.imag);
                } else if constexpr (std::is_same_v<T, node::String> || std::is_same_v<T, node::Decimal> ||
                                     std::is_same_v<T, node::Path> || std::is_same_v<T, node::Repr> ||
                                     std::is_same_v<T, node::Cycle>) {
                    out.write_text(v.text);
                } else if constexpr (std::is_same_v<T, node::Bytes>) {
                    out.write_bytes(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(v.data.data()), v.data.size()));
                } else if constexpr (std::is_same_v<T, node::Date>) {
                    out.write_map_header(3);
                    write_day_fields(out, v);
                } else if constexpr (std::is_same_v<T, node::DateTime>) {
                    out.write_map_header(9);
                    write_day_fields(out, v);
                    write_clock_fields(out, v);
                } else if constexpr (std::is_same_v<T, node::Time>) {
                    out.write_map_header(7);
                    write_clock_fields(out, v);
                    write_key_u64(out, "fold", v.fold);
                } else if constexpr (std::is_same_v<T, node::TimeDelta>) {
                    out.write_map_header(3);
                    write_key_i64(out, "days", v.days);
                    write_key_i64(out, "seconds", v.seconds);
                    write_key_i64(out, "microseconds", v.microseconds);
                } else if constexpr (std::is_same_v<T, node::TimeZone>) {
                    out.write_map_header(2);
                    write_key_i64(out, "offset_seconds", v.offset_seconds);
                    write_key(out, "name");
                    write_opt_text(out, v.name);
                } else if constexpr (std::is_same_v<T, node::Exception>) {
                    out.write_map_header(2);
                    write_key(out, "exc_type");
                    write_exc_type(out, v.exc_type);
                    write_key(out, "arg");
                    write_opt_text(out, v.arg);
                } else if constexpr (std::is_same_v<T, node::Type>) {
                    write_graph_type(out, v.type);
                } else if constexpr (std::is_same_v<T, node::BuiltinFunction>) {
                    out.write_text(builtin_function_names()[static_cast<size_t>(v.function)]);
                } else if constexpr (std::is_same_v<T, node::FileHandle>) {
                    out.write_map_header(3);
                    write_key_text(out, "path", v.path);
                    write_key(out, "mode");
                    write_file_mode(out, FileModeForm{static_cast<uint8_t>(v.mode.kind), v.mode.binary});
                    write_key_u64(out, "position", v.position);
                } else if constexpr (std::is_same_v<T, node::Function>) {
                    out.write_map_header(3);
                    write_key_text(out, "name", v.name);
                    write_key(out, "docstring");
                    write_opt_text(out, v.docstring);
                    write_key_bool(out, "is_async", v.is_async);
                } else if constexpr (std::is_same_v<T, node::List> || std::is_same_v<T, node::Tuple> ||
                                     std::is_same_v<T, node::Set> || std::is_same_v<T, node::FrozenSet>) {
                    write_ids(out, v.items);
                } else if constexpr (std::is_same_v<T, node::NamedTuple>) {
                    out.write_map_header(3);
                    write_key_text(out, "type_name", v.type_name);
                    write_key_texts(out, "field_names", v.field_names);
                    write_key(out, "values");
                    write_ids(out, v.values);
                } else if constexpr (std::is_same_v<T, node::Dict>) {
                    write_pairs(out, v.pairs);
                } else if constexpr (std::is_same_v<T, node::ClassType>) {
                    const types::ClassTypeRecord& r = *v.record;
                    out.write_map_header(7);
                    write_key_text(out, "name", r.name);
                    write_key_id16(out, "id", r.id);
                    write_key_bool(out, "host_defined", r.host_defined);
                    write_key_bool(out, "is_dataclass", r.is_dataclass);
                    write_key(out, "attrs");
                    write_pairs(out, r.attrs);
                    write_key(out, "eq");
                    if (r.eq.kind == types::EqMode::Kind::Fields)
                        write_fields_mode(out, kEqModes[1], r.eq.fields);
                    else
                        out.write_text(kEqModes[static_cast<size_t>(r.eq.kind)]);
                    write_key(out, "hash");
                    write_hash_kind(out, HashKind{static_cast<uint8_t>(r.hash.kind), r.hash.fields});
                } else if constexpr (std::is_same_v<T, node::ClassInstance>) {
                    out.write_map_header(3);
                    write_key_u64(out, "class_type", v.class_type);
                    write_key_id16(out, "instance_id", v.instance_id);
                    write_key(out, "attrs");
                    write_pairs(out, v.attrs);
                } else {
                    static_assert(std::is_same_v<T, node::Module>);
                    out.write_map_header(3);
                    write_key_text(out, "name", v.name);
                    write_key_id16(out, "id", v.id);
                    write_key(out, "attrs");
                    write_pairs(out, v.attrs);
                }
            }
        },
        n);
}

void write_graph(Encoder& out, const types::OrvikGraph& graph) {
    out.write_map_header(1);
    write_key(out, "nodes");
    out.write_array_header(graph.size());
    for (const types::OrvikNode& n : graph.nodes()) write_graph_node(out, n);
}

void write_rooted_graph(Encoder& out, const types::GraphValue& value) {
    out.write_map_header(2);
    write_key(out, "graph");
    write_graph(out, value.graph);
    write_key_u64(out, "root", value.root);
}

void write_call_args(Encoder& out, const types::GraphArgs& args) {
    out.write_map_header(3);
    write_key(out, "graph");
    write_graph(out, args.graph);
    write_key(out, "arg_ids");
    write_ids(out, args.arg_ids);
    write_key(out, "kwarg_ids");
    write_pairs(out, args.kwarg_ids);
}

DecodeResult<types::OrvikNode> read_graph_node(Decoder& in) {
    auto v = cbor::read_variant(in, NameTable(kNodeKinds));
    if (!v) return std::unexpected(v.error());
    const auto kind = static_cast<types::NodeKind>(v->index);
    switch (kind) {
        case types::NodeKind::Ellipsis:
        case types::NodeKind::NotImplemented:
        case types::NodeKind::None: {
            if (auto u = cbor::expect_unit(*v); !u) return std::unexpected(u.error());
            if (kind == types::NodeKind::Ellipsis) return node::Ellipsis{};
            if (kind == types::NodeKind::NotImplemented) return node::NotImplemented{};
            return node::None{};
        }
        default: return read_content(in, kind);
    }
}

DecodeResult<types::OrvikGraph> read_graph(Decoder& in) {
    std::vector<types::OrvikNode> nodes;
    auto seen = cbor::read_record(in, kGraphFields, [&](size_t) {
        return cbor::read_sequence(in, nodes, [&] { return read_graph_node(in); });
    });
    if (!seen) return std::unexpected(seen.error());
    return graph_of(std::move(nodes));
}

DecodeResult<types::GraphValue> read_rooted_graph(Decoder& in) {
    std::optional<types::OrvikGraph> graph;
    uint32_t root = 0;
    auto seen = cbor::read_record(in, kRootedFields, [&](size_t f) -> DecodeResult<void> {
        if (f == 1) return store(in.read_u32(), root);
        auto g = read_graph(in);
        if (!g) return std::unexpected(g.error());
        graph.emplace(std::move(*g));
        return {};
    });
    if (!seen) return std::unexpected(seen.error());
    if (auto r = check_node_id(*graph, root); !r) return std::unexpected(r.error());
    return types::GraphValue{std::move(*graph), root};
}

DecodeResult<types::GraphArgs> read_call_args(Decoder& in) {
    std::optional<types::OrvikGraph> graph;
    std::vector<types::NodeId> args;
    std::vector<types::NodePair> kwargs;
    auto seen = cbor::read_record(in, kArgsFields, [&](size_t f) -> DecodeResult<void> {
        if (f == 1) return store(read_ids(in), args);
        if (f == 2) return store(read_pairs(in), kwargs);
        auto g = read_graph(in);
        if (!g) return std::unexpected(g.error());
        graph.emplace(std::move(*g));
        return {};
    });
    if (!seen) return std::unexpected(seen.error());
    auto made = types::GraphArgs::make(std::move(*graph), std::move(args), std::move(kwargs));
    if (!made) return std::unexpected(cbor::error_message("snapshot call arguments: " + made.error().message()));
    return std::move(*made);
}

}  // namespace orvik::snapshot
