// Substring search in linear time, forward and backward, over bytes (str texts are searched as
// their UTF-8 bytes; a match of valid UTF-8 in valid UTF-8 always starts on a code point).
#pragma once

#include <cstddef>
#include <string_view>

namespace orvik {

// The offset of the leftmost (rightmost) occurrence of `needle` in `hay`, or npos; an empty
// needle is found at 0 (at hay.size()).
size_t text_find(std::string_view hay, std::string_view needle);
size_t text_rfind(std::string_view hay, std::string_view needle);

}  // namespace orvik
