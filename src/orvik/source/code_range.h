// A range of source text as the interpreter's tree and its code objects carry it.
#pragma once

#include <cstdint>

namespace orvik {

// `filename` is the StringId of the file name; the byte offsets index that file's source, the
// end exclusive.
struct CodeRange {
    uint32_t filename = 0;
    uint32_t start_byte = 0;
    uint32_t end_byte = 0;

    constexpr bool operator==(const CodeRange&) const = default;
};

}  // namespace orvik
