// Clocks and the system random source.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace orvik::platform {

// Nanoseconds of a monotonic clock with an arbitrary origin.
uint64_t monotonic_ns() noexcept;

// Wall-clock time as seconds and nanoseconds since the Unix epoch.
struct WallTime {
    int64_t seconds;
    uint32_t nanos;
};
WallTime wall_clock_now() noexcept;

// Fills out with bytes from the operating system's random source. Panics if the source fails:
// the worker cannot keep its promises about seeds and hash keys without it.
void system_random(std::span<std::byte> out) noexcept;
// The same, reporting a failing source as false so that the caller can stop with its own text.
bool try_system_random(std::span<std::byte> out) noexcept;

}  // namespace orvik::platform
