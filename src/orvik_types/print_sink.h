// Where `print` writes: nowhere, the process's own streams, one collected text, a list of
// per-stream chunks, or an output object of the embedding side. The collecting sinks can carry a
// byte limit; going past it is a MemoryError in the running code.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orvik_types/names.h"

namespace orvik::types {

enum class PrintStream : uint8_t { Stdout, Stderr };

// One run of consecutive writes to one stream.
struct PrintChunk {
    PrintStream stream;
    std::string text;
    friend bool operator==(const PrintChunk&, const PrintChunk&) = default;
};

// The embedding side's output object.
class PrintOutput {
  public:
    virtual std::expected<void, ExcMessage> write_stdout(std::string_view text) = 0;
    virtual std::expected<void, ExcMessage> write_stdout_char(char32_t c) = 0;
    virtual std::expected<void, ExcMessage> write_stderr(std::string_view text) = 0;
    virtual std::expected<void, ExcMessage> write_stderr_char(char32_t c) = 0;
    // Sends what has become due while no write came: output held back for a time would else
    // wait for the next print. The machine calls it from its periodic check, so it must cost
    // little when nothing is due. An output that sends at every write has nothing to do.
    virtual std::expected<void, ExcMessage> poll() { return {}; }

  protected:
    ~PrintOutput() = default;
};

class PrintSink {
  public:
    enum class Kind : uint8_t { Discard, ProcessStdio, Collect, CollectStreams, Callback };

    static PrintSink discard() { return PrintSink(Kind::Discard); }
    // Never used inside the worker, whose standard output carries the protocol's frames.
    static PrintSink process_stdio() { return PrintSink(Kind::ProcessStdio); }
    // Both streams append to `text`.
    static PrintSink collect(std::string& text, std::optional<uint64_t> limit = std::nullopt);
    static PrintSink collect_streams(std::vector<PrintChunk>& chunks,
                                     std::optional<uint64_t> limit = std::nullopt);
    static PrintSink callback(PrintOutput& output);

    Kind kind() const { return kind_; }
    // The bytes charged so far by a `CollectStreams` sink.
    uint64_t charged() const { return total_; }

    std::expected<void, ExcMessage> write_str(PrintStream stream, std::string_view text);
    std::expected<void, ExcMessage> write_char(PrintStream stream, char32_t c);
    // Whether the sink holds output back and so wants `poll` (an embedding side's output object).
    bool polls() const { return kind_ == Kind::Callback; }
    // Lets the output object send what has become due; the other kinds never hold anything back.
    std::expected<void, ExcMessage> poll() { return kind_ == Kind::Callback ? output_->poll() : std::expected<void, ExcMessage>{}; }

  private:
    explicit PrintSink(Kind kind) : kind_(kind) {}

    Kind kind_;
    std::string* text_ = nullptr;
    std::vector<PrintChunk>* chunks_ = nullptr;
    PrintOutput* output_ = nullptr;
    std::optional<uint64_t> limit_;
    uint64_t total_ = 0;
};

}  // namespace orvik::types
