// Character positions in valid UTF-8 text, sixteen bytes classified per step: counting the
// characters of a text, walking forward a number of characters, and the bytes of the last n.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orvik {

// The characters of the valid UTF-8 `text` of `length` bytes (the bytes that are not
// continuation bytes).
uint64_t utf8_count(const char* text, size_t length);

// The byte offset of the character `k` characters after the one at byte `from` (a character
// start) in the valid UTF-8 `text` of `length` bytes; `length` when the text ends first.
size_t utf8_advance(const char* text, size_t length, size_t from, uint64_t k);

// The bytes taken by the last `n` characters of the valid UTF-8 `text` of `length` bytes (0 for
// n = 0); `n` is at most the text's character count.
size_t utf8_tail_offset(const char* text, size_t length, size_t n);

}  // namespace orvik
