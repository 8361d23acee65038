#include "orvik_proto/wire/time_zone.h"

namespace orvik::proto::wire {

DecodeStatus merge_field(TimeZone& m, uint32_t number, WireType wire_type, Reader& r, Depth depth) {
    switch (number) {
        case 1:
            return labelled(merge_int32(m.offset_seconds, r, wire_type), "TimeZone",
                            "offset_seconds");
        case 2:
            return labelled(merge_optional_string(m.name, r, wire_type), "TimeZone", "name");
        default:
            return skip_field(r, number, wire_type, depth);
    }
}

}  // namespace orvik::proto::wire
