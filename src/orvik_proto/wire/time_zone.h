// A fixed-offset time zone: the payload of the `time_zone` value node and of the fixed zone of a
// Configure's operating-system policy. One message type serves both.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "orvik_proto/wire/codec.h"

namespace orvik::proto::wire {

struct TimeZone {
    int32_t offset_seconds = 0;  // the conversions check -86399..=86399
    std::optional<std::string> name;

    template <class Sink>
    void fields(Sink& s) const {
        s.int32(1, offset_seconds);
        s.optional_string(2, name);
    }
};

DecodeStatus merge_field(TimeZone& m, uint32_t number, WireType wire_type, Reader& r, Depth depth);

}  // namespace orvik::proto::wire
