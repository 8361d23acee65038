// The layout of one generated set of Unicode tables (generate.py writes the data).
#pragma once

#include <cstdint>

namespace ucd {

// The properties of a code point: a record shared by every code point with the same values.
struct Record {
    uint8_t flags;              // Flag bits (ucd.h)
    uint8_t combining_class;    // Canonical_Combining_Class
    uint8_t general_category;   // GeneralCategory
    uint8_t grapheme_break;     // GraphemeClusterBreak
    uint8_t east_asian_width;   // EastAsianWidth
    uint8_t quick_check;        // QuickCheck bits (ucd.h): NFD and NFKD quick checks
};

// A code point's full canonical and compatibility decompositions, as slices of the pool.
// A canonical length of 0 means the code point has only a compatibility decomposition.
struct Decomposition {
    uint32_t code_point;
    uint16_t canonical_offset;
    uint8_t canonical_length;
    uint16_t compat_offset;
    uint8_t compat_length;
};

// A primary composite: first + second compose to composite.
struct Composition {
    uint32_t first;
    uint32_t second;
    uint32_t composite;
};

struct Tables {
    const char* version;
    uint32_t block_size;  // code points per stage-2 block
    const Record* records;
    const uint16_t* stage1;  // block index per block of code points
    const uint16_t* stage2;  // record index per code point, block by block
    const Decomposition* decompositions;
    const uint32_t* decomposition_pool;
    const Composition* compositions;
    uint32_t record_count;
    uint32_t block_count;
    uint32_t decomposition_count;
    uint32_t composition_count;
};

// One function per generated version.
const Tables& unicode_16_0_0();
const Tables& unicode_17_0_0();

}  // namespace ucd
