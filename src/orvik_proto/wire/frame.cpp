#include "orvik_proto/wire/frame.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>

#include <fmt/format.h>

namespace orvik::proto::wire {

namespace {

// What the response stream is doing: a panic may add a frame only when it is idle.
enum class Stream { Idle, InFrame, Broken };
std::atomic<Stream> g_stream{Stream::Idle};

constexpr size_t READ_BUFFER = 64 * 1024;

}  // namespace

std::string FrameError::to_string() const {
    struct Display {
        std::string operator()(const Io& e) const {
            return fmt::format("frame I/O error: {}", std::strerror(e.error));
        }
        std::string operator()(const Decode& e) const { return e.error.to_string(); }
        std::string operator()(const TooLarge& e) const {
            return fmt::format("frame of {} bytes exceeds maximum of {} bytes", e.len, e.max);
        }
        std::string operator()(const UnexpectedEof&) const { return "stream ended mid-frame"; }
    };
    return std::visit(Display{}, kind);
}

std::optional<FrameError> frame_too_large(uint64_t len) {
    if (len <= MAX_FRAME_LEN) return std::nullopt;
    const auto shown =
        static_cast<uint32_t>(std::min<uint64_t>(len, std::numeric_limits<uint32_t>::max()));
    return FrameError{FrameError::TooLarge{shown, MAX_FRAME_LEN}};
}

Decoded<ClientRequest> decode_frame(std::vector<uint8_t> body) {
    DecodeBudgetScope budget;
    return decode_client_request(body);
}

std::expected<void, FrameError> write_response_frame(int fd, const ServerResponse& response) {
    const size_t len = response.encoded_len();
    if (auto error = frame_too_large(len)) return std::unexpected(std::move(*error));
    const size_t total = 4 + len;
    auto frame = std::make_unique_for_overwrite<uint8_t[]>(total);
    for (int i = 0; i < 4; ++i)
        frame[i] = static_cast<uint8_t>(len >> (8 * i));
    Writer w(std::span<uint8_t>(frame.get() + 4, len));
    response.encode(w);
    ORVIK_ASSERT_MSG(w.room() == 0, "a response encoded to {} bytes less than measured", w.room());

    // Nothing is checked between the first and the last byte.
    Stream expected = Stream::Idle;
    if (!g_stream.compare_exchange_strong(expected, Stream::InFrame))
        return std::unexpected(FrameError{FrameError::Io{EPIPE}});
    size_t done = 0;
    while (done < total) {
        ssize_t n = ::write(fd, frame.get() + done, total - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            g_stream.store(done == 0 ? Stream::Idle : Stream::Broken);
            return std::unexpected(FrameError{FrameError::Io{error}});
        }
        done += static_cast<size_t>(n);
    }
    g_stream.store(Stream::Idle);
    return {};
}

bool response_stream_idle() noexcept {
    return g_stream.load() == Stream::Idle;
}

FrameReader::FrameReader(int fd) : fd_(fd), buffer_(new uint8_t[READ_BUFFER]) {}

std::expected<size_t, FrameError> FrameReader::read_full(uint8_t* out, size_t n) {
    size_t got = 0;
    while (got < n) {
        if (begin_ < end_) {
            const size_t take = std::min(n - got, end_ - begin_);
            std::memcpy(out + got, buffer_.get() + begin_, take);
            begin_ += take;
            got += take;
            continue;
        }
        // Large reads go straight into the destination.
        const bool direct = n - got >= READ_BUFFER;
        ssize_t k =
            direct ? ::read(fd_, out + got, n - got) : ::read(fd_, buffer_.get(), READ_BUFFER);
        if (k == 0) break;
        if (k < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(FrameError{FrameError::Io{errno}});
        }
        if (direct) {
            got += static_cast<size_t>(k);
        } else {
            begin_ = 0;
            end_ = static_cast<size_t>(k);
        }
    }
    return got;
}

std::expected<std::optional<ClientRequest>, FrameError> FrameReader::next() {
    uint8_t header[4];
    auto got = read_full(header, 4);
    if (!got) return std::unexpected(std::move(got.error()));
    if (*got == 0) return std::nullopt;
    if (*got < 4) return std::unexpected(FrameError{FrameError::UnexpectedEof{}});
    const uint32_t len = static_cast<uint32_t>(header[0]) | static_cast<uint32_t>(header[1]) << 8 |
                         static_cast<uint32_t>(header[2]) << 16 |
                         static_cast<uint32_t>(header[3]) << 24;
    if (auto error = frame_too_large(len)) return std::unexpected(std::move(*error));

    // A zero-filled buffer of exactly the body's length, counted like any allocation.
    std::vector<uint8_t> body(len);
    if (len > 0) {
        auto body_got = read_full(body.data(), len);
        if (!body_got) return std::unexpected(std::move(body_got.error()));
        if (*body_got < len) return std::unexpected(FrameError{FrameError::UnexpectedEof{}});
    }
    auto request = decode_frame(std::move(body));
    if (!request)
        return std::unexpected(FrameError{FrameError::Decode{std::move(request.error())}});
    return std::optional<ClientRequest>(std::move(*request));
}

}  // namespace orvik::proto::wire
