// Character offsets counted from the end of UTF-8 text, for indexes that lie nearer a str's end
// than its start.
#pragma once

#include <cstddef>

namespace orvik {

// The bytes taken by the last `n` characters of the valid UTF-8 `text` of `length` bytes (0 for
// n = 0); `n` is at most the text's character count. Sixteen bytes are classified per step.
size_t utf8_tail_offset(const char* text, size_t length, size_t n);

}  // namespace orvik
