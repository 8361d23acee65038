// The snapshot form of the interns: the key "interns" and a map of seven entries ("strings",
// "bytes", "long_ints", "functions", "frozen_functions", "eval_sources", "file_sources"), and
// its reader. The lookup maps are not written; the reader rebuilds them, with the cached hashes,
// character counts and static ids.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "orvik/intern/interns.h"
#include "orvik_cbor/cbor.h"

namespace orvik {

// Writes one compiled-function record (its function map). Records belong to the compiler, so the
// snapshot code that knows them supplies the writer; `write_function_map` writes the form.
using FunctionRecordWriter = std::function<void(cbor::Encoder&, const std::shared_ptr<FunctionRecord>&)>;
using FunctionRecordReader =
    std::function<cbor::DecodeResult<std::shared_ptr<FunctionRecord>>(cbor::Decoder&)>;

// The decoded stores of saved interns, before their lookup maps exist. Each string entry carries
// the static id of its text.
struct InternParts {
    std::vector<InternEntry> strings;
    std::vector<std::string> bytes;
    std::vector<types::BigInt> long_ints;
    std::vector<std::shared_ptr<FunctionRecord>> functions;
    Interns::FrozenFunctions frozen;
    std::vector<RcStr> eval_sources;
    std::vector<FileSource> file_sources;
};

// Interns from the decoded stores with their maps rebuilt: a static string is entered in the
// static-id map, any other in the text map, each under StringId 129 + its index. A text shorter
// than two bytes, or stored twice (whether static or not), refuses the whole load with
// "duplicate or reserved interned string " and the text in its quoted debug form.
std::expected<Interns, std::string> rebuild_interner_maps(InternParts parts);

void write_interns(cbor::Encoder& out, const Interns& interns, const FunctionRecordWriter& write_function);
// The value of the "interns" key (the map), read back into new interns.
cbor::DecodeResult<Interns> read_interns(cbor::Decoder& in, const FunctionRecordReader& read_function);

// A big integer as [sign, [32-bit digits, least significant first]]: 2^32 is [1, [0, 1]], -1 is
// [-1, [1]], 0 is [0, []].
void write_big_int(cbor::Encoder& out, const types::BigInt& value);
cbor::DecodeResult<types::BigInt> read_big_int(cbor::Decoder& in);

// The function map of a compiled function, with one-letter keys; see `write_function_map`.
struct FunctionMapForm {
    struct Position {
        uint64_t file = 0, start = 0, end = 0;  // "F", "S", "E"
    };
    // "N": the name record.
    Position name_position;                 // "P"
    StringId name;                          // "N"
    std::optional<uint16_t> name_slot;      // "I"
    uint8_t name_scope = 0;                 // "S": 0 L, 1 G, 2 C, 3 V, 4 N
    // "S": the signature.
    std::optional<std::vector<StringId>> positional_only;  // "P"
    uint64_t positional_only_defaults = 0;                 // "Q"
    std::optional<std::vector<StringId>> args;             // "A"
    uint64_t args_defaults = 0;                            // "B"
    std::optional<StringId> var_args;                      // "V"
    std::optional<std::vector<StringId>> kwonly;           // "K"
    std::optional<std::vector<std::optional<uint64_t>>> kwonly_defaults;  // "M"
    std::optional<StringId> var_kwargs;                    // "W"
    uint64_t namespace_size = 0;                           // "Z"
    std::vector<uint16_t> e_slots;                         // "E"
    std::vector<uint16_t> free_var_slots;                  // "F"
    std::vector<uint16_t> cell_var_slots;                  // "C"
    std::vector<std::optional<uint64_t>> p_items;          // "P"
    uint64_t d = 0;                                        // "D"
    bool a = false;                                        // "A"
    std::optional<uint32_t> t;                             // "T", present only when set
    std::string q;  // "Q": the qualified name, present only when it differs from the name
};
// Writes the map of 10 entries (one more with "T", one more with "Q", in that order just before
// "B"); `write_code` writes the value of "B", the function's code object.
void write_function_map(cbor::Encoder& out, const FunctionMapForm& f, const std::function<void(cbor::Encoder&)>& write_code);

}  // namespace orvik
