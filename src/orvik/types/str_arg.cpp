#include "orvik/types/str_arg.h"

#include <algorithm>
#include <cstring>

#include "orvik/strings/utf8_walk.h"
#include "orvik/types/str_value.h"

namespace orvik {

namespace {

constexpr size_t kChunk = 65'536;

// The byte offset `k` code points after `b` (a code-point start).
size_t advance_chars(std::string_view text, size_t b, uint64_t k) { return utf8_advance(text.data(), text.size(), b, k); }

uint64_t count_span(std::string_view text) { return utf8_count(text.data(), text.size()); }

// The count of a long text in chunks, with the time limit checked before each.
std::expected<uint64_t, RunError> count_checked(std::string_view text, Heap& heap) {
    if (text.size() < kChunk) return count_span(text);
    uint64_t n = 0;
    for (size_t pos = 0; pos < text.size(); pos += kChunk) {
        if (std::optional<ResourceError> e = heap.tracker().check_time())
            return std::unexpected(resource_error_into_exception(*e));
        n += count_span(text.substr(pos, kChunk));
    }
    return n;
}

}  // namespace

uint64_t count_code_points(std::string_view text) { return count_span(text); }

bool text_is_ascii(std::string_view text) {
    size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        uint64_t w;
        std::memcpy(&w, text.data() + i, 8);
        if (w & 0x8080808080808080ull) return false;
    }
    for (; i < text.size(); ++i)
        if (static_cast<unsigned char>(text[i]) >= 0x80) return false;
    return true;
}

uint64_t char_to_byte_offset(std::string_view text, uint64_t chars, uint64_t index,
                             std::optional<std::pair<uint64_t, uint64_t>> anchor) {
    if (index >= chars) return text.size();
    uint64_t c = 0;
    size_t b = 0;
    if (anchor && anchor->first <= index) {
        c = anchor->first;
        b = anchor->second;
    } else if (chars - index < index) {
        // Backwards from the end.
        return text.size() - utf8_tail_offset(text.data(), text.size(), chars - index);
    }
    return advance_chars(text, b, index - c);
}

std::optional<StrArg> StrArg::from_value(const Value& v, Heap& heap) {
    if (v.is(ValueKind::InternString)) return StrArg(Form::Interned, v);
    if (v.is_inline_string()) return StrArg(Form::Inline, v);
    if (v.is_ref()) {
        HeapView view = heap.view(v);
        if (view.kind() != HeapKind::Str) return std::nullopt;
        StrArg a(Form::Heap, v);
        a.guard_.emplace(std::move(view));
        return a;
    }
    return std::nullopt;
}

std::string_view StrArg::as_str(const Interns& interns) const {
    switch (form_) {
        case Form::Interned:
            return interns.get_str(value_.string_id());
        case Form::Inline:
            return value_.inline_text();
        case Form::Heap:
            return heap_str()->text;
    }
    ORVIK_UNREACHABLE("a str operand has one of three forms");
}

namespace {

// The cache word of a counted heap text.
uint64_t count_cache(uint64_t length, uint64_t chars) {
    if (chars >= 2) return chars;
    return length == chars ? 0 : 1;
}

// Whether a long text is all ASCII, scanned in chunks with the time limit checked before each.
std::expected<bool, RunError> ascii_checked(std::string_view text, Heap& heap) {
    if (text.size() < kChunk) return text_is_ascii(text);
    for (size_t pos = 0; pos < text.size(); pos += kChunk) {
        if (std::optional<ResourceError> e = heap.tracker().check_time())
            return std::unexpected(resource_error_into_exception(*e));
        if (!text_is_ascii(text.substr(pos, kChunk))) return false;
    }
    return true;
}

}  // namespace

bool StrArg::is_ascii(const Interns& interns) {
    switch (form_) {
        case Form::Interned:
            return value_.string_id().index() <= kEmptyStringId.index() || text_is_ascii(as_str(interns));
        case Form::Inline:
            return value_.inline_is_ascii();
        case Form::Heap: {
            Str* s = heap_str();
            if (s->char_count_cache == 1) return false;
            if (s->char_count_cache >= 2) return s->char_count_cache == s->text.size();
            if (!text_is_ascii(s->text)) {
                s->char_count_cache = 1;
                return false;
            }
            s->char_count_cache = s->text.size() == 1 ? 0 : s->text.size();
            return true;
        }
    }
    ORVIK_UNREACHABLE("a str operand has one of three forms");
}

uint64_t heap_str_char_count(Str& s) {
    if (s.char_count_cache >= 2) return s.char_count_cache;
    const uint64_t n = count_span(s.text);
    s.char_count_cache = count_cache(s.text.size(), n);
    return n;
}

uint64_t StrArg::char_count(const Interns& interns) {
    if (form_ == Form::Inline && value_.inline_is_ascii()) return value_.inline_text().size();
    if (form_ == Form::Heap) return heap_str_char_count(*heap_str());
    return count_span(as_str(interns));
}

std::optional<uint64_t> StrArg::known_char_count(const Interns& interns) {
    if (form_ != Form::Heap) return char_count(interns);
    Str* s = heap_str();
    if (s->char_count_cache >= 2) return s->char_count_cache;
    if (s->text.size() <= 4) return char_count(interns);
    return std::nullopt;
}

std::expected<uint64_t, RunError> StrArg::char_count_checked(Heap& heap, const Interns& interns) {
    if (form_ != Form::Heap) return char_count(interns);
    Str* s = heap_str();
    if (s->char_count_cache >= 2) return s->char_count_cache;
    std::expected<uint64_t, RunError> n = count_checked(s->text, heap);
    if (n) s->char_count_cache = count_cache(s->text.size(), *n);
    return n;
}

namespace {

constexpr uint64_t kIndexStep = 64;
constexpr uint64_t kIndexFrom = 1024;  // texts shorter than this are walked

}  // namespace

uint64_t StrArg::byte_offset_of(uint64_t index, uint64_t chars, Heap& heap, const Interns& interns) {
    const std::string_view text = as_str(interns);
    if (index >= chars) return text.size();
    if (form_ != Form::Heap || text.size() < kIndexFrom || text.size() > UINT32_MAX || chars == text.size())
        return char_to_byte_offset(text, chars, index);
    Str* s = heap_str();
    if (!s->char_index) {
        const uint64_t entries = chars / kIndexStep + 1;
        if (heap.tracker().check_memory(entries * sizeof(uint32_t))) return char_to_byte_offset(text, chars, index);
        auto built = std::make_unique<std::vector<uint32_t>>();
        built->reserve(entries);
        for (size_t b = 0; b < text.size(); b = advance_chars(text, b, kIndexStep))
            built->push_back(static_cast<uint32_t>(b));
        s->char_index = std::move(built);
    }
    return advance_chars(text, (*s->char_index)[index / kIndexStep], index % kIndexStep);
}

std::expected<ByteRange, RunError> StrArg::char_range_to_bytes(uint64_t start, int64_t end, Heap& heap,
                                                               const Interns& interns) {
    const std::string_view text = as_str(interns);
    if (end < 0) return ByteRange{0, 0, text.size()};
    std::expected<uint64_t, RunError> n = char_count_checked(heap, interns);
    if (!n) return std::unexpected(std::move(n.error()));
    const uint64_t e = static_cast<uint64_t>(end);
    if (*n == text.size()) return ByteRange{start, start, e};
    const uint64_t byte_start = byte_offset_of(start, *n, heap, interns);
    const bool from_anchor = e - start <= std::min<uint64_t>(std::min(e, *n - e), kIndexStep);
    const uint64_t byte_end = from_anchor ? char_to_byte_offset(text, *n, e, std::pair(start, byte_start))
                                          : byte_offset_of(e, *n, heap, interns);
    return ByteRange{start, byte_start, byte_end};
}

std::expected<uint64_t, RunError> StrArg::byte_to_char_index(uint64_t byte, uint64_t anchor_char,
                                                             uint64_t anchor_byte, Heap& heap,
                                                             const Interns& interns) {
    if (byte == anchor_byte) return anchor_char;
    const std::string_view text = as_str(interns);
    if (form_ == Form::Heap && heap_str()->char_count_cache == 0) {
        std::expected<bool, RunError> ascii = ascii_checked(text, heap);
        if (!ascii) return std::unexpected(std::move(ascii.error()));
        Str* s = heap_str();
        s->char_count_cache = *ascii ? (text.size() == 1 ? 0 : text.size()) : 1;
        if (*ascii) return byte;
    } else if (is_ascii(interns)) {
        return byte;
    }
    const uint64_t after = text.size() - byte;
    const uint64_t before = byte - anchor_byte;
    if (after < before) {
        if (std::optional<uint64_t> total = known_char_count(interns)) {
            std::expected<uint64_t, RunError> tail = count_checked(text.substr(byte), heap);
            if (!tail) return std::unexpected(std::move(tail.error()));
            return *total - *tail;
        }
    }
    std::expected<uint64_t, RunError> span = count_checked(text.substr(anchor_byte, before), heap);
    if (!span) return std::unexpected(std::move(span.error()));
    return anchor_char + *span;
}

Value StrArg::to_value(Heap& heap) const { return clone_value(value_, heap); }

}  // namespace orvik
