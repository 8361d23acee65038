// The run's limits and clocks, carried by every heap, and the violation of a limit.
//
// This holds what the heap and the collector read (the limits, the execution clock, the time
// check and the memory check). The display texts of `ResourceError`, tightening the limits on a
// snapshot load and the conversion into a Python exception belong with the runtime support
// code, which builds on these records.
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
    friend Duration operator+(Duration a, Duration b) {
        Duration r{a.secs + b.secs, a.nanos + b.nanos};
        if (r.nanos >= 1'000'000'000u) {
            r.nanos -= 1'000'000'000u;
            ++r.secs;
        }
        return r;
    }
    friend bool operator==(Duration, Duration) = default;
    friend auto operator<=>(Duration, Duration) = default;
};

enum class ExecutionClock : uint8_t { Wall, Cpu };

inline constexpr uint64_t kDefaultGcInterval = 100'000;

struct TrackerLimits {
    std::optional<Duration> max_feed_duration;
    std::optional<Duration> max_turn_duration;
    std::optional<uint64_t> max_memory;
    std::optional<uint64_t> gc_interval;
    uint64_t max_recursion_depth = 1000;
    uint64_t max_suspensions = 0;
    std::optional<Duration> max_total_sleep;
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

    void start_clock();
    void stop_clock();
    bool clock_running() const { return running_; }

    // The time check: feed limit first, then turn limit; a total equal to its limit passes.
    std::optional<ResourceError> check_time();
    // The memory check with `extra` bytes about to be allocated (0: the present state).
    std::optional<ResourceError> check_memory(uint64_t extra = 0) const;
    // Results larger than this are checked against the memory limit before they are built.
    static constexpr uint64_t kLargeResultThreshold = 100'000;
    // The memory check for a result of `size` bytes (callers use it above the threshold).
    std::optional<ResourceError> check_large_result(uint64_t size) const { return check_memory(size); }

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
