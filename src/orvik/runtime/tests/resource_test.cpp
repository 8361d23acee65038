#include "orvik/runtime/resource.h"

#include <gtest/gtest.h>

#include "orvik/errors/run_error.h"
#include "orvik/heap/heap_data.h"
#include "orvik/testing/heap_fixtures.h"

namespace orvik {
namespace resource_test {

using testing::FakeMemoryMeter;
using testing::ManualClock;

// Limits built field by field.
struct L {
    TrackerLimits l;
    L& max_feed_duration(Duration d) { return l.max_feed_duration = d, *this; }
    L& max_turn_duration(Duration d) { return l.max_turn_duration = d, *this; }
    L& max_memory(std::optional<uint64_t> b) { return l.max_memory = b, *this; }
    L& gc_interval(uint64_t n) { return l.gc_interval = n, *this; }
    L& max_recursion_depth(uint64_t n) { return l.max_recursion_depth = n, *this; }
    L& max_suspensions(uint64_t n) { return l.max_suspensions = n, *this; }
    L& max_total_sleep(Duration d) { return l.max_total_sleep = d, *this; }
    operator TrackerLimits() const { return l; }
};

Duration ms(uint64_t n) { return Duration::from_nanos(n * 1'000'000); }
Duration ns(uint64_t n) { return Duration::from_nanos(n); }

std::string text_of(const std::optional<ResourceError>& e) { return e ? resource_error_text(*e) : "passes"; }

TEST(ResourceTrackerTest, FeedLimitReachedExactlyPassesOneNanosecondMoreFails) {
    ResourceTracker t(L().max_feed_duration(ms(10)));
    ManualClock clock(t);
    t.start_clock();
    ManualClock::now += 10'000'000;
    EXPECT_EQ(text_of(t.check_time()), "passes");
    ManualClock::now += 1;
    EXPECT_EQ(text_of(t.check_time()), "feed time limit exceeded: 10.000001ms > 10ms");
}

TEST(ResourceTrackerTest, TimeLimitTexts) {
    struct Case {
        TrackerLimits limits;
        uint64_t run_ns;
        std::string text;
    };
    const Case cases[] = {
        {L().max_feed_duration(ms(10)), 10'500'000, "feed time limit exceeded: 10.5ms > 10ms"},
        {L().max_turn_duration(ms(10)), 10'500'000, "turn time limit exceeded: 10.5ms > 10ms"},
        // With both limits exceeded the feed limit is named.
        {L().max_feed_duration(ms(20)).max_turn_duration(ms(10)), 30'000'000,
         "feed time limit exceeded: 30ms > 20ms"},
        {L().max_feed_duration(ms(20)).max_turn_duration(ms(10)), 15'000'000,
         "turn time limit exceeded: 15ms > 10ms"},
        {L().max_feed_duration(Duration{1, 0}), 1'500'000'000, "feed time limit exceeded: 1.5s > 1s"},
        {L().max_turn_duration(ns(800)), 12'500, "turn time limit exceeded: 12.5\u00b5s > 800ns"},
        {L().max_feed_duration(ms(10)), 9'000'000, "passes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ResourceTracker t(c.limits);
        ManualClock clock(t);
        t.start_clock();
        ManualClock::now += c.run_ns;
        const auto e = t.check_time();
        EXPECT_EQ(text_of(e), c.text);
        if (e) {
            RunError r = resource_error_into_exception(*e);
            EXPECT_EQ(r.exc_type(), ExcType::TimeoutError);
            EXPECT_FALSE(r.is_catchable());
        }
    }
}

TEST(ResourceTrackerTest, TimeWhileStoppedIsNotCountedAndTurnsAccumulate) {
    ResourceTracker t(L().max_feed_duration(ms(10)));
    ManualClock clock(t);
    t.start_clock();
    ManualClock::now += 6'000'000;
    t.stop_clock();
    t.stop_clock();  // a stopped clock stays as it is
    // The host holds the run for a long time: not counted.
    ManualClock::now += 5'000'000'000;
    EXPECT_EQ(text_of(t.check_time()), "passes");
    EXPECT_EQ(t.feed_elapsed(), ms(6));
    // The resumed turn continues the feed total.
    t.start_clock();
    ManualClock::now += 3'000'000;
    EXPECT_EQ(t.feed_elapsed(), ms(9));
    EXPECT_EQ(t.total_elapsed(), ms(9));
    EXPECT_EQ(text_of(t.check_time()), "passes");
    ManualClock::now += 2'000'000;
    EXPECT_EQ(text_of(t.check_time()), "feed time limit exceeded: 11ms > 10ms");
    t.stop_clock();
    EXPECT_EQ(t.total_execution_time, ms(11));
    EXPECT_EQ(t.feed_execution_time, ms(11));
    EXPECT_EQ(t.turn_execution_time, ms(11));
}

TEST(ResourceTrackerTest, ElapsedNeverDecreasesWithinATurn) {
    ResourceTracker t(L().max_turn_duration(ms(5)));
    ManualClock clock(t);
    t.start_clock();
    ManualClock::now += 4'000'000;
    EXPECT_EQ(t.feed_elapsed(), ms(4));
    ManualClock::now -= 3'000'000;  // a reading behind the last one
    EXPECT_EQ(t.feed_elapsed(), ms(4));
    ManualClock::now -= 10'000'000;  // even before the start
    EXPECT_EQ(t.feed_elapsed(), ms(4));
    t.stop_clock();
    EXPECT_EQ(t.total_execution_time, ms(4));
}

TEST(ResourceTrackerTest, NoTimeLimitReadsNoClock) {
    ResourceTracker t;
    ManualClock clock(t);
    t.start_clock();
    const uint64_t before = ManualClock::readings;
    ManualClock::now += 1'000'000'000'000;
    EXPECT_FALSE(t.check_time().has_value());
    EXPECT_EQ(ManualClock::readings, before);
}

TEST(ResourceTrackerTest, MemoryChecks) {
    FakeMemoryMeter meter;
    struct Case {
        std::optional<uint64_t> limit;
        uint64_t in_use;
        uint64_t extra;
        std::string text;
    };
    const Case cases[] = {
        {std::nullopt, UINT64_MAX, UINT64_MAX, "passes"},
        {1048576, 1048576, 0, "passes"},
        {1048576, 1048577, 0, "memory limit exceeded: 1048577 bytes > 1048576 bytes"},
        {1048576, 1048000, 576, "passes"},
        {1048576, 1048000, 577, "memory limit exceeded: 1048577 bytes > 1048576 bytes"},
        // The need saturates instead of wrapping.
        {1048576, UINT64_MAX - 5, 100, "memory limit exceeded: 18446744073709551615 bytes > 1048576 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        FakeMemoryMeter::in_use = c.in_use;
        ResourceTracker t(L().max_memory(c.limit));
        const auto e = t.check_memory(c.extra);
        EXPECT_EQ(text_of(e), c.text);
        if (e) {
            RunError r = resource_error_into_exception(*e);
            EXPECT_EQ(r.exc_type(), ExcType::MemoryError);
            EXPECT_FALSE(r.is_catchable());
        }
    }
}

TEST(ResourceTrackerTest, VectorGrowthAsk) {
    struct Case {
        uint64_t capacity, needed, bytes;
    };
    const Case cases[] = {
        {0, 1, 64},                                 // at least four slots
        {4, 5, 128},                                // doubling: the whole new buffer
        {10, 100, 1600},                            // the need beats doubling
        {UINT64_MAX / 2 + 1, UINT64_MAX, UINT64_MAX},  // saturates
    };
    for (const Case& c : cases) EXPECT_EQ(ResourceTracker::vector_growth_bytes(c.capacity, c.needed), c.bytes);
    FakeMemoryMeter meter;
    FakeMemoryMeter::in_use = 1000;
    ResourceTracker t(L().max_memory(1128));
    EXPECT_FALSE(t.check_vector_growth(4, 5).has_value());
    EXPECT_EQ(text_of(t.check_vector_growth(4, 6)), "passes");
    EXPECT_EQ(text_of(t.check_vector_growth(5, 6)), "memory limit exceeded: 1160 bytes > 1128 bytes");
}

TEST(ResourceTrackerTest, RecursionLimit) {
    ResourceTracker t;
    EXPECT_EQ(t.recursion_limit(), 1000u);
    EXPECT_FALSE(t.check_recursion(999).has_value());
    EXPECT_TRUE(t.check_recursion(1000).has_value());
    t.recursion_limit_override = 50;
    EXPECT_FALSE(t.check_recursion(49).has_value());
    const auto e = t.check_recursion(50);
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(resource_error_text(*e), "maximum recursion depth exceeded");
    RunError r = resource_error_into_exception(*e);
    EXPECT_EQ(r.exc_type(), ExcType::RecursionError);
    EXPECT_TRUE(r.is_catchable());
}

TEST(ResourceTrackerTest, Tightening) {
    const Duration a = ms(5), b = ms(9);
    struct Case {
        const char* what;
        TrackerLimits mine, other, expected;
    };
    const Case cases[] = {
        {"both absent stay absent", {}, {}, {}},
        {"the present one wins", L().max_feed_duration(a), L().max_turn_duration(b),
         L().max_feed_duration(a).max_turn_duration(b)},
        {"the smaller wins", L().max_feed_duration(b).max_memory(100).max_total_sleep(a),
         L().max_feed_duration(a).max_memory(200).max_total_sleep(b),
         L().max_feed_duration(a).max_memory(100).max_total_sleep(a)},
        {"interval: own against an absent other counts 100000", L().gc_interval(200000), {},
         L().gc_interval(100000)},
        {"interval: own smaller", L().gc_interval(50), L().gc_interval(70), L().gc_interval(50)},
        {"interval: absent own takes the other's, capped", {}, L().gc_interval(300000), L().gc_interval(100000)},
        {"interval: absent own takes a small other", {}, L().gc_interval(7), L().gc_interval(7)},
        {"depth and suspensions", L().max_recursion_depth(500).max_suspensions(9),
         L().max_recursion_depth(800).max_suspensions(3), L().max_recursion_depth(500).max_suspensions(3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TrackerLimits l = c.mine;
        l.tighten(c.other);
        EXPECT_EQ(l, c.expected);
    }
    // The override is lowered to the new depth limit, never raised.
    ResourceTracker t(L().max_recursion_depth(1000));
    t.recursion_limit_override = 900;
    t.tighten(L().max_recursion_depth(300));
    EXPECT_EQ(t.recursion_limit_override, 300u);
    t.recursion_limit_override = 100;
    t.tighten(L().max_recursion_depth(300));
    EXPECT_EQ(t.recursion_limit_override, 100u);
}

TEST(ResourceTrackerTest, EndOfTurnChecks) {
    FakeMemoryMeter meter;
    // Memory is checked before time.
    Heap heap(ResourceTracker(L().max_feed_duration(ms(1)).max_memory(10)));
    ManualClock clock(heap.tracker());
    heap.tracker().start_clock();
    ManualClock::now += 5'000'000;
    heap.tracker().stop_clock();
    FakeMemoryMeter::in_use = 11;
    EXPECT_EQ(text_of(heap.end_of_turn_checks(false)), "memory limit exceeded: 11 bytes > 10 bytes");
    FakeMemoryMeter::in_use = 0;
    EXPECT_EQ(text_of(heap.end_of_turn_checks(false)), "feed time limit exceeded: 5ms > 1ms");

    // A due collection runs inside the clock: its time counts.
    Heap gc(ResourceTracker(L().gc_interval(1)));
    ManualClock gc_clock(gc.tracker());
    testing::released_two_cycle(gc);
    ASSERT_TRUE(gc.collection_due());
    EXPECT_FALSE(gc.end_of_turn_checks(false).has_value());
    EXPECT_EQ(gc.live_count(), 0u);
    EXPECT_FALSE(gc.tracker().clock_running());
}

TEST(ResourceTrackerDeathTest, DurationOverflowStops) {
    EXPECT_DEATH((void)(Duration{UINT64_MAX, 999'999'999} + Duration{0, 1}), "overflow when adding durations");
}

}  // namespace resource_test
}  // namespace orvik
