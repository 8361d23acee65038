#include "orvik_hash/siphash.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using orvik::hash::siphash13;
using orvik::hash::SipHasher13;

std::vector<uint8_t> counting_bytes(size_t n) {
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<uint8_t>(i);
    return bytes;
}

// Expected values: CPython 3.11 `hash(bytes(range(n)))` under PYTHONHASHSEED=0, as unsigned.
struct LengthCase {
    size_t length;
    uint64_t hash;
};
const LengthCase kLengthCases[] = {
    {1, 0x68a914128e01e473ULL},   {2, 0x010bac45c41e3669ULL},   {3, 0x4d4c9a4a8ef6e0adULL},
    {4, 0x7cc43f98813e4dbdULL},   {5, 0x5abe2169dff36275ULL},   {6, 0xe3c25f87624f1cdbULL},
    {7, 0x2f098ab0c751325aULL},   {8, 0xead411e67ebe2eeaULL},   {9, 0x75927f9d95124362ULL},
    {10, 0xaf9f77a65ab51a1dULL},  {11, 0xfe64ce8b6617fcffULL},  {12, 0xa6baf4fb0f9fe1c2ULL},
    {13, 0xa0cf3211850f8e0dULL},  {14, 0x7f86049379fbfe67ULL},  {15, 0xf30eb725bb91c9eaULL},
    {16, 0x8972188433a5c5b7ULL},  {17, 0x4883c49a2c009c1dULL},  {31, 0x169739443111d49bULL},
    {32, 0x31ef8061c910629bULL},  {33, 0x7fb71d24dfa4c9f6ULL},  {64, 0x75e05fd5bbc870c6ULL},
    {255, 0x5dc1f93ea135eb43ULL}, {256, 0x31ae646afba70308ULL},
};

struct TextCase {
    const char* text;
    uint64_t hash;
};
const TextCase kTextCases[] = {
    {"a", 0x407448d2b89b1813ULL},
    {"abc", 0xc03bc3a0042630f2ULL},
    {"hello world", 0xb1b1f2e707e4ac8aULL},
    {"\xff\xfe", 0xec0339d865e6c951ULL},
};

TEST(SipHash13, MatchesCpythonBytesHashWithZeroKey) {
    for (const auto& c : kLengthCases) {
        EXPECT_EQ(siphash13(counting_bytes(c.length)), c.hash) << "length " << c.length;
    }
    for (const auto& c : kTextCases)
        EXPECT_EQ(siphash13(std::string_view(c.text)), c.hash) << c.text;
}

TEST(SipHash13, StreamingEqualsOneShotAtEverySplit) {
    auto bytes = counting_bytes(40);
    uint64_t whole = siphash13(bytes);
    for (size_t a = 0; a <= bytes.size(); ++a) {
        for (size_t b = a; b <= bytes.size(); b += 3) {
            SipHasher13 h;
            h.write(std::span(bytes).subspan(0, a));
            h.write(std::span(bytes).subspan(a, b - a));
            h.write(std::span(bytes).subspan(b));
            ASSERT_EQ(h.finish(), whole) << a << " " << b;
        }
    }
}

TEST(SipHash13, TypedWritesAreTheirBytes) {
    SipHasher13 text;
    text.write_str("ab");
    EXPECT_EQ(text.finish(), siphash13(std::string_view("ab\xff")));

    SipHasher13 number;
    number.write_u64(0x0807060504030201ULL);
    const uint8_t le[] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(number.finish(), siphash13(std::span(le)));
}

// The marked form equals the text with a 0xFF byte appended, at every length around the block
// edges (the mark completing a block at lengths 7, 15, ...).
TEST(SipHash13, MarkedTextIsTheTextThenFF) {
    for (size_t length = 0; length <= 40; ++length) {
        std::string text;
        for (size_t i = 0; i < length; ++i) text.push_back(static_cast<char>(0x61 + i * 7 % 26));
        EXPECT_EQ(orvik::hash::siphash13_marked(text), siphash13(std::string_view(text + "\xff"))) << length;
    }
}

TEST(SipHash13, KeyChangesTheHash) {
    EXPECT_NE(siphash13(std::string_view("abc"), 1, 0), siphash13(std::string_view("abc")));
    EXPECT_NE(siphash13(std::string_view("abc"), 0, 1), siphash13(std::string_view("abc"), 1, 0));
}

}  // namespace
