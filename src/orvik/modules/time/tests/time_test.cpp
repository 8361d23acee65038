// The strftime engine, strptime and the time module's broken-down time: the expression goldens
// of time_cases.txt (CPython 3.11 under TZ=UTC, and this system's own answers where it differs
// on purpose; gen_time_cases.py), and the %z reader's lengths and colon rule.
#include <gtest/gtest.h>

#include "orvik/heap/heap.h"
#include "orvik/modules/time/strptime.h"
#include "orvik/testing/expression_cases.h"

namespace orvik {
namespace {

TEST(TimeModule, MatchesCPython) {
    testing::check_expression_goldens(
        "modules/time/tests/data/time_cases.txt",
        "import time\nfrom datetime import date, datetime, timedelta, timezone\nfrom datetime import time as dtime\n");
}

TEST(Strptime, OffsetFieldLengthsAndColons) {
    struct Case {
        const char* text;
        bool matches;
        int32_t offset = 0;
        size_t length = 0, without_seconds = 0;
        bool consistent = true;
    };
    const Case cases[] = {
        {"Z", true, 0, 1, 1},
        {"+0530", true, 19800, 5, 5},
        {"+05:30", true, 19800, 6, 6},
        {"-05:30:15", true, -19815, 9, 6},
        {"-053015", true, -19815, 7, 5},
        {"+05:3015", true, 19815, 8, 6, false},
        {"+0530:15", true, 19815, 8, 5, false},
        {"+05:30:7", true, 19800, 6, 6},
        {"+99:59", true, 359940, 6, 6},
        {"+05", false},
        {"+0560", false},
        {"05:30", false},
        {"", false},
    };
    for (const Case& c : cases) {
        std::optional<OffsetField> o = parse_utc_offset_field(c.text);
        ASSERT_EQ(o.has_value(), c.matches) << c.text;
        if (!o) continue;
        EXPECT_EQ(o->offset_seconds, c.offset) << c.text;
        EXPECT_EQ(o->length, c.length) << c.text;
        EXPECT_EQ(o->length_without_seconds, c.without_seconds) << c.text;
        EXPECT_EQ(o->colons_consistent, c.consistent) << c.text;
    }
}

// The search visits each failed state once: a pathological format stays polynomial, and under a
// small time limit it ends with the limit's error rather than running on.
TEST(Strptime, PathologicalSearchIsBoundedAndStopsAtTheTimeLimit) {
    ResourceTracker tracker;
    const std::string text(400, '1');
    std::string format;
    for (int i = 0; i < 400; ++i) format += "%H";
    std::expected<StrptimeResult, RunError> r = strptime_parse(text, format + "y", {}, tracker);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message().value_or(""), "time data '" + text + "' does not match format '" + format + "y'");
    std::expected<StrptimeResult, RunError> ones = strptime_parse(text, format, {}, tracker);
    ASSERT_TRUE(ones);
    EXPECT_EQ(ones->hour, 1);

    TrackerLimits limits;
    limits.max_feed_duration = Duration{0, 1};
    ResourceTracker limited(limits);
    limited.start_clock();
    std::string big_format;
    for (int i = 0; i < 3000; ++i) big_format += "%H";
    std::expected<StrptimeResult, RunError> stopped = strptime_parse(std::string(3000, '1'), big_format + "y", {}, limited);
    limited.stop_clock();
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error().kind(), RunError::Kind::UncatchableExc);
    EXPECT_EQ(stopped.error().exc_type(), ExcType::TimeoutError);
}

}  // namespace
}  // namespace orvik
