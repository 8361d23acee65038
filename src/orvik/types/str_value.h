// String values in their three forms: interned (empty and one-byte texts, and compiled names),
// inline (2 to 15 bytes) and heap `Str` objects (longer).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "orvik/heap/heap.h"
#include "orvik/intern/interns.h"
#include "orvik/value/value.h"

namespace orvik {

// What a maker of a str knows of its text: not all ASCII, all ASCII, or nothing (computed or
// left unknown). A given hint is trusted.
enum class AsciiHint : uint8_t { No = 0, Yes = 1, Compute = 2 };

// The value of a text: the empty text is StringId 128, a one-byte text the StringId of its
// byte, a text of up to 15 bytes an inline string, a longer one a new heap string (a `Ref`)
// whose code-point cache the hint sets (Yes: the length, No: 1, Compute: nothing known).
Value str_value_from_slice(std::string_view text, Heap& heap, AsciiHint hint = AsciiHint::Compute);
// The same for an owned text, which becomes the heap string's text when it is 16 bytes or longer.
Value str_value_from_string(std::string&& text, Heap& heap, AsciiHint hint = AsciiHint::Compute);
// The same for a text whose code-point count is known.
Value str_value_from_counted(std::string&& text, uint64_t chars, Heap& heap);
// A text of 16 bytes or more, or one whose form must be a heap string whatever its length.
Value str_value_from_string_uninterned(std::string&& text, Heap& heap);

// The text of a str value in any form, or none when the value is not a str. Borrowed: it lives
// as long as the value (and, for an interned id, the interns).
std::optional<std::string_view> str_value_text(const Value& value, Heap& heap, const Interns& interns);

// The string hash of a str value whose text is `text` (as `str_value_text` gave it): an interned
// string's cached hash, a heap string's cached hash (computed and kept on first use), else the
// hash of the text.
uint64_t str_value_hash(const Value& value, std::string_view text, const Interns& interns);

// The string hash of the interned string `id`: a static string's fixed hash, else the one the
// interns keep.
inline uint64_t interned_str_hash(StringId id, const Interns& interns) {
    return id.index() <= kEmptyStringId.index() ? StringId::static_hash(id.value) : interns.string_entry(id).hash();
}

}  // namespace orvik
