#include "orvik_types/sandbox_time.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

using namespace orvik::types;

CivilDateTime civil(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return {y,
            static_cast<uint8_t>(mo),
            static_cast<uint8_t>(d),
            static_cast<uint8_t>(h),
            static_cast<uint8_t>(mi),
            static_cast<uint8_t>(s),
            0};
}

TEST(ClockNow, Policies) {
    EXPECT_EQ(clock_now({ClockPolicy::Kind::Unavailable}), std::nullopt);
    EXPECT_EQ(clock_now({ClockPolicy::Kind::Fixed, 0, 1'000'000}), std::nullopt);
    EXPECT_EQ(clock_now({ClockPolicy::Kind::Fixed, 253402300800, 0}), std::nullopt);
    auto last = clock_now({ClockPolicy::Kind::Fixed, 253402300799, 999'999});
    ASSERT_TRUE(last.has_value());
    CivilDateTime expected = civil(9999, 12, 31, 23, 59, 59);
    expected.nanosecond = 999'999'000;
    EXPECT_EQ(*last, expected);
    EXPECT_EQ(clock_now({ClockPolicy::Kind::Fixed, -62135596800, 0}), civil(1, 1, 1));
    EXPECT_EQ(clock_now({ClockPolicy::Kind::Fixed, -62135596801, 0}), std::nullopt);
    EXPECT_EQ(clock_now({ClockPolicy::Kind::Fixed, 1709251200, 0}), civil(2024, 3, 1));
    auto real = clock_now({ClockPolicy::Kind::Real});
    ASSERT_TRUE(real.has_value());
    EXPECT_GE(real->year, 2024);
}

TEST(Zones, FromName) {
    auto berlin = zone_from_name("Europe/Berlin");
    ASSERT_TRUE(berlin.has_value());
    EXPECT_EQ(berlin->name, "Europe/Berlin");
    EXPECT_EQ(zone_from_name("UTC")->name, "UTC");
    EXPECT_EQ(zone_from_name("Etc/UTC")->name, "UTC");
    for (std::string bad : std::vector<std::string>{
             "Europe/../UTC", std::string(101, 'a'), "../../etc/passwd", "/etc/passwd",
             "Europe//Berlin", "No/Such_Zone", "Europe/Berlin ", ""}) {
        auto refused = zone_from_name(bad);
        ASSERT_FALSE(refused.has_value()) << bad;
        EXPECT_EQ(refused.error(), bad);
    }
    EXPECT_EQ(timezone_from_owned_name("Asia/Kolkata")->name, "Asia/Kolkata");
}

// Expected readings: CPython 3.11 zoneinfo over the same database, for 2024.
TEST(Zones, YearProbesAgreeWithZoneinfo) {
    struct Case {
        const char* zone;
        ZoneReading standard, daylight;
        bool has_daylight;
    };
    const Case cases[] = {
        {"Europe/Berlin", {"CET", 3600, false}, {"CEST", 7200, true}, true},
        {"Australia/Sydney", {"AEST", 36000, false}, {"AEDT", 39600, true}, true},
        {"America/St_Johns", {"NST", -12600, false}, {"NDT", -9000, true}, true},
        {"America/New_York", {"EST", -18000, false}, {"EDT", -14400, true}, true},
        {"UTC", {"UTC", 0, false}, {"UTC", 0, false}, false},
        {"Asia/Kolkata", {"IST", 19800, false}, {"IST", 19800, false}, false},
    };
    for (const auto& c : cases) {
        SandboxTimeZone zone = *zone_from_name(c.zone);
        auto probe = zone_year_probe(zone, 2024);
        ASSERT_TRUE(probe.has_value()) << c.zone;
        EXPECT_EQ(probe->standard, c.standard) << c.zone;
        EXPECT_EQ(probe->daylight, c.daylight) << c.zone;
        EXPECT_EQ(probe->has_daylight, c.has_daylight) << c.zone;
    }
    SandboxTimeZone berlin = *zone_from_name("Europe/Berlin");
    EXPECT_EQ(zone_year_probe(berlin, std::nullopt), std::nullopt);
    EXPECT_EQ(zone_year_probe(berlin, 40000), std::nullopt);
    EXPECT_EQ(zone_year_probe(berlin, 10000), std::nullopt);
    SandboxTimeZone fixed = ExplicitZone{-3600, "X"};
    auto explicit_probe = zone_year_probe(fixed, std::nullopt);
    ASSERT_TRUE(explicit_probe.has_value());
    EXPECT_EQ(explicit_probe->daylight, (ZoneReading{"X", -3600, false}));
    EXPECT_FALSE(explicit_probe->has_daylight);
}

TEST(Zones, CivilAtZoneAndReadings) {
    SandboxTimeZone ny = *zone_from_name("America/New_York");
    // 2024-07-01T12:00:00Z is 08:00 EDT.
    EXPECT_EQ(civil_at_zone({1719835200, 5}, ny), ([] {
                  CivilDateTime c = civil(2024, 7, 1, 8);
                  c.nanosecond = 5;
                  return c;
              })());
    SandboxTimeZone fixed = ExplicitZone{19800, std::nullopt};
    EXPECT_EQ(civil_at_zone({0, 0}, fixed), civil(1970, 1, 1, 5, 30));
    EXPECT_EQ(civil_at_zone({253402300799, 0}, fixed), std::nullopt);
    EXPECT_EQ(zone_reading(fixed, civil(2024, 1, 1)), (ZoneReading{std::nullopt, 19800, false}));
    EXPECT_EQ(zone_reading(ny, civil(2024, 1, 15, 12)), (ZoneReading{"EST", -18000, false}));
    // Far outside the database's span the reading is clamped, not refused.
    EXPECT_EQ(zone_reading(ny, civil(9999, 12, 31)).name, "EST");
}

TEST(Durations, FromFloatSeconds) {
    struct Case {
        double x;
        Duration d;
    };
    // Expected values: Fraction(x) split and rounded half-even with CPython.
    const Case cases[] = {
        {1.5, {1, 500'000'000}},
        {0.1, {0, 100'000'000}},
        {0.9999999999, {1, 0}},
        {1e-10, {0, 0}},
        {-0.0, {0, 0}},
        {0.0, {0, 0}},
        {9223372036.854774, {9223372036, 854774475}},
        {2.5e-9, {0, 3}},
        {3.5e-9, {0, 3}},
        {1234.0000000005, {1234, 0}},
        {5e-324, {0, 0}},
    };
    for (const auto& c : cases) {
        auto d = duration_from_secs_f64(c.x);
        ASSERT_TRUE(d.has_value()) << c.x;
        EXPECT_EQ(*d, c.d) << c.x;
    }
    constexpr double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(duration_from_secs_f64(-1e-9).error(), DurationError::Negative);
    EXPECT_EQ(duration_from_secs_f64(-1e12).error(), DurationError::TooLarge);
    EXPECT_EQ(duration_from_secs_f64(inf).error(), DurationError::TooLarge);
    EXPECT_EQ(duration_from_secs_f64(-inf).error(), DurationError::TooLarge);
    EXPECT_EQ(duration_from_secs_f64(std::numeric_limits<double>::quiet_NaN()).error(),
              DurationError::NotANumber);
    EXPECT_EQ(duration_from_secs_f64(9223372036.854776).error(), DurationError::TooLarge);
}

TEST(Durations, CivilSteps) {
    EXPECT_EQ(datetime_add_seconds(civil(9999, 12, 31, 23, 59, 59), 1), std::nullopt);
    EXPECT_EQ(datetime_add_seconds(civil(1, 1, 1), -1), std::nullopt);
    EXPECT_EQ(datetime_add_seconds(civil(2024, 2, 28, 23), 3600), civil(2024, 2, 29));
    CivilDateTime with_nanos = civil(2023, 12, 31, 23, 59, 59);
    with_nanos.nanosecond = 7;
    CivilDateTime moved = civil(2024, 1, 1, 0, 0, 0);
    moved.nanosecond = 7;
    EXPECT_EQ(datetime_add_seconds(with_nanos, 1), moved);
    EXPECT_EQ(datetime_add_seconds(civil(2024, 3, 1), INT32_MIN), civil(1956, 2, 11, 20, 45, 52));
}

}  // namespace
