// The snapshot's reading conventions over the decoder: one reader pattern for records,
// enumerations, sequences, tuples, optional values and keyed collections, and the one vocabulary
// of error texts every snapshot reader uses. See src/orvik/snapshot/README.md for how a record
// or an enumeration is declared and read with these.
//
// Errors. A reader's own errors are message errors without position ("missing field `heap`",
// "unknown variant `floor`, expected one of `Floor`, ..."), except "invalid enum map length",
// the tuple-length error and the refused map form of a unit variant, which carry the position of
// the map or array. Decoder errors (type mismatches, overflows, UTF-8, end of input) pass
// through unchanged: no reader adds context.
//
// Memory. A sequence never reserves ahead of the bytes that can carry its elements: the
// reservation is min(announced, 1 MiB / element size, bytes left in the input), so a short input
// announcing 2^40 elements fails with "end of input bytes" after a small allocation.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "orvik_cbor/cbor.h"
#include "orvik_platform/panic.h"

namespace orvik::cbor {

// ---- error builders -------------------------------------------------------------------------

inline DecodeError error_message(std::string text) { return DecodeError::make_message(std::move(text)); }
DecodeError missing_field(std::string_view name);
DecodeError duplicate_field(std::string_view name);
DecodeError invalid_type(std::string_view found, std::string_view expected);
DecodeError invalid_value(std::string_view found, std::string_view expected);
DecodeError invalid_length(uint64_t found, std::string_view expected);
// "invalid length Some(3), was expecting: 2" (None for an indefinite array), at the array.
DecodeError tuple_length(std::optional<uint64_t> count, uint64_t expected, uint64_t position);
// "invalid enum map length", at the map.
DecodeError invalid_enum_map_length(uint64_t position);
// "data did not match any variant of untagged enum {name}".
DecodeError no_untagged_match(std::string_view name);
// "integer `5`", "integer `-1`": the found-value words of the invalid-type and invalid-value texts.
std::string integer_words(int64_t v);
std::string unsigned_words(uint64_t v);

// ---- name tables ----------------------------------------------------------------------------

// A closed set of names in declared order: variant names of an enumeration, or the keys of a
// record. Lookup is exact, byte for byte; the position is the variant's (or field's) index.
class NameTable {
public:
    constexpr NameTable() = default;
    constexpr NameTable(const std::string_view* names, size_t count) : names_(names), count_(count) {}
    template <size_t N>
    constexpr NameTable(const std::array<std::string_view, N>& names) : names_(names.data()), count_(N) {}

    constexpr size_t size() const { return count_; }
    constexpr std::string_view operator[](size_t i) const { return names_[i]; }
    // The name's index: a small cache of recent lookups first (a hit is checked against the
    // table), then the scan.
    std::optional<size_t> find(std::string_view name) const;
    // Equal texts, the length and first byte compared before the rest (names are mostly short).
    static bool same_name(std::string_view a, std::string_view b) {
        return a.size() == b.size() && (a.empty() || (a[0] == b[0] && a.substr(1) == b.substr(1)));
    }
    // The expected-list text: "`a`", "`a` or `b`", "one of `a`, `b`, `c`".
    std::string expected_list() const;

private:
    const std::string_view* names_ = nullptr;
    size_t count_ = 0;
};

// "unknown variant `{name}`, expected {list}" (an invalid UTF-8 name shown with U+FFFD).
DecodeError unknown_variant(std::string_view name, const NameTable& names);
// "unknown field `{name}`, expected {list}", for the record that admits no other keys.
DecodeError unknown_field(std::string_view name, const NameTable& names);
// Bytes as text with each invalid UTF-8 sequence replaced by U+FFFD.
std::string lossy_utf8(std::span<const uint8_t> bytes);

// ---- records --------------------------------------------------------------------------------

// A record's fields in declared order: the key and whether the field must be present. Fields
// that may be missing (optional ones, and those with a default) are settled by the caller from
// the seen set that `read_record` returns.
enum class Presence : uint8_t { Required, MayBeMissing };
struct Field {
    std::string_view name;
    Presence presence = Presence::Required;
};

// Which fields a record map held.
struct Seen {
    uint64_t bits = 0;
    constexpr bool has(size_t index) const { return (bits >> index) & 1; }
};

enum class UnknownKeys : uint8_t { Skip, Refuse };

// Reads a record map (definite or indefinite) against `fields` (at most 64): each key must be a
// definite text; a known key read before fails with the duplicate-field error before its value
// is read; `read_field(index)` reads a known key's value; an unknown key's value is skipped
// (or, with `UnknownKeys::Refuse`, fails with the unknown-field error). After the map, the first
// missing required field in declared order fails with the missing-field error.
template <class ReadField>
DecodeResult<Seen> read_record(Decoder& d, std::span<const Field> fields, ReadField&& read_field,
                               UnknownKeys unknown = UnknownKeys::Skip);

// ---- enumerations ---------------------------------------------------------------------------

// The variant envelope as read: the variant's index, whether it came inside a one-entry map,
// and where the item started.
struct Variant {
    size_t index = 0;
    bool map_form = false;
    uint64_t position = 0;
};

// Reads the envelope: a definite map must announce exactly one entry ("invalid enum map
// length"); an indefinite map is no envelope and fails as the name's type mismatch; then the
// name as a definite text, looked up in `names` (the unknown-variant error otherwise). A data
// variant's payload is the next item either way (inside the map, or after a bare name).
DecodeResult<Variant> read_variant(Decoder& d, const NameTable& names);
// A unit variant given in the map form is refused: its value would be left unread and shift
// everything after it.
DecodeResult<void> expect_unit(const Variant& v);
// An enumeration of unit variants only: the envelope and `expect_unit`.
DecodeResult<size_t> read_unit_variant(Decoder& d, const NameTable& names);

// ---- sequences, tuples, optionals, collections ----------------------------------------------

inline constexpr uint64_t kReservationBytes = 1u << 20;

// How many elements of `element_size` bytes to reserve for a sequence announcing `announced`:
// never more than 1 MiB of them, nor more than the bytes left can hold (one byte at least each).
constexpr uint64_t reservation(uint64_t announced, size_t element_size, uint64_t bytes_left) {
    uint64_t n = announced;
    if (n > kReservationBytes / element_size) n = kReservationBytes / element_size;
    if (n > bytes_left) n = bytes_left;
    return n;
}

// Reads an array (definite or indefinite), calling `element()` once per element. For a definite
// array exactly the announced count is read; an indefinite one ends at the break byte.
template <class Element>
DecodeResult<void> for_each_element(Decoder& d, Element&& element);
// The same, reserving `out` by `reservation` and appending what `read_one()` returns.
template <class T, class ReadOne>
DecodeResult<void> read_sequence(Decoder& d, std::vector<T>& out, ReadOne&& read_one);
// A keyed collection: a map (definite or indefinite), `entry()` reading one key and its value.
template <class Entry>
DecodeResult<void> for_each_entry(Decoder& d, Entry&& entry);
// The header of a tuple of exactly `n` items: a definite array of n, else the tuple-length error.
DecodeResult<void> read_tuple_header(Decoder& d, uint64_t n);
// Null gives none; anything else, undefined included, is read by `read`.
template <class Read>
auto read_optional(Decoder& d, Read&& read) -> DecodeResult<std::optional<typename std::invoke_result_t<Read>::value_type>>;

// A definite text copied into an owned string.
DecodeResult<std::string> read_owned_text(Decoder& d);

// ---- templates ------------------------------------------------------------------------------

template <class ReadField>
DecodeResult<Seen> read_record(Decoder& d, std::span<const Field> fields, ReadField&& read_field, UnknownKeys unknown) {
    ORVIK_ASSERT(fields.size() <= 64);
    auto header = d.read_map_header();
    if (!header) return std::unexpected(header.error());
    const bool definite = header->has_value();
    uint64_t left = definite ? **header : 0;
    Seen seen;
    for (;;) {
        if (definite) {
            if (left == 0) break;
            --left;
        } else {
            if (d.at_end()) return std::unexpected(DecodeError::end_of_input());
            if (d.consume_break()) break;
        }
        auto key = d.read_text();
        if (!key) return std::unexpected(key.error());
        size_t index = fields.size();
        for (size_t i = 0; i < fields.size(); ++i)
            if (NameTable::same_name(fields[i].name, *key)) {
                index = i;
                break;
            }
        if (index == fields.size()) {
            if (unknown == UnknownKeys::Refuse) {
                std::array<std::string_view, 64> names{};
                for (size_t i = 0; i < fields.size(); ++i) names[i] = fields[i].name;
                return std::unexpected(unknown_field(*key, NameTable(names.data(), fields.size())));
            }
            if (auto s = d.skip(); !s) return std::unexpected(s.error());
            continue;
        }
        if (seen.has(index)) return std::unexpected(duplicate_field(fields[index].name));
        seen.bits |= uint64_t{1} << index;
        if (auto r = read_field(index); !r) return std::unexpected(r.error());
    }
    for (size_t i = 0; i < fields.size(); ++i)
        if (fields[i].presence == Presence::Required && !seen.has(i))
            return std::unexpected(missing_field(fields[i].name));
    return seen;
}

template <class Element>
DecodeResult<void> for_each_element(Decoder& d, Element&& element) {
    auto header = d.read_array_header();
    if (!header) return std::unexpected(header.error());
    if (*header) {
        for (uint64_t i = 0; i < **header; ++i)
            if (auto r = element(); !r) return std::unexpected(r.error());
        return {};
    }
    for (;;) {
        if (d.at_end()) return std::unexpected(DecodeError::end_of_input());
        if (d.consume_break()) return {};
        if (auto r = element(); !r) return std::unexpected(r.error());
    }
}

template <class T, class ReadOne>
DecodeResult<void> read_sequence(Decoder& d, std::vector<T>& out, ReadOne&& read_one) {
    auto header = d.read_array_header();
    if (!header) return std::unexpected(header.error());
    auto one = [&]() -> DecodeResult<void> {
        auto v = read_one();
        if (!v) return std::unexpected(v.error());
        out.push_back(std::move(*v));
        return {};
    };
    if (*header) {
        if (**header) out.reserve(out.size() + reservation(**header, sizeof(T), d.remaining()));
        for (uint64_t i = 0; i < **header; ++i)
            if (auto r = one(); !r) return r;
        return {};
    }
    for (;;) {
        if (d.at_end()) return std::unexpected(DecodeError::end_of_input());
        if (d.consume_break()) return {};
        if (auto r = one(); !r) return r;
    }
}

template <class Entry>
DecodeResult<void> for_each_entry(Decoder& d, Entry&& entry) {
    auto header = d.read_map_header();
    if (!header) return std::unexpected(header.error());
    if (*header) {
        for (uint64_t i = 0; i < **header; ++i)
            if (auto r = entry(); !r) return std::unexpected(r.error());
        return {};
    }
    for (;;) {
        if (d.at_end()) return std::unexpected(DecodeError::end_of_input());
        if (d.consume_break()) return {};
        if (auto r = entry(); !r) return std::unexpected(r.error());
    }
}

template <class Read>
auto read_optional(Decoder& d, Read&& read) -> DecodeResult<std::optional<typename std::invoke_result_t<Read>::value_type>> {
    using T = typename std::invoke_result_t<Read>::value_type;
    if (d.at_end()) return std::unexpected(DecodeError::end_of_input());
    if (d.consume_null()) return std::optional<T>();
    auto v = read();
    if (!v) return std::unexpected(v.error());
    return std::optional<T>(std::move(*v));
}

}  // namespace orvik::cbor
