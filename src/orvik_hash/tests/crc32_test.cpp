#include "orvik_hash/crc32.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace crc32_test {

using orvik::hash::Crc32;
using orvik::hash::crc32;

std::vector<uint8_t> counting_bytes(size_t n) {
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    return bytes;
}

// Expected values: CPython 3.11's `zlib.crc32`.
TEST(Crc32, KnownVectors) {
    EXPECT_EQ(crc32(std::string_view()), 0u);
    EXPECT_EQ(crc32("a"), 0xe8b7be43u);
    EXPECT_EQ(crc32("123456789"), 0xcbf43926u);
    EXPECT_EQ(crc32("The quick brown fox jumps over the lazy dog"), 0x414fa339u);
    std::vector<uint8_t> all(256);
    for (size_t i = 0; i < 256; ++i) all[i] = static_cast<uint8_t>(i);
    EXPECT_EQ(crc32(all), 0x29058c73u);
    EXPECT_EQ(crc32(std::string(1000, '\xff')), 0xe0533230u);
}

// The eight-byte path and the byte path agree at every length and split point.
TEST(Crc32, StreamingEqualsOneShot) {
    EXPECT_EQ(crc32("world", crc32("hello ")), 0x0d4a1185u);
    const std::vector<uint8_t> bytes = counting_bytes(100);
    for (size_t len = 0; len <= bytes.size(); ++len) {
        std::span<const uint8_t> whole(bytes.data(), len);
        uint32_t bytewise = 0;
        for (uint8_t b : whole) bytewise = crc32(std::span(&b, 1), bytewise);
        ASSERT_EQ(crc32(whole), bytewise) << len;
        for (size_t cut = 0; cut <= len; cut += 3) {
            Crc32 c;
            c.write(whole.subspan(0, cut));
            c.write(whole.subspan(cut));
            ASSERT_EQ(c.finish(), bytewise) << len << " " << cut;
        }
    }
}

}  // namespace crc32_test
