// Small forms that many snapshot records share: keyed field writers, durations, big integers,
// 128-bit counters, 16-byte identities, characters, node-id pairs, optional scalars, the common
// sequences, and the small enumerations written by name.
//
//   duration      {"secs": u64, "nanos": u32}; the one record that refuses unknown keys
//   big integer   [sign, [u32 digits, least significant first]]: 0 is [0, []], 2^32 [1, [0, 1]]
//   counter       a u64 below 2^64, else tag 2 and the big-endian magnitude
//   identity      a byte string of exactly 16 bytes
//   character     its scalar value as an unsigned integer
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "orvik/intern/snapshot.h"
#include "orvik/runtime/resource.h"
#include "orvik/snapshot/decoder.h"
#include "orvik/value/value.h"
#include "orvik_cbor/buffered.h"
#include "orvik_cbor/records.h"

namespace orvik::snapshot {

using cbor::DecodeResult;
using cbor::Decoder;
using cbor::Encoder;

// The presence of a record field that may be missing.
inline constexpr cbor::Presence kOpt = cbor::Presence::MayBeMissing;

// Whether a text is all ASCII.
inline bool is_ascii(std::string_view text) {
    for (unsigned char c : text)
        if (c >= 0x80) return false;
    return true;
}

// A record field's reader result stored into its field: `return store(in.read_u64(), r.index);`.
template <class T>
DecodeResult<void> store(DecodeResult<T> r, T& into) {
    if (!r) return std::unexpected(r.error());
    into = std::move(*r);
    return {};
}

// ---- heap ids -------------------------------------------------------------------------------

// An unsigned integer of at most 32 bits ("invalid value: integer `4294967296`, expected a heap
// id of at most 4294967295"), or null for the optional one.
DecodeResult<HeapId> checked_heap_id(uint64_t id);
DecodeResult<HeapId> read_heap_id(Decoder& in);
DecodeResult<std::optional<HeapId>> read_opt_heap_id(Decoder& in);
void write_opt_heap_id(Encoder& out, const std::optional<HeapId>& id);

// ---- keyed writers: the key as text, then the value -----------------------------------------

inline void write_key(Encoder& out, std::string_view key) { out.write_text(key); }
inline void write_key_bool(Encoder& out, std::string_view key, bool v) { out.write_text(key), out.write_bool(v); }
inline void write_key_u64(Encoder& out, std::string_view key, uint64_t v) { out.write_text(key), out.write_u64(v); }
inline void write_key_i64(Encoder& out, std::string_view key, int64_t v) { out.write_text(key), out.write_i64(v); }
inline void write_key_text(Encoder& out, std::string_view key, std::string_view v) {
    out.write_text(key), out.write_text(v);
}
void write_key_opt_text(Encoder& out, std::string_view key, const std::optional<std::string_view>& v);
void write_key_opt_u64(Encoder& out, std::string_view key, const std::optional<uint64_t>& v);
void write_key_opt_bool(Encoder& out, std::string_view key, const std::optional<bool>& v);
void write_key_texts(Encoder& out, std::string_view key, std::span<const std::string> texts);
void write_key_u64s(Encoder& out, std::string_view key, std::span<const uint64_t> values);
void write_key_id16(Encoder& out, std::string_view key, const std::array<uint8_t, 16>& id);

// ---- durations ------------------------------------------------------------------------------

void write_duration(Encoder& out, Duration d);
// Unknown keys are refused ("unknown field `x`, expected `secs` or `nanos`"); whole seconds in
// nanos are carried ("overflow deserializing Duration" past 2^64 - 1 seconds).
DecodeResult<Duration> read_duration(Decoder& in);
DecodeResult<std::optional<Duration>> read_opt_duration(Decoder& in);

// ---- big integers, counters, node-id pairs, buffered words ----------------------------------

using orvik::read_big_int;
using orvik::write_big_int;
// A 128-bit counter: shortest unsigned form below 2^64, else tag 2 with the magnitude.
void write_u128(Encoder& out, unsigned __int128 v);
inline DecodeResult<unsigned __int128> read_u128(Decoder& in) { return in.read_u128(); }
// Pairs of u32 node ids: [[a, b], ...].
void write_u32_pairs(Encoder& out, std::span<const std::pair<uint32_t, uint32_t>> pairs);
DecodeResult<std::vector<std::pair<uint32_t, uint32_t>>> read_u32_pairs(Decoder& in);
// A buffered integer as a machine word: negative "invalid value: integer `-1`, expected usize".
inline DecodeResult<uint64_t> usize_from_buffered(cbor::BufRef item) { return cbor::buffered_usize(item); }

// ---- identities, characters, optional scalars -----------------------------------------------

// Exactly 16 bytes, else "invalid length 15, expected a byte array of length 16".
DecodeResult<std::array<uint8_t, 16>> read_id16(Decoder& in);
DecodeResult<std::optional<std::array<uint8_t, 16>>> read_opt_id16(Decoder& in);
// A Unicode scalar value (surrogates and values past 0x10FFFF refused).
DecodeResult<char32_t> read_char(Decoder& in);
DecodeResult<std::optional<char32_t>> read_opt_char(Decoder& in);
DecodeResult<std::optional<uint64_t>> read_opt_u64(Decoder& in);
DecodeResult<std::optional<uint32_t>> read_opt_u32(Decoder& in);
DecodeResult<std::optional<int32_t>> read_opt_i32(Decoder& in);
DecodeResult<std::optional<int64_t>> read_opt_i64(Decoder& in);
DecodeResult<std::optional<bool>> read_opt_bool(Decoder& in);
// Null, or a definite text copied (an empty text allocates nothing).
DecodeResult<std::optional<std::string>> read_opt_string(Decoder& in);
DecodeResult<std::optional<Value>> read_opt_value(SnapshotDecoder& in);

// ---- sequences ------------------------------------------------------------------------------

DecodeResult<std::vector<std::string>> read_string_vec(Decoder& in);
DecodeResult<std::vector<uint16_t>> read_u16_vec(Decoder& in);
DecodeResult<std::vector<uint32_t>> read_u32_vec(Decoder& in);
DecodeResult<std::optional<std::vector<uint32_t>>> read_opt_u32_vec(Decoder& in);
DecodeResult<std::vector<uint64_t>> read_u64_vec(Decoder& in);
DecodeResult<std::vector<std::optional<uint64_t>>> read_opt_u64_vec(Decoder& in);
DecodeResult<std::vector<Value>> read_value_vec(SnapshotDecoder& in);
DecodeResult<std::vector<std::optional<Value>>> read_opt_value_vec(SnapshotDecoder& in);
DecodeResult<std::vector<std::pair<Value, Value>>> read_value_pair_vec(SnapshotDecoder& in);

// A static string by its text, buffered: "Matching variant not found" for a text that is none.
DecodeResult<uint16_t> read_buffered_static_string(cbor::BufRef item);

// ---- enumerations written by name -----------------------------------------------------------

// The variant's name as text; a unit-only enumeration read back by `cbor::read_unit_variant`.
inline void write_name(Encoder& out, const cbor::NameTable& names, size_t index) { out.write_text(names[index]); }

// `HashKind`: "Identity" | {"Fields": [names]} | "Unhashable" | "Custom".
struct HashKind {
    uint8_t kind = 0;  // the variant's index in kHashKinds
    std::vector<std::string> fields;
    friend bool operator==(const HashKind&, const HashKind&) = default;
};
void write_hash_kind(Encoder& out, const HashKind& h);
DecodeResult<HashKind> read_hash_kind(Decoder& in);

// `FileMode`: {"Read": binary} ... {"AppendUpdate": binary}.
struct FileModeForm {
    uint8_t kind = 0;  // index in kFileModes
    bool binary = false;
    friend bool operator==(FileModeForm, FileModeForm) = default;
};
void write_file_mode(Encoder& out, FileModeForm m);
DecodeResult<FileModeForm> read_file_mode(Decoder& in);
// The Python mode text: "r", "rb", "r+", "rb+", "w", ... "ab+".
std::string_view file_mode_text(FileModeForm m);

// `ClockReadingKind`: four unit variants and {"Strftime": format}.
struct ClockReadingForm {
    uint8_t kind = 0;  // index in kClockReadingKinds
    std::string format;
    friend bool operator==(const ClockReadingForm&, const ClockReadingForm&) = default;
};
void write_clock_reading(Encoder& out, const ClockReadingForm& c);
DecodeResult<ClockReadingForm> read_clock_reading(Decoder& in);

// `SleepDestination`: "Value" | {"Wait": Value}.
struct SleepDestinationForm {
    std::optional<Value> wait;  // none: the unit variant Value
};
void write_sleep_destination(Encoder& out, const SleepDestinationForm& s);
DecodeResult<SleepDestinationForm> read_sleep_destination(SnapshotDecoder& in);

// `TypeRef`: {"Native": builtin type} | {"Class": HeapId}.
struct TypeRefForm {
    bool is_class = false;
    uint8_t native = 0;     // a builtin `Type` number
    uint64_t class_id = 0;  // the class's heap id
    friend bool operator==(TypeRefForm, TypeRefForm) = default;
};
void write_type_ref(Encoder& out, TypeRefForm t);
DecodeResult<TypeRefForm> read_type_ref(Decoder& in);

// A random-module function by name ("Binomialvariate"), the `Random` table of module functions.
DecodeResult<uint8_t> read_random_function(Decoder& in);

}  // namespace orvik::snapshot
