// Writing value graphs as arenas: each node becomes one `OrvikNode` entry whose `kind` member is
// always written, with its payload under the presence rules of the response messages.
#include "orvik_platform/panic.h"
#include "orvik_proto/wire/arena.h"
#include "orvik_types/file_mode.h"

namespace orvik::proto::wire {

namespace {

using types::OrvikNode;
namespace node = types::node;

// A set oneof member is written also when it is zero or empty.
template <class Sink>
void member_varint(Sink& s, uint32_t n, uint64_t v) {
    s.optional_uint64(n, v);
}

struct UuidOut {
    const types::Uuid* id;
    template <class Sink>
    void fields(Sink& s) const {
        s.bytes(1, std::span<const uint8_t>(*id));
    }
};

struct IdsOut {
    const std::vector<types::NodeId>* ids;
    template <class Sink>
    void fields(Sink& s) const {
        s.packed_uint32(1, *ids);
    }
};

struct PairOut {
    types::NodePair pair;
    template <class Sink>
    void fields(Sink& s) const {
        s.uint32(1, pair.key);
        s.uint32(2, pair.value);
    }
};

struct PairsOut {
    const std::vector<types::NodePair>* pairs;
    template <class Sink>
    void fields(Sink& s) const {
        for (const types::NodePair& p : *pairs)
            s.message(1, PairOut{p});
    }
};

struct BigIntOut {
    BigIntWire wire;
    template <class Sink>
    void fields(Sink& s) const {
        s.boolean(1, wire.negative);
        s.bytes(2, wire.magnitude);
    }
};

uint32_t eq_number(types::EqMode::Kind kind) {
    switch (kind) {
        case types::EqMode::Kind::Identity:
            return 0;
        case types::EqMode::Kind::Fields:
            return 1;
        case types::EqMode::Kind::Custom:
            return 2;
    }
    ORVIK_UNREACHABLE("eq mode");
}

uint32_t hash_number(types::HashMode::Kind kind) {
    switch (kind) {
        case types::HashMode::Kind::Identity:
            return 0;
        case types::HashMode::Kind::Fields:
            return 1;
        case types::HashMode::Kind::Custom:
            return 2;
        case types::HashMode::Kind::Unhashable:
            return 3;
    }
    ORVIK_UNREACHABLE("hash mode");
}

template <class Sink>
void write_node(Sink& s, const OrvikNode& n) {
    using K = types::NodeKind;
    switch (types::node_kind(n)) {
        case K::Ellipsis:
            s.message(1, Empty{});
            return;
        case K::None:
            s.message(2, Empty{});
            return;
        case K::NotImplemented:
            s.message(3, Empty{});
            return;
        case K::Bool:
            s.optional_bool(4, std::get<node::Bool>(n).value);
            return;
        case K::Int:
            member_varint(s, 5, zigzag(std::get<node::Int>(n).value));
            return;
        case K::BigInt:
            s.message(6, BigIntOut{big_int_to_wire(std::get<node::BigInt>(n).value)});
            return;
        case K::Float:
            s.optional_float64(7, std::get<node::Float>(n).value);
            return;
        case K::String:
            present_text(s, 8, std::get<node::String>(n).text);
            return;
        case K::Bytes:
            present_bytes(s, 9, std::get<node::Bytes>(n).data);
            return;
        case K::List:
            s.message(11, IdsOut{&std::get<node::List>(n).items});
            return;
        case K::Tuple:
            s.message(12, IdsOut{&std::get<node::Tuple>(n).items});
            return;
        case K::NamedTuple: {
            const auto& t = std::get<node::NamedTuple>(n);
            s.message(13, FieldsFn{[&](auto& p) {
                          p.string(1, t.type_name);
                          p.repeated_string(2, t.field_names);
                          p.packed_uint32(3, t.values);
                      }});
            return;
        }
        case K::Dict:
            s.message(14, PairsOut{&std::get<node::Dict>(n).pairs});
            return;
        case K::Set:
            s.message(15, IdsOut{&std::get<node::Set>(n).items});
            return;
        case K::FrozenSet:
            s.message(16, IdsOut{&std::get<node::FrozenSet>(n).items});
            return;
        case K::Date: {
            const auto& d = std::get<node::Date>(n);
            s.message(17, FieldsFn{[&](auto& p) {
                          p.int32(1, d.year);
                          p.uint32(2, d.month);
                          p.uint32(3, d.day);
                      }});
            return;
        }
        case K::Time: {
            const auto& t = std::get<node::Time>(n);
            s.message(18, FieldsFn{[&](auto& p) {
                          p.uint32(1, t.hour);
                          p.uint32(2, t.minute);
                          p.uint32(3, t.second);
                          p.uint32(4, t.microsecond);
                          p.optional_int32(5, t.offset_seconds);
                          p.optional_string(6, t.timezone_name);
                          p.uint32(7, t.fold);
                      }});
            return;
        }
        case K::DateTime: {
            const auto& t = std::get<node::DateTime>(n);
            s.message(19, FieldsFn{[&](auto& p) {
                          p.int32(1, t.year);
                          p.uint32(2, t.month);
                          p.uint32(3, t.day);
                          p.uint32(4, t.hour);
                          p.uint32(5, t.minute);
                          p.uint32(6, t.second);
                          p.uint32(7, t.microsecond);
                          p.optional_int32(8, t.offset_seconds);
                          p.optional_string(9, t.timezone_name);
                      }});
            return;
        }
        case K::TimeDelta: {
            const auto& t = std::get<node::TimeDelta>(n);
            s.message(20, FieldsFn{[&](auto& p) {
                          p.int32(1, t.days);
                          p.int32(2, t.seconds);
                          p.int32(3, t.microseconds);
                      }});
            return;
        }
        case K::TimeZone: {
            const auto& z = std::get<node::TimeZone>(n);
            s.message(21, FieldsFn{[&](auto& p) {
                          p.int32(1, z.offset_seconds);
                          p.optional_string(2, z.name);
                      }});
            return;
        }
        case K::Exception: {
            const auto& e = std::get<node::Exception>(n);
            s.message(22, FieldsFn{[&](auto& p) {
                          p.string(1, types::exc_type_name(e.exc_type));
                          p.optional_string(2, e.arg);
                      }});
            return;
        }
        case K::Type: {
            const auto& t = std::get<node::Type>(n);
            s.message(23, FieldsFn{[&](auto& p) {
                          p.string(1, t.type.name());
                          p.int32(3, 1);
                      }});
            return;
        }
        case K::ClassType: {
            const types::ClassTypeRecord& c = *std::get<node::ClassType>(n).record;
            s.message(23, FieldsFn{[&](auto& p) {
                          p.string(1, c.name);
                          p.message(2, UuidOut{&c.id});
                          p.int32(3, c.host_defined ? 3 : 2);
                          p.boolean(4, c.is_dataclass);
                          if (!c.attrs.empty()) p.message(5, PairsOut{&c.attrs});
                          p.int32(6, static_cast<int32_t>(eq_number(c.eq.kind)));
                          if (c.eq.kind == types::EqMode::Kind::Fields)
                              p.repeated_string(7, c.eq.fields);
                          p.int32(8, static_cast<int32_t>(hash_number(c.hash.kind)));
                          if (c.hash.kind == types::HashMode::Kind::Fields) {
                              p.repeated_string(9, c.hash.fields);
                          }
                      }});
            return;
        }
        case K::ClassInstance: {
            const auto& i = std::get<node::ClassInstance>(n);
            s.message(24, FieldsFn{[&](auto& p) {
                          p.uint32(1, i.class_type);
                          p.message(2, UuidOut{&i.instance_id});
                          p.message(3, PairsOut{&i.attrs});
                      }});
            return;
        }
        case K::Function: {
            const auto& f = std::get<node::Function>(n);
            s.message(25, FieldsFn{[&](auto& p) {
                          p.string(1, f.name);
                          p.optional_string(2, f.docstring);
                          p.boolean(3, f.is_async);
                      }});
            return;
        }
        case K::BuiltinFunction:
            present_text(s, 26, types::builtins_name(std::get<node::BuiltinFunction>(n).function));
            return;
        case K::Path:
            present_text(s, 27, std::get<node::Path>(n).text);
            return;
        case K::FileHandle: {
            const auto& f = std::get<node::FileHandle>(n);
            s.message(28, FieldsFn{[&](auto& p) {
                          p.string(1, f.path);
                          p.string(2, types::file_mode_text(f.mode));
                          p.uint64(3, f.position);
                      }});
            return;
        }
        case K::Repr:
            present_text(s, 29, std::get<node::Repr>(n).text);
            return;
        case K::Cycle:
            present_text(s, 30, std::get<node::Cycle>(n).text);
            return;
        case K::Complex: {
            const auto& c = std::get<node::Complex>(n);
            s.message(31, FieldsFn{[&](auto& p) {
                          p.optional_float64(1, c.real);
                          p.optional_float64(2, c.imag);
                      }});
            return;
        }
        case K::Module: {
            const auto& m = std::get<node::Module>(n);
            s.message(32, FieldsFn{[&](auto& p) {
                          p.string(1, m.name);
                          p.message(2, UuidOut{&m.id});
                          p.message(3, PairsOut{&m.attrs});
                      }});
            return;
        }
        case K::Decimal:
            present_text(s, 33, std::get<node::Decimal>(n).text);
            return;
    }
    ORVIK_UNREACHABLE("node kind");
}

}  // namespace

template <class Sink>
void NodeOut::fields(Sink& s) const {
    write_node(s, *node);
}

template <class Sink>
void ArenaOut::fields(Sink& s) const {
    if (nodes.size() > UINT32_MAX) platform::panic("arena exceeds u32::MAX nodes");
    s.uint32(1, static_cast<uint32_t>(nodes.size()));
    for (const OrvikNode& n : nodes)
        s.message(2, NodeOut{&n});
}

template void ArenaOut::fields<Measurer>(Measurer&) const;
template void ArenaOut::fields<Writer>(Writer&) const;
template void NodeOut::fields<Measurer>(Measurer&) const;
template void NodeOut::fields<Writer>(Writer&) const;

void encode_wire_node(const OrvikNode& node, Writer& w) {
    NodeOut{&node}.fields(w);
}

void encode_arena(uint32_t field, std::span<const OrvikNode> nodes, Writer& w) {
    w.message(field, ArenaOut{nodes});
}

BigIntWire big_int_to_wire(const types::BigInt& value) {
    std::vector<uint8_t> le = value.magnitude_le();
    BigIntWire out{value.is_negative(), Bytes(le.rbegin(), le.rend())};
    if (out.magnitude.empty()) out.magnitude.push_back(0);
    return out;
}

}  // namespace orvik::proto::wire
