// The entries of the run's interned stores, and the string hash they cache.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "orvik/runtime/static_strings.h"
#include "orvik/strings/rc_str.h"
#include "orvik/value/value.h"
#include "orvik_types/big_int.h"

namespace orvik {

// The string hash: SipHash-1-3 with both keys zero over the text's bytes and one 0xFF byte,
// complemented; a complement of 0 gives 1, so a computed hash is never 0. Every form of a
// string (interned, inline, heap) hashes to this.
uint64_t string_hash(std::string_view text);

// The cached hash of an interned bytes constant: SipHash-1-3 with zero keys over the length (64
// bits, little-endian) and the bytes, complemented (1 for 0).
uint64_t bytes_entry_hash(std::string_view bytes);

// The Python-level hash of an integer (`hash_long_int` taken back from its stored form), as a
// 64-bit two's-complement word: a value of 64 bits hashes as itself, a larger one by SipHash.
uint64_t long_int_hash(const types::BigInt& value);

// The number of Unicode scalar values in UTF-8 text (the byte length when it is ASCII); 0 when
// the count does not fit in 32 bits.
uint32_t utf8_char_count(std::string_view text);

// The next StringId when the store already holds `stored` strings; stops the worker with
// "StringId overflow" when it would be 2^31 or more.
StringId next_string_id(uint64_t stored);

// One entry of the interned-string store: the text (a static string referred to, or an owned
// copy), its cached hash, its character count and its static id (kNoStaticId when none).
class InternEntry {
public:
    // An owned copy of `text`.
    static InternEntry owned(std::string_view text, uint16_t static_id = kNoStaticId);
    // The entry of a static string: its text is referred to, not copied.
    static InternEntry for_static(uint16_t static_id);

    InternEntry(InternEntry&&) noexcept = default;
    // A copy: a static text is referred to again, an owned text copied into a new buffer.
    InternEntry clone() const { return text_is_owned() ? owned(text(), static_id_) : for_static(static_id_); }
    InternEntry& operator=(InternEntry&&) noexcept = default;

    std::string_view text() const { return {data_, size_}; }
    bool text_is_owned() const { return owned_ != nullptr; }
    uint64_t hash() const { return hash_; }
    uint32_t char_count() const { return char_count_; }
    uint16_t static_id() const { return static_id_; }

private:
    InternEntry() = default;
    std::unique_ptr<char[]> owned_;  // the buffer never moves, so `data_` stays valid
    const char* data_ = "";
    size_t size_ = 0;
    uint64_t hash_ = 0;
    uint32_t char_count_ = 0;
    uint16_t static_id_ = kNoStaticId;
};

// An interned bytes constant with its precomputed hash.
struct BytesEntry {
    std::string bytes;
    uint64_t hash = 0;
};

// An interned big integer with its precomputed hash.
struct LongIntEntry {
    types::BigInt value;
    uint64_t hash = 0;
};

// The source of a file compiled during the run.
struct FileSource {
    RcStr path;
    RcStr source;
};

}  // namespace orvik
