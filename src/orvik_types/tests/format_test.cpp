#include "orvik_types/format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>

#include "float_sample.h"

namespace {

using namespace orvik::types;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

std::vector<std::string> read_lines(const char* name) {
    const char* root = std::getenv("ORVIK_SOURCE_DIR");
    std::string path = std::string(root ? root : ".") + "/src/orvik_types/tests/data/" + name;
    std::ifstream in(path);
    EXPECT_TRUE(in.good()) << path;
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST(FloatRepr, EdgeTable) {
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {1.5, "1.5"},
        {100.0, "100.0"},
        {0.1, "0.1"},
        {0.0001, "0.0001"},
        {0.00001, "1e-05"},
        {1.5e-7, "1.5e-07"},
        {1e16, "1e+16"},
        {1e15, "1000000000000000.0"},
        {9999999999999998.0, "9999999999999998.0"},
        {123456789012345678.0, "1.2345678901234568e+17"},
        {1e300, "1e+300"},
        {5e-324, "5e-324"},
        {kInf, "inf"},
        {-kInf, "-inf"},
        {kNaN, "nan"},
        {-kNaN, "nan"},
        {std::bit_cast<double>(0x7FF0000000000001ULL), "nan"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {-123.456, "-123.456"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(float_repr_string(c.value), c.text) << c.text;
}

TEST(FloatRepr, AgreesWithCpythonOnSeededDoubles) {
    auto expected = read_lines("float_repr.txt");
    ASSERT_EQ(expected.size(), static_cast<size_t>(float_sample::kFloatCount));
    float_sample::SplitMix64 rng{0x0F10A7};
    int mismatches = 0;
    for (int i = 0; i < float_sample::kFloatCount; ++i) {
        double x = float_sample::sample(rng, i);
        std::string got = float_repr_string(x);
        if (got != expected[i] && ++mismatches <= 10) {
            ADD_FAILURE() << "value " << i << " bits " << std::hex << std::bit_cast<uint64_t>(x)
                          << ": got " << got << ", CPython " << expected[i];
        }
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(ComplexRepr, EdgeTable) {
    struct Case {
        double real, imag;
        const char* text;
    };
    const Case cases[] = {
        {1, 2, "(1+2j)"},
        {0, 1, "1j"},
        {0, -1, "-1j"},
        {0, 0, "0j"},
        {-0.0, 1, "(-0+1j)"},
        {1.5, -0.5, "(1.5-0.5j)"},
        {kNaN, kInf, "(nan+infj)"},
        {0, -0.0, "-0j"},
        {1e16, 1e-5, "(1e+16+1e-05j)"},
        {2, -kInf, "(2-infj)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(complex_repr_string(c.real, c.imag), c.text) << c.text;
}

TEST(ComplexRepr, AgreesWithCpythonOnSeededPairs) {
    auto expected = read_lines("complex_repr.txt");
    ASSERT_EQ(expected.size(), static_cast<size_t>(float_sample::kComplexCount));
    float_sample::SplitMix64 rng{0xC0A1E7};
    int mismatches = 0;
    for (int i = 0; i < float_sample::kComplexCount; ++i) {
        double real = float_sample::sample(rng, i);
        double imag = float_sample::sample(rng, i / 3);
        if (i % 7 == 0) {
            real = 0.0;
        } else if (i % 11 == 0) {
            real = -0.0;
        }
        if (i % 13 == 0) imag = -imag;
        std::string got = complex_repr_string(real, imag);
        if (got != expected[i] && ++mismatches <= 10) {
            ADD_FAILURE() << "pair " << i << ": got " << got << ", CPython " << expected[i];
        }
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(ComplexPart, SignsAndTrailingZero) {
    auto part = [](double v, bool sign) {
        std::string out;
        StringSink sink(out);
        EXPECT_TRUE(repr_complex_part(v, sign, sink));
        return out;
    };
    EXPECT_EQ(part(2.0, true), "+2");
    EXPECT_EQ(part(-0.5, true), "-0.5");
    EXPECT_EQ(part(kInf, true), "+inf");
    EXPECT_EQ(part(2.0, false), "2");
    EXPECT_EQ(part(1e16, false), "1e+16");
}

TEST(UuidText, GroupsOfHexDigits) {
    Uuid id;
    for (int i = 0; i < 16; ++i)
        id[i] = static_cast<uint8_t>(16 + i);
    EXPECT_EQ(uuid_string(id), "10111213-1415-1617-1819-1a1b1c1d1e1f");
    Uuid low{};
    low[0] = 0x0a;
    EXPECT_EQ(uuid_string(low), "0a000000-0000-0000-0000-000000000000");
}

TEST(StrRepr, QuotesAndEscapes) {
    struct Case {
        std::string_view text;
        const char* repr;
    };
    // Expected texts are CPython's repr of the same strings.
    const Case cases[] = {
        {"", "''"},
        {"abc", "'abc'"},
        {"'", "\"'\""},
        {"it's", "\"it's\""},
        {"'\"", "'\\'\"'"},
        {"\"", "'\"'"},
        {"a\tb\nc\rd\\e", "'a\\tb\\nc\\rd\\\\e'"},
        {std::string_view("\0\x1f\x7f", 3), "'\\x00\\x1f\\x7f'"},
        {"\xc2\xa0", "'\\xa0'"},                     // U+00A0 no-break space
        {"\xe2\x80\xa8", "'\\u2028'"},               // line separator
        {"\xc3\xa9", "'\xc3\xa9'"},                  // é as itself
        {"\xe2\x80\x8b", "'\\u200b'"},               // zero-width space (Cf)
        {"\xf3\xa0\x80\x81", "'\\U000e0001'"},       // language tag (Cf)
        {"\xf0\x9f\x98\x80", "'\xf0\x9f\x98\x80'"},  // emoji as itself
        {"\xee\x80\x80", "'\\ue000'"},               // private use
        {"\xcd\xb8", "'\\u0378'"},                   // unassigned
        {" ", "' '"},
        {"\xe3\x80\x80", "'\\u3000'"},  // ideographic space (Zs)
    };
    for (const auto& c : cases)
        EXPECT_EQ(str_repr_string(c.text), c.repr) << c.repr;
    EXPECT_EQ(fmt::format("[{}]", StrRepr{"it's"}), "[\"it's\"]");
}

TEST(BytesRepr, QuotesAndEscapes) {
    EXPECT_EQ(bytes_repr_string(std::string_view("\x00\x7f\xff", 3)), "b'\\x00\\x7f\\xff'");
    EXPECT_EQ(bytes_repr_string("it's"), "b\"it's\"");
    EXPECT_EQ(bytes_repr_string("'\""), "b'\\'\"'");
    EXPECT_EQ(bytes_repr_string("a\tb\\ ~"), "b'a\\tb\\\\ ~'");
    EXPECT_EQ(bytes_repr_string(""), "b''");
    std::string both;
    StringSink sink(both);
    EXPECT_TRUE(repr_text_or_bytes("\xc3\xa9", false, sink));
    EXPECT_TRUE(repr_text_or_bytes("\xc3\xa9", true, sink));
    EXPECT_EQ(both, "'\xc3\xa9'b'\\xc3\\xa9'");
}

// A sink that refuses after a number of bytes, to check that writers stop at its failure.
class ShortSink final : public TextSink {
  public:
    explicit ShortSink(size_t room) : room_(room) {}
    bool write(std::string_view text) override {
        if (text.size() > room_) return false;
        room_ -= text.size();
        out += text;
        return true;
    }
    std::string out;

  private:
    size_t room_;
};

TEST(Writers, StopAtTheSinksFirstFailure) {
    for (size_t room = 0; room < 8; ++room) {
        ShortSink sink(room);
        EXPECT_FALSE(repr_str("ab\ncd", sink)) << room;
        EXPECT_LE(sink.out.size(), room);
    }
    ShortSink enough(8);
    EXPECT_TRUE(repr_str("ab\ncd", enough));
    EXPECT_EQ(enough.out, "'ab\\ncd'");

    FixedTextBuffer buf;
    EXPECT_TRUE(buf.write(std::string(30, 'x')));
    EXPECT_FALSE(buf.write("abc"));
    EXPECT_EQ(buf.size(), 30u);
    EXPECT_TRUE(buf.write("ab"));
    EXPECT_EQ(buf.size(), 32u);
    ShortSink none(3);
    EXPECT_FALSE(float_repr(1.25, none));
}

TEST(DebugQuoted, EscapesForMessages) {
    EXPECT_EQ(debug_quoted_str("a\"b\\c"), "\"a\\\"b\\\\c\"");
    EXPECT_EQ(debug_quoted_str(std::string_view("\t\r\n\0", 4)), "\"\\t\\r\\n\\0\"");
    EXPECT_EQ(debug_quoted_str("it's \xc3\xa9"), "\"it's \xc3\xa9\"");
    EXPECT_EQ(debug_quoted_str("\x7f\xe2\x80\x8b"), "\"\\u{7f}\\u{200b}\"");
    EXPECT_EQ(debug_quoted_char('q'), "'q'");
    EXPECT_EQ(debug_quoted_char('\''), "'\\''");
    EXPECT_EQ(debug_quoted_char('\t'), "'\\t'");
    EXPECT_EQ(debug_quoted_char(0xE9), "'\xc3\xa9'");
    EXPECT_EQ(debug_quoted_char(0x301), "'\\u{301}'");
}

}  // namespace
