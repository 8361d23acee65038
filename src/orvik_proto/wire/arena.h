// The `Arena` field of a request: the value graph that the request's node ids refer to.
//
// This is the one seam through which every request message decodes its `Arena` fields
// (`Feed.values`, `ResumeCall.values`, `ResumeFutures.values`, `ResumeNameLookup.values`). The
// messages hold a `std::optional<Arena>` and decode it with `merge_message`, which reads the
// length and calls `merge_field(Arena&, ...)` below once for every field of the Arena's body,
// with the depth counter one lower than the enclosing message's. `Arena` adds no (message,
// field) pair of its own to a decode error; the enclosing field adds its pair ("Feed.values").
//
// What the real decoder must do here (it replaces this file and arena.cpp, nothing else):
//   field 1 (`node_count`, Varint): reserve node slots as the value-node rules say, charging
//     them to the decode budget;
//   field 2 (`nodes`, LengthDelimited): decode one `OrvikNode`, check and convert it and append
//     it to the graph that `Arena` holds; a failure is a DecodeError (node checks render their
//     WireError through render_wire_error);
//   any other field: skip_field.
// Several occurrences of the field in one message append to one Arena (merging).
//
// Until value nodes can be decoded, field 1 is read and dropped and any node is refused with
// the decode error "value nodes are not decoded by this worker yet", so an empty Arena decodes
// and a non-empty one never passes for an empty one.
#pragma once

#include <cstdint>

#include "orvik_proto/wire/codec.h"

namespace orvik::proto::wire {

struct Arena {};

DecodeStatus merge_field(Arena& arena, uint32_t number, WireType wire_type, Reader& r, Depth depth);

}  // namespace orvik::proto::wire
