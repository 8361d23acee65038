#include "orvik/resource.h"

#include <algorithm>

#include "orvik_alloc/alloc.h"
#include "orvik_platform/clock.h"

namespace orvik {

namespace {
MemoryMeter g_meter = nullptr;

uint64_t to_nanos(Duration d) {
    // Saturates: a limit beyond 584 years is no limit in practice.
    if (d.secs >= UINT64_MAX / 1'000'000'000u) return UINT64_MAX;
    return d.secs * 1'000'000'000u + d.nanos;
}
}  // namespace

void set_memory_meter(MemoryMeter meter) noexcept { g_meter = meter; }

uint64_t memory_in_use() noexcept { return g_meter ? g_meter() : alloc::memory_in_use(); }

Duration ResourceTracker::running_elapsed() {
    if (!running_) return {};
    const uint64_t now = clock_ ? clock_() : platform::monotonic_ns();
    const uint64_t since = now > start_ns_ ? now - start_ns_ : 0;
    elapsed_ns_ = std::max(elapsed_ns_, since);
    return Duration::from_nanos(elapsed_ns_);
}

void ResourceTracker::start_clock() {
    uint64_t budget = 1'000'000;
    auto remaining = [&](const std::optional<Duration>& limit, Duration spent) {
        if (!limit) return;
        const uint64_t l = to_nanos(*limit), s = to_nanos(spent);
        budget = std::min(budget, l > s ? l - s : 0);
    };
    remaining(limits.max_feed_duration, feed_execution_time);
    remaining(limits.max_turn_duration, turn_execution_time);
    budget_ns_ = budget;
    start_ns_ = clock_ ? clock_() : platform::monotonic_ns();
    elapsed_ns_ = 0;
    running_ = true;
}

void ResourceTracker::stop_clock() {
    if (!running_) return;
    const Duration elapsed = running_elapsed();
    running_ = false;
    total_execution_time = total_execution_time + elapsed;
    feed_execution_time = feed_execution_time + elapsed;
    turn_execution_time = turn_execution_time + elapsed;
}

std::optional<ResourceError> ResourceTracker::check_time() {
    if (!limits.max_feed_duration && !limits.max_turn_duration) return std::nullopt;
    const Duration running = running_elapsed();
    if (limits.max_feed_duration) {
        const Duration total = feed_execution_time + running;
        if (total > *limits.max_feed_duration)
            return ResourceError{ResourceError::Time{*limits.max_feed_duration, total, TimeLimitKind::Feed}};
    }
    if (limits.max_turn_duration) {
        const Duration total = turn_execution_time + running;
        if (total > *limits.max_turn_duration)
            return ResourceError{ResourceError::Time{*limits.max_turn_duration, total, TimeLimitKind::Turn}};
    }
    return std::nullopt;
}

std::optional<ResourceError> ResourceTracker::check_memory(uint64_t extra) const {
    if (!limits.max_memory) return std::nullopt;
    const uint64_t used = memory_in_use();
    const uint64_t need = used > UINT64_MAX - extra ? UINT64_MAX : used + extra;
    if (need > *limits.max_memory) return ResourceError{ResourceError::Memory{*limits.max_memory, need}};
    return std::nullopt;
}

}  // namespace orvik
