#include <gtest/gtest.h>

#include "tree_builder.h"

namespace yarl::ast {
namespace {

using R = testing::TreeBuilder;
using TF = TokenFlags;

TEST(LiteralFlags, FromTokenFlags) {
    // Each row: the literal's bits and its prefix and quotes written back around "x".
    auto plain = [](TokenFlags t) {
        StringLiteralFlags f = StringLiteralFlags::from_token_flags(t);
        std::string out;
        f.write_quoted(out, "x");
        return std::pair{f.bits(), out};
    };
    auto bytes = [](TokenFlags t) {
        BytesLiteralFlags f = BytesLiteralFlags::from_token_flags(t);
        std::string out;
        f.write_quoted(out, "x");
        return std::pair{f.bits(), out};
    };
    auto fstring = [](TokenFlags t) {
        FStringFlags f = FStringFlags::from_token_flags(t);
        std::string out;
        f.write_quoted(out, "x");
        return std::pair{f.bits(), out};
    };
    auto tstring = [](TokenFlags t) {
        TStringFlags f = TStringFlags::from_token_flags(t);
        std::string out;
        f.write_quoted(out, "x");
        return std::pair{f.bits(), out};
    };
    struct Row {
        const char* source;
        std::pair<uint8_t, std::string> got;
        uint8_t bits;
        const char* written;
    };
    for (const Row& r : {
             Row{"'x'", plain(TF()), 0x00, "'x'"},
             Row{"\"x\"", plain(TF::DOUBLE_QUOTES), 0x01, "\"x\""},
             Row{"U'x'", plain(TF::UNICODE_STRING), 0x04, "u'x'"},
             Row{"r'x'", plain(TF::RAW_STRING_LOWERCASE), 0x08, "r'x'"},
             Row{"R\"\"\"x\"\"\"", plain(TF::RAW_STRING_UPPERCASE | TF::DOUBLE_QUOTES | TF::TRIPLE_QUOTED_STRING),
                 0x13, "R\"\"\"x\"\"\""},
             Row{"'''abc (unclosed)", plain(TF::TRIPLE_QUOTED_STRING | TF::UNCLOSED_STRING), 0x42, "'''x'''"},
             Row{"both raw bits", plain(TF::RAW_STRING), 0x08, "r'x'"},
             Row{"Rb'x'", bytes(TF::BYTE_STRING | TF::RAW_STRING_UPPERCASE), 0x08, "Rb'x'"},
             Row{"br'x'", bytes(TF::BYTE_STRING | TF::RAW_STRING_LOWERCASE), 0x04, "rb'x'"},
             Row{"b'x (unclosed)", bytes(TF::BYTE_STRING | TF::UNCLOSED_STRING), 0x20, "b'x'"},
             Row{"f'x'", fstring(TF::F_STRING), 0x00, "f'x'"},
             Row{"f'x (unclosed)", fstring(TF::F_STRING | TF::UNCLOSED_STRING), 0x10, "f'x'"},
             Row{"RF'''x'''", fstring(TF::F_STRING | TF::RAW_STRING_UPPERCASE | TF::TRIPLE_QUOTED_STRING), 0x0A,
                 "Rf'''x'''"},
             Row{"tr\"x\"", tstring(TF::T_STRING | TF::RAW_STRING_LOWERCASE | TF::DOUBLE_QUOTES), 0x05, "rt\"x\""},
         }) {
        EXPECT_EQ(r.got.first, r.bits) << r.source;
        EXPECT_EQ(r.got.second, r.written) << r.source;
    }
}

TEST(LiteralFlags, ViewsAgreeWithTheTokenForEveryCombination) {
    // Every quote, triple, prefix and unclosed combination of a string token survives the
    // conversion: the literal's views say what the token's flags say.
    const TokenFlags letters[] = {TF(), TF::UNICODE_STRING, TF::RAW_STRING_LOWERCASE, TF::RAW_STRING_UPPERCASE};
    for (int kind = 0; kind < 4; ++kind) {
        for (TokenFlags letter : letters) {
            if (kind != 0 && letter == TF::UNICODE_STRING) continue;
            for (int extra = 0; extra < 8; ++extra) {
                TokenFlags t = letter;
                if (extra & 1) t |= TF::DOUBLE_QUOTES;
                if (extra & 2) t |= TF::TRIPLE_QUOTED_STRING;
                if (extra & 4) t |= TF::UNCLOSED_STRING;
                const TokenFlags kinds[] = {TF(), TF::BYTE_STRING, TF::F_STRING, TF::T_STRING};
                t |= kinds[kind];
                auto check = [&](auto f) {
                    EXPECT_EQ(f.quote_style() == Quote::Double, t.contains(TF::DOUBLE_QUOTES));
                    EXPECT_EQ(f.is_triple_quoted(), t.contains(TF::TRIPLE_QUOTED_STRING));
                    EXPECT_EQ(f.is_unclosed(), t.contains(TF::UNCLOSED_STRING));
                    EXPECT_EQ(f.prefix_text(), t.prefix().text()) << t.bits();
                    EXPECT_EQ(f.quote_text(), std::string(t.is_triple_quoted() ? 3 : 1, t.quote_char()));
                };
                switch (kind) {
                    case 0: {
                        auto f = StringLiteralFlags::from_token_flags(t);
                        check(f);
                        EXPECT_EQ(f.prefix() == PlainStringPrefix::unicode(), letter == TF::UNICODE_STRING);
                        EXPECT_FALSE(f.is_invalid());
                        break;
                    }
                    case 1: check(BytesLiteralFlags::from_token_flags(t)); break;
                    case 2: check(FStringFlags::from_token_flags(t)); break;
                    case 3: check(TStringFlags::from_token_flags(t)); break;
                }
            }
        }
    }
}

TEST(LiteralFlags, BuildersAndPrefixViews) {
    auto f = StringLiteralFlags().with_prefix(PlainStringPrefix::raw(true)).with_quote_style(Quote::Double);
    EXPECT_EQ(f.bits(), 0x11);
    EXPECT_EQ(f.prefix(), PlainStringPrefix::raw(true));
    f = f.with_prefix(PlainStringPrefix::unicode()).with_invalid(true).with_unclosed(true);
    EXPECT_EQ(f.bits(), 0x04 | 0x01 | 0x20 | 0x40);
    EXPECT_TRUE(f.is_invalid());
    auto b = BytesLiteralFlags().with_prefix(RawOrRegularPrefix::raw(false)).with_invalid(true);
    EXPECT_EQ(b.bits(), 0x14);
    EXPECT_EQ(b.prefix(), RawOrRegularPrefix::raw(false));
    EXPECT_EQ(TStringFlags::from_bits(0x08).prefix(), RawOrRegularPrefix::raw(true));
    EXPECT_EQ(FStringFlags().prefix(), RawOrRegularPrefix::regular());
}

TEST(LiteralFlagsDeathTest, TokensOfAnotherKindStop) {
    struct Case {
        void (*convert)();
        const char* message;
    };
    for (const Case& c : {
             Case{[] { (void)BytesLiteralFlags::from_token_flags(TF::F_STRING); },
                  "internal error: entered unreachable code: Should never attempt to convert f into a bytestring"},
             Case{[] { (void)BytesLiteralFlags::from_token_flags(TF()); },
                  "Should never attempt to convert  into a bytestring"},
             Case{[] { (void)StringLiteralFlags::from_token_flags(TF::T_STRING | TF::RAW_STRING_UPPERCASE); },
                  "Should never attempt to convert Rt into a regular string"},
             Case{[] { (void)FStringFlags::from_token_flags(TF::BYTE_STRING); },
                  "Should never attempt to convert b into an f-string"},
             Case{[] { (void)TStringFlags::from_token_flags(TF::F_STRING | TF::T_STRING); },
                  "Should never attempt to convert f into a t-string"},
         })
        EXPECT_EXIT(c.convert(), ::testing::ExitedWithCode(101), c.message);
}

TEST(LiteralValues, JoinedTextIsComputedOnceAndKept) {
    Arena arena;
    auto part = [&](const char* text) { return StringLiteral(R::at(0, 1), Text(text), StringLiteralFlags()); };
    StringLiteralValue single = StringLiteralValue::single(arena, part("ab"));
    EXPECT_FALSE(single.is_implicit_concatenated());
    EXPECT_EQ(single.to_str(), "ab");
    EXPECT_EQ(single.to_str().data(), single.parts()[0].value.data());  // borrowed, not copied

    StringLiteralValue joined = StringLiteralValue::concatenated(arena, arena.copy_span({part("a"), part("bc")}));
    EXPECT_TRUE(joined.is_implicit_concatenated());
    std::string_view first = joined.to_str();
    EXPECT_EQ(first, "abc");
    EXPECT_EQ(joined.to_str().data(), first.data());  // the same stored text

    StringLiteralValue empty = StringLiteralValue::concatenated(arena, arena.copy_span({part(""), part("")}));
    EXPECT_EQ(empty.to_str(), "");
}

TEST(LiteralValues, BytesContent) {
    Arena arena;
    auto part = [&](const char* text) { return BytesLiteral(R::at(0, 1), Bytes(text), BytesLiteralFlags()); };
    auto as_string = [](const BytesContent& c) {
        return std::string(reinterpret_cast<const char*>(c.bytes().data()), c.bytes().size());
    };
    BytesLiteralValue single = BytesLiteralValue::single(arena, part("xy"));
    BytesContent view = single.bytes();
    EXPECT_TRUE(view.is_borrowed());
    EXPECT_EQ(as_string(view), "xy");

    BytesContent joined = BytesLiteralValue::concatenated(arena.copy_span({part("a"), part("bc")})).bytes();
    EXPECT_FALSE(joined.is_borrowed());
    EXPECT_EQ(as_string(joined), "abc");
    EXPECT_GE(joined.capacity(), 8u);

    BytesContent long_first =
        BytesLiteralValue::concatenated(arena.copy_span({part(""), part("0123456789abcdef"), part("!")})).bytes();
    EXPECT_EQ(as_string(long_first), "0123456789abcdef!");

    BytesContent none = BytesLiteralValue::concatenated(arena.copy_span({part(""), part("")})).bytes();
    EXPECT_FALSE(none.is_borrowed());
    EXPECT_EQ(none.bytes().size(), 0u);
    EXPECT_EQ(none.capacity(), 0u);
}

TEST(LiteralValuesDeathTest, ConcatenationsNeedTwoParts) {
    EXPECT_EXIT(
        {
            Arena arena;
            StringLiteral p(R::at(0, 1), Text("a"), StringLiteralFlags());
            (void)StringLiteralValue::concatenated(arena, arena.copy_span({p}));
        },
        ::testing::ExitedWithCode(101), "Use `StringLiteralValue::single` to create single-part strings");
    EXPECT_EXIT((void)BytesLiteralValue::concatenated(Span<BytesLiteral>()), ::testing::ExitedWithCode(101),
                "Use `BytesLiteralValue::single` to create single-part bytestrings");
    EXPECT_EXIT((void)FStringValue::concatenated(Span<FStringValuePart>()), ::testing::ExitedWithCode(101),
                "Use `FStringValue::single` to create single-part f-strings");
    EXPECT_EXIT((void)TStringValue::concatenated(Span<TString>()), ::testing::ExitedWithCode(101),
                "Use `TStringValue::single` to create single-part t-strings");
}

TEST(LiteralValues, DebugTextJoinsThreePieces) {
    Arena arena;
    // Adjacent slices of a source stay a view of it.
    std::string_view source = "f'{ x = }'";
    DebugText adjacent = DebugText::make(arena, source.substr(3, 1), source.substr(4, 1), source.substr(5, 3));
    EXPECT_EQ(adjacent.text(), " x = ");
    EXPECT_EQ(adjacent.text().data(), source.data() + 3);
    EXPECT_EQ(adjacent.leading(), " ");
    EXPECT_EQ(adjacent.expression(), "x");
    EXPECT_EQ(adjacent.trailing(), " = ");
    // Separate texts are copied into the arena.
    DebugText copied = DebugText::make(arena, " ", std::string("x"), "= ");
    EXPECT_EQ(copied.text(), " x= ");
    EXPECT_EQ(copied.expression_start(), 1u);
    EXPECT_EQ(copied.expression_end(), 2u);
    EXPECT_TRUE(adjacent == DebugText::make(arena, " ", "x", " = "));
    EXPECT_FALSE(adjacent == copied);
}

TEST(LiteralValues, IntFromDigits) {
    Arena arena;
    struct Case {
        const char* digits;
        uint32_t radix;
        const char* literal;
        const char* text;  // expected decimal or kept text; null for an error
        bool small;
    };
    for (const Case& c : {
             Case{"FFFFFFFFFFFFFFFF", 16, "0xFFFF_FFFF_FFFF_FFFF", "18446744073709551615", true},
             Case{"10000000000000000", 16, "0x1_0000_0000_0000_0000", "0x1_0000_0000_0000_0000", false},
             Case{"18446744073709551615", 10, "18446744073709551615", "18446744073709551615", true},
             Case{"18446744073709551616", 10, "18446744073709551616", "18446744073709551616", false},
             Case{"777", 8, "0o777", "511", true},
             Case{"101", 2, "0b101", "5", true},
             Case{"0", 10, "0", "0", true},
         }) {
        auto v = IntValue::from_str_radix(arena, c.digits, c.radix, c.literal);
        ASSERT_TRUE(v.has_value()) << c.digits;
        EXPECT_EQ(v->is_small(), c.small) << c.digits;
        EXPECT_EQ(v->to_string(), c.text);
    }
    EXPECT_EQ(IntValue::from_str_radix(arena, "", 16, "0x").error(), IntValue::ParseError::Empty);
    EXPECT_EQ(IntValue::from_str_radix(arena, "12", 2, "0b12").error(), IntValue::ParseError::InvalidDigit);
    EXPECT_EQ(IntValue::from_str_radix(arena, "1_0", 10, "1_0").error(), IntValue::ParseError::InvalidDigit);
}

}  // namespace
}  // namespace yarl::ast
