// The snapshot forms of exceptions: the exception record (a heap exception object's payload and
// the exception inside every raise), the raise record with its traceback frames, and the error
// outcome of running code.
//
//   SimpleException {"exc_type": name, "arg": text or null, "data": "None" | {"Unicode": {...}} |
//                    {"Json": {...}}, "chain": {"cause", "context", "suppress_context"} or null}
//     Unicode {"encoding", "object": {"Bytes": bytes} | {"Str": text}, "start", "end", "reason"}
//     Json    {"msg", "doc": text or null, "pos", "lineno", "colno"}
//   ExceptionRaise {"exc", "frame": RawStackFrame or null, "snippet_frame": StackFrame or null,
//                   "hide_caret"}
//   RawStackFrame {"position": {"F", "S", "E"}, "frame_name": StringId or null,
//                  "parent": RawStackFrame or null, "hide_caret"}  (one nested map per frame)
//   StackFrame {"filename", "start": {"L", "C"}, "end": {"L", "C"}, "frame_name": text or null,
//               "preview_line": text or null, "hide_caret", "hide_frame_name"}
//   RunError {"Internal": text} | {"Exc": ExceptionRaise} | {"UncatchableExc": ExceptionRaise}
//
// A traceback's parent chain is written and read without recursion: its depth follows the run's
// recursion limit, and it is freed entry by entry, so any depth is read. An exception chain
// names heap exception objects and belongs to them alone, so
// a raise record's exception carries none (written null; one read is refused).
#pragma once

#include <expected>
#include <string>

#include "orvik/errors/run_error.h"
#include "orvik/snapshot/decoder.h"
#include "orvik_cbor/buffered.h"
#include "orvik_cbor/cbor.h"

namespace orvik::snapshot {

void write_simple_exception(cbor::Encoder& out, const SimpleException& exc);
cbor::DecodeResult<SimpleException> read_simple_exception(SnapshotDecoder& in);

// A traceback entry without a source position has no form and is refused with the reason.
std::expected<void, std::string> write_exception_raise(cbor::Encoder& out, const ExceptionRaise& raise);
cbor::DecodeResult<ExceptionRaise> read_exception_raise(SnapshotDecoder& in);

// The buffered route, for raise records met inside an untagged form: keys also as byte strings
// or field positions, records also as sequences of their fields.
cbor::DecodeResult<SimpleException> read_buffered_simple_exception(cbor::BufRef item);
cbor::DecodeResult<ExceptionRaise> read_buffered_exception_raise(cbor::BufRef item, SnapshotDecoder& in);

// A traceback chain alone (the innermost frame's map, its parents nested inside), and a `CodeLoc`.
std::expected<void, std::string> write_raw_stack_frame(cbor::Encoder& out, const RawStackFrame& innermost);
cbor::DecodeResult<std::unique_ptr<RawStackFrame>> read_raw_stack_frame(SnapshotDecoder& in);
void write_code_location(cbor::Encoder& out, types::CodeLoc loc);
cbor::DecodeResult<types::CodeLoc> read_code_location(cbor::Decoder& in);

std::expected<void, std::string> write_run_error(cbor::Encoder& out, const RunError& error);
cbor::DecodeResult<RunError> read_run_error(SnapshotDecoder& in);

}  // namespace orvik::snapshot
