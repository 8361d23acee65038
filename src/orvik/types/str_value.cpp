#include "orvik/types/str_value.h"

#include "orvik/types/str.h"

namespace orvik {

namespace {

uint64_t cache_from_hint(uint64_t length, AsciiHint hint) {
    switch (hint) {
        case AsciiHint::Yes: return length;
        case AsciiHint::No: return 1;
        case AsciiHint::Compute: return 0;
    }
    return 0;
}

// The cache word of a counted text (a count of one code point is not stored).
uint64_t cache_from_count(uint64_t length, uint64_t chars) {
    if (chars >= 2) return chars;
    return length == chars ? 0 : 1;
}

}  // namespace

Value str_value_from_slice(std::string_view text, Heap& heap, AsciiHint hint) {
    if (text.empty()) return Value::intern_string(kEmptyStringId);
    if (text.size() == 1) return Value::intern_string(StringId(static_cast<unsigned char>(text[0])));
    if (text.size() <= kInlineStrMax) return Value::inline_string(text);
    return heap.allocate_value(Str{StrText(text), 0, cache_from_hint(text.size(), hint), {}});
}

Value str_value_from_string(std::string&& text, Heap& heap, AsciiHint hint) {
    if (text.size() <= kInlineStrMax) return str_value_from_slice(text, heap, hint);
    const uint64_t cache = cache_from_hint(text.size(), hint);
    return heap.allocate_value(Str{std::move(text), 0, cache, {}});
}

Value str_value_from_counted(std::string&& text, uint64_t chars, Heap& heap) {
    if (text.size() <= kInlineStrMax) return str_value_from_slice(text, heap);
    const uint64_t cache = cache_from_count(text.size(), chars);
    return heap.allocate_value(Str{std::move(text), 0, cache, {}});
}

Value str_value_from_string_uninterned(std::string&& text, Heap& heap) {
    if (text.size() >= 2 && text.size() <= kInlineStrMax) return Value::inline_string(text);
    return heap.allocate_value(Str{std::move(text), 0, 0, {}});
}

std::optional<std::string_view> str_value_text(const Value& value, Heap& heap, const Interns& interns) {
    if (value.is_inline_string()) return value.inline_text();
    if (value.is(ValueKind::InternString)) return interns.get_str(value.string_id());
    if (value.is_ref()) {
        HeapEntry* e = value.entry();
        if (e->vacant()) [[unlikely]]
            heap.view(value);  // reports the freed slot
        if (const Str* s = e->data_if<Str>()) return std::string_view(s->text);
    }
    return std::nullopt;
}

uint64_t str_value_hash(const Value& value, std::string_view text, const Interns& interns) {
    if (value.is(ValueKind::InternString)) return interned_str_hash(value.string_id(), interns);
    if (value.is_ref()) {
        if (Str* s = value.entry()->data_if<Str>()) {
            if (s->hash == 0) s->hash = string_hash(s->text);
            return s->hash;
        }
    }
    return string_hash(text);
}

}  // namespace orvik
