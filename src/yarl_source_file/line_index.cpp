#include "yarl_source_file/line_index.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "orvik_platform/panic.h"

namespace yarl::source_file {

namespace {

// Stops the worker unless `offset` lies inside `text` on a character boundary.
void check_slice_point(std::string_view text, size_t offset) {
    if (offset > text.size())
        orvik::platform::panic(fmt::format("byte index {} is out of bounds of a text of {} bytes", offset, text.size()));
    if (offset < text.size() && (static_cast<unsigned char>(text[offset]) & 0xC0) == 0x80)
        orvik::platform::panic(fmt::format("byte index {} is not a char boundary", offset));
}

}  // namespace

OneBasedIndex OneBasedIndex::new_checked(size_t n) {
    ORVIK_ASSERT_MSG(n != 0, "a one-based index is never zero");
    return OneBasedIndex(n);
}

LineIndex::LineIndex() : LineIndex(build(std::string_view())) {}

LineIndex LineIndex::build(std::string_view text) {
    ORVIK_ASSERT_MSG(text.size() <= UINT32_MAX, "assertion failed: u32::try_from(bytes.len()).is_ok()");
    auto inner = std::make_shared<Inner>();
    if (text.size() >= 88) inner->line_starts.reserve(text.size() / 88);
    inner->line_starts.push_back(TextSize(0));
    const unsigned char* data = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    unsigned char high = 0;
    for (size_t p = 0; p < n; ++p) {
        const unsigned char c = data[p];
        high |= c;
        if (c > '\r') continue;
        if (c == '\n' || (c == '\r' && !(p + 1 < n && data[p + 1] == '\n')))
            inner->line_starts.push_back(TextSize(static_cast<uint32_t>(p + 1)));
    }
    inner->kind = (high & 0x80) ? TextKind::Utf8 : TextKind::Ascii;
    return LineIndex(std::move(inner));
}

OneBasedIndex LineIndex::row_of(TextSize offset) const {
    const std::vector<TextSize>& starts = inner_->line_starts;
    auto it = std::lower_bound(starts.begin(), starts.end(), offset);
    const size_t i = static_cast<size_t>(it - starts.begin());
    if (it != starts.end() && *it == offset) return OneBasedIndex::from_zero_indexed(i);
    return OneBasedIndex::new_checked(i);
}

TextSize LineIndex::row_start(OneBasedIndex row, std::string_view text) const {
    const std::vector<TextSize>& starts = inner_->line_starts;
    const size_t r = row.to_zero_indexed();
    if (r == starts.size()) return TextSize::of(text);
    if (r > starts.size())
        orvik::platform::panic(fmt::format("index out of bounds: the len is {} but the index is {}", starts.size(), r));
    return starts[r];
}

TextRange LineIndex::row_range(OneBasedIndex row, std::string_view text) const {
    const std::vector<TextSize>& starts = inner_->line_starts;
    const size_t r = row.to_zero_indexed();
    if (r == starts.size()) return TextRange::empty(TextSize::of(text));
    if (r > starts.size())
        orvik::platform::panic(fmt::format("index out of bounds: the len is {} but the index is {}", starts.size(), r));
    const TextSize end = r + 1 < starts.size() ? starts[r + 1] : TextSize::of(text);
    return TextRange(starts[r], end);
}

RowColumn LineIndex::position_of(TextSize offset, std::string_view text, ColumnUnit unit) const {
    const OneBasedIndex row = row_of(offset);
    const TextSize start = row_start(row, text);
    ORVIK_ASSERT(start.raw <= offset.raw);
    const size_t len = offset.raw - start.raw;
    if (inner_->kind == TextKind::Ascii || unit == ColumnUnit::Utf8Bytes)
        return RowColumn{row, OneBasedIndex::from_zero_indexed(len)};
    check_slice_point(text, start.raw);
    check_slice_point(text, offset.raw);
    const std::string_view stretch = text.substr(start.raw, len);
    size_t units = 0;
    if (unit == ColumnUnit::Characters) {
        units = count_characters(stretch);
    } else {
        for (unsigned char b : stretch) {
            if (b < 0x80 || (b >= 0xC0 && b <= 0xEF)) units += 1;
            else if (b >= 0xF0) units += 2;
        }
    }
    return RowColumn{row, OneBasedIndex::from_zero_indexed(units)};
}

size_t LineIndex::heap_size() const { return 32 + 4 * inner_->line_starts.capacity(); }

bool LineIndex::operator==(const LineIndex& other) const {
    return inner_ == other.inner_ ||
           (inner_->kind == other.inner_->kind && inner_->line_starts == other.inner_->line_starts);
}

size_t count_characters(std::string_view bytes) {
    const char* p = bytes.data();
    size_t n = bytes.size();
    size_t continuation = 0;
    if (n >= 32) {
        while (n >= 8) {
            uint64_t w;
            std::memcpy(&w, p, 8);
            // A continuation byte is 10xxxxxx: bit 7 set and bit 6 clear.
            continuation += static_cast<size_t>(std::popcount(w & ~(w << 1) & 0x8080808080808080ULL));
            p += 8;
            n -= 8;
        }
    }
    for (size_t i = 0; i < n; ++i) continuation += (static_cast<unsigned char>(p[i]) & 0xC0) == 0x80;
    return bytes.size() - continuation;
}

}  // namespace yarl::source_file
