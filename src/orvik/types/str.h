// Heap strings and bytes: texts that are neither inline nor interned.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "orvik/heap/heap_entry.h"

namespace orvik {

struct Str {
    static constexpr HeapKind kKind = HeapKind::Str;
    std::string text;
    // The string hash, computed on first use (0: not computed yet; a computed hash is never 0).
    uint64_t hash = 0;
    // What is known of the code points: 0 nothing, 1 not all ASCII (count unknown), n >= 2 the
    // count (all ASCII exactly when it equals the byte length). A one-code-point text keeps 0
    // (one byte) or 1.
    uint64_t char_count_cache = 0;
    // For long non-ASCII texts indexed by code point: the byte offset of every 64th code point,
    // built on the first such lookup.
    std::vector<uint32_t> char_index = {};

    template <class V>
    void visit_refs(V&) {}
};

struct Bytes {
    static constexpr HeapKind kKind = HeapKind::Bytes;
    std::string bytes;
    uint64_t hash = 0;

    template <class V>
    void visit_refs(V&) {}
};

}  // namespace orvik
