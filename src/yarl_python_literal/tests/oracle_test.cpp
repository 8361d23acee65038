// float_text and the escapers against CPython's repr, through the digests literal_golden.py
// wrote: a million doubles, a hundred thousand texts and as many byte strings.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "sample.h"
#include "yarl_python_literal/escape.h"
#include "yarl_python_literal/float.h"

namespace yarl::literal {
namespace {

using testing::SplitMix64;

std::vector<std::string> read_digests(const char* kind) {
    const char* repo = std::getenv("ORVIK_SOURCE_DIR");
    std::vector<std::string> lines;
    if (repo == nullptr) return lines;
    std::ifstream in(std::string(repo) + "/src/yarl_python_literal/tests/data/" + kind + ".digests");
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

struct ChunkDigest {
    uint64_t h = 0xCBF29CE484222325ull;
    void add(std::string_view text) {
        for (unsigned char c : text) h = (h ^ c) * 0x100000001B3ull;
        h = (h ^ '\n') * 0x100000001B3ull;
    }
    std::string hex() const {
        char buf[17];
        snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
        return buf;
    }
};

// Runs `text_of(i)` for every value, chunk by chunk, and names the chunks whose digest differs
// (with our first texts of the first such chunk).
template <class TextOf>
void expect_digests(const char* kind, int count, TextOf text_of) {
    std::vector<std::string> golden = read_digests(kind);
    ASSERT_EQ(golden.size(), static_cast<size_t>((count + testing::kChunk - 1) / testing::kChunk))
        << "missing or stale data/" << kind << ".digests";
    std::vector<int> bad;
    std::string first_bad;
    ChunkDigest digest;
    std::vector<std::string> chunk_texts;
    for (int i = 0; i < count; ++i) {
        std::string text = text_of(i);
        digest.add(text);
        if (chunk_texts.size() < 8) chunk_texts.push_back(text);
        if ((i + 1) % testing::kChunk == 0 || i + 1 == count) {
            size_t chunk = static_cast<size_t>(i / testing::kChunk);
            if (digest.hex() != golden[chunk]) {
                if (bad.empty())
                    for (const std::string& t : chunk_texts) first_bad += "\n  " + t;
                bad.push_back(static_cast<int>(chunk));
            }
            digest = ChunkDigest();
            chunk_texts.clear();
        }
    }
    EXPECT_TRUE(bad.empty()) << bad.size() << " chunks of " << kind << " differ from CPython, the first "
                             << (bad.empty() ? 0 : bad[0]) << "; our first texts there:" << first_bad
                             << "\nCPython's: /usr/bin/python3 literal_golden.py --show " << kind << " "
                             << (bad.empty() ? 0 : bad[0]);
}

TEST(LiteralOracle, FloatTextEqualsRepr) {
    SplitMix64 rng{testing::kFloatSeed};
    expect_digests("float", testing::kFloatCount, [&](int i) { return float_text(testing::float_sample(rng, i)); });
}

// The display, checking on the way that the measured length is the written one.
template <class Escaper, class Display>
std::string display_checked(const Escaper& escaper, int& wrong_lengths) {
    std::string body;
    escaper.write_body(body);
    if (escaper.layout().escaped_len != body.size()) ++wrong_lengths;
    return Display{escaper}.to_string();
}

TEST(LiteralOracle, StringDisplayEqualsRepr) {
    SplitMix64 rng{testing::kStrSeed};
    int wrong_lengths = 0;
    expect_digests("str", testing::kStrCount, [&](int) {
        std::string value = testing::str_sample(rng);
        return display_checked<StrEscaper, StrLiteralDisplay>(StrEscaper(value, Quote::Single), wrong_lengths);
    });
    EXPECT_EQ(wrong_lengths, 0);
}

TEST(LiteralOracle, BytesDisplayEqualsRepr) {
    SplitMix64 rng{testing::kBytesSeed};
    int wrong_lengths = 0;
    expect_digests("bytes", testing::kBytesCount, [&](int) {
        std::string value = testing::bytes_sample(rng);
        return display_checked<BytesEscaper, BytesLiteralDisplay>(BytesEscaper(value, Quote::Single), wrong_lengths);
    });
    EXPECT_EQ(wrong_lengths, 0);
}

}  // namespace
}  // namespace yarl::literal
