// The print output of a request that runs code.
//
// While a feed runs, what the program prints is gathered here and sent to the host in pieces,
// as print-output responses of their own, before the request's answer. Each chunk is a run of
// consecutive writes to one stream (1 standard output, 2 standard error, as the wire numbers
// them). The buffer never holds more than PRINT_BUFFER_LIMIT bytes and never cuts a character:
//
//   - with a zero flush interval (line mode) every completed line leaves at once, one response
//     per line;
//   - otherwise everything pending leaves once the interval has passed since the oldest pending
//     write (checked at the next write, and by the machine's periodic poll between writes);
//   - and in both modes everything leaves when PRINT_BUFFER_LIMIT bytes are pending.
//
// The machine writes through a callback print sink (`print_sink`). A failed send becomes the
// RuntimeError "failed to stream print output: " + the sink's text, raised where the print was.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orvik/runtime/resource.h"
#include "orvik_platform/clock.h"
#include "orvik_types/print_sink.h"

namespace orvik::proto::worker {

class ResponseSink;

inline constexpr size_t PRINT_BUFFER_LIMIT = 8192;

// One pending chunk: the stream as the wire numbers it (1 or 2) and its text.
struct PendingPrint {
    int32_t stream;
    std::string text;
    friend bool operator==(const PendingPrint&, const PendingPrint&) = default;
};

class PrintBuffer final : public types::PrintOutput {
public:
    using Clock = std::function<uint64_t()>;  // monotonic nanoseconds

    // `clock` reads the monotonic clock; tests pass their own.
    PrintBuffer(Duration flush_interval, ResponseSink& sink, Clock clock = nullptr);

    // Appends the text, sending whatever becomes due; the error is the failed send's.
    std::expected<void, types::ExcMessage> write(int32_t stream, std::string_view text);
    // Appends without any check (a single character), to be followed by `maybe_flush`.
    void append(int32_t stream, std::string_view text);
    // Sends what the rules say is due.
    std::expected<void, types::ExcMessage> maybe_flush();
    // Sends everything pending as one response (nothing when nothing is pending).
    std::expected<void, types::ExcMessage> flush_all();

    const std::vector<PendingPrint>& chunks() const { return chunks_; }
    size_t pending() const { return pending_; }

    // A print sink whose writes land here.
    types::PrintSink print_sink() { return types::PrintSink::callback(*this); }

    // PrintOutput.
    std::expected<void, types::ExcMessage> write_stdout(std::string_view text) override;
    std::expected<void, types::ExcMessage> write_stdout_char(char32_t c) override;
    std::expected<void, types::ExcMessage> write_stderr(std::string_view text) override;
    std::expected<void, types::ExcMessage> write_stderr_char(char32_t c) override;
    // What `maybe_flush` sends, asked between writes: pending output whose interval has passed
    // leaves even while the program prints nothing more.
    std::expected<void, types::ExcMessage> poll() override;

private:
    std::expected<void, types::ExcMessage> write_char(int32_t stream, char32_t c);
    std::expected<void, types::ExcMessage> send_lines();

    std::vector<PendingPrint> chunks_;
    size_t pending_ = 0;
    std::optional<uint64_t> first_write_;
    Duration flush_interval_;
    ResponseSink& sink_;
    Clock clock_;
};

// Sends the chunks as one print-output response; a failed send is the RuntimeError
// "failed to stream print output: " + the sink's text.
std::expected<void, types::ExcMessage> send_prints(ResponseSink& sink,
                                                   std::vector<PendingPrint> chunks);

}  // namespace orvik::proto::worker
