#include "orvik_proto/wire/frame.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>

#include "orvik_platform/io.h"
#include "orvik_proto/tests/hex.h"

namespace orvik::proto::wire {
namespace {

using testing::hex;
using testing::to_hex;

// A pipe whose write end is fed from a thread, so that inputs larger than the pipe work.
struct Input {
    explicit Input(std::vector<uint8_t> data) {
        int fds[2];
        EXPECT_EQ(::pipe(fds), 0);
        read_fd = fds[0];
        writer = std::thread([fd = fds[1], data = std::move(data)] {
            platform::write_all(
                fd, std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
            ::close(fd);
        });
    }
    ~Input() {
        writer.join();
        ::close(read_fd);
    }
    int read_fd;
    std::thread writer;
};

std::vector<uint8_t> framed(const std::vector<uint8_t>& body) {
    std::vector<uint8_t> out(4 + body.size());
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<uint8_t>(body.size() >> (8 * i));
    std::copy(body.begin(), body.end(), out.begin() + 4);
    return out;
}

std::string error_text(const std::expected<std::optional<ClientRequest>, FrameError>& r) {
    return r ? "no error" : r.error().to_string();
}

TEST(FrameReader, ReadsFramesUntilTheInputEnds) {
    // A body larger than the read buffer goes straight into place.
    std::vector<uint8_t> big_feed = hex("1A 84 80 04 0A 80 80 04");
    big_feed.resize(big_feed.size() + 65536, 'p');
    auto data = testing::concat(framed({}), framed(hex("52 00")));
    data = testing::concat(data, framed(big_feed));
    data = testing::concat(data, framed(hex("62 00")));
    Input input(data);
    FrameReader reader(input.read_fd);

    auto first = reader.next();
    ASSERT_TRUE(first && *first);
    EXPECT_EQ((*first)->kind.index(), 0u);
    auto second = reader.next();
    ASSERT_TRUE(second && *second);
    EXPECT_EQ((*second)->kind.index(), ClientRequest::kind_index<Shutdown>());
    auto third = reader.next();
    ASSERT_TRUE(third && *third) << error_text(third);
    EXPECT_EQ(std::get<Feed>((*third)->kind).code, std::string(65536, 'p'));
    auto fourth = reader.next();
    ASSERT_TRUE(fourth && *fourth);
    EXPECT_EQ((*fourth)->kind.index(), ClientRequest::kind_index<Noop>());
    auto end = reader.next();
    ASSERT_TRUE(end.has_value());
    EXPECT_FALSE(end->has_value());
}

TEST(FrameReader, FramesThatCannotBeRead) {
    struct Case {
        const char* bytes;
        const char* error;
    };
    const Case cases[] = {
        {"05", "stream ended mid-frame"},
        {"05 00 00", "stream ended mid-frame"},
        {"05 00 00 00 52 00", "stream ended mid-frame"},
        {"01 00 00 10", "frame of 268435457 bytes exceeds maximum of 268435456 bytes"},
        {"FF FF FF FF 00", "frame of 4294967295 bytes exceeds maximum of 268435456 bytes"},
    };
    for (const Case& c : cases) {
        Input input(hex(c.bytes));
        FrameReader reader(input.read_fd);
        EXPECT_EQ(error_text(reader.next()), c.error) << c.bytes;
    }
}

TEST(FrameLength, TheMaximumIsInclusiveInBothDirections) {
    // The reader and the writer both ask frame_too_large.
    EXPECT_FALSE(frame_too_large(0).has_value());
    EXPECT_FALSE(frame_too_large(268'435'456).has_value());
    struct Case {
        uint64_t len;
        const char* text;
    };
    const Case cases[] = {
        {268'435'457, "frame of 268435457 bytes exceeds maximum of 268435456 bytes"},
        {4'294'967'295, "frame of 4294967295 bytes exceeds maximum of 268435456 bytes"},
        {uint64_t{5} << 32, "frame of 4294967295 bytes exceeds maximum of 268435456 bytes"},
    };
    for (const Case& c : cases) {
        auto error = frame_too_large(c.len);
        ASSERT_TRUE(error.has_value()) << c.len;
        EXPECT_EQ(error->to_string(), c.text);
    }
}

TEST(FrameReader, BodyThatDoesNotDecodeIsADecodeError) {
    Input input(testing::concat(framed(hex("1A 03 0A 01 FF")), framed(hex("52 00"))));
    FrameReader reader(input.read_fd);
    auto bad = reader.next();
    ASSERT_FALSE(bad.has_value());
    auto* decode = std::get_if<FrameError::Decode>(&bad.error().kind);
    ASSERT_NE(decode, nullptr);
    EXPECT_EQ(decode->error.to_string(),
              "failed to decode Protobuf message: Feed.code: ClientRequest.kind: invalid string "
              "value: data is not UTF-8 encoded");
    // The next frame is still there.
    auto next = reader.next();
    ASSERT_TRUE(next && *next);
    EXPECT_EQ((*next)->kind.index(), ClientRequest::kind_index<Shutdown>());
}

TEST(FrameReader, ReadErrorsAreIoErrors) {
    int fd = ::open("/dev/null", O_WRONLY);
    ASSERT_GE(fd, 0);
    FrameReader reader(fd);
    EXPECT_EQ(error_text(reader.next()), "frame I/O error: Bad file descriptor");
    ::close(fd);
}

// Writes one response into a pipe and returns the bytes that came out.
std::vector<uint8_t> written(const ServerResponse& response) {
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    EXPECT_TRUE(write_response_frame(fds[1], response).has_value());
    ::close(fds[1]);
    std::vector<uint8_t> out;
    uint8_t buf[4096];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;)
        out.insert(out.end(), buf, buf + n);
    ::close(fds[0]);
    return out;
}

TEST(WriteResponseFrame, LengthThenTheMeasuredBody) {
    ServerResponse ack = ack_response();
    EXPECT_EQ(to_hex(written(ack)), "02 00 00 00 52 00");
    ack.execution_clock = 0;
    EXPECT_EQ(to_hex(written(ack)), "05 00 00 00 52 00 F0 01 00");
    EXPECT_TRUE(response_stream_idle());
}

TEST(WriteResponseFrame, ClosedOutputIsAnIoError) {
    platform::ignore_sigpipe();
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[0]);
    auto r = write_response_frame(fds[1], ack_response());
    ::close(fds[1]);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().to_string(), "frame I/O error: Broken pipe");
    // Nothing was written, so the stream is still whole.
    EXPECT_TRUE(response_stream_idle());
}

}  // namespace
}  // namespace orvik::proto::wire
