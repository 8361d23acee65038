// Plain writes to file descriptors, and the signals the worker sets aside.
#pragma once

#include <string_view>

namespace orvik::platform {

// Writes all of text, retrying partial and interrupted writes. False (errno set) on failure.
bool write_all(int fd, std::string_view text) noexcept;

// A write to a closed pipe then fails with EPIPE instead of ending the process by a signal.
void ignore_sigpipe() noexcept;

}  // namespace orvik::platform
