#include "orvik_cbor/buffered.h"

#include <fmt/format.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <limits>

#include "orvik_types/format.h"

namespace orvik::cbor {

namespace {

std::string u128_text(unsigned __int128 v) {
    if (v == 0) return "0";
    char buf[48];
    size_t n = 0;
    while (v) {
        buf[n++] = static_cast<char>('0' + static_cast<int>(v % 10));
        v /= 10;
    }
    return std::string(std::make_reverse_iterator(buf + n), std::make_reverse_iterator(buf));
}

// A negative item's value -1 - n in decimal.
std::string negative_text(unsigned __int128 n) {
    const unsigned __int128 max = ~static_cast<unsigned __int128>(0);
    if (n == max) return "-340282366920938463463374607431768211456";
    return "-" + u128_text(n + 1);
}

// A float in plain decimal with at least one fractional digit ("1.0", "1.5", "0.0000001").
std::string float_text(double f) {
    if (std::isnan(f)) return "NaN";
    if (std::isinf(f)) return f > 0 ? "inf" : "-inf";
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, f, std::chars_format::fixed);
    std::string out(buf, r.ptr);
    if (out.find('.') == std::string::npos) out += ".0";
    return out;
}

}  // namespace

// ---- the tree -------------------------------------------------------------------------------

BufKind BufRef::kind() const { return tree_->nodes_[index_].kind; }
bool BufRef::as_bool() const { return tree_->nodes_[index_].a != 0; }
unsigned __int128 BufRef::argument() const {
    const auto& n = tree_->nodes_[index_];
    return (static_cast<unsigned __int128>(n.b) << 64) | n.a;
}
double BufRef::as_float() const {
    const auto& n = tree_->nodes_[index_];
    return n.kind == BufKind::F32 ? static_cast<double>(std::bit_cast<float>(static_cast<uint32_t>(n.a)))
                                  : std::bit_cast<double>(n.a);
}
std::span<const uint8_t> BufRef::bytes() const {
    const auto& n = tree_->nodes_[index_];
    if (n.owned) return std::span(reinterpret_cast<const uint8_t*>(tree_->joined_.data()) + n.a, n.b);
    return tree_->input_.subspan(n.a, n.b);
}
std::string_view BufRef::text() const {
    auto b = bytes();
    return {reinterpret_cast<const char*>(b.data()), b.size()};
}
uint64_t BufRef::count() const { return tree_->nodes_[index_].b; }
BufRef BufRef::next_sibling() const {
    const auto& n = tree_->nodes_[index_];
    const bool container = n.kind == BufKind::Seq || n.kind == BufKind::Map;
    return {tree_, index_ + (container ? n.a : 1)};
}

std::string BufRef::describe() const {
    switch (kind()) {
        case BufKind::Bool: return as_bool() ? "boolean `true`" : "boolean `false`";
        case BufKind::U8:
        case BufKind::U16:
        case BufKind::U32:
        case BufKind::U64:
        case BufKind::U128: return "integer `" + u128_text(argument()) + "`";
        case BufKind::I8:
        case BufKind::I16:
        case BufKind::I32:
        case BufKind::I64:
        case BufKind::I128: return "integer `" + negative_text(argument()) + "`";
        case BufKind::F32:
        case BufKind::F64: return "floating point `" + float_text(as_float()) + "`";
        case BufKind::Text: return "string " + types::debug_quoted_str(text());
        case BufKind::Bytes: return "byte array";
        case BufKind::None: return "Option value";
        case BufKind::Seq: return "sequence";
        case BufKind::Map: return "map";
    }
    return "map";
}

DecodeResult<BufferedValue> BufferedValue::read(Decoder& d) {
    BufferedValue tree;
    tree.input_ = d.input();
    struct Open {
        size_t node;
        uint64_t left;  // items still to come (a map counts keys and values); unused when indefinite
        bool indefinite;
        uint64_t items;  // items read so far
    };
    std::vector<Open> open;
    auto& nodes = tree.nodes_;
    const auto in = d.input();
    auto close = [&](const Open& o) { nodes[o.node].a = nodes.size() - o.node; };

    for (;;) {
        if (open.empty() && !nodes.empty()) return tree;
        if (!open.empty()) {
            Open& o = open.back();
            if (o.indefinite) {
                if (d.at_end()) return std::unexpected(DecodeError::end_of_input());
                if (d.at_break()) {
                    if (nodes[o.node].kind == BufKind::Map && o.items % 2 != 0)
                        return std::unexpected(d.type_error("unexpected type"));
                    d.consume_break();
                    nodes[o.node].b = nodes[o.node].kind == BufKind::Map ? o.items / 2 : o.items;
                    close(o);
                    open.pop_back();
                    continue;
                }
            } else if (o.left == 0) {
                close(o);
                open.pop_back();
                continue;
            } else {
                --o.left;
            }
            ++o.items;
        }

        const size_t start = d.position();
        auto kind = d.peek_kind();
        if (!kind) return std::unexpected(kind.error());
        switch (*kind) {
            case ItemKind::U8:
            case ItemKind::U16:
            case ItemKind::U32:
            case ItemKind::U64: {
                auto v = d.read_u64();
                if (!v) return std::unexpected(v.error());
                const BufKind k = *kind == ItemKind::U8    ? BufKind::U8
                                  : *kind == ItemKind::U16 ? BufKind::U16
                                  : *kind == ItemKind::U32 ? BufKind::U32
                                                           : BufKind::U64;
                nodes.push_back({k, false, *v, 0});
                break;
            }
            case ItemKind::I8:
            case ItemKind::I16:
            case ItemKind::I32:
            case ItemKind::I64:
            case ItemKind::Int: {
                auto v = d.read_integer();
                if (!v) return std::unexpected(v.error());
                const BufKind k = *kind == ItemKind::I8    ? BufKind::I8
                                  : *kind == ItemKind::I16 ? BufKind::I16
                                  : *kind == ItemKind::I32 ? BufKind::I32
                                  : *kind == ItemKind::I64 ? BufKind::I64
                                                           : BufKind::I128;
                nodes.push_back({k, false, v->argument, 0});
                break;
            }
            case ItemKind::Bytes: {
                auto content = d.read_bytes();
                if (!content) return std::unexpected(content.error());
                nodes.push_back({BufKind::Bytes, false, static_cast<uint64_t>(content->data() - in.data()), content->size()});
                break;
            }
            case ItemKind::String: {
                auto t = d.read_text();
                if (!t) return std::unexpected(t.error());
                nodes.push_back({BufKind::Text, false,
                                 static_cast<uint64_t>(reinterpret_cast<const uint8_t*>(t->data()) - in.data()), t->size()});
                break;
            }
            case ItemKind::IndefiniteBytes:
            case ItemKind::IndefiniteString: {
                const size_t offset = tree.joined_.size();
                if (auto r = d.read_chunks(tree.joined_); !r) return std::unexpected(r.error());
                if (*kind == ItemKind::IndefiniteString)
                    if (auto bad = utf8_error(std::span(reinterpret_cast<const uint8_t*>(tree.joined_.data()) + offset,
                                                        tree.joined_.size() - offset)))
                        return std::unexpected(DecodeError{ErrorKind::InvalidUtf8, start, {}, std::move(*bad), 0});
                nodes.push_back({*kind == ItemKind::IndefiniteBytes ? BufKind::Bytes : BufKind::Text, true, offset,
                                 tree.joined_.size() - offset});
                break;
            }
            case ItemKind::Array:
            case ItemKind::Map:
            case ItemKind::IndefiniteArray:
            case ItemKind::IndefiniteMap: {
                const bool is_map = *kind == ItemKind::Map || *kind == ItemKind::IndefiniteMap;
                auto header = is_map ? d.read_map_header() : d.read_array_header();
                if (!header) return std::unexpected(header.error());
                const size_t node = nodes.size();
                nodes.push_back({is_map ? BufKind::Map : BufKind::Seq, false, 1, 0});
                if (!*header) {
                    open.push_back({node, 0, true, 0});
                } else if (**header != 0) {
                    // Every item takes at least one byte: more than the input holds cannot be there.
                    if (**header > d.remaining() || (is_map && **header > d.remaining() / 2))
                        return std::unexpected(DecodeError::end_of_input());
                    nodes[node].b = **header;
                    open.push_back({node, is_map ? **header * 2 : **header, false, 0});
                }
                break;
            }
            case ItemKind::Tag: {
                // Tags 2 and 3: a positive or negative bignum of at most 128 bits.
                auto tag = d.read_tag();
                if (!tag) return std::unexpected(tag.error());
                if (*tag != 2 && *tag != 3)
                    return std::unexpected(DecodeError{ErrorKind::TagMismatch, start, {}, {}, *tag});
                auto magnitude = d.read_bytes();
                if (!magnitude) return std::unexpected(magnitude.error());
                size_t first = 0;
                while (first < magnitude->size() && (*magnitude)[first] == 0) ++first;
                if (magnitude->size() - first > 16)
                    return std::unexpected(DecodeError::make_message("bignum exceeds 128 bits", start));
                unsigned __int128 v = 0;
                for (size_t i = first; i < magnitude->size(); ++i) v = (v << 8) | (*magnitude)[i];
                nodes.push_back({*tag == 2 ? BufKind::U128 : BufKind::I128, false, static_cast<uint64_t>(v),
                                 static_cast<uint64_t>(v >> 64)});
                break;
            }
            case ItemKind::Bool: {
                auto b = d.read_bool();
                if (!b) return std::unexpected(b.error());
                nodes.push_back({BufKind::Bool, false, *b ? 1u : 0u, 0});
                break;
            }
            case ItemKind::Null:
                d.consume_null();
                nodes.push_back({BufKind::None, false, 0, 0});
                break;
            case ItemKind::F32: {
                auto f = d.read_f32();
                if (!f) return std::unexpected(f.error());
                nodes.push_back({BufKind::F32, false, std::bit_cast<uint32_t>(*f), 0});
                break;
            }
            case ItemKind::F64: {
                auto f = d.read_f64();
                if (!f) return std::unexpected(f.error());
                nodes.push_back({BufKind::F64, false, std::bit_cast<uint64_t>(*f), 0});
                break;
            }
            default:
                return std::unexpected(d.type_error("unexpected type"));
        }
    }
}

// ---- buffered readers -----------------------------------------------------------------------

DecodeResult<std::string_view> buffered_string(BufRef item) {
    if (item.kind() == BufKind::Text) return item.text();
    if (item.kind() == BufKind::Bytes) {
        if (utf8_fault(item.bytes())) return std::unexpected(invalid_value("byte array", "a string"));
        return item.text();
    }
    return std::unexpected(invalid_type(item.describe(), "a string"));
}

namespace {

DecodeResult<uint64_t> buffered_unsigned(BufRef item, uint64_t max, std::string_view expected) {
    if (item.is_unsigned()) {
        if (item.argument() > max) return std::unexpected(invalid_value(item.describe(), expected));
        return static_cast<uint64_t>(item.argument());
    }
    if (item.is_negative()) return std::unexpected(invalid_value(item.describe(), expected));
    return std::unexpected(invalid_type(item.describe(), expected));
}

}  // namespace

DecodeResult<uint32_t> buffered_u32(BufRef item) {
    auto v = buffered_unsigned(item, std::numeric_limits<uint32_t>::max(), "u32");
    if (!v) return std::unexpected(v.error());
    return static_cast<uint32_t>(*v);
}
DecodeResult<uint8_t> buffered_u8(BufRef item) {
    auto v = buffered_unsigned(item, std::numeric_limits<uint8_t>::max(), "u8");
    if (!v) return std::unexpected(v.error());
    return static_cast<uint8_t>(*v);
}
DecodeResult<uint64_t> buffered_usize(BufRef item) {
    return buffered_unsigned(item, std::numeric_limits<uint64_t>::max(), "usize");
}
DecodeResult<bool> buffered_bool(BufRef item, std::string_view expected) {
    if (item.kind() == BufKind::Bool) return item.as_bool();
    return std::unexpected(invalid_type(item.describe(), expected));
}

namespace {

DecodeResult<size_t> buffered_identifier(BufRef id, const NameTable& names) {
    if (id.kind() == BufKind::Text) {
        auto i = names.find(id.text());
        if (!i) return std::unexpected(unknown_variant(id.text(), names));
        return *i;
    }
    if (id.kind() == BufKind::Bytes) {
        auto i = names.find(id.text());
        if (!i) return std::unexpected(unknown_variant(lossy_utf8(id.bytes()), names));
        return *i;
    }
    if (id.is_index()) {
        if (id.argument() >= names.size())
            return std::unexpected(invalid_value(id.describe(), fmt::format("variant index 0 <= i < {}", names.size())));
        return static_cast<size_t>(id.argument());
    }
    return std::unexpected(invalid_type(id.describe(), "variant identifier"));
}

}  // namespace

DecodeResult<BufferedVariant> buffered_variant(BufRef item, const NameTable& names, BareName bare) {
    BufferedVariant v;
    const bool bare_id = item.kind() == BufKind::Text ||
                         (bare == BareName::TextBytesOrIndex && (item.kind() == BufKind::Bytes || item.is_index()));
    if (bare_id) {
        auto i = buffered_identifier(item, names);
        if (!i) return std::unexpected(i.error());
        v.index = *i;
        return v;
    }
    if (item.kind() != BufKind::Map) return std::unexpected(invalid_type(item.describe(), "string or map"));
    if (item.count() != 1) return std::unexpected(invalid_value("map", "map with a single key"));
    BufRef key = item.first_child();
    auto i = buffered_identifier(key, names);
    if (!i) return std::unexpected(i.error());
    v.index = *i;
    v.payload = key.next_sibling();
    return v;
}

DecodeResult<void> buffered_expect_unit(const BufferedVariant& v) {
    if (v.payload) return std::unexpected(invalid_type(v.payload->describe(), "unit"));
    return {};
}

DecodeResult<BufRef> buffered_expect_payload(const BufferedVariant& v) {
    if (!v.payload) return std::unexpected(invalid_type("unit variant", "newtype variant"));
    return *v.payload;
}

std::string struct_with_elements(std::string_view name, size_t fields) {
    return fmt::format("struct {} with {} elements", name, fields);
}
std::string elements_in_sequence(size_t fields) {
    return fields == 1 ? std::string("1 element in sequence") : fmt::format("{} elements in sequence", fields);
}

}  // namespace orvik::cbor
