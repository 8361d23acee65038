#include "orvik/runtime/static_strings.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace orvik {
namespace {

TEST(StaticStringsTest, EveryTextLooksUpToItsOwnId) {
    for (uint16_t id = 0; id < kStaticStringCount; ++id) {
        SCOPED_TRACE(id);
        EXPECT_EQ(static_string_lookup(static_string_text(id)), id);
    }
}

TEST(StaticStringsTest, KnownIdsAndTexts) {
    const std::pair<std::string_view, uint16_t> cases[] = {
        {"", 128},
        {"a", 97},
        {std::string_view("\0", 1), 0},
        {"\x7f", 127},
        {"a2b_base64", 129},
        {"combinations_with_replacement", 251},
        {"__forward_is_argument__", 363},
        {"__init__", 368},
        {"Decimal", 299},
        {"decimal", 297},
        {"args", 162},
        {"arg", 161},
        {"<module>", static_id::kModule},
        {"None", static_id::kNoneRepr},
        {"True", static_id::kTrueRepr},
        {"False", static_id::kFalseRepr},
        {"Ellipsis", static_id::kEllipsisRepr},
        {"NotImplemented", static_id::kNotImplementedRepr},
        {"__main__", static_id::kDunderMain},
        {"__doc__", static_id::kDunderDoc},
        {"orvik", static_id::kImplementationName},
        {"3.14.0 (Orvik)", static_id::kVersion},
        {"os.path", 765},
        {"sys.flags", 1002},
        {"time.struct_time", 991},
        {"..", 775},
        {"/dev/null", 317},
        {"zip_longest", 1128},
    };
    for (const auto& [text, id] : cases) {
        SCOPED_TRACE(std::string(text));
        EXPECT_EQ(static_string_lookup(text), id);
        EXPECT_EQ(static_string_text(id), text);
    }
}

TEST(StaticStringsTest, OtherTextsAreNotStatic) {
    using namespace std::string_view_literals;
    const std::string_view texts[] = {"DECIMAL"sv, "__init__ ", std::string_view("__init__\0", 9), "__INIT__", "\xc3\xa9",
                                  "argsx", "not a static string at all", "Copyright"};
    for (std::string_view text : texts) {
        SCOPED_TRACE(std::string(text));
        EXPECT_EQ(static_string_lookup(text), kNoStaticId);
    }
}

}  // namespace
}  // namespace orvik

namespace orvik {
namespace {

TEST(StaticStringsTest, MemberNames) {
    const std::pair<uint16_t, std::string_view> cases[] = {
        {0, "AsciiNull"},          {9, "AsciiTab"},
        {31, "AsciiUnitSeparator"}, {32, "AsciiSpace"},
        {48, "AsciiDigit0"},       {65, "AsciiA"},
        {95, "AsciiUnderscore"},   {97, "AsciiLowerA"},
        {127, "AsciiDelete"},      {128, "EmptyString"},
        {129, "A2bBase64"},        {136, "AbsTol"},
        {204, "BitLength"},        {824, "QuoteAll"},
        {881, "Round05up"},        {541, "IeeeContextMaxBits"},
        {1002, "SysFlags"},        {349, "DunderAll"},
        {378, "DunderQualname"},   {1067, "UnderAsdict"},
        {239, "ClassGetitem"},     {669, "MatchArgsDunder"},
        {667, "Match"},            {670, "MatchClass"},
        {714, "ModuleFrame"},      {720, "Orvik"},
        {721, "OrvikCopyright"},   {722, "OrvikVersionString"},
        {299, "DecimalType"},      {297, "DecimalMod"},
        {1128, "ZipLongest"},
    };
    for (const auto& [id, name] : cases) EXPECT_EQ(static_string_member_name(id), name) << id;
    std::set<std::string_view> names;
    for (uint16_t id = 0; id < kStaticStringCount; ++id) names.insert(static_string_member_name(id));
    EXPECT_EQ(names.size(), kStaticStringCount);
}

TEST(StaticStringsTest, EnumerationAndLengthsFollowTheTable) {
    static_assert(sid(StaticStrings::DunderInit) == 368);
    static_assert(sid(StaticStrings::CombinationsWithReplacement) == 251);
    static_assert(static_string_length(StaticStrings::CombinationsWithReplacement) == 29);
    static_assert(static_string_length(StaticStrings::EmptyString) == 0);
    EXPECT_EQ(static_string_text(StaticStrings::DunderName), "__name__");
    for (uint16_t id = 0; id < kStaticStringCount; ++id)
        EXPECT_EQ(static_string_length(static_cast<StaticStrings>(id)), static_string_text(id).size()) << id;
}

}  // namespace
}  // namespace orvik
