#include "orvik/runtime/limited_text.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <utility>

#include "orvik/testing/heap_fixtures.h"

namespace orvik {
namespace {

using testing::FakeMemoryMeter;

const ResourceError::Memory* memory_error(const std::optional<ResourceError>& e) {
    return e ? std::get_if<ResourceError::Memory>(&e->error) : nullptr;
}

TEST(LimitedTextBufferTest, GrowsToTheNeedThenDoubles) {
    ResourceTracker tracker;
    auto buffer = LimitedTextBuffer::with_capacity(0, tracker);
    ASSERT_TRUE(buffer);
    EXPECT_EQ(buffer->checked_capacity(), 0u);
    EXPECT_FALSE(buffer->push_str("abc"));
    EXPECT_EQ(buffer->checked_capacity(), 3u);  // twice 0 is 0: the need wins
    EXPECT_FALSE(buffer->push_char(U'\u00e9'));
    EXPECT_EQ(buffer->checked_capacity(), 6u);
    EXPECT_FALSE(buffer->push_char(U'\u20ac'));
    EXPECT_FALSE(buffer->push_char(U'\U0001F600'));
    EXPECT_FALSE(buffer->push_bytes(std::string_view("\0z", 2)));
    EXPECT_EQ(buffer->checked_capacity(), 24u);  // max(2 * 12, 14)
    EXPECT_EQ(buffer->text(), std::string_view("abc\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\0z", 14));
    EXPECT_FALSE(buffer->fill('-', 0));
    EXPECT_EQ(std::move(*buffer).finish().value(), std::string_view("abc\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\0z", 14));
}

TEST(LimitedTextBufferTest, AHugeFillFailsBeforeTheMemoryIsTaken) {
    FakeMemoryMeter meter;
    ResourceTracker tracker;
    tracker.limits.max_memory = 1'000'000;
    auto buffer = LimitedTextBuffer::with_capacity(0, tracker);
    ASSERT_TRUE(buffer);
    const std::optional<ResourceError> e = buffer->fill(' ', 2'000'000);
    const ResourceError::Memory* m = memory_error(e);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->limit, 1'000'000u);
    // The doubling from 2^19 to 2^20 bytes asks for a new buffer of 2^20 bytes beside the old one:
    // refused with nothing taken.
    EXPECT_EQ(m->used, 1'048'576u);
    EXPECT_EQ(buffer->text().size(), 524'288u);
    EXPECT_EQ(buffer->checked_capacity(), 524'288u);
}

TEST(LimitedTextBufferTest, FillRepeatsWholeCharacters) {
    ResourceTracker tracker;
    for (const auto& [c, utf8] : {std::pair{U'-', std::string_view("-")}, {U'\u00e9', "\xc3\xa9"},
                                  {U'\u20ac', "\xe2\x82\xac"}, {U'\U0001F600', "\xf0\x9f\x98\x80"}}) {
        auto buffer = LimitedTextBuffer::with_capacity(1, tracker);
        ASSERT_TRUE(buffer);
        ASSERT_FALSE(buffer->push_char(U'<'));
        ASSERT_FALSE(buffer->fill(c, 4097));  // one full chunk and one of a single character
        ASSERT_FALSE(buffer->push_char(U'>'));
        std::string expected = "<";
        for (int i = 0; i < 4097; ++i) expected += utf8;
        expected += ">";
        EXPECT_EQ(buffer->text(), expected) << static_cast<uint32_t>(c);
    }
}

TEST(LimitedTextBufferTest, CreationIsChecked) {
    FakeMemoryMeter meter;
    FakeMemoryMeter::in_use = 600;
    ResourceTracker tracker;
    tracker.limits.max_memory = 1000;
    EXPECT_TRUE(LimitedTextBuffer::with_capacity(400, tracker));
    const auto refused = LimitedTextBuffer::with_capacity(401, tracker);
    ASSERT_FALSE(refused);
    EXPECT_EQ(memory_error(refused.error())->used, 1001u);

    ResourceTracker unlimited;
    const auto huge = LimitedTextBuffer::with_capacity(uint64_t{1} << 63, unlimited);
    ASSERT_FALSE(huge);
    EXPECT_EQ(memory_error(huge.error())->limit, static_cast<uint64_t>(std::numeric_limits<int64_t>::max()));
    EXPECT_EQ(memory_error(huge.error())->used, uint64_t{1} << 63);
}

TEST(LimitedTextBufferTest, WritersRecordTheFirstRefusal) {
    FakeMemoryMeter meter;
    ResourceTracker tracker;
    tracker.limits.max_memory = 8;
    auto buffer = LimitedTextBuffer::with_capacity(4, tracker);
    ASSERT_TRUE(buffer);
    EXPECT_TRUE(buffer->write_str("abcd"));
    EXPECT_FALSE(buffer->write_str("efghijklm"));  // a new buffer of 13 bytes
    ASSERT_TRUE(buffer->error());
    // Once an error is recorded every write is refused, even one that would fit.
    EXPECT_FALSE(buffer->write_char(U'x'));
    EXPECT_EQ(buffer->text(), "abcd");
    auto result = std::move(*buffer).finish();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind(), RunError::Kind::UncatchableExc);
    EXPECT_EQ(result.error().exc_type(), ExcType::MemoryError);
    EXPECT_EQ(result.error().message(), "memory limit exceeded: 13 bytes > 8 bytes");
}

TEST(LimitedTextBufferTest, FillChecksTheTimeBeforeEverySixtyFourthChunk) {
    ResourceTracker tracker;
    testing::ManualClock clock(tracker, 1'000'000);
    tracker.limits.max_turn_duration = Duration::from_nanos(1000);
    tracker.start_clock();
    testing::ManualClock::now += 5000;  // past the limit
    testing::ManualClock::readings = 0;

    auto small = LimitedTextBuffer::with_capacity(0, tracker);
    EXPECT_FALSE(small->fill('x', 63 * 4096));  // 63 chunks: no check
    EXPECT_EQ(testing::ManualClock::readings, 0u);
    // Chunks count characters, not bytes: 63 chunks of a three-byte character are still no check.
    auto wide = LimitedTextBuffer::with_capacity(0, tracker);
    EXPECT_FALSE(wide->fill(U'\u20ac', 63 * 4096));
    EXPECT_EQ(testing::ManualClock::readings, 0u);
    EXPECT_EQ(wide->text().size(), 3u * 63u * 4096u);

    auto big = LimitedTextBuffer::with_capacity(0, tracker);
    const std::optional<ResourceError> e = big->fill('x', 64 * 4096);
    ASSERT_TRUE(e);
    EXPECT_TRUE(std::holds_alternative<ResourceError::Time>(e->error));
    EXPECT_EQ(big->text().size(), 63u * 4096u);
    tracker.stop_clock();
}

}  // namespace
}  // namespace orvik
