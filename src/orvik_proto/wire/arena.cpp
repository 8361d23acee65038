#include "orvik_proto/wire/arena.h"

namespace orvik::proto::wire {

DecodeStatus merge_field(Arena&, uint32_t number, WireType wire_type, Reader& r, Depth depth) {
    switch (number) {
        case 1: {
            uint32_t node_count = 0;
            return merge_uint32(node_count, r, wire_type);
        }
        case 2:
            return decode_failure("value nodes are not decoded by this worker yet");
        default:
            return skip_field(r, number, wire_type, depth);
    }
}

}  // namespace orvik::proto::wire
