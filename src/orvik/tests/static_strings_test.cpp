#include "orvik/static_strings.h"

#include <gtest/gtest.h>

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
