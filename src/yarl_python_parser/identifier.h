// Python identifiers: the test of a text, the fast scan over the ASCII part of a name, and the
// names of `__future__` features.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace yarl::parser {

// The bytes that continue an ASCII name: 0-9, A-Z, _, a-z.
inline constexpr std::array<bool, 256> kIdentifierByte = [] {
    std::array<bool, 256> t{};
    for (int c = '0'; c <= '9'; ++c) t[c] = true;
    for (int c = 'A'; c <= 'Z'; ++c) t[c] = true;
    for (int c = 'a'; c <= 'z'; ++c) t[c] = true;
    t['_'] = true;
    return t;
}();

// Whether the text is a valid identifier (first character `_`, an ASCII letter or XID_Start;
// then `_`, ASCII letters and digits or XID_Continue) and none of the 35 keywords. Soft
// keywords are identifiers. The text is not normalised first.
bool is_identifier(std::string_view text);

// The number of leading bytes that are ASCII letters, digits or `_`.
size_t ascii_identifier_run(const char* data, size_t size);
inline size_t ascii_identifier_run(std::string_view text) {
    return ascii_identifier_run(text.data(), text.size());
}

// Whether the name is one of the features of Python's `__future__` module.
bool is_future_feature(std::string_view name);

}  // namespace yarl::parser
