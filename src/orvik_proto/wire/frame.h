// Frames in both directions: a 4-byte little-endian length N (at most MAX_FRAME_LEN), then N
// bytes of body. Request bodies are ClientRequest messages, response bodies ServerResponse.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "orvik_proto/wire/codec.h"
#include "orvik_proto/wire/request.h"
#include "orvik_proto/wire/response.h"

namespace orvik::proto::wire {

// The largest frame body, inclusive, in both directions.
inline constexpr uint32_t MAX_FRAME_LEN = 268'435'456;  // 256 MiB

// The error of reading or writing a frame.
struct FrameError {
    struct Io {
        int error;  // errno
    };
    struct Decode {
        DecodeError error;
    };
    struct TooLarge {
        uint32_t len;
        uint32_t max;
    };
    struct UnexpectedEof {};

    std::variant<Io, Decode, TooLarge, UnexpectedEof> kind;

    // "frame I/O error: <text>", "frame of L bytes exceeds maximum of M bytes", "stream ended
    // mid-frame"; a Decode error shows its decode error's text (the loop answers it instead).
    std::string to_string() const;
};

// TooLarge when a frame body of len bytes is above MAX_FRAME_LEN (the maximum itself is
// allowed), its length shown capped at 4294967295; nullopt otherwise.
std::optional<FrameError> frame_too_large(uint64_t len);

// Decodes a frame body as a ClientRequest under a fresh decode budget; the body is released
// afterwards (the request owns copies of all it needs).
Decoded<ClientRequest> decode_frame(std::vector<uint8_t> body);

// Measures the response, refuses one above MAX_FRAME_LEN (TooLarge, its length capped at
// 4294967295), encodes it into one buffer of exactly the frame's size and writes it whole.
std::expected<void, FrameError> write_response_frame(int fd, const ServerResponse& response);

// True when no frame is being written and none was left half written: only then may the panic
// path add a frame of its own.
bool response_stream_idle() noexcept;

// Reads request frames from a file descriptor through a buffer of its own.
class FrameReader {
  public:
    explicit FrameReader(int fd);

    // The next request; nullopt when the input ended cleanly between frames; a FrameError when
    // the frame cannot be read (Io, TooLarge, UnexpectedEof) or its body does not decode
    // (Decode).
    std::expected<std::optional<ClientRequest>, FrameError> next();

  private:
    // Reads until n bytes have arrived or the input ends; returns how many arrived.
    std::expected<size_t, FrameError> read_full(uint8_t* out, size_t n);

    int fd_;
    // Left uninitialised: a zeroed buffer would touch all of its pages at the worker's start.
    std::unique_ptr<uint8_t[]> buffer_;
    size_t begin_ = 0;
    size_t end_ = 0;
};

}  // namespace orvik::proto::wire
