// The run's limits and clocks, carried by every heap, and the violation of a limit.
//
// The tracker holds the limits, the execution clock with its time totals, and the checks that
// compare a run against the limits: time (feed limit first, then turn limit), memory (the
// counting allocator's bytes in use plus what a caller is about to take) and recursion depth.
// A violation travels as a `ResourceError` until `resource_error_into_exception`
// (run_error.h) turns it into the run's uncatchable TimeoutError or MemoryError, or its catchable
// RecursionError, with the display text of `resource_error_text`.
#pragma once

#include <cstdint>
#include <optional>
#include <variant>

namespace orvik {

// A 64-bit count of whole seconds and a count of nanoseconds below one second.
struct Duration {
    uint64_t secs = 0;
    uint32_t nanos = 0;

    static Duration from_nanos(uint64_t ns) { return {ns / 1'000'000'000u, static_cast<uint32_t>(ns % 1'000'000'000u)}; }
    static Duration from_micros(uint64_t us) { return {us / 1'000'000u, static_cast<uint32_t>((us % 1'000'000u) * 1000u)}; }
    // A sum beyond 2^64 seconds is a broken invariant ("overflow when adding durations").
    friend Duration operator+(Duration a, Duration b) {
        Duration r{a.secs + b.secs, a.nanos + b.nanos};
        bool overflow = r.secs < a.secs;
        if (r.nanos >= 1'000'000'000u) {
            r.nanos -= 1'000'000'000u;
            overflow |= ++r.secs == 0;
        }
        if (overflow) [[unlikely]]
            duration_overflow();
        return r;
    }
    [[noreturn]] static void duration_overflow();
    friend bool operator==(Duration, Duration) = default;
    friend auto operator<=>(Duration, Duration) = default;
};

enum class ExecutionClock : uint8_t { Wall, Cpu };

inline constexpr uint64_t kDefaultGcInterval = 100'000;

inline constexpr uint64_t kDefaultRecursionDepth = 1000;

// a + b, or 2^64 - 1 when the sum does not fit (the byte counts of the memory estimates).
inline constexpr uint64_t saturating_add(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

struct TrackerLimits {
    std::optional<Duration> max_feed_duration;
    std::optional<Duration> max_turn_duration;
    std::optional<uint64_t> max_memory;
    std::optional<uint64_t> gc_interval;
    uint64_t max_recursion_depth = kDefaultRecursionDepth;
    uint64_t max_suspensions = 0;
    std::optional<Duration> max_total_sleep;

    // Makes each limit the stricter of this one and `other` (a loaded snapshot's limits against
    // the session's configured ones): durations and memory the smaller present one; the
    // collection interval the smaller, an absent one counting as 100000 (absent only when both
    // are); recursion depth and suspensions the smaller.
    void tighten(const TrackerLimits& other);
    friend bool operator==(const TrackerLimits&, const TrackerLimits&) = default;
};

enum class TimeLimitKind : uint8_t { Feed, Turn };

// The violation of one limit.
struct ResourceError {
    struct Time {
        Duration limit;
        Duration elapsed;
        TimeLimitKind kind;
    };
    struct Memory {
        uint64_t limit;
        uint64_t used;
    };
    struct Recursion {};
    std::variant<Time, Memory, Recursion> error;
};

// Bytes the process holds above the run's baseline (0 when below it): the counting
// allocator's `memory_in_use`, read by every memory check of the interpreter. Tests may install
// a meter of their own (nullptr restores the allocator's).
using MemoryMeter = uint64_t (*)() noexcept;
void set_memory_meter(MemoryMeter meter) noexcept;
uint64_t memory_in_use() noexcept;

class ResourceTracker {
public:
    ResourceTracker() = default;
    explicit ResourceTracker(TrackerLimits limits) : limits(limits) {}

    ExecutionClock execution_clock = ExecutionClock::Wall;
    TrackerLimits limits;
    Duration total_execution_time;
    Duration feed_execution_time;
    std::optional<uint64_t> recursion_limit_override;
    Duration turn_execution_time;

    uint64_t gc_interval() const { return limits.gc_interval.value_or(kDefaultGcInterval); }
    // Whether the run has a feed or turn time limit; whether it has any limit the periodic
    // check looks at (those and the memory limit).
    bool has_time_limit() const { return limits.max_feed_duration.has_value() || limits.max_turn_duration.has_value(); }
    bool has_checked_limits() const { return limits.max_memory.has_value() || has_time_limit(); }

    // `TrackerLimits::tighten`, then a recursion override above the new depth limit is lowered
    // to it.
    void tighten(const TrackerLimits& other);

    // Starts the turn's clock (called before the machine runs a turn and before the end-of-turn
    // collection); `stop_clock` adds the turn's elapsed time to the total, feed and turn times,
    // and does nothing on a stopped clock.
    void start_clock();
    void stop_clock();
    bool clock_running() const { return running_; }
    // The feed's and the session's execution time, the running turn included.
    Duration feed_elapsed();
    Duration total_elapsed();

    // The time check: feed limit first, then turn limit; a total equal to its limit passes.
    std::optional<ResourceError> check_time();
    // The memory check with `extra` bytes about to be allocated (0: the present state).
    std::optional<ResourceError> check_memory(uint64_t extra = 0) const;
    // Results larger than this are checked against the memory limit before they are built.
    static constexpr uint64_t kLargeResultThreshold = 100'000;
    // The memory check for a result of `size` bytes (callers use it above the threshold).
    std::optional<ResourceError> check_large_result(uint64_t size) const { return check_memory(size); }

    // The vector-growth ask: growing a vector of 16-byte values from capacity `capacity` to hold
    // at least `needed` elements takes a new buffer of max(needed, 2 x capacity, 4) x 16 bytes,
    // saturating, while the old buffer is still held.
    static uint64_t vector_growth_bytes(uint64_t capacity, uint64_t needed);
    // The memory check a full vector makes before it grows.
    std::optional<ResourceError> check_vector_growth(uint64_t capacity, uint64_t needed) const {
        return check_memory(vector_growth_bytes(capacity, needed));
    }

    // The frame-depth limit: the override when present, else `max_recursion_depth`.
    uint64_t recursion_limit() const { return recursion_limit_override.value_or(limits.max_recursion_depth); }
    // The check before a frame is pushed at `depth` frames: at or above the limit it fails.
    std::optional<ResourceError> check_recursion(uint64_t depth) const {
        if (depth >= recursion_limit()) return ResourceError{ResourceError::Recursion{}};
        return std::nullopt;
    }

    // For tests: a clock that reads nanoseconds from a function instead of the monotonic clock.
    using ClockSource = uint64_t (*)();
    void set_clock_source(ClockSource source) { clock_ = source; }

private:
    Duration running_elapsed();

    ClockSource clock_ = nullptr;
    bool running_ = false;
    uint64_t start_ns_ = 0;
    uint64_t elapsed_ns_ = 0;
    // The smallest remaining budget (capped at one millisecond), computed when the clock starts.
    uint64_t budget_ns_ = 1'000'000;
};

}  // namespace orvik
