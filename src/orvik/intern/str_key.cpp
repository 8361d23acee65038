#include "orvik/intern/str_key.h"

#include <cstring>

#include "orvik_platform/panic.h"
#include "orvik_types/unicode.h"

namespace orvik {

InlineStr InlineStr::from_text(std::string_view text) {
    ORVIK_ASSERT(text.size() <= kInlineStrMax);
    InlineStr s;
    bool ascii = true;
    for (unsigned char c : text) ascii &= c < 0x80;
    s.tag = static_cast<uint8_t>(text.size() + (ascii ? 0 : 16));
    std::memcpy(s.bytes.data(), text.data(), text.size());
    return s;
}

InlineStr InlineStr::from_value(Value v) {
    ORVIK_ASSERT(v.is_inline_string());
    InlineStr s;
    s.tag = v.tag();
    std::memcpy(s.bytes.data(), reinterpret_cast<const char*>(&v) + 1, kInlineStrMax);
    return s;
}

std::string_view InlineStr::text() const {
    const std::string_view t(reinterpret_cast<const char*>(bytes.data()), size());
    if (!is_ascii() && !types::is_valid_utf8(t)) [[unlikely]]
        platform::panic("inline string contains valid UTF-8");
    return t;
}

std::string_view StrKey::as_str(const Interns& interns) const {
    switch (rep_.index()) {
        case 0:
            return interns.get_str(std::get<StringId>(rep_));
        case 1:
            return std::get<InlineStr>(rep_).text();
        default:
            return std::get<std::string>(rep_);
    }
}

std::string StrKey::into_string(const Interns& interns) && {
    if (auto* owned = std::get_if<std::string>(&rep_)) return std::move(*owned);
    return std::string(as_str(interns));
}

uint16_t StrKey::static_string_id(const Interns& interns) const {
    if (const auto* id = std::get_if<StringId>(&rep_)) {
        if (id->value <= 128) return static_cast<uint16_t>(id->value);
        return interns.string_entry(*id).static_id();
    }
    return static_string_lookup(as_str(interns));
}

void StrKey::intern_if_known(const Interns& interns) {
    if (is_interned()) return;
    if (auto id = interns.lookup(as_str(interns))) rep_ = *id;
}

}  // namespace orvik
