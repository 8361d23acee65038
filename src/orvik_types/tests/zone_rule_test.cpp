#include "orvik_types/zone_rule.h"

#include <gtest/gtest.h>

#include <string>

#include "orvik_types/sandbox_time.h"

namespace {

using namespace orvik::types;

using Kind = ZoneRuleDate::Kind;

TEST(ZoneRule, Parses) {
    struct Case {
        const char* text;
        ZoneRule rule;
    };
    const Case cases[] = {
        {"EST5EDT,M3.2.0,M11.1.0",
         {"EST", -18000, true, "EDT", -14400,
          {Kind::MonthWeekDay, 0, 3, 2, 7200}, {Kind::MonthWeekDay, 0, 11, 1, 7200}}},
        {"CET-1CEST,M3.5.0,M10.5.0/3",
         {"CET", 3600, true, "CEST", 7200,
          {Kind::MonthWeekDay, 0, 3, 5, 7200}, {Kind::MonthWeekDay, 0, 10, 5, 10800}}},
        {"<+1030>-10:30<+11>-11,M10.1.0,M4.1.0",
         {"+1030", 37800, true, "+11", 39600,
          {Kind::MonthWeekDay, 0, 10, 1, 7200}, {Kind::MonthWeekDay, 0, 4, 1, 7200}}},
        {"<-03>3", {"-03", -10800, false, "", 0, {}, {}}},
        {"IST-2IDT,M3.4.4/26,M10.5.0",
         {"IST", 7200, true, "IDT", 10800,
          {Kind::MonthWeekDay, 4, 3, 4, 93600}, {Kind::MonthWeekDay, 0, 10, 5, 7200}}},
        {"<-02>2<-01>,M3.5.0/-1,M10.5.0/0",
         {"-02", -7200, true, "-01", -3600,
          {Kind::MonthWeekDay, 0, 3, 5, -3600}, {Kind::MonthWeekDay, 0, 10, 5, 0}}},
        {"XXX3EDT4,0/0,J365/25",
         {"XXX", -10800, true, "EDT", -14400,
          {Kind::ZeroBased, 0, 0, 0, 0}, {Kind::Julian, 365, 0, 0, 90000}}},
        {"ABC+1:02:03DEF-0:30:15,J60/-167:59:59,300/+167",
         {"ABC", -3723, true, "DEF", 1815,
          {Kind::Julian, 60, 0, 0, -604799}, {Kind::ZeroBased, 300, 0, 0, 601200}}},
    };
    for (const auto& c : cases) {
        auto rule = parse_zone_rule(c.text);
        ASSERT_TRUE(rule.has_value()) << c.text;
        EXPECT_EQ(rule->std_name, c.rule.std_name) << c.text;
        EXPECT_EQ(rule->std_offset, c.rule.std_offset) << c.text;
        EXPECT_EQ(rule->has_dst, c.rule.has_dst) << c.text;
        EXPECT_EQ(rule->dst_name, c.rule.dst_name) << c.text;
        EXPECT_EQ(rule->dst_offset, c.rule.dst_offset) << c.text;
        if (!c.rule.has_dst) continue;
        for (auto [got, want] : {std::pair{rule->start, c.rule.start}, {rule->end, c.rule.end}}) {
            EXPECT_EQ(got.kind, want.kind) << c.text;
            EXPECT_EQ(got.day, want.day) << c.text;
            EXPECT_EQ(got.month, want.month) << c.text;
            EXPECT_EQ(got.week, want.week) << c.text;
            EXPECT_EQ(got.time, want.time) << c.text;
        }
    }
}

TEST(ZoneRule, RefusesMalformed) {
    for (const char* text : {"", "EST", "ES5", "EST", "EST5EDT", "EST5EDT,M3.2.0",
                             "EST5EDT,M13.2.0,M11.1.0", "EST5EDT,M3.6.0,M11.1.0",
                             "EST5EDT,M3.2.7,M11.1.0", "EST5EDT,M3.0.0,M11.1.0",
                             "EST5EDT,J0,J365", "EST5EDT,J1,366", "EST5EDT,M3.2.0/168,M11.1.0",
                             "EST25", "EST5:60", "<+03", "<+3>-3", "<+03>", "EST5EDT,M3.2.0,M11.1.0x",
                             "EST5EDT,M3.2.0,,M11.1.0", "5EST", "EST5 EDT,M3.2.0,M11.1.0"}) {
        EXPECT_FALSE(parse_zone_rule(text).has_value()) << '"' << text << '"';
    }
}

TEST(ZoneRule, Footer) {
    using namespace std::string_literals;
    EXPECT_EQ(zone_file_footer("TZif2\0\n\x01\nEST5EDT,M3.2.0,M11.1.0\n"s),
              "EST5EDT,M3.2.0,M11.1.0");
    EXPECT_EQ(zone_file_footer("TZif3 data\n\n"s), "");
    EXPECT_EQ(zone_file_footer("TZif\0 data\nEST5\n"s), std::nullopt);
    EXPECT_EQ(zone_file_footer("TZif2 data\nEST5"s), std::nullopt);
    EXPECT_EQ(zone_file_footer("JUNK2 data\nEST5\n"s), std::nullopt);
    EXPECT_EQ(zone_file_footer("TZif2\n"s), std::nullopt);
}

// Rules without a zone file: the instants are worked by hand from each rule.
TEST(ZoneRule, Readings) {
    struct Case {
        const char* rule;
        int64_t at;
        ZoneRuleReading reading;
    };
    const Case cases[] = {
        // 2040-03-11 is the second Sunday of March; 02:00 EST is 07:00Z.
        {"EST5EDT,M3.2.0,M11.1.0", 2215062000 - 1, {"EST", -18000, false}},
        {"EST5EDT,M3.2.0,M11.1.0", 2215062000, {"EDT", -14400, true}},
        // All year daylight time: the end at 25:00 of Dec 31 meets the next start.
        {"XXX3EDT4,0/0,J365/25", 2208988800, {"EDT", -14400, true}},
        {"XXX3EDT4,0/0,J365/25", 2208988800 + 200 * 86400, {"EDT", -14400, true}},
        {"XXX3EDT4,0/0,J365/25", 2240611200 - 1, {"EDT", -14400, true}},
        {"XXX3EDT4,0/0,J365/25", 2240611200 + 4 * 3600, {"EDT", -14400, true}},
        {"XXX3EDT4,0/0,J365/25", 2240611200 + 6 * 3600, {"EDT", -14400, true}},
        // J60 is March 1 even in leap 2040 (2040-03-01T00:00Z); 59 counts Feb 29.
        {"AAA0BBB,J60/0,J300/0", 2214172800 - 1, {"AAA", 0, false}},
        {"AAA0BBB,J60/0,J300/0", 2214172800, {"BBB", 3600, true}},
        {"AAA0BBB,59/0,300/0", 2214086400 - 1, {"AAA", 0, false}},
        {"AAA0BBB,59/0,300/0", 2214086400, {"BBB", 3600, true}},
        // A start at -1:00 on the last Sunday of March 2040 (25th) is 23:00 on the 24th.
        {"<-02>2<-01>,M3.5.0/-1,M10.5.0/0", 2216250000 - 1, {"-02", -7200, false}},
        {"<-02>2<-01>,M3.5.0/-1,M10.5.0/0", 2216250000, {"-01", -3600, true}},
        {"<-03>3", 2216163600, {"-03", -10800, false}},
    };
    for (const auto& c : cases) {
        auto rule = parse_zone_rule(c.rule);
        ASSERT_TRUE(rule.has_value()) << c.rule;
        EXPECT_EQ(zone_rule_reading(*rule, c.at), c.reading) << c.rule << " at " << c.at;
    }
}

// Expected values from CPython's zoneinfo over the same database
// (tests/data/zone_rule_cases.py prints these rows).
TEST(ZoneRule, AfterLastTransitionAgreesWithZoneinfo) {
    struct WallCase {
        const char* zone;
        CivilDateTime wall;
        const char* name;
        int32_t offset;
        bool is_dst;
    };
    const WallCase walls[] = {
        {"America/New_York", {2038, 1, 15, 12, 0, 0}, "EST", -18000, false},
        {"America/New_York", {2038, 7, 15, 12, 0, 0}, "EDT", -14400, true},
        {"America/New_York", {2100, 1, 15, 12, 0, 0}, "EST", -18000, false},
        {"America/New_York", {2100, 7, 15, 12, 0, 0}, "EDT", -14400, true},
        {"America/New_York", {9999, 1, 15, 12, 0, 0}, "EST", -18000, false},
        {"America/New_York", {9999, 7, 15, 12, 0, 0}, "EDT", -14400, true},
        {"Europe/Berlin", {2038, 1, 15, 12, 0, 0}, "CET", 3600, false},
        {"Europe/Berlin", {2038, 7, 15, 12, 0, 0}, "CEST", 7200, true},
        {"Europe/Berlin", {2100, 1, 15, 12, 0, 0}, "CET", 3600, false},
        {"Europe/Berlin", {2100, 7, 15, 12, 0, 0}, "CEST", 7200, true},
        {"Europe/Berlin", {9999, 1, 15, 12, 0, 0}, "CET", 3600, false},
        {"Europe/Berlin", {9999, 7, 15, 12, 0, 0}, "CEST", 7200, true},
        {"Australia/Sydney", {2038, 1, 15, 12, 0, 0}, "AEDT", 39600, true},
        {"Australia/Sydney", {2038, 7, 15, 12, 0, 0}, "AEST", 36000, false},
        {"Australia/Sydney", {2100, 1, 15, 12, 0, 0}, "AEDT", 39600, true},
        {"Australia/Sydney", {2100, 7, 15, 12, 0, 0}, "AEST", 36000, false},
        {"Australia/Sydney", {9999, 1, 15, 12, 0, 0}, "AEDT", 39600, true},
        {"Australia/Sydney", {9999, 7, 15, 12, 0, 0}, "AEST", 36000, false},
        {"America/Sao_Paulo", {2038, 1, 15, 12, 0, 0}, "-03", -10800, false},
        {"America/Sao_Paulo", {2038, 7, 15, 12, 0, 0}, "-03", -10800, false},
        {"America/Sao_Paulo", {2100, 1, 15, 12, 0, 0}, "-03", -10800, false},
        {"America/Sao_Paulo", {2100, 7, 15, 12, 0, 0}, "-03", -10800, false},
        {"America/Sao_Paulo", {9999, 1, 15, 12, 0, 0}, "-03", -10800, false},
        {"America/Sao_Paulo", {9999, 7, 15, 12, 0, 0}, "-03", -10800, false},
        {"Australia/Lord_Howe", {2038, 1, 15, 12, 0, 0}, "+11", 39600, true},
        {"Australia/Lord_Howe", {2038, 7, 15, 12, 0, 0}, "+1030", 37800, false},
        {"Australia/Lord_Howe", {2100, 1, 15, 12, 0, 0}, "+11", 39600, true},
        {"Australia/Lord_Howe", {2100, 7, 15, 12, 0, 0}, "+1030", 37800, false},
        {"Australia/Lord_Howe", {9999, 1, 15, 12, 0, 0}, "+11", 39600, true},
        {"Australia/Lord_Howe", {9999, 7, 15, 12, 0, 0}, "+1030", 37800, false},
        {"America/New_York", {2040, 3, 11, 1, 59, 59}, "EST", -18000, false},
        {"America/New_York", {2040, 3, 11, 3, 0, 0}, "EDT", -14400, true},
        {"America/New_York", {2040, 11, 4, 0, 59, 59}, "EDT", -14400, true},
        {"America/New_York", {2040, 11, 4, 1, 30, 0}, "EDT", -14400, true},
        {"America/New_York", {2040, 11, 4, 2, 0, 0}, "EST", -18000, false},
        {"Europe/Berlin", {2040, 3, 25, 1, 59, 59}, "CET", 3600, false},
        {"Europe/Berlin", {2040, 3, 25, 3, 0, 0}, "CEST", 7200, true},
        {"Europe/Berlin", {2040, 10, 28, 2, 30, 0}, "CEST", 7200, true},
        {"Europe/Berlin", {2040, 10, 28, 3, 0, 0}, "CET", 3600, false},
        {"Australia/Sydney", {2040, 4, 1, 2, 30, 0}, "AEDT", 39600, true},
        {"Australia/Sydney", {2040, 4, 1, 3, 0, 0}, "AEST", 36000, false},
        {"Australia/Sydney", {2040, 10, 7, 1, 59, 59}, "AEST", 36000, false},
        {"Australia/Sydney", {2040, 10, 7, 3, 0, 0}, "AEDT", 39600, true},
        {"Australia/Lord_Howe", {2040, 4, 1, 1, 45, 0}, "+11", 39600, true},
        {"Australia/Lord_Howe", {2040, 4, 1, 2, 0, 0}, "+1030", 37800, false},
        {"Australia/Lord_Howe", {2040, 10, 7, 1, 59, 59}, "+1030", 37800, false},
        {"Australia/Lord_Howe", {2040, 10, 7, 2, 30, 0}, "+11", 39600, true},
    };
    for (const auto& c : walls) {
        SandboxTimeZone zone = *zone_from_name(c.zone);
        auto r = zone_reading(zone, c.wall);
        EXPECT_EQ(r, (ZoneReading{std::string(c.name), c.offset, c.is_dst}))
            << c.zone << ' ' << c.wall.year << '-' << int(c.wall.month) << '-' << int(c.wall.day)
            << ' ' << int(c.wall.hour) << ':' << int(c.wall.minute);
    }
    struct InstantCase {
        const char* zone;
        int64_t at;
        CivilDateTime wall;
    };
    const InstantCase instants[] = {
        {"America/New_York", 2147169600, {2038, 1, 15, 7, 0, 0}},
        {"America/New_York", 2162808000, {2038, 7, 15, 8, 0, 0}},
        {"America/New_York", 4103697600, {2100, 1, 15, 7, 0, 0}},
        {"America/New_York", 4119336000, {2100, 7, 15, 8, 0, 0}},
        {"America/New_York", 253372017600, {9999, 1, 15, 7, 0, 0}},
        {"America/New_York", 253387656000, {9999, 7, 15, 8, 0, 0}},
        {"Europe/Berlin", 2147169600, {2038, 1, 15, 13, 0, 0}},
        {"Europe/Berlin", 2162808000, {2038, 7, 15, 14, 0, 0}},
        {"Europe/Berlin", 4103697600, {2100, 1, 15, 13, 0, 0}},
        {"Europe/Berlin", 4119336000, {2100, 7, 15, 14, 0, 0}},
        {"Europe/Berlin", 253372017600, {9999, 1, 15, 13, 0, 0}},
        {"Europe/Berlin", 253387656000, {9999, 7, 15, 14, 0, 0}},
        {"Australia/Sydney", 2147169600, {2038, 1, 15, 23, 0, 0}},
        {"Australia/Sydney", 2162808000, {2038, 7, 15, 22, 0, 0}},
        {"Australia/Sydney", 4103697600, {2100, 1, 15, 23, 0, 0}},
        {"Australia/Sydney", 4119336000, {2100, 7, 15, 22, 0, 0}},
        {"Australia/Sydney", 253372017600, {9999, 1, 15, 23, 0, 0}},
        {"Australia/Sydney", 253387656000, {9999, 7, 15, 22, 0, 0}},
        {"America/Sao_Paulo", 2147169600, {2038, 1, 15, 9, 0, 0}},
        {"America/Sao_Paulo", 2162808000, {2038, 7, 15, 9, 0, 0}},
        {"America/Sao_Paulo", 4103697600, {2100, 1, 15, 9, 0, 0}},
        {"America/Sao_Paulo", 4119336000, {2100, 7, 15, 9, 0, 0}},
        {"America/Sao_Paulo", 253372017600, {9999, 1, 15, 9, 0, 0}},
        {"America/Sao_Paulo", 253387656000, {9999, 7, 15, 9, 0, 0}},
        {"Australia/Lord_Howe", 2147169600, {2038, 1, 15, 23, 0, 0}},
        {"Australia/Lord_Howe", 2162808000, {2038, 7, 15, 22, 30, 0}},
        {"Australia/Lord_Howe", 4103697600, {2100, 1, 15, 23, 0, 0}},
        {"Australia/Lord_Howe", 4119336000, {2100, 7, 15, 22, 30, 0}},
        {"Australia/Lord_Howe", 253372017600, {9999, 1, 15, 23, 0, 0}},
        {"Australia/Lord_Howe", 253387656000, {9999, 7, 15, 22, 30, 0}},
        {"America/New_York", 2215061999, {2040, 3, 11, 1, 59, 59}},
        {"America/New_York", 2215062000, {2040, 3, 11, 3, 0, 0}},
        {"America/New_York", 2235621599, {2040, 11, 4, 1, 59, 59}},
        {"America/New_York", 2235621600, {2040, 11, 4, 1, 0, 0}},
        {"Europe/Berlin", 2216249999, {2040, 3, 25, 1, 59, 59}},
        {"Europe/Berlin", 2216250000, {2040, 3, 25, 3, 0, 0}},
        {"Europe/Berlin", 2234998799, {2040, 10, 28, 2, 59, 59}},
        {"Europe/Berlin", 2234998800, {2040, 10, 28, 2, 0, 0}},
        {"Australia/Sydney", 2216822399, {2040, 4, 1, 2, 59, 59}},
        {"Australia/Sydney", 2216822400, {2040, 4, 1, 2, 0, 0}},
        {"Australia/Sydney", 2233151999, {2040, 10, 7, 1, 59, 59}},
        {"Australia/Sydney", 2233152000, {2040, 10, 7, 3, 0, 0}},
        {"Australia/Lord_Howe", 2216818799, {2040, 4, 1, 1, 59, 59}},
        {"Australia/Lord_Howe", 2216818800, {2040, 4, 1, 1, 30, 0}},
        {"Australia/Lord_Howe", 2233150199, {2040, 10, 7, 1, 59, 59}},
        {"Australia/Lord_Howe", 2233150200, {2040, 10, 7, 2, 30, 0}},
    };
    for (const auto& c : instants) {
        SandboxTimeZone zone = *zone_from_name(c.zone);
        EXPECT_EQ(civil_at_zone({c.at, 0}, zone), c.wall) << c.zone << " at " << c.at;
    }
}

TEST(ZoneRule, YearProbeAndSkippedHour) {
    SandboxTimeZone ny = *zone_from_name("America/New_York");
    auto probe = zone_year_probe(ny, 2038);
    ASSERT_TRUE(probe.has_value());
    EXPECT_EQ(probe->standard, (ZoneReading{"EST", -18000, false}));
    EXPECT_EQ(probe->daylight, (ZoneReading{"EDT", -14400, true}));
    EXPECT_TRUE(probe->has_daylight);
    // A skipped wall time reads as after the change, within the listed years and beyond.
    CivilDateTime skipped_2024{2024, 3, 10, 2, 30, 0, 0};
    CivilDateTime skipped_2040{2040, 3, 11, 2, 30, 0, 0};
    EXPECT_EQ(zone_reading(ny, skipped_2024), (ZoneReading{"EDT", -14400, true}));
    EXPECT_EQ(zone_reading(ny, skipped_2040), zone_reading(ny, skipped_2024));
}

}  // namespace
