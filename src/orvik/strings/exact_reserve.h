// Growing a text buffer to exactly the capacity a memory check allowed. std::string::reserve may
// take twice the old capacity instead, which would pass the checked amount.
#pragma once

#include <string>

namespace orvik {

inline void reserve_exact(std::string& text, size_t capacity) {
    if (capacity <= text.capacity()) return;
    std::string grown;
    grown.reserve(capacity);
    grown.append(text);
    text.swap(grown);
}

}  // namespace orvik
