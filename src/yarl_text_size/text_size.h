// Byte offsets and half-open byte ranges into source text.
//
// Offsets are unsigned 32-bit: the front end refuses texts of 4 GiB or more, so every offset
// into an accepted text fits.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

#include "orvik_platform/panic.h"

namespace yarl {

struct TextSize {
    uint32_t raw = 0;

    constexpr TextSize() = default;
    constexpr explicit TextSize(uint32_t value) : raw(value) {}

    // The length of a text, which must be below 4 GiB.
    static TextSize of(std::string_view text) {
        ORVIK_ASSERT(text.size() <= UINT32_MAX);
        return TextSize(static_cast<uint32_t>(text.size()));
    }

    constexpr auto operator<=>(const TextSize&) const = default;
    constexpr TextSize operator+(TextSize other) const { return TextSize(raw + other.raw); }
    constexpr TextSize operator-(TextSize other) const { return TextSize(raw - other.raw); }
    constexpr TextSize& operator+=(TextSize other) {
        raw += other.raw;
        return *this;
    }
    constexpr TextSize& operator-=(TextSize other) {
        raw -= other.raw;
        return *this;
    }
};

class TextRange {
public:
    constexpr TextRange() = default;
    TextRange(TextSize start, TextSize end) : start_(start), end_(end) {
        ORVIK_ASSERT(start.raw <= end.raw);
    }
    static TextRange at(TextSize offset, TextSize len) { return TextRange(offset, offset + len); }
    static TextRange empty(TextSize offset) { return TextRange(offset, offset); }
    static TextRange up_to(TextSize end) { return TextRange(TextSize(), end); }

    constexpr TextSize start() const { return start_; }
    constexpr TextSize end() const { return end_; }
    constexpr TextSize len() const { return TextSize(end_.raw - start_.raw); }
    constexpr bool is_empty() const { return start_ == end_; }

    // Half-open: the end offset is not inside.
    constexpr bool contains(TextSize offset) const { return start_ <= offset && offset < end_; }
    // Both ends count: an empty range at a node's last offset lies inside the node.
    constexpr bool contains_inclusive(TextSize offset) const {
        return start_ <= offset && offset <= end_;
    }
    constexpr bool contains_range(TextRange other) const {
        return start_ <= other.start_ && other.end_ <= end_;
    }
    TextRange cover(TextRange other) const {
        return TextRange(start_ < other.start_ ? start_ : other.start_,
                         end_ > other.end_ ? end_ : other.end_);
    }
    TextRange add_start(TextSize amount) const { return TextRange(start_ + amount, end_); }
    TextRange sub_end(TextSize amount) const { return TextRange(start_, end_ - amount); }
    TextRange operator+(TextSize offset) const {
        return TextRange(start_ + offset, end_ + offset);
    }

    std::string_view slice(std::string_view text) const {
        return text.substr(start_.raw, end_.raw - start_.raw);
    }

    constexpr bool operator==(const TextRange&) const = default;

private:
    TextSize start_;
    TextSize end_;
};

// Debug form "start..end".
std::string to_debug_string(TextRange range);

}  // namespace yarl
