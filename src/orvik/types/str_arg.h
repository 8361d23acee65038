// A str operand in any of its three forms (interned, inline, heap) as str methods and operators
// read it: its text, its ASCII test and code-point count (cached in a heap `Str`), and the
// conversions between code-point positions and byte offsets.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>

#include "orvik/errors/run_error.h"
#include "orvik/heap/heap.h"
#include "orvik/intern/interns.h"
#include "orvik/types/str.h"
#include "orvik/value/value.h"

namespace orvik {

// A code-point range converted: its first code point, and its byte start and end.
struct ByteRange {
    uint64_t char_start = 0;
    uint64_t byte_start = 0;
    uint64_t byte_end = 0;
    friend bool operator==(const ByteRange&, const ByteRange&) = default;
};

class StrArg {
public:
    enum class Form : uint8_t { Interned = 0, Inline = 1, Heap = 2 };

    // None for a value that is not a str. A heap string is read through a guard on its slot.
    static std::optional<StrArg> from_value(const Value& v, Heap& heap);

    Form form() const { return form_; }
    std::string_view as_str(const Interns& interns) const;
    // Whether the text is all ASCII; a heap string caches the answer.
    bool is_ascii(const Interns& interns);
    // The number of code points; a heap string caches it.
    uint64_t char_count(const Interns& interns);
    // The count when it is at hand without a scan: interned and inline strings, heap strings
    // whose cache holds it or that are at most 4 bytes long (counted and cached).
    std::optional<uint64_t> known_char_count(const Interns& interns);
    // The same, counting a long heap text in chunks of 65,536 bytes with the time limit checked
    // before each chunk (texts of 65,536 bytes or more).
    std::expected<uint64_t, RunError> char_count_checked(Heap& heap, const Interns& interns);
    // The byte range of code points [start, end) (end -1: the whole text, start 0).
    std::expected<ByteRange, RunError> char_range_to_bytes(uint64_t start, int64_t end, Heap& heap,
                                                           const Interns& interns);
    // The code-point index of byte offset `byte`, given that byte offset `anchor_byte` is code
    // point `anchor_char` (anchor_byte <= byte, both on code-point boundaries).
    std::expected<uint64_t, RunError> byte_to_char_index(uint64_t byte, uint64_t anchor_char, uint64_t anchor_byte,
                                                         Heap& heap, const Interns& interns);
    // The byte offset of code point `index` (at most the count), for a text of `chars` code
    // points: a long non-ASCII heap text keeps an index of every 64th code point, so a lookup
    // walks at most 63 code points.
    uint64_t byte_offset_of(uint64_t index, uint64_t chars, Heap& heap, const Interns& interns);
    // The value the operand was read from, with one more count for a heap string.
    Value to_value(Heap& heap) const;

private:
    StrArg(Form form, Value v) : form_(form), value_(v) {}
    Str* heap_str() const { return &guard_->data<Str>(); }

    Form form_;
    Value value_;
    std::optional<HeapView> guard_;
};

// The number of code points of a UTF-8 text (bytes that are not continuation bytes).
uint64_t count_code_points(std::string_view text);
// The number of code points of a heap string, from its cache or counted and cached.
uint64_t heap_str_char_count(Str& s);
// Whether every byte is below 0x80.
bool text_is_ascii(std::string_view text);
// The byte offset of code point `index` of a UTF-8 text with `chars` code points, walking from
// the nearer end (or forward from the anchor when one is given).
uint64_t char_to_byte_offset(std::string_view text, uint64_t chars, uint64_t index,
                             std::optional<std::pair<uint64_t, uint64_t>> anchor = std::nullopt);

}  // namespace orvik
