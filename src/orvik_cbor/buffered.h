// Buffered reading: one whole CBOR item read into a tree first, then matched. The snapshot reads
// this way only where the shape cannot be known before the item is seen (untagged enumerations
// and the records nested in them, values read by index or byte-string name).
//
// The tree is a flat pre-order tape built without recursion: every node knows the size of its
// subtree, so siblings are found by skipping. Integers keep the width they were encoded in (u8
// for the immediate and one-byte forms, u16, u32, u64; negatives by their item kind), since only
// 8- and 64-bit integers name fields and variants by index. Null becomes a none node; texts and
// byte strings are views of the input (indefinite ones are joined into the tree's own store).
// The undefined and other simple values, half floats, a misplaced break and reserved bytes fail
// with a type mismatch ("unexpected type"); a tag other than 2 and 3 with a tag mismatch.
//
// The buffered readers give the texts of the buffered route: "invalid type: {found}, expected
// {expected}", "invalid value: ...", "invalid length ...", "missing field `...`", where {found}
// describes the item ("integer `5`", "string \"abc\"", "byte array", "Option value", "sequence",
// "map", ...).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "orvik_cbor/cbor.h"
#include "orvik_cbor/records.h"

namespace orvik::cbor {

enum class BufKind : uint8_t {
    Bool,
    U8, U16, U32, U64, U128,   // non-negative; U128 from tag 2
    I8, I16, I32, I64, I128,   // negative: the value is -1 - argument; I128 for "int" items and tag 3
    F32, F64,
    Text, Bytes,
    None,
    Seq, Map,
};

class BufferedValue;

// One node of a buffered tree.
class BufRef {
public:
    BufRef() = default;
    BufRef(const BufferedValue* tree, size_t index) : tree_(tree), index_(index) {}

    BufKind kind() const;
    bool is_unsigned() const { return kind() >= BufKind::U8 && kind() <= BufKind::U128; }
    bool is_negative() const { return kind() >= BufKind::I8 && kind() <= BufKind::I128; }
    // An 8- or 64-bit unsigned integer: the forms that name a field or a variant by index.
    bool is_index() const { return kind() == BufKind::U8 || kind() == BufKind::U64; }
    bool as_bool() const;
    // Unsigned: the value; negative: the argument n of -1 - n.
    unsigned __int128 argument() const;
    double as_float() const;
    std::string_view text() const;
    std::span<const uint8_t> bytes() const;
    // Items of a sequence, entries (key and value pairs) of a map.
    uint64_t count() const;
    BufRef first_child() const { return {tree_, index_ + 1}; }
    BufRef next_sibling() const;

    // The found-item words: "boolean `true`", "integer `-5`", "floating point `1.5`",
    // "string \"abc\"", "byte array", "Option value", "sequence", "map".
    std::string describe() const;

private:
    const BufferedValue* tree_ = nullptr;
    size_t index_ = 0;
};

class BufferedValue {
public:
    // Reads the next item whole. Fails with the decoder's errors (end of input, UTF-8) and the
    // buffering refusals above.
    static DecodeResult<BufferedValue> read(Decoder& d);

    BufRef root() const { return {this, 0}; }

private:
    friend class BufRef;
    struct Node {
        BufKind kind;
        bool owned;   // a text or byte string held in `joined_`
        uint64_t a;   // integer (low half), float bits, string offset, container subtree size
        uint64_t b;   // integer (high half), string length, container count
    };
    std::span<const uint8_t> input_;
    std::vector<Node> nodes_;
    std::string joined_;
};

// ---- buffered scalars -----------------------------------------------------------------------

// A text; a byte string that is UTF-8 ("invalid value: byte array, expected a string" if not).
DecodeResult<std::string_view> buffered_string(BufRef item);
// Any unsigned or signed integer within range; "invalid value: integer `n`, expected u32" out
// of range, "invalid type: ..., expected u32" for other kinds. The same shape for usize (u64).
DecodeResult<uint32_t> buffered_u32(BufRef item);
DecodeResult<uint64_t> buffered_usize(BufRef item);
DecodeResult<uint8_t> buffered_u8(BufRef item);
// A boolean; other kinds fail with "invalid type: ..., expected {expected}".
DecodeResult<bool> buffered_bool(BufRef item, std::string_view expected = "a boolean");

// ---- buffered enumerations and records ------------------------------------------------------

// Which items may name a variant on their own, outside a one-entry map: a text only (the
// general rule), or also a byte string and an 8- or 64-bit index (the identifier enumerations
// of exception types, builtin functions and module properties).
enum class BareName : uint8_t { TextOnly, TextBytesOrIndex };

struct BufferedVariant {
    size_t index = 0;
    std::optional<BufRef> payload;  // the map entry's value; none for a bare name
};

// A text (or bare identifier) naming a variant, or a map of exactly one entry from the variant's
// identifier to its payload. Identifiers: a text or byte string compared with `names`, or an 8-
// or 64-bit index ("invalid value: integer `i`, expected variant index 0 <= i < N"); anything
// else is "invalid type: ..., expected variant identifier".
DecodeResult<BufferedVariant> buffered_variant(BufRef item, const NameTable& names,
                                               BareName bare = BareName::TextOnly);
// A unit variant: a payload, which buffering never makes a unit item, is refused
// ("invalid type: Option value, expected unit").
DecodeResult<void> buffered_expect_unit(const BufferedVariant& v);
// A data variant named by a bare name: "invalid type: unit variant, expected newtype variant".
DecodeResult<BufRef> buffered_expect_payload(const BufferedVariant& v);

// A record from a map (keys: texts or byte strings by name, 8- or 64-bit integers by position;
// unknown ones ignored; any other key "invalid type: ..., expected field identifier") or from a
// sequence of its fields in declared order (fewer than `fields`: "invalid length n, expected
// struct {name} with N elements"; more: "invalid length n, expected N elements in sequence").
// Any other item: "invalid type: ..., expected struct {name}". `read_field(index, value)` reads
// one field's value.
template <class ReadField>
DecodeResult<Seen> buffered_record(BufRef item, std::span<const Field> fields, std::string_view name,
                                   ReadField&& read_field);

// "struct Name with 2 elements", "2 elements in sequence", "1 element in sequence".
std::string struct_with_elements(std::string_view name, size_t fields);
std::string elements_in_sequence(size_t fields);

template <class ReadField>
DecodeResult<Seen> buffered_record(BufRef item, std::span<const Field> fields, std::string_view name,
                                   ReadField&& read_field) {
    ORVIK_ASSERT(fields.size() <= 64);
    Seen seen;
    if (item.kind() == BufKind::Seq) {
        const uint64_t count = item.count();
        BufRef element = item.first_child();
        for (size_t i = 0; i < fields.size(); ++i) {
            if (i >= count) return std::unexpected(invalid_length(count, struct_with_elements(name, fields.size())));
            if (auto r = read_field(i, element); !r) return std::unexpected(r.error());
            seen.bits |= uint64_t{1} << i;
            element = element.next_sibling();
        }
        if (count > fields.size()) return std::unexpected(invalid_length(count, elements_in_sequence(fields.size())));
        return seen;
    }
    if (item.kind() != BufKind::Map) return std::unexpected(invalid_type(item.describe(), "struct " + std::string(name)));
    BufRef key = item.first_child();
    for (uint64_t e = 0; e < item.count(); ++e) {
        BufRef value = key.next_sibling();
        size_t index = fields.size();
        if (key.kind() == BufKind::Text || key.kind() == BufKind::Bytes) {
            const std::string_view k = key.kind() == BufKind::Text
                                           ? key.text()
                                           : std::string_view(reinterpret_cast<const char*>(key.bytes().data()),
                                                              key.bytes().size());
            for (size_t i = 0; i < fields.size(); ++i)
                if (fields[i].name == k) index = i;
        } else if (key.is_index()) {
            if (key.argument() < fields.size()) index = static_cast<size_t>(key.argument());
        } else {
            return std::unexpected(invalid_type(key.describe(), "field identifier"));
        }
        if (index < fields.size()) {
            if (seen.has(index)) return std::unexpected(duplicate_field(fields[index].name));
            seen.bits |= uint64_t{1} << index;
            if (auto r = read_field(index, value); !r) return std::unexpected(r.error());
        }
        key = value.next_sibling();
    }
    for (size_t i = 0; i < fields.size(); ++i)
        if (fields[i].presence == Presence::Required && !seen.has(i))
            return std::unexpected(missing_field(fields[i].name));
    return seen;
}

}  // namespace orvik::cbor
