// Identity of values: the 128-bit key that `id()`, the repr and copy guards and the snapshot
// writers use, the identity hash of library objects that have no value-based hash, the float
// hash, and the markers whose names fit the key.
#pragma once

#include <array>
#include <cstdint>

#include "orvik/heap/heap_entry.h"
#include "orvik/runtime/static_strings.h"
#include "orvik/value/value.h"

namespace orvik {

// key = payload * 32 + kind code. Two values share a key exactly when they are the same heap
// object or the same immediate (same variant, same payload).
//
//   Undefined 0, Ellipsis 1, NotImplemented 2, None 3 (payload 0); Bool 4 (0/1); Int 5 (zigzag);
//   Float 6 (bits rotated left by 12); InternString 7, InternBytes 8, InternLongInt 9 (the id);
//   Builtin 10 and ModuleFunction 11 (packed bytes); DefFunction 12 (the id); Marker 14 (packed:
//   name length, name); Property 15 (65,536); Ref 16 (the HeapId); InlineString 17 (packed text).
//
// Packed bytes b1..bn are the number 1 b1 .. bn in base 256 (the empty sequence packs to 1), so
// sequences of different lengths never meet.
struct IdentityPayload {
    uint64_t low = 0;
    uint64_t high = 0;

    // Pure, constant time, reads no heap.
    static IdentityPayload from_value(const Value& v);

    // The payload bits of a small tuple of numbers (the caller shifts them left by 5 and adds the
    // kind): a leading 1, then each of the first `count` numbers (2 or 3; any other count means
    // all four) as unsigned LEB128, most significant byte first. At most 14 bytes of LEB128.
    static unsigned __int128 pack_numbers(const std::array<uint32_t, 4>& numbers, uint8_t count);

    unsigned __int128 key() const { return (static_cast<unsigned __int128>(high) << 64) | low; }
    friend bool operator==(const IdentityPayload&, const IdentityPayload&) = default;
};

// The longest marker name the identity key holds (one length byte and the name in 14 bytes).
inline constexpr size_t kMarkerNameMax = 13;

// Whether a static string may name a marker; a loader that reads marker ids from outside
// refuses the others before it makes a value of them.
constexpr bool marker_name_fits(uint16_t static_id) {
    return static_id < kStaticStringCount && detail::kStaticStringLengths[static_id] <= kMarkerNameMax;
}

// A marker value, its name's length checked when the program is compiled.
template <StaticStrings S>
constexpr Value marker_value() {
    static_assert(static_string_length(S) <= kMarkerNameMax, "a marker's name must fit its identity key");
    return Value::marker(sid(S));
}

// The hash of a heap object of a kind without a value-based hash (Random, LruCache, HashObject,
// DirScan, Csv, DecimalContext, DecimalContextManager): the complement of SipHash-1-3 (keys 0, 0)
// of its HeapId as 8 little-endian bytes, 1 for a complement of 0.
uint64_t identity_hash(HeapId id);

// Hashes in stored form: the bitwise complement of the Python-level hash, so never 0 (0 means
// "no hash"); a Python-level -1 becomes -2, as everywhere.
//
// An integer in [-2^63, 2^63) hashes as itself, so its stored form is ~n (1 for n = -1). A big
// integer of the same value hashes alike (`hash_long_int`). Inline: it is the hash of the
// commonest keys.
inline uint64_t int_hash(int64_t n) { return ~static_cast<uint64_t>(n == -1 ? int64_t{-2} : n); }

// A float: an integral float hashes as the equal integer (a big one through `hash_long_int`);
// any other float, the infinities and NaNs included, by its 64-bit pattern read as a signed
// integer.
uint64_t float_hash(double x);

}  // namespace orvik
