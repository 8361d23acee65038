// The character types of the str methods: case mappings, case folding and the classification
// flags, as Python 3.14 defines them over the Unicode 16.0 database (generate.py writes the
// table). A two-stage lookup: the code point divided by 128 selects a block, the block and the
// low 7 bits a record.
#pragma once

#include <cstdint>
#include <span>

namespace ucd {

struct CharTypeRecord {
    // A mapping below kExtendedCase is a delta added to the code point (the character maps to
    // itself when the sum is no scalar value); kExtendedCase + i names case string i.
    int32_t lower;
    int32_t upper;
    int32_t title;
    int32_t fold;
    uint16_t flags;
};

enum CharTypeFlag : uint16_t {
    kCharUpper = 0x0001,          // Uppercase
    kCharLower = 0x0002,          // Lowercase
    kCharTitle = 0x0004,          // general category Lt
    kCharCased = 0x0008,          // Cased
    kCharCaseIgnorable = 0x0010,  // Case_Ignorable
    kCharAlpha = 0x0020,          // Lu, Ll, Lt, Lm, Lo
    kCharDecimal = 0x0040,        // a decimal digit value
    kCharDigit = 0x0080,          // a digit value
    kCharNumeric = 0x0100,        // a numeric value (Unihan's included)
    kCharSpace = 0x0200,          // bidirectional WS, B or S, or Zs
    kCharPrintable = 0x0400,      // not Cc, Cf, Cs, Co, Cn, Zl, Zp, Zs (U+0020 is printable)
    kCharIdStart = 0x0800,        // XID_Start, and U+005F
    kCharIdContinue = 0x1000,     // XID_Continue
};

inline constexpr int32_t kExtendedCase = 0x40000000;

// A mapping of two or three code points.
struct CaseString {
    uint8_t length;
    char32_t code_points[3];
};

struct CharTypeTables {
    const char* version;
    const CharTypeRecord* records;
    const uint16_t* stage1;
    const uint16_t* stage2;
    const CaseString* case_strings;
    uint32_t record_count;
    uint32_t block_count;
    uint32_t case_string_count;
};

const CharTypeTables& char_types_16_0_0();

// The record number of a code point (0 past U+10FFFF): record 1 and 2 are the whitespace
// records (2 is U+0020 alone), record 5 the decimal digits.
inline uint16_t char_type_index(char32_t c) {
    if (c >= 0x110000) return 0;
    const CharTypeTables& t = char_types_16_0_0();
    return t.stage2[static_cast<uint32_t>(t.stage1[c >> 7]) * 128 + (c & 127)];
}
inline const CharTypeRecord& char_type(char32_t c) { return char_types_16_0_0().records[char_type_index(c)]; }
inline bool char_has(char32_t c, uint16_t flag) { return (char_type(c).flags & flag) != 0; }

// The code points a mapping gives for `c`: one (the delta applied), or a case string.
inline std::span<const char32_t> case_mapping(char32_t c, int32_t mapping, char32_t& single) {
    if (mapping >= kExtendedCase) {
        const CaseString& s = char_types_16_0_0().case_strings[mapping - kExtendedCase];
        return {s.code_points, s.length};
    }
    const int64_t mapped = static_cast<int64_t>(c) + mapping;
    single = (mapped < 0 || mapped > 0x10FFFF || (mapped >= 0xD800 && mapped <= 0xDFFF)) ? c : static_cast<char32_t>(mapped);
    return {&single, 1};
}

}  // namespace ucd
