// The snapshot forms of compiled code: code objects, their location and exception tables, and
// the compiled-function records the interns hold.
//
//   Code      {"B": bytecode, "C": [Value], "L": location table, "E": [entry], "N": [StringId],
//              "U": true (only when the code's flag is set)}
//   entry     {"S": start, "E": end, "H": handler, "D": operand depth, "C": exception depth,
//              "kind": "Consuming" | "Cleanup"}
//   location table: the compact byte form (definite or chunked), or
//              [{"B": offset, "R": CodeRange, "F": CodeRange or null}]
//   function  {"N": {"P": CodeRange, "N": StringId, "I": slot or null, "S": "L"|"G"|"C"|"V"|"N"},
//              "S": {"P", "Q", "A", "B", "V", "K", "M", "W"}, "Z", "E", "F", "C", "P", "D", "A",
//              "T" (only when set), "B": Code}
//
// Loaded code is untrusted bytecode that the virtual machine will run, so `read_code` verifies it
// before it returns: every byte belongs to a decodable instruction, jumps and handlers land on
// instruction starts, protected ranges lie inside the code, and the operand depth is followed
// through every path to recompute `max_stack` (the machine reserves the stack from it); a handler
// may not keep more operands than that depth.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "orvik/bytecode/code.h"
#include "orvik/bytecode/function_record.h"
#include "orvik/snapshot/decoder.h"
#include "orvik_cbor/cbor.h"

namespace orvik::snapshot {

void write_exception_entry(cbor::Encoder& out, const ExceptionEntry& entry);
cbor::DecodeResult<ExceptionEntry> read_exception_entry(cbor::Decoder& in);

// Either form of a location table, in stored order.
cbor::DecodeResult<std::vector<LocationEntry>> read_code_locations(cbor::Decoder& in);

void write_code(cbor::Encoder& out, const Code& code);
// The record, verified (`verify_code`), with `max_stack` recomputed.
cbor::DecodeResult<Code> read_code(SnapshotDecoder& in);

// The checks of loaded code, with `max_stack` set from the depth analysis; the refusal's text
// otherwise ("code object: ...").
std::optional<std::string> verify_code(Code& code);
// Whether `offset` is the start of an instruction of `code` (verified code).
bool at_instruction_start(const Code& code, uint64_t offset);

void write_function_record(cbor::Encoder& out, const FunctionRecord& f);
// The record and its code, checked against itself: the default counts within their name lists,
// one keyword default index per keyword-only name, every slot below the namespace size.
cbor::DecodeResult<std::shared_ptr<FunctionRecord>> read_function_record(SnapshotDecoder& in);

}  // namespace orvik::snapshot
