#include "orvik/runtime/limited_text.h"

#include <algorithm>
#include <limits>

#include "orvik_types/unicode.h"

namespace orvik {

namespace {

constexpr uint64_t kMaxSize = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
constexpr uint64_t kFillChunk = 4096;
constexpr uint64_t kChunksPerTimeCheck = 64;

ResourceError too_large(uint64_t size) { return ResourceError{ResourceError::Memory{kMaxSize, size}}; }

}  // namespace

std::expected<LimitedTextBuffer, ResourceError> LimitedTextBuffer::with_capacity(uint64_t capacity,
                                                                               ResourceTracker& tracker) {
    if (std::optional<ResourceError> e = tracker.check_memory(capacity)) return std::unexpected(std::move(*e));
    if (capacity > kMaxSize) return std::unexpected(too_large(capacity));
    LimitedTextBuffer buffer(capacity, tracker);
    buffer.bytes_.reserve(capacity);
    return buffer;
}

std::optional<ResourceError> LimitedTextBuffer::grow_for(uint64_t n) {
    const uint64_t needed = saturating_add(bytes_.size(), n);
    if (needed <= checked_) return std::nullopt;
    const uint64_t doubled = checked_ > UINT64_MAX / 2 ? UINT64_MAX : checked_ * 2;
    const uint64_t capacity = std::max(doubled, needed);
    // The new buffer is checked whole, before any memory is taken: while the string reallocates it
    // holds the new buffer beside the old one, which the memory meter already sees.
    if (std::optional<ResourceError> e = tracker_->check_memory(capacity)) return e;
    if (capacity > kMaxSize) return too_large(capacity);
    checked_ = capacity;
    return std::nullopt;
}

std::optional<ResourceError> LimitedTextBuffer::push_bytes(std::string_view bytes) {
    if (std::optional<ResourceError> e = grow_for(bytes.size())) return e;
    bytes_.append(bytes);
    return std::nullopt;
}

std::optional<ResourceError> LimitedTextBuffer::push_char(char32_t c) {
    char buf[4];
    return push_bytes(std::string_view(buf, types::encode_utf8(c, buf)));
}

std::optional<ResourceError> LimitedTextBuffer::fill(char32_t c, uint64_t count) {
    char buf[4];
    const size_t width = types::encode_utf8(c, buf);
    // One chunk of at most kFillChunk characters, built once and appended as often as needed.
    std::string chunk;
    uint64_t chunks = 0;
    while (count > 0) {
        if (chunks % kChunksPerTimeCheck == kChunksPerTimeCheck - 1)
            if (std::optional<ResourceError> e = tracker_->check_time()) return e;
        const uint64_t n = std::min(count, kFillChunk);
        if (std::optional<ResourceError> e = grow_for(n * width)) return e;
        if (width == 1) {
            bytes_.append(n, buf[0]);
        } else {
            if (chunk.empty())
                for (uint64_t i = 0; i < std::min(count, kFillChunk); ++i) chunk.append(buf, width);
            bytes_.append(chunk.data(), n * width);
        }
        count -= n;
        ++chunks;
    }
    return std::nullopt;
}

bool LimitedTextBuffer::write_char(char32_t c) {
    if (error_) return false;
    error_ = push_char(c);
    return !error_;
}

bool LimitedTextBuffer::write_str(std::string_view text) {
    if (error_) return false;
    error_ = push_str(text);
    return !error_;
}

std::expected<std::string, RunError> LimitedTextBuffer::finish() && {
    if (error_) return std::unexpected(resource_error_into_exception(*error_));
    return std::move(bytes_);
}

}  // namespace orvik
