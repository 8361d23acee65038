// `CallPosition`: where a host call happened in the program's source (file name, start and end
// offsets). Carried by the suspension messages.
#pragma once

#include <cstdint>
#include <string>

#include "orvik_proto/wire/codec.h"
#include "orvik_types/small.h"

namespace orvik::proto::wire {

struct CallPosition {
    std::string filename;
    uint32_t start = 0;
    uint32_t end = 0;

    static CallPosition from(const types::Annotation& a) { return {a.text, a.start, a.end}; }
    // The file name cut to at most 256 bytes at a character boundary.
    types::Annotation to_annotation() const {
        return types::Annotation::make(filename, start, end);
    }

    template <class Sink>
    void fields(Sink& s) const {
        s.string(1, filename);
        s.uint32(2, start);
        s.uint32(3, end);
    }
    friend bool operator==(const CallPosition&, const CallPosition&) = default;
};

DecodeStatus merge_field(CallPosition& m, uint32_t number, WireType wire_type, Reader& r,
                         Depth depth);

}  // namespace orvik::proto::wire
