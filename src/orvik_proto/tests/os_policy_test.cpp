#include "orvik_proto/wire/os_policy.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "orvik_proto/tests/hex.h"

namespace {

namespace wire = orvik::proto::wire;
namespace types = orvik::types;
namespace policy = orvik::types::policy;
using orvik::proto::testing::hex;

std::string refusal(wire::OsPolicy p) {
    auto converted = wire::os_policy_from_wire(std::move(p));
    return converted ? std::string("accepted") : converted.error().to_string();
}

wire::OsPolicy with_zone(decltype(wire::SandboxTimeZone::zone) zone) {
    wire::OsPolicy p;
    p.timezone.emplace();
    p.timezone->zone = std::move(zone);
    return p;
}

TEST(OsPolicy, EmptyMessageGivesTheDefaultRecord) {
    auto converted = wire::os_policy_from_wire({});
    ASSERT_TRUE(converted);
    EXPECT_EQ(*converted, types::SandboxPolicy{});
    EXPECT_TRUE(std::holds_alternative<policy::System>(converted->datetime));
    const auto& zone = std::get<types::ExplicitZone>(converted->timezone);
    EXPECT_EQ(zone.offset_seconds, 0);
    EXPECT_EQ(zone.name, "UTC");
    EXPECT_EQ(std::get<policy::SystemSleep>(converted->sleep).max, (types::Duration{10, 0}));
    EXPECT_TRUE(std::holds_alternative<policy::System>(converted->random_start));
    EXPECT_TRUE(std::holds_alternative<policy::Zero>(converted->process_time));
}

TEST(OsPolicy, DateTime) {
    wire::OsPolicy p;
    p.datetime.emplace<1>();
    EXPECT_TRUE(std::holds_alternative<policy::System>(wire::os_policy_from_wire(p)->datetime));
    p.datetime.emplace<2>();
    EXPECT_TRUE(std::holds_alternative<policy::CallHost>(wire::os_policy_from_wire(p)->datetime));
    p.datetime.emplace<3>(wire::FixedDateTime{-86400, 999'999});
    EXPECT_EQ(wire::os_policy_from_wire(p)->datetime,
              types::DateTimePolicy(policy::FixedDateTime{-86400, 999'999}));
    p.datetime.emplace<3>(wire::FixedDateTime{0, 1'000'000});
    EXPECT_EQ(refusal(p),
              "invalid value for FixedDateTime.microsecond: 1000000 is not below 1000000");
    // The date-time comes first: an unknown zone in the same message is not reached.
    p.timezone.emplace();
    p.timezone->zone.emplace<2>("Mars/Olympus");
    EXPECT_EQ(refusal(p),
              "invalid value for FixedDateTime.microsecond: 1000000 is not below 1000000");
}

TEST(OsPolicy, UtcZones) {
    for (auto p : {with_zone({}), with_zone(wire::Empty{})}) {
        auto converted = wire::os_policy_from_wire(p);
        ASSERT_TRUE(converted);
        const auto& zone = std::get<types::ExplicitZone>(converted->timezone);
        EXPECT_EQ(zone.offset_seconds, 0);
        EXPECT_EQ(zone.name, "UTC");
    }
}

TEST(OsPolicy, NamedZones) {
    decltype(wire::SandboxTimeZone::zone) paris;
    paris.emplace<2>("Europe/Paris");
    auto converted = wire::os_policy_from_wire(with_zone(paris));
    ASSERT_TRUE(converted);
    const auto& zone = std::get<types::DatabaseZone>(converted->timezone);
    EXPECT_EQ(zone.name, "Europe/Paris");
    ASSERT_NE(zone.zone, nullptr);

    // Names are matched against the database's list of zones only; paths are unknown zones.
    for (std::string name : std::vector<std::string>{"Mars/Olympus", "../../etc/passwd", "/etc/passwd", "europe/paris", "",
                             "Europe/Paris/", std::string(101, 'A')}) {
        decltype(wire::SandboxTimeZone::zone) named;
        named.emplace<2>(name);
        EXPECT_EQ(refusal(with_zone(named)),
                  "invalid value for SandboxTimeZone.named: unknown timezone '" + name + "'");
    }
}

TEST(OsPolicy, FixedZoneOffsets) {
    struct Case {
        int32_t offset;
        std::optional<std::string> name;
        const char* expected;
    };
    const Case cases[] = {
        {-86399, "far west", "accepted"},
        {86399, std::nullopt, "accepted"},
        {0, "", "accepted"},
        {86400, std::nullopt,
         "invalid value for TimeZone.offset_seconds: 86400 is outside the range -86399..=86399"},
        {-86400, "x",
         "invalid value for TimeZone.offset_seconds: -86400 is outside the range -86399..=86399"},
        {std::numeric_limits<int32_t>::min(), std::nullopt,
         "invalid value for TimeZone.offset_seconds: -2147483648 is outside the range "
         "-86399..=86399"},
    };
    for (const Case& c : cases) {
        decltype(wire::SandboxTimeZone::zone) fixed;
        fixed.emplace<3>(wire::TimeZone{c.offset, c.name});
        EXPECT_EQ(refusal(with_zone(fixed)), c.expected) << c.offset;
        if (std::string(c.expected) != "accepted") continue;
        auto converted = wire::os_policy_from_wire(with_zone(fixed));
        const auto& zone = std::get<types::ExplicitZone>(converted->timezone);
        EXPECT_EQ(zone.offset_seconds, c.offset);
        EXPECT_EQ(zone.name, c.name);  // absent stays absent, empty stays empty
    }
}

TEST(OsPolicy, Sleep) {
    struct Case {
        std::optional<wire::SleepMode> mode;
        types::SleepPolicy expected;
    };
    auto mode = [](decltype(wire::SleepMode::mode) m) { return wire::SleepMode{std::move(m)}; };
    decltype(wire::SleepMode::mode) system_default, system_1500000, system_0, call_host, zero;
    system_default.emplace<1>();
    system_1500000.emplace<1>(wire::SystemSleep{1'500'000});
    system_0.emplace<1>(wire::SystemSleep{0});
    call_host.emplace<2>();
    zero.emplace<3>();
    const Case cases[] = {
        {std::nullopt, policy::SystemSleep{{10, 0}}},
        {mode({}), policy::SystemSleep{{10, 0}}},
        {mode(system_default), policy::SystemSleep{{10, 0}}},
        {mode(system_1500000), policy::SystemSleep{{1, 500'000'000}}},
        {mode(system_0), policy::SystemSleep{{0, 0}}},
        {mode(call_host), policy::CallHost{}},
        {mode(zero), policy::Zero{}},
    };
    for (const Case& c : cases) {
        wire::OsPolicy p;
        p.sleep = c.mode;
        EXPECT_EQ(wire::os_policy_from_wire(p)->sleep, c.expected);
    }
    // The largest count keeps its exact whole seconds and remainder.
    wire::OsPolicy p;
    p.sleep = mode(system_default);
    std::get<1>(p.sleep->mode).max_micros = std::numeric_limits<uint64_t>::max();
    EXPECT_EQ(std::get<policy::SystemSleep>(wire::os_policy_from_wire(p)->sleep).max,
              (types::Duration{18'446'744'073'709, 551'615'000}));
}

TEST(OsPolicy, RandomStartAndProcessTime) {
    wire::OsPolicy p;
    p.random_start.emplace<2>();
    p.process_time.emplace<2>();
    auto converted = wire::os_policy_from_wire(p);
    EXPECT_TRUE(std::holds_alternative<policy::CallHost>(converted->random_start));
    EXPECT_TRUE(std::holds_alternative<policy::Elapsed>(converted->process_time));
    p.random_start.emplace<1>();
    p.process_time.emplace<1>();
    converted = wire::os_policy_from_wire(p);
    EXPECT_TRUE(std::holds_alternative<policy::System>(converted->random_start));
    EXPECT_TRUE(std::holds_alternative<policy::Zero>(converted->process_time));

    // A seed's refusal is the policy's refusal, word for word.
    p.random_start.emplace<3>();
    EXPECT_EQ(refusal(p), "missing required field RandomSeed.value");
    std::get<3>(p.random_start).value.emplace<3>("abc");
    EXPECT_EQ(wire::os_policy_from_wire(p)->random_start,
              types::RandomStartPolicy(types::RandomSeed(types::seed::Str{"abc"})));
}

TEST(RandomSeed, IntegersAreLittleEndianTwosComplement) {
    struct Case {
        const char* bytes;
        const char* decimal;
    };
    const Case cases[] = {
        {"", "0"},
        {"00", "0"},
        {"FF", "-1"},
        {"00 01", "256"},
        {"FF FF FF FF", "-1"},
        {"80", "-128"},
        {"7F", "127"},
        {"FF 7F", "32767"},
        {"00 80", "-32768"},
        {"00 00 80", "-8388608"},
        {"01 00 00 00 00 00 00 00 00", "1"},
        {"00 00 00 00 00 00 00 00 01", "18446744073709551616"},
        {"00 00 00 00 00 00 00 00 FF", "-18446744073709551616"},
        {"FF FF FF FF FF FF FF FF 7F", "2361183241434822606847"},
    };
    for (const Case& c : cases) {
        wire::RandomSeed s;
        s.value.emplace<1>(hex(c.bytes));
        auto converted = wire::random_seed_from_wire(s);
        ASSERT_TRUE(converted) << c.bytes;
        EXPECT_EQ(std::get<types::seed::Int>(*converted).value.to_decimal(), c.decimal)
            << c.bytes;
    }
}

TEST(RandomSeed, OtherArms) {
    wire::RandomSeed s;
    EXPECT_EQ(wire::random_seed_from_wire(s).error().to_string(),
              "missing required field RandomSeed.value");

    struct FloatCase {
        double value;
        const char* expected;
    };
    const FloatCase floats[] = {
        {std::nan(""), "invalid value for RandomSeed.float: NaN is not finite"},
        {-std::nan(""), "invalid value for RandomSeed.float: NaN is not finite"},
        {INFINITY, "invalid value for RandomSeed.float: inf is not finite"},
        {-INFINITY, "invalid value for RandomSeed.float: -inf is not finite"},
        {0.5, "accepted"},
        {-0.0, "accepted"},
        {std::numeric_limits<double>::max(), "accepted"},
    };
    for (const FloatCase& c : floats) {
        s.value.emplace<2>(c.value);
        auto converted = wire::random_seed_from_wire(s);
        EXPECT_EQ(converted ? std::string("accepted") : converted.error().to_string(), c.expected);
        if (converted) {
            EXPECT_EQ(std::bit_cast<uint64_t>(std::get<types::seed::Float>(*converted).value),
                      std::bit_cast<uint64_t>(c.value));
        }
    }

    s.value.emplace<3>("seed text");
    EXPECT_EQ(wire::random_seed_from_wire(s), types::RandomSeed(types::seed::Str{"seed text"}));
    s.value.emplace<4>(hex("00 FF 80"));
    EXPECT_EQ(wire::random_seed_from_wire(s),
              types::RandomSeed(types::seed::Bytes{std::string("\x00\xFF\x80", 3)}));
}

}  // namespace
