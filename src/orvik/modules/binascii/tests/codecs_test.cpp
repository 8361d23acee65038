// The shared codecs on their own: the Base64 decoder's two modes (strict mode's texts are this
// system's, where they differ from CPython), the Z85 vectors, the encoders' sizes and the
// separator groups of hexlify. The modules' behaviour against CPython is the VM corpus program
// base64_binascii.py.
#include "orvik/modules/binascii/codecs.h"

#include <gtest/gtest.h>

#include <string>

#include "orvik_types/names.h"

namespace orvik {
namespace {

std::string outcome(const codecs::Bytes& r) {
    if (r) return "ok " + *r;
    return std::string(types::exc_type_name(r.error().exc_type())) + ": " + r.error().message().value_or("");
}

TEST(Base64Codec, DecoderModes) {
    struct Case {
        std::string_view input;
        bool strict;
        std::string_view expected;
    };
    const std::string lone1 =
        "binascii.Error: Invalid base64-encoded string: number of data characters (1) cannot be 1 more than a multiple of 4";
    const std::string lone5 =
        "binascii.Error: Invalid base64-encoded string: number of data characters (5) cannot be 1 more than a multiple of 4";
    const Case cases[] = {
        {"", false, "ok "},
        {"", true, "ok "},
        {"YQ", false, "binascii.Error: Incorrect padding"},
        {"Y", false, lone1},
        {"YWJjZ", false, lone5},
        {"Y W J j", false, "ok abc"},
        {"YQ===", false, "ok a"},
        {"=YQ==", false, "ok a"},
        {"QQ==QUJD", false, "ok A"},
        {"YQ==YQ==", false, "ok a"},
        {"QQ=\n=", false, "ok A"},
        {"YWJj", false, "ok abc"},
        {"YQ==", true, "ok a"},
        {"=YQ==", true, "binascii.Error: Leading padding not allowed"},
        {"YQ===", true, "binascii.Error: Excess padding not allowed"},
        {"YQ=a", true, "binascii.Error: Discontinuous padding not allowed"},
        {"YQ==YQ==", true, "binascii.Error: Excess data after padding"},
        {"YQ==\n", true, "binascii.Error: Only base64 data is allowed"},
        {"YWJj=", true, "binascii.Error: Excess padding not allowed"},
        {"Y=", true, lone1},
        {"YWJj", true, "ok abc"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(outcome(codecs::b64_decode(c.input, c.strict)), c.expected) << "'" << c.input << "' strict " << c.strict;
}

TEST(Base64Codec, EncoderAndSizes) {
    EXPECT_EQ(codecs::b64_encode(""), "");
    EXPECT_EQ(codecs::b64_encode("a"), "YQ==");
    EXPECT_EQ(codecs::b64_encode("ab"), "YWI=");
    EXPECT_EQ(codecs::b64_encode("abc"), "YWJj");
    // 75,000 bytes give exactly 100,000 characters: the largest output that needs no check.
    EXPECT_EQ(codecs::b64_encoded_size(75'000), 100'000u);
    EXPECT_EQ(codecs::b64_encoded_size(75'001), 100'004u);
    EXPECT_EQ(codecs::b32_encoded_size(62'500), 100'000u);
    EXPECT_EQ(codecs::a85_encoded_size(80'000), 100'000u);
}

TEST(Z85Codec, VectorsAndErrors) {
    const std::string bytes("\x86\x4F\xD2\x6F\xB5\x59\xF7\x5B", 8);
    EXPECT_EQ(codecs::b85_encode(bytes, codecs::kZ85Alphabet, false), "HelloWorld");
    EXPECT_EQ(outcome(codecs::b85_decode("HelloWorld", codecs::kZ85Alphabet, "z85")), "ok " + bytes);
    EXPECT_EQ(outcome(codecs::b85_decode("~", codecs::kZ85Alphabet, "z85")), "ValueError: bad z85 character at position 0");
    EXPECT_EQ(outcome(codecs::b85_decode("HelloWorld~", codecs::kZ85Alphabet, "z85")),
              "ValueError: bad z85 character at position 10");
    EXPECT_EQ(codecs::b85_encode("abc", codecs::kZ85Alphabet, false).size(), 4u);
}

TEST(HexCodec, SeparatorGroups) {
    struct Case {
        int32_t bytes_per_sep;
        std::string_view expected;
    };
    const Case cases[] = {{1, "01:02:03"}, {2, "01:0203"}, {-2, "0102:03"}, {0, "010203"}, {5, "010203"}, {-5, "010203"},
                          {INT32_MIN, "010203"}};
    for (const Case& c : cases)
        EXPECT_EQ(codecs::hexlify("\x01\x02\x03", ':', c.bytes_per_sep), c.expected) << c.bytes_per_sep;
    EXPECT_EQ(codecs::hexlify("\x01\x02\x03", std::nullopt, 1), "010203");
    // The prediction the memory check uses: 2n + n / g, one more than written with a separator.
    EXPECT_EQ(codecs::hexlify_size(3, true, 1), 9u);
    EXPECT_EQ(codecs::hexlify_size(3, true, 2), 7u);
    EXPECT_EQ(codecs::hexlify_size(3, false, 1), 7u);
}

TEST(QuotedPrintableCodec, EstimateCoversTheOutput) {
    // The estimate sizes the buffer; the output never needs more for these shapes.
    for (std::string_view data : {"a b \t\n", "=\xff.\n", "....\r\n\r\n", "", "a\r\nb\nc"}) {
        for (int flags = 0; flags < 8; ++flags) {
            const bool quotetabs = flags & 1, istext = flags & 2, header = flags & 4;
            EXPECT_LE(codecs::qp_encode(data, quotetabs, istext, header).size(),
                      codecs::qp_encoded_estimate(data, quotetabs, istext, header))
                << data << " " << flags;
        }
    }
}

}  // namespace
}  // namespace orvik
