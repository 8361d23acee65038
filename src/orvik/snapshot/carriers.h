// The small records that carry values and names through many snapshot records, as plain forms:
// the argument containers, names (`StrKey`, `TextStorage`), positions, hashed entries and dicts,
// iterator sources, pairs, and the optional field records of heap objects and frames. The heap
// kinds and frames that hold them convert these forms into their live records.
//
//   ArgValues     "Empty" | {"One": V} | {"Two": [V, V]} | {"Kwargs": Kwargs}
//                 | {"ArgsKargs": {"args": [V...], "kwargs": Kwargs}}
//   Kwargs        "Empty" | {"Inline": [[StringId, V]...]} | {"Pairs": [[V, V]...]} | {"Dict": Dict}
//   StrKey        {"Interned": StringId} | {"Inline": text of <= 15 bytes} | {"Heap": text}
//   CodeRange     {"F": u32, "S": u32, "E": u32}
//   Dict          {"E": [{"K": V, "H"... }], "C": contains_refs, "K": null | "Counter" | {"Default": V or null}}
//   set entries   [{"V": V, "H": u64}...]; the value "U" marks a deleted position
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "orvik/snapshot/decoder.h"
#include "orvik/value/value.h"
#include "orvik_cbor/cbor.h"
#include "orvik_cbor/records.h"

namespace orvik::snapshot {

// The fields of a code range and of a module's file, in every record that carries one.
inline constexpr cbor::Field kCodeRangeFields[] = {{"F"}, {"S"}, {"E"}};
inline constexpr cbor::Field kModuleFileFields[] = {{"namespace"}, {"origin"}};

using cbor::DecodeResult;
using cbor::Encoder;

// ---- names ----------------------------------------------------------------------------------

// `StrKey` and `TextStorage` share their three forms (0 interned, 1 inline, 2 heap).
struct NameForm {
    uint8_t form = 0;
    uint32_t interned = 0;
    std::string text;
    friend bool operator==(const NameForm&, const NameForm&) = default;
};
void write_str_key(Encoder& out, const NameForm& key);
DecodeResult<NameForm> read_str_key(SnapshotDecoder& in);
void write_text_storage(Encoder& out, const NameForm& text);
DecodeResult<NameForm> read_text_storage(SnapshotDecoder& in);
// An inline text: at most 15 bytes ("inline string exceeds capacity").
DecodeResult<std::string_view> read_inline_str(cbor::Decoder& in);

// ---- positions ------------------------------------------------------------------------------

struct CodeRangeForm {
    uint32_t file = 0, start = 0, end = 0;
    friend bool operator==(CodeRangeForm, CodeRangeForm) = default;
};
void write_code_range(Encoder& out, CodeRangeForm r);
DecodeResult<CodeRangeForm> read_code_range(cbor::Decoder& in);

// ---- hashed entries, dicts ------------------------------------------------------------------

struct HashedEntry {
    Value value;
    uint64_t hash = 0;
};
// [{"V": value, "H": hash}...], the entries of a set in storage order.
void write_hashed_entries(Encoder& out, const std::vector<HashedEntry>& entries);
DecodeResult<std::vector<HashedEntry>> read_hashed_entries(SnapshotDecoder& in);

struct DictEntryForm {
    Value key;  // `Undefined` at a deleted position
    Value value;
    uint64_t hash = 0;
};
struct DictForm {
    std::vector<DictEntryForm> entries;
    bool contains_refs = false;
    enum class Kind : uint8_t { Plain, Default, Counter };
    Kind kind = Kind::Plain;
    std::optional<Value> default_factory;  // a `Default` dict's factory, when it has one
};
void write_dict(Encoder& out, const DictForm& d);
DecodeResult<DictForm> read_dict(SnapshotDecoder& in);

// ---- argument containers --------------------------------------------------------------------

struct KwargsForm {
    enum class Kind : uint8_t { Empty, Inline, Pairs, Dict };
    Kind kind = Kind::Empty;
    std::vector<std::pair<uint32_t, Value>> inline_pairs;  // keyword's StringId, value
    std::vector<std::pair<Value, Value>> pairs;
    DictForm dict;
};
struct ArgValuesForm {
    enum class Kind : uint8_t { Empty, One, Two, Kwargs, ArgsKargs };
    Kind kind = Kind::Empty;
    std::vector<Value> args;  // One: 1, Two: 2, ArgsKargs: any
    KwargsForm kwargs;        // Kwargs and ArgsKargs
};
void write_kwargs_values(Encoder& out, const KwargsForm& k);
DecodeResult<KwargsForm> read_kwargs_values(SnapshotDecoder& in);
void write_arg_values(Encoder& out, const ArgValuesForm& a);
DecodeResult<ArgValuesForm> read_arg_values(SnapshotDecoder& in);

// ---- flags, iterator sources, pairs ---------------------------------------------------------

struct EntryFlags {
    bool is_dir = false, is_file = false, is_symlink = false;
    friend bool operator==(EntryFlags, EntryFlags) = default;
};
void write_entry_flags(Encoder& out, EntryFlags f);
DecodeResult<EntryFlags> read_entry_flags(cbor::Decoder& in);

// An iterator's source: the variant's index in its table (kSetIterSources, kTupleIterSources,
// kBytesIterSources, kStrIterSources) and its id or inline text.
struct IterSourceForm {
    uint8_t variant = 0;
    uint64_t id = 0;     // a heap id, or an interned id
    std::string inline_text;
    friend bool operator==(const IterSourceForm&, const IterSourceForm&) = default;
};
DecodeResult<IterSourceForm> read_set_iter_source(cbor::Decoder& in);
DecodeResult<IterSourceForm> read_tuple_iter_source(cbor::Decoder& in);
DecodeResult<IterSourceForm> read_bytes_iter_source(cbor::Decoder& in);
DecodeResult<IterSourceForm> read_str_iter_source(cbor::Decoder& in);

DecodeResult<std::pair<uint32_t, Value>> read_name_value_pair(SnapshotDecoder& in);
DecodeResult<std::pair<std::string, std::string>> read_string_pair(cbor::Decoder& in);
DecodeResult<std::pair<std::string, EntryFlags>> read_dir_entry_pair(cbor::Decoder& in);
DecodeResult<std::pair<std::string, std::optional<uint64_t>>> read_named_group(cbor::Decoder& in);

// ---- optional field records of heap objects and frames --------------------------------------

struct ModuleFileInfoForm {
    uint64_t namespace_id = 0;
    std::string origin;
    friend bool operator==(const ModuleFileInfoForm&, const ModuleFileInfoForm&) = default;
};
DecodeResult<std::optional<ModuleFileInfoForm>> read_module_file_info(cbor::Decoder& in);

// A random generator's state: exactly 624 words and an index of at most 624 (a generator
// indexes its words by these without further checks).
struct RngStateForm {
    std::vector<uint32_t> state;
    uint64_t index = 0;
};
DecodeResult<std::optional<RngStateForm>> read_rng_state(cbor::Decoder& in);

// A group's span [start, end], or null.
DecodeResult<std::optional<std::pair<uint64_t, uint64_t>>> read_group_span(cbor::Decoder& in);
// Exactly four slots, each null or a heap id.
DecodeResult<std::array<std::optional<uint64_t>, 4>> read_decimal_contexts(cbor::Decoder& in);

// ---- heap-entry colours, interned bytes -----------------------------------------------------

// "B", "G", "W", "P" (0 to 3).
DecodeResult<uint8_t> read_cycle_colour(cbor::Decoder& in);
// A definite byte string and its hash: the complement of SipHash-1-3 (zero keys) over the length
// as u64 little-endian and the bytes; 1 when the complement is 0.
struct InternedBytesForm {
    std::string bytes;
    uint64_t hash = 0;
};
DecodeResult<InternedBytesForm> read_interned_bytes(cbor::Decoder& in);

}  // namespace orvik::snapshot
