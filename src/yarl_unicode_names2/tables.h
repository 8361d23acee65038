// The generated name tables (generated/names_17_0_0.cpp); read only by names.cpp.
#pragma once

#include <cstdint>

namespace yarl::unicode_names2::tables {

struct Alias {
    const char* text;  // upper case
    char32_t code_point;
};

extern const uint32_t kStoredNames;
extern const uint32_t kWordCount;
extern const uint32_t kBucketCount;
extern const uint32_t kShortWords;
extern const uint32_t kLexiconSize;
extern const char kLexicon[];
extern const uint32_t kWordOffsets[];
extern const char kPhraseBookBase64[];
extern const uint32_t kPhraseBookSize;
extern const uint16_t kBlockIndex[];   // 8704 blocks of 128 code points
extern const uint32_t kNameOffsets[];  // rows of 128
extern const uint16_t kDisplacements[];  // (d1, d2) per bucket
extern const uint32_t kSlots[];
extern const Alias kAliases[];
extern const uint32_t kAliasCount;

}  // namespace yarl::unicode_names2::tables
