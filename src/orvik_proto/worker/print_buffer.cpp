#include "orvik_proto/worker/print_buffer.h"

#include <fmt/format.h>

#include "orvik_proto/worker/session.h"
#include "orvik_types/unicode.h"

namespace orvik::proto::worker {

namespace {

constexpr int32_t kStdout = 1;
constexpr int32_t kStderr = 2;

// The length of the longest prefix of `text` of at most `room` bytes that ends on a character
// boundary (a UTF-8 continuation byte never starts a character).
size_t boundary_prefix(std::string_view text, size_t room) {
    if (room >= text.size()) return text.size();
    size_t end = room;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return end;
}

uint64_t interval_nanos(Duration d) {
    return d.secs > UINT64_MAX / 1'000'000'000u ? UINT64_MAX : d.secs * 1'000'000'000u + d.nanos;
}

}  // namespace

std::expected<void, types::ExcMessage> send_prints(ResponseSink& sink,
                                                   std::vector<PendingPrint> chunks) {
    wire::PrintOutput output;
    output.chunks.reserve(chunks.size());
    for (PendingPrint& chunk : chunks)
        output.chunks.push_back(wire::PrintChunk{chunk.stream, std::move(chunk.text)});
    wire::ServerResponse response;
    response.outcome = std::move(output);
    if (auto sent = sink.send(response); !sent)
        return std::unexpected(types::ExcMessage{
            types::ExcType::RuntimeError,
            fmt::format("failed to stream print output: {}", sent.error().to_string())});
    return {};
}

PrintBuffer::PrintBuffer(Duration flush_interval, ResponseSink& sink, Clock clock)
    : flush_interval_(flush_interval), sink_(sink), clock_(std::move(clock)) {
    if (!clock_) clock_ = [] { return platform::monotonic_ns(); };
}

void PrintBuffer::append(int32_t stream, std::string_view text) {
    if (!first_write_) first_write_ = clock_();
    pending_ += text.size();
    if (!chunks_.empty() && chunks_.back().stream == stream)
        chunks_.back().text.append(text);
    else
        chunks_.push_back({stream, std::string(text)});
}

std::expected<void, types::ExcMessage> PrintBuffer::write(int32_t stream, std::string_view text) {
    while (true) {
        const size_t room = PRINT_BUFFER_LIMIT - pending_;
        if (text.size() <= room) {
            append(stream, text);
            return maybe_flush();
        }
        if (const size_t take = boundary_prefix(text, room); take > 0) {
            append(stream, text.substr(0, take));
            text.remove_prefix(take);
            if (auto flushed = maybe_flush(); !flushed) return flushed;
            continue;
        }
        // Not even the next character fits: send what is pending and start over with a full
        // room. An empty buffer always has room for a character, so this ends.
        if (auto flushed = flush_all(); !flushed) return flushed;
    }
}

std::expected<void, types::ExcMessage> PrintBuffer::flush_all() {
    if (chunks_.empty()) {
        first_write_.reset();
        return {};
    }
    std::vector<PendingPrint> chunks = std::move(chunks_);
    chunks_.clear();
    pending_ = 0;
    first_write_.reset();
    return send_prints(sink_, std::move(chunks));
}

std::expected<void, types::ExcMessage> PrintBuffer::send_lines() {
    while (true) {
        size_t with_newline = chunks_.size();
        size_t newline_at = 0;
        for (size_t i = 0; i < chunks_.size(); ++i) {
            if (size_t at = chunks_[i].text.find('\n'); at != std::string::npos) {
                with_newline = i;
                newline_at = at;
                break;
            }
        }
        if (with_newline == chunks_.size()) break;
        std::vector<PendingPrint> out;
        out.reserve(with_newline + 1);
        size_t sent = 0;
        for (size_t i = 0; i < with_newline; ++i) {
            sent += chunks_[i].text.size();
            out.push_back(std::move(chunks_[i]));
        }
        PendingPrint& split = chunks_[with_newline];
        out.push_back({split.stream, split.text.substr(0, newline_at + 1)});
        sent += newline_at + 1;
        split.text.erase(0, newline_at + 1);
        const size_t keep_from = split.text.empty() ? with_newline + 1 : with_newline;
        chunks_.erase(chunks_.begin(), chunks_.begin() + static_cast<std::ptrdiff_t>(keep_from));
        pending_ -= sent;
        if (chunks_.empty()) first_write_.reset();
        if (auto done = send_prints(sink_, std::move(out)); !done) return done;
    }
    return {};
}

std::expected<void, types::ExcMessage> PrintBuffer::maybe_flush() {
    const uint64_t interval = interval_nanos(flush_interval_);
    if (interval == 0)
        if (auto lines = send_lines(); !lines) return lines;
    bool due = pending_ >= PRINT_BUFFER_LIMIT;
    if (!due && interval != 0 && first_write_) due = clock_() - *first_write_ >= interval;
    if (due) return flush_all();
    return {};
}

std::expected<void, types::ExcMessage> PrintBuffer::write_char(int32_t stream, char32_t c) {
    char bytes[4];
    const size_t n = types::encode_utf8(c, bytes);
    append(stream, std::string_view(bytes, n));
    return maybe_flush();
}

std::expected<void, types::ExcMessage> PrintBuffer::write_stdout(std::string_view text) {
    return write(kStdout, text);
}
std::expected<void, types::ExcMessage> PrintBuffer::write_stdout_char(char32_t c) {
    return write_char(kStdout, c);
}
std::expected<void, types::ExcMessage> PrintBuffer::write_stderr(std::string_view text) {
    return write(kStderr, text);
}
std::expected<void, types::ExcMessage> PrintBuffer::write_stderr_char(char32_t c) {
    return write_char(kStderr, c);
}

// Only the interval rule can become due between writes: a write already sent its completed
// lines (line mode) and anything at the limit. So with nothing pending, or in line mode, no
// clock is read.
std::expected<void, types::ExcMessage> PrintBuffer::poll() {
    if (!first_write_) return {};
    const uint64_t interval = interval_nanos(flush_interval_);
    if (interval == 0 || clock_() - *first_write_ < interval) return {};
    return flush_all();
}

}  // namespace orvik::proto::worker
