// Heap strings and bytes: texts that are neither inline nor interned.
#pragma once

#include <cstdint>
#include <string>

#include "orvik/heap/heap_entry.h"

namespace orvik {

struct Str {
    static constexpr HeapKind kKind = HeapKind::Str;
    std::string text;
    // The string hash, computed on first use (0: not computed yet; a computed hash is never 0).
    uint64_t hash = 0;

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
