// Names and string keys as they travel through the interpreter: interned (a `StringId`), short
// enough to live inline (`InlineStr`, up to 15 bytes), or an owned text. The form says nothing
// about the text: one text may arrive in any of the three forms.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "orvik/intern/interns.h"
#include "orvik/runtime/static_strings.h"
#include "orvik/value/value.h"

namespace orvik {

// A text of at most 15 bytes held by value: the length in the low four bits of `tag` (+16 when
// it is not ASCII, as in an inline-string `Value`), the bytes zero-filled beyond it.
struct InlineStr {
    uint8_t tag = 0;
    std::array<uint8_t, kInlineStrMax> bytes{};

    // `text` must be at most 15 bytes.
    static InlineStr from_text(std::string_view text);
    // The text of an inline-string value.
    static InlineStr from_value(Value v);
    size_t size() const { return tag & 0x0F; }
    bool is_ascii() const { return tag < 16; }
    // The text; one that is not UTF-8 is a broken invariant ("inline string contains valid UTF-8").
    std::string_view text() const;
    friend bool operator==(const InlineStr&, const InlineStr&) = default;
};

class StrKey {
public:
    static StrKey interned(StringId id) { return StrKey(Rep(id)); }
    static StrKey inline_str(InlineStr s) { return StrKey(Rep(s)); }
    static StrKey owned(std::string text) { return StrKey(Rep(std::move(text))); }

    bool is_interned() const { return std::holds_alternative<StringId>(rep_); }
    bool is_inline() const { return std::holds_alternative<InlineStr>(rep_); }
    bool is_owned() const { return std::holds_alternative<std::string>(rep_); }
    // The id of an interned key.
    StringId string_id() const { return std::get<StringId>(rep_); }

    // The key's text, borrowed; ids below 129 never touch the interns' storage. No allocation.
    std::string_view as_str(const Interns& interns) const;
    // An owned copy of the text; an owned key gives up its text without copying.
    std::string into_string(const Interns& interns) &&;
    // The static id of the text, or kNoStaticId: interned keys answer from their stored record
    // without hashing, the other forms through `static_string_lookup`.
    uint16_t static_string_id(const Interns& interns) const;
    // The interned form when the interns already hold the text (an owned text is then freed);
    // never adds a string. An interned key stays as it is.
    void intern_if_known(const Interns& interns);

private:
    using Rep = std::variant<StringId, InlineStr, std::string>;
    explicit StrKey(Rep rep) : rep_(std::move(rep)) {}
    Rep rep_;
};

}  // namespace orvik
