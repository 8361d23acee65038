#include "orvik/runtime/resource.h"

#include <algorithm>

#include "orvik_alloc/alloc.h"
#include "orvik_platform/clock.h"
#include "orvik_platform/panic.h"

namespace orvik {

namespace {
MemoryMeter g_meter = nullptr;

uint64_t to_nanos(Duration d) {
    // Saturates: a limit beyond 584 years is no limit in practice.
    if (d.secs >= UINT64_MAX / 1'000'000'000u) return UINT64_MAX;
    return d.secs * 1'000'000'000u + d.nanos;
}
}  // namespace

void Duration::duration_overflow() { platform::panic("overflow when adding durations"); }

void TrackerLimits::tighten(const TrackerLimits& other) {
    auto smaller = [](auto& mine, const auto& theirs) {
        if (theirs && (!mine || *theirs < *mine)) mine = theirs;
    };
    smaller(max_memory, other.max_memory);
    smaller(max_feed_duration, other.max_feed_duration);
    smaller(max_turn_duration, other.max_turn_duration);
    smaller(max_total_sleep, other.max_total_sleep);
    if (gc_interval)
        gc_interval = std::min(*gc_interval, other.gc_interval.value_or(kDefaultGcInterval));
    else if (other.gc_interval)
        gc_interval = std::min(*other.gc_interval, kDefaultGcInterval);
    max_recursion_depth = std::min(max_recursion_depth, other.max_recursion_depth);
    max_suspensions = std::min(max_suspensions, other.max_suspensions);
}

void ResourceTracker::tighten(const TrackerLimits& other) {
    limits.tighten(other);
    if (recursion_limit_override && *recursion_limit_override > limits.max_recursion_depth)
        recursion_limit_override = limits.max_recursion_depth;
}

uint64_t ResourceTracker::vector_growth_bytes(uint64_t capacity, uint64_t needed) {
    const uint64_t doubled = capacity > UINT64_MAX / 2 ? UINT64_MAX : capacity * 2;
    const uint64_t target = std::max({needed, doubled, uint64_t{4}});
    // The whole new buffer: the old one is held until its values are copied over.
    return target > UINT64_MAX / 16 ? UINT64_MAX : target * 16;
}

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

Duration ResourceTracker::feed_elapsed() { return feed_execution_time + running_elapsed(); }
Duration ResourceTracker::total_elapsed() { return total_execution_time + running_elapsed(); }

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
