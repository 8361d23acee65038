#include "orvik/source/source_map.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include <fmt/format.h>

#include "orvik_platform/panic.h"
#include "ucd/ucd.h"

namespace orvik {

namespace {

constexpr uint32_t kMax32 = 0xFFFF'FFFFu;

bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The number of characters in a run of UTF-8 text: ASCII bytes one by one, otherwise every
// byte that is not a continuation byte.
uint64_t char_count(std::string_view text) {
    uint64_t n = 0;
    size_t i = 0;
    while (i < text.size()) {
        // The fast path: eight ASCII bytes at a time.
        while (i + 8 <= text.size()) {
            uint64_t word;
            std::memcpy(&word, text.data() + i, 8);
            if (word & 0x8080'8080'8080'8080ull) break;
            n += 8;
            i += 8;
        }
        if (i >= text.size()) break;
        n += !is_continuation(static_cast<unsigned char>(text[i]));
        ++i;
    }
    return n;
}

// The leading white space of a line, when the line holds anything else; none otherwise.
std::optional<std::string_view> leading_white_space(std::string_view line) {
    size_t i = 0;
    while (i < line.size()) {
        size_t next = i;
        const char32_t c = ucd::decode_utf8(line, next);
        if (!ucd::latest().is_white_space(c)) return line.substr(0, i);
        i = next;
    }
    return std::nullopt;
}

// The longest common prefix of two texts, compared character by character, in bytes.
size_t common_prefix(std::string_view a, std::string_view b) {
    size_t i = 0;
    while (i < a.size() && i < b.size()) {
        size_t na = i, nb = i;
        const char32_t ca = ucd::decode_utf8(a, na);
        const char32_t cb = ucd::decode_utf8(b, nb);
        if (ca != cb || na != nb) break;
        i = na;
    }
    return i;
}

}  // namespace

SourceMap::SourceMap(std::string_view source) : source_(source) {
    line_starts_.reserve(source.size() / 40 + 1);
    line_starts_.push_back(0);
    if (source.empty()) return;  // an unknown source: one empty line (memchr takes no null text)
    const char* p = source.data();
    const char* end = p + source.size();
    while ((p = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p))))) {
        const uint64_t next = static_cast<uint64_t>(p - source.data()) + 1;
        line_starts_.push_back(next > kMax32 ? kMax32 : static_cast<uint32_t>(next));
        ++p;
    }
}

SourceMap::Location SourceMap::locate(uint32_t offset) const {
    const auto it = std::upper_bound(line_starts_.begin(), line_starts_.end(), offset);
    const uint64_t line_index = static_cast<uint64_t>(it - line_starts_.begin()) - 1;
    size_t clamped = std::min<size_t>(offset, source_.size());
    while (clamped > 0 && clamped < source_.size() &&
           is_continuation(static_cast<unsigned char>(source_[clamped])))
        --clamped;
    const size_t line_start = std::min<size_t>(line_starts_[line_index], clamped);
    const uint64_t column = char_count(source_.substr(line_start, clamped - line_start)) + 1;
    if (line_index >= kMax32) platform::panic("line number exceeds u32");
    return Location{line_index,
                    CodeLoc{static_cast<uint32_t>(line_index + 1),
                            column >= kMax32 ? kMax32 : static_cast<uint32_t>(column)}};
}

std::string_view SourceMap::line_text(uint64_t line_index) const {
    ORVIK_ASSERT(line_index < line_starts_.size());
    const size_t start = std::min<size_t>(line_starts_[line_index], source_.size());
    size_t end = line_index + 1 < line_starts_.size()
                     ? std::min<size_t>(line_starts_[line_index + 1] - 1, source_.size())
                     : source_.size();
    if (end <= start) return {};
    if (source_[end - 1] == '\r') --end;
    return source_.substr(start, end - start);
}

RangeInfo SourceMap::range_info(CodeRange range) {
    const Location start = locate(range.start_byte);
    const Location end = locate(range.end_byte);
    RangeInfo info{start.loc, end.loc, nullptr};
    const uint64_t a = start.line_index;
    const uint64_t b = std::max(end.line_index, a);
    if (a == b) {
        auto& cached = line_cache_[a];
        if (!cached) cached = std::make_shared<const std::string>(line_text(a));
        info.preview = cached;
        return info;
    }

    std::vector<std::string_view> lines;
    if (b - a + 1 > 3) {
        lines = {line_text(a), line_text(b)};
    } else {
        for (uint64_t i = a; i <= b; ++i) lines.push_back(line_text(i));
    }
    std::optional<std::string_view> indent;
    for (std::string_view line : lines) {
        const auto lead = leading_white_space(line);
        if (!lead) continue;
        indent = indent ? indent->substr(0, common_prefix(*indent, *lead)) : *lead;
    }
    const size_t h = indent ? indent->size() : 0;
    auto cut = [&](std::string_view line) -> std::string_view {
        if (line.size() < h) return {};
        if (h < line.size() && is_continuation(static_cast<unsigned char>(line[h]))) return {};
        return line.substr(h);
    };

    std::string preview;
    if (b - a + 1 > 3) {
        preview = fmt::format("{}\n...<{} lines>...\n{}", cut(lines[0]), b - a - 1, cut(lines[1]));
    } else {
        for (size_t i = 0; i < lines.size(); ++i) {
            if (i != 0) preview += '\n';
            preview += cut(lines[i]);
        }
    }
    info.preview = std::make_shared<const std::string>(std::move(preview));
    return info;
}

types::StackFrame frame_at(SourceMap& map, CodeRange range, std::string_view file_name, bool hide_caret,
                           bool hide_frame_name) {
    RangeInfo info = map.range_info(range);
    types::StackFrame frame;
    frame.filename = std::string(file_name);
    frame.start = info.start;
    frame.end = info.end;
    frame.preview_line = std::move(info.preview);
    frame.hide_caret = hide_caret;
    frame.hide_frame_name = hide_frame_name;
    return frame;
}

}  // namespace orvik
