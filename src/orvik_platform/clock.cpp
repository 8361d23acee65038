#include "orvik_platform/clock.h"

#include <sys/random.h>
#include <time.h>

#include <cerrno>

#include "orvik_platform/panic.h"

namespace orvik::platform {

uint64_t monotonic_ns() noexcept {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1'000'000'000u + static_cast<uint64_t>(ts.tv_nsec);
}

WallTime wall_clock_now() noexcept {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return WallTime{static_cast<int64_t>(ts.tv_sec), static_cast<uint32_t>(ts.tv_nsec)};
}

bool try_system_random(std::span<std::byte> out) noexcept {
    size_t done = 0;
    while (done < out.size()) {
        ssize_t n = getrandom(out.data() + done, out.size() - done, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

void system_random(std::span<std::byte> out) noexcept {
    if (!try_system_random(out)) ORVIK_UNREACHABLE("the system random source failed (errno {})", errno);
}

}  // namespace orvik::platform
