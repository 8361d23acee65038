// A text buffer whose growth is checked against the run's memory limit before memory is taken:
// percent formatting, strftime and the fill of wide fields build their results in it, so that a
// huge width fails with the sandbox's MemoryError instead of exhausting the worker.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "orvik/errors/run_error.h"
#include "orvik/runtime/resource.h"

namespace orvik {

class LimitedTextBuffer {
public:
    // Fails when the limit cannot hold `capacity` more bytes (or it does not fit a signed 64-bit
    // size); otherwise reserves it.
    static std::expected<LimitedTextBuffer, ResourceError> with_capacity(uint64_t capacity, ResourceTracker& tracker);

    // Appends; the checked capacity grows to max(2 * capacity, needed), checked first.
    std::optional<ResourceError> push_str(std::string_view text) { return push_bytes(text); }
    std::optional<ResourceError> push_bytes(std::string_view bytes);
    // The character's UTF-8 encoding.
    std::optional<ResourceError> push_char(char32_t c);
    // `count` copies of the character, in chunks of at most 4096 characters, each checked for its
    // bytes; the time limits are checked before every 64th chunk (chunk indexes 63, 127, ...).
    std::optional<ResourceError> fill(char32_t c, uint64_t count);

    // The writers formatting code uses: a refused write records its error, and once an error is
    // recorded every later write is refused at once. They return false when refused.
    bool write_char(char32_t c);
    bool write_str(std::string_view text);
    const std::optional<ResourceError>& error() const { return error_; }

    // The text, or the recorded error as the run's error (uncatchable MemoryError or
    // TimeoutError).
    std::expected<std::string, RunError> finish() &&;

    std::string_view text() const { return bytes_; }
    uint64_t checked_capacity() const { return checked_; }

private:
    LimitedTextBuffer(uint64_t capacity, ResourceTracker& tracker) : checked_(capacity), tracker_(&tracker) {}
    std::optional<ResourceError> grow_for(uint64_t n);

    std::string bytes_;
    uint64_t checked_ = 0;
    ResourceTracker* tracker_;
    std::optional<ResourceError> error_;
};

}  // namespace orvik
