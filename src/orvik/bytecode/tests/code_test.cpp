#include "orvik/bytecode/code.h"

#include <gtest/gtest.h>

#include <random>

namespace orvik {
namespace {

LocationEntry entry(uint32_t offset, uint32_t file, uint32_t start, uint32_t end,
                    std::optional<CodeRange> focus = std::nullopt) {
    return LocationEntry{offset, CodeRange{file, start, end}, focus};
}

TEST(LocationTable, CompactBytes) {
    struct Case {
        std::string_view what;
        std::vector<LocationEntry> entries;
        std::vector<uint8_t> bytes;
    };
    const std::vector<Case> cases = {
        {"empty table", {}, {1}},
        {"first entry: header 2, file 5, zigzag(10), length 4", {entry(0, 5, 10, 14)},
         {1, 2, 5, 20, 4}},
        {"offset 0, file 5, range 10..20", {entry(0, 5, 10, 20)}, {1, 2, 5, 20, 10}},
        {"same file: header 6<<3, zigzag(-2), length 1",
         {entry(0, 5, 10, 14), entry(6, 5, 8, 9)},
         {1, 2, 5, 20, 4, 48, 3, 1}},
        {"an offset delta of 16 makes a two-byte header",
         {entry(0, 5, 10, 14), entry(16, 5, 10, 14)},
         {1, 2, 5, 20, 4, 0x80, 0x01, 0, 4}},
        {"a new file name sets bit 1 again", {entry(0, 5, 0, 1), entry(1, 7, 0, 1)},
         {1, 2, 5, 0, 1, (1 << 3) | 2, 7, 0, 1}},
        {"a focus equal to the range: bit 0, zigzag 0 and the focus length",
         {entry(0, 5, 10, 14, CodeRange{5, 10, 14})},
         {1, 3, 5, 20, 4, 0, 4}},
        {"a focus in another file carries its file name",
         {entry(0, 5, 10, 14, CodeRange{9, 11, 12})},
         {1, 7, 5, 20, 4, 9, 2, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what));
        EXPECT_EQ(LocationTable::encode(c.entries), c.bytes);
        const auto decoded = LocationTable::decode(c.bytes);
        ASSERT_TRUE(decoded.has_value()) << decoded.error();
        EXPECT_EQ(*decoded, c.entries);
    }
}

TEST(LocationTable, RefusedInputs) {
    struct Case {
        std::vector<uint8_t> bytes;
        std::string_view error;
    };
    const std::vector<Case> cases = {
        {{}, "empty location table"},
        {{2}, "unknown location table format"},
        {{0, 2, 5, 20, 4}, "unknown location table format"},
        {{1, 0}, "first location entry has no filename"},
        {{1, 130}, "truncated location table"},
        {{1, 2, 5}, "truncated location table"},
        {{1, 2, 5, 20}, "truncated location table"},
        {{1, 3, 5, 20, 4, 0}, "truncated location table"},
        // Ten bytes that all continue, then more input.
        {{1, 0x82, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x81, 0x00},
         "location varint too long"},
        // Eleven bytes that all continue.
        {{1, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80}, "location varint too long"},
        // Ten bytes that all continue, then the end of the input.
        {{1, 0x82, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x81},
         "truncated location table"},
        // Header 2^35: the offset delta does not fit 32 bits.
        {{1, 0x82, 0x80, 0x80, 0x80, 0x80, 0x01, 5, 0, 0}, "location offset overflow"},
        // A file name of 2^32.
        {{1, 2, 0x80, 0x80, 0x80, 0x80, 0x10, 0, 0}, "location value overflow"},
        {{1, 2, 5, 0x80, 0x80, 0x80, 0x80, 0x10, 0}, "location value overflow"},
        {{1, 2, 5, 0, 0x80, 0x80, 0x80, 0x80, 0x10}, "location value overflow"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.bytes));
        const auto decoded = LocationTable::decode(c.bytes);
        ASSERT_FALSE(decoded.has_value());
        EXPECT_EQ(decoded.error(), c.error);
    }
}

TEST(LocationTable, VarintsAreReadFromAnyPosition) {
    const std::vector<uint8_t> bytes = {0x05, 0xC8, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01};
    size_t pos = 0;
    EXPECT_EQ(read_location_varint(bytes, pos), 5u);
    EXPECT_EQ(pos, 1u);
    EXPECT_EQ(read_location_varint(bytes, pos), 200u);
    EXPECT_EQ(pos, 3u);
    // Ten bytes: the tenth gives bit 63 only.
    EXPECT_EQ(read_location_varint(bytes, pos), UINT64_MAX);
    EXPECT_EQ(pos, bytes.size());
    EXPECT_EQ(read_location_varint(bytes, pos).error(), "truncated location table");
}

TEST(LocationTable, LargestOffsetDeltaAndWrappingArithmetic) {
    // Delta 2^32 - 1 (header 2^35 - 8 + 2) is accepted.
    const auto wide = LocationTable::decode(
        std::vector<uint8_t>{1, 0xFA, 0xFF, 0xFF, 0xFF, 0x7F, 5, 0, 0});
    ASSERT_TRUE(wide.has_value()) << wide.error();
    EXPECT_EQ((*wide)[0].offset, UINT32_MAX);
    // Starts go down as well as up, and a start before a later one round-trips.
    const std::vector<LocationEntry> entries = {entry(0, 1, UINT32_MAX - 1, UINT32_MAX),
                                                entry(3, 1, 0, 0), entry(9, 2, 7, 100)};
    EXPECT_EQ(*LocationTable::decode(LocationTable::encode(entries)), entries);
}

TEST(LocationTable, RandomTablesRoundTrip) {
    std::mt19937 gen(12345);
    auto rng = [&gen] { return static_cast<uint32_t>(gen()); };
    for (int round = 0; round < 200; ++round) {
        std::vector<LocationEntry> entries;
        uint32_t offset = 0;
        const int n = static_cast<int>(rng() % 20);
        for (int i = 0; i < n; ++i) {
            offset += rng() % 40;
            const uint32_t file = rng() % 3 == 0 ? rng() : 4;
            const uint32_t start = rng() % 5000;
            const uint32_t end = start + rng() % 300;
            std::optional<CodeRange> focus;
            if (rng() % 2) {
                const uint32_t fs = start + rng() % 10;
                focus = CodeRange{rng() % 4 == 0 ? file + 1 : file, fs, fs + rng() % 5};
            }
            entries.push_back(entry(offset, file, start, end, focus));
        }
        const auto decoded = LocationTable::decode(LocationTable::encode(entries));
        ASSERT_TRUE(decoded.has_value());
        ASSERT_EQ(*decoded, entries);
    }
}

TEST(CodeLookups, LocationIsTheLastEntryAtOrBefore) {
    Code code;
    code.locations = {entry(2, 1, 0, 5), entry(6, 1, 10, 12), entry(9, 1, 20, 21)};
    struct Case {
        uint32_t offset;
        int expected;  // index into locations, -1 for none
    };
    for (const Case& c : std::vector<Case>{{0, -1}, {1, -1}, {2, 0}, {5, 0}, {6, 1}, {8, 1},
                                           {9, 2}, {1000, 2}}) {
        const LocationEntry* got = code.location_at(c.offset);
        if (c.expected < 0) {
            EXPECT_EQ(got, nullptr) << c.offset;
        } else {
            EXPECT_EQ(got, &code.locations[c.expected]) << c.offset;
        }
    }
    EXPECT_EQ(Code{}.location_at(0), nullptr);
}

TEST(CodeLookups, HandlerIsTheFirstEntryCoveringTheOffset) {
    Code code;
    code.exception_table = {
        {4, 8, 20, 1, 0, ExceptionKind::Consuming},  // inner
        {0, 12, 30, 0, 0, ExceptionKind::Cleanup},   // outer
        {14, 16, 40, 0, 1, ExceptionKind::Cleanup},
    };
    struct Case {
        uint32_t offset;
        int expected;
    };
    for (const Case& c : std::vector<Case>{
             {0, 1}, {3, 1}, {4, 0}, {7, 0}, {8, 1}, {11, 1}, {12, -1}, {14, 2}, {16, -1}}) {
        const ExceptionEntry* got = code.handler_at(c.offset);
        if (c.expected < 0) {
            EXPECT_EQ(got, nullptr) << c.offset;
        } else {
            EXPECT_EQ(got, &code.exception_table[c.expected]) << c.offset;
        }
    }
}

}  // namespace
}  // namespace orvik
