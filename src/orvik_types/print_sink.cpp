#include "orvik_types/print_sink.h"

#include <unistd.h>

#include <cerrno>

#include "orvik_platform/panic.h"
#include "ucd/ucd.h"

namespace orvik::types {

namespace {

uint64_t saturating_add(uint64_t a, uint64_t b) {
    return a + b < a ? UINT64_MAX : a + b;
}

ExcMessage memory_limit_error(uint64_t need, uint64_t limit) {
    return {ExcType::MemoryError,
            fmt::format("memory limit exceeded: {} bytes > {} bytes", need, limit)};
}

void write_fd(int fd, std::string_view text) {
    while (!text.empty()) {
        ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
            platform::panic(fmt::format("failed printing to {}", fd == 1 ? "stdout" : "stderr"));
        text.remove_prefix(static_cast<size_t>(n));
    }
}

}  // namespace

PrintSink PrintSink::collect(std::string& text, std::optional<uint64_t> limit) {
    PrintSink sink(Kind::Collect);
    sink.text_ = &text;
    sink.limit_ = limit;
    return sink;
}

PrintSink PrintSink::collect_streams(std::vector<PrintChunk>& chunks,
                                     std::optional<uint64_t> limit) {
    PrintSink sink(Kind::CollectStreams);
    sink.chunks_ = &chunks;
    sink.limit_ = limit;
    return sink;
}

PrintSink PrintSink::callback(PrintOutput& output) {
    PrintSink sink(Kind::Callback);
    sink.output_ = &output;
    return sink;
}

std::expected<void, ExcMessage> PrintSink::write_str(PrintStream stream, std::string_view text) {
    switch (kind_) {
        case Kind::Discard:
            return {};
        case Kind::ProcessStdio:
            write_fd(stream == PrintStream::Stdout ? 1 : 2, text);
            return {};
        case Kind::Collect: {
            uint64_t need = saturating_add(text_->size(), text.size());
            if (limit_ && need > *limit_) return std::unexpected(memory_limit_error(need, *limit_));
            text_->append(text);
            return {};
        }
        case Kind::CollectStreams: {
            bool extend = !chunks_->empty() && chunks_->back().stream == stream;
            uint64_t charge = extend ? text.size() : saturating_add(text.size(), 64);
            uint64_t need = saturating_add(total_, charge);
            if (limit_ && need > *limit_) return std::unexpected(memory_limit_error(need, *limit_));
            total_ = need;
            if (extend) {
                chunks_->back().text.append(text);
            } else {
                chunks_->push_back({stream, std::string(text)});
            }
            return {};
        }
        case Kind::Callback:
            return stream == PrintStream::Stdout ? output_->write_stdout(text)
                                                 : output_->write_stderr(text);
    }
    ORVIK_UNREACHABLE("print sink kind");
}

std::expected<void, ExcMessage> PrintSink::write_char(PrintStream stream, char32_t c) {
    if (kind_ == Kind::Callback) {
        return stream == PrintStream::Stdout ? output_->write_stdout_char(c)
                                             : output_->write_stderr_char(c);
    }
    std::string encoded;
    ucd::append_utf8(encoded, c);
    return write_str(stream, encoded);
}

}  // namespace orvik::types
