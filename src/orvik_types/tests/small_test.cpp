#include "orvik_types/small.h"
#include "orvik_types/print_sink.h"

#include <gtest/gtest.h>

namespace {

using namespace orvik::types;

TEST(Annotation, CutsAtACharacterBoundary) {
    EXPECT_EQ(Annotation::make(std::string(257, 'a'), 1, 2).text, std::string(256, 'a'));
    EXPECT_EQ(Annotation::make(std::string(256, 'a'), 1, 2).text.size(), 256u);
    // The 256th and 257th bytes are the two bytes of one character.
    std::string split = std::string(255, 'a') + "\xc3\xa9" + "z";
    EXPECT_EQ(Annotation::make(split, 0, 0).text, std::string(255, 'a'));
    // A four-byte character straddling the limit.
    std::string wide = std::string(254, 'a') + "\xf0\x9f\x98\x80";
    EXPECT_EQ(Annotation::make(wide, 0, 0).text.size(), 254u);
    auto empty = Annotation::make("", 7, 9);
    EXPECT_EQ(empty, (Annotation{"", 7, 9}));
}

TEST(ErrorHandler, NamesAndTheCache) {
    const char* names[] = {
        "strict",      "ignore",          "replace",      "backslashreplace", "xmlcharrefreplace",
        "namereplace", "surrogateescape", "surrogatepass"};
    for (int i = 0; i < 8; ++i) {
        uint8_t cache = kErrorHandlerUnparsed;
        auto handler = parse_error_handler(names[i], cache);
        ASSERT_TRUE(handler.has_value());
        EXPECT_EQ(static_cast<int>(*handler), i);
        EXPECT_EQ(cache, i);
    }
    for (const char* bad : {"STRICT", "", "strict ", "xmlcharref"}) {
        uint8_t cache = kErrorHandlerUnparsed;
        auto handler = parse_error_handler(bad, cache);
        ASSERT_FALSE(handler.has_value());
        EXPECT_EQ(handler.error(),
                  (ExcMessage{ExcType::LookupError,
                              fmt::format("unknown error handler name '{}'", bad)}));
        EXPECT_EQ(cache, kErrorHandlerUnparsed);
    }
    // A parsed cache answers without looking at the text again.
    uint8_t cache = static_cast<uint8_t>(ErrorHandler::Replace);
    EXPECT_EQ(parse_error_handler("not a name", cache), ErrorHandler::Replace);
}

TEST(PrintSink, CollectStreamsMergesRunsAndCharges) {
    std::vector<PrintChunk> chunks;
    auto sink = PrintSink::collect_streams(chunks);
    EXPECT_TRUE(sink.write_str(PrintStream::Stdout, "a\n"));
    EXPECT_TRUE(sink.write_str(PrintStream::Stdout, "b\n"));
    EXPECT_TRUE(sink.write_str(PrintStream::Stderr, "e"));
    EXPECT_TRUE(sink.write_char(PrintStream::Stderr, U'\u00e9'));
    EXPECT_TRUE(sink.write_str(PrintStream::Stdout, "c"));
    EXPECT_EQ(chunks, (std::vector<PrintChunk>{{PrintStream::Stdout, "a\nb\n"},
                                               {PrintStream::Stderr, "e\xc3\xa9"},
                                               {PrintStream::Stdout, "c"}}));
    EXPECT_EQ(sink.charged(), (2 + 64) + 2 + (1 + 64) + 2 + (1 + 64));
}

TEST(PrintSink, CollectStreamsLimit) {
    std::vector<PrintChunk> chunks;
    auto sink = PrintSink::collect_streams(chunks, 100);
    EXPECT_TRUE(sink.write_str(PrintStream::Stdout, std::string(36, 'x')));  // charged 100
    auto refused = sink.write_str(PrintStream::Stdout, "y");
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(),
              (ExcMessage{ExcType::MemoryError, "memory limit exceeded: 101 bytes > 100 bytes"}));
    EXPECT_EQ(sink.charged(), 100u);
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_EQ(chunks[0].text.size(), 36u);
}

TEST(PrintSink, CollectLimitAndDiscard) {
    std::string text;
    auto sink = PrintSink::collect(text, 5);
    EXPECT_TRUE(sink.write_str(PrintStream::Stdout, "ab"));
    EXPECT_TRUE(sink.write_str(PrintStream::Stderr, "cde"));  // exactly the limit
    auto refused = sink.write_char(PrintStream::Stdout, 'f');
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message, "memory limit exceeded: 6 bytes > 5 bytes");
    EXPECT_EQ(text, "abcde");

    auto discard = PrintSink::discard();
    EXPECT_TRUE(discard.write_str(PrintStream::Stdout, std::string(1000, 'x')));
}

class RecordingOutput final : public PrintOutput {
  public:
    std::expected<void, ExcMessage> write_stdout(std::string_view t) override {
        log += "out:" + std::string(t) + ";";
        return {};
    }
    std::expected<void, ExcMessage> write_stdout_char(char32_t c) override {
        log += "outc:" + std::to_string(c) + ";";
        return {};
    }
    std::expected<void, ExcMessage> write_stderr(std::string_view) override {
        return std::unexpected(ExcMessage{ExcType::OSError, "closed"});
    }
    std::expected<void, ExcMessage> write_stderr_char(char32_t) override { return {}; }
    std::string log;
};

TEST(PrintSink, CallbackHandsEachWriteOver) {
    RecordingOutput output;
    auto sink = PrintSink::callback(output);
    EXPECT_TRUE(sink.write_str(PrintStream::Stdout, "hi"));
    EXPECT_TRUE(sink.write_char(PrintStream::Stdout, 'x'));
    EXPECT_EQ(sink.write_str(PrintStream::Stderr, "e").error().message, "closed");
    EXPECT_EQ(output.log, "out:hi;outc:120;");
}

}  // namespace
