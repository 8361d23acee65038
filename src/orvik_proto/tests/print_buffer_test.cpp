#include "orvik_proto/worker/print_buffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orvik_proto/tests/recording_sink.h"

namespace {

namespace wire = orvik::proto::wire;
namespace worker = orvik::proto::worker;
using orvik::Duration;
using orvik::proto::testing::RecordingSink;
using worker::PRINT_BUFFER_LIMIT;
using worker::PrintBuffer;

constexpr Duration kLineMode{0, 0};
constexpr Duration kFiveMs{0, 5'000'000};

// The texts of every print response, each chunk as "<stream>:<text>", chunks joined by "|".
std::vector<std::string> sent(const RecordingSink& sink) {
    std::vector<std::string> out;
    for (const auto& chunks : sink.prints) {
        std::string line;
        for (const wire::PrintChunk& c : chunks) {
            if (!line.empty()) line += '|';
            line += std::to_string(c.stream) + ":" + c.text;
        }
        out.push_back(line);
    }
    return out;
}

TEST(PrintBuffer, LineModeSendsEachCompletedLine) {
    struct Case {
        std::vector<std::pair<int32_t, std::string>> writes;
        std::vector<std::string> sent;
        size_t pending;
    };
    const Case cases[] = {
        {{{1, "a\nb\n"}}, {"1:a\n", "1:b\n"}, 0},
        {{{1, "abc"}}, {}, 3},
        {{{1, "ab"}, {1, "c\nd"}}, {"1:abc\n"}, 1},
        // Chunks before the line's own chunk go with it, in order.
        {{{1, "out"}, {2, "err\n"}}, {"1:out|2:err\n"}, 0},
        {{{2, "x\n\ny"}}, {"2:x\n", "2:\n"}, 1},
    };
    for (const Case& c : cases) {
        RecordingSink sink;
        PrintBuffer buffer(kLineMode, sink);
        for (const auto& [stream, text] : c.writes) ASSERT_TRUE(buffer.write(stream, text).has_value());
        EXPECT_EQ(sent(sink), c.sent);
        EXPECT_EQ(buffer.pending(), c.pending);
    }
}

TEST(PrintBuffer, FullBufferLeavesAtOnceWithoutCuttingCharacters) {
    // 10,000 bytes without a newline: 8192 leave, the rest waits.
    RecordingSink sink;
    PrintBuffer buffer(kFiveMs, sink, [] { return uint64_t{0}; });
    ASSERT_TRUE(buffer.write(1, std::string(10'000, 'x')).has_value());
    ASSERT_EQ(sink.prints.size(), 1u);
    EXPECT_EQ(sink.prints[0][0].text.size(), PRINT_BUFFER_LIMIT);
    EXPECT_EQ(buffer.pending(), 10'000 - PRINT_BUFFER_LIMIT);

    // Three-byte characters: 2730 of them fill 8190 bytes; the next one does not fit and the
    // buffer is sent first, so no response ends inside a character.
    std::string euros;
    for (int i = 0; i < 3000; ++i) euros += "\xE2\x82\xAC";
    RecordingSink sink2;
    PrintBuffer buffer2(kFiveMs, sink2, [] { return uint64_t{0}; });
    ASSERT_TRUE(buffer2.write(1, euros).has_value());
    ASSERT_EQ(sink2.prints.size(), 1u);
    EXPECT_EQ(sink2.prints[0][0].text.size(), 8190u);
    EXPECT_EQ(buffer2.pending(), 9000u - 8190u);
    ASSERT_TRUE(buffer2.flush_all().has_value());
    EXPECT_EQ(sink2.prints[0][0].text + sink2.prints[1][0].text, euros);

    // A single character written through the output object is appended whole.
    RecordingSink sink3;
    PrintBuffer buffer3(kFiveMs, sink3, [] { return uint64_t{0}; });
    ASSERT_TRUE(buffer3.write_stdout(std::string(PRINT_BUFFER_LIMIT - 1, 'a')).has_value());
    ASSERT_TRUE(buffer3.write_stdout_char(U'\u00e9').has_value());
    ASSERT_EQ(sink3.prints.size(), 1u);
    EXPECT_EQ(sink3.prints[0][0].text.size(), PRINT_BUFFER_LIMIT + 1);
}

TEST(PrintBuffer, StreamsAlternateInOrder) {
    RecordingSink sink;
    PrintBuffer buffer(kFiveMs, sink, [] { return uint64_t{0}; });
    ASSERT_TRUE(buffer.write_stdout("a").has_value());
    ASSERT_TRUE(buffer.write_stderr("b").has_value());
    ASSERT_TRUE(buffer.write_stderr_char(U'c').has_value());
    ASSERT_TRUE(buffer.write_stdout("d").has_value());
    const std::vector<worker::PendingPrint> expected = {{1, "a"}, {2, "bc"}, {1, "d"}};
    EXPECT_EQ(buffer.chunks(), expected);
    ASSERT_TRUE(buffer.flush_all().has_value());
    EXPECT_EQ(sent(sink), std::vector<std::string>{"1:a|2:bc|1:d"});
}

TEST(PrintBuffer, IntervalCountsFromTheOldestPendingWrite) {
    uint64_t now = 0;
    RecordingSink sink;
    PrintBuffer buffer(kFiveMs, sink, [&now] { return now; });
    ASSERT_TRUE(buffer.write(1, "x\n").has_value());
    now = 4'000'000;
    ASSERT_TRUE(buffer.write(1, "y").has_value());
    EXPECT_TRUE(sink.prints.empty());
    now = 5'000'000;
    ASSERT_TRUE(buffer.write(1, "z").has_value());
    EXPECT_EQ(sent(sink), std::vector<std::string>{"1:x\nyz"});
    // The next write starts a new interval.
    now = 9'000'000;
    ASSERT_TRUE(buffer.write(1, "w").has_value());
    EXPECT_EQ(sink.prints.size(), 1u);
    EXPECT_EQ(buffer.pending(), 1u);
}

// Between writes the machine polls: pending output leaves once its interval has passed since the
// oldest pending write, and not before; line mode leaves nothing to a poll that a write did not
// already send.
TEST(PrintBuffer, PollSendsWhatTheIntervalMadeDue) {
    struct Case {
        Duration interval;
        std::string text;
        std::vector<uint64_t> polls_at;  // ns after the write
        std::vector<std::string> sent;
        size_t pending;
    };
    const Case cases[] = {
        {kFiveMs, "first\n", {1'000'000, 4'999'999}, {}, 6},
        {kFiveMs, "first\n", {4'999'999, 5'000'000}, {"1:first\n"}, 0},
        {kFiveMs, "no newline", {2'000'000'000}, {"1:no newline"}, 0},
        {kFiveMs, "once\n", {6'000'000, 7'000'000, 8'000'000}, {"1:once\n"}, 0},
        {kLineMode, "done\npartial", {1'000'000'000}, {"1:done\n"}, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        uint64_t now = 100;
        RecordingSink sink;
        PrintBuffer buffer(c.interval, sink, [&now] { return now; });
        ASSERT_TRUE(buffer.write(1, c.text).has_value());
        for (uint64_t at : c.polls_at) {
            now = 100 + at;
            ASSERT_TRUE(buffer.poll().has_value());
        }
        EXPECT_EQ(sent(sink), c.sent);
        EXPECT_EQ(buffer.pending(), c.pending);
    }
    // A failed send found by a poll is the same RuntimeError a write would give.
    uint64_t now = 0;
    RecordingSink sink;
    PrintBuffer buffer(kFiveMs, sink, [&now] { return now; });
    ASSERT_TRUE(buffer.write(1, "lost").has_value());
    sink.fail_next = wire::FrameError{wire::FrameError::Io{32}};
    now = 5'000'000;
    auto polled = buffer.poll();
    ASSERT_FALSE(polled.has_value());
    EXPECT_EQ(polled.error().exc_type, orvik::types::ExcType::RuntimeError);
    EXPECT_EQ(polled.error().message.rfind("failed to stream print output: ", 0), 0u) << polled.error().message;
}

TEST(PrintBuffer, FailedSendIsARuntimeError) {
    RecordingSink sink;
    sink.fail_next = wire::FrameError{wire::FrameError::Io{32}};
    PrintBuffer buffer(kLineMode, sink);
    auto written = buffer.write(1, "lost\n");
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error().exc_type, orvik::types::ExcType::RuntimeError);
    EXPECT_EQ(written.error().message.rfind("failed to stream print output: frame I/O error: ", 0), 0u)
        << written.error().message;
    // Nothing is left pending after a failed send, and the next line goes out.
    EXPECT_EQ(buffer.pending(), 0u);
    ASSERT_TRUE(buffer.write(1, "next\n").has_value());
    EXPECT_EQ(sent(sink).back(), "1:next\n");
}

}  // namespace
