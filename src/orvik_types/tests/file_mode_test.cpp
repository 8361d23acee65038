#include "orvik_types/file_mode.h"

#include <gtest/gtest.h>

namespace {

using namespace orvik::types;

TEST(FileMode, AcceptedModes) {
    struct Case {
        const char* mode;
        FileMode expected;
    };
    const Case cases[] = {
        {"r", {FileModeKind::Read, false}},         {"rt", {FileModeKind::Read, false}},
        {"tr", {FileModeKind::Read, false}},        {"rb", {FileModeKind::Read, true}},
        {"br", {FileModeKind::Read, true}},         {"w", {FileModeKind::Write, false}},
        {"wt", {FileModeKind::Write, false}},       {"a", {FileModeKind::Append, false}},
        {"ab", {FileModeKind::Append, true}},       {"wb+", {FileModeKind::WriteUpdate, true}},
        {"w+b", {FileModeKind::WriteUpdate, true}}, {"+bw", {FileModeKind::WriteUpdate, true}},
        {"b+w", {FileModeKind::WriteUpdate, true}},
    };
    for (const auto& c : cases) {
        auto mode = parse_file_mode(c.mode);
        ASSERT_TRUE(mode.has_value()) << c.mode << ": " << mode.error();
        EXPECT_EQ(*mode, c.expected) << c.mode;
    }
}

TEST(FileMode, RefusedModesAndTheirTexts) {
    const std::string need_one =
        "Must have exactly one of create/read/write/append mode and at most one plus";
    struct Case {
        std::string_view mode;
        std::string message;
    };
    const Case cases[] = {
        {"w+", "update modes ('+') are not yet supported"},
        {"r+", "update modes ('+') are not yet supported"},
        {"rb+", "update modes ('+') are not yet supported"},
        {"a+", "update modes ('+') are not yet supported"},
        {"rw", "must have exactly one of create/read/write/append mode"},
        {"rwq", "must have exactly one of create/read/write/append mode"},  // stops at the w
        {"rbb", "invalid mode: binary mode specified twice"},
        {"rtt", "invalid mode: text mode specified twice"},
        {"wb++", "invalid mode: '+' specified twice"},
        {"x", "exclusive creation mode is not supported"},
        {"xb", "exclusive creation mode is not supported"},
        {"rx", "exclusive creation mode is not supported"},
        {"rtb", "can't have text and binary mode at once"},
        {"rbt", "can't have text and binary mode at once"},
        {"b", need_one},
        {"t", need_one},
        {"+", need_one},
        {"", need_one},
        {"rq", "invalid mode: 'q'"},
        {"r\xc3\xa9", "invalid mode: '\xc3\xa9'"},
        {"r\t", "invalid mode: '\\t'"},
        {std::string_view("r\0", 2), "invalid mode: '\\0'"},
        {"r'", "invalid mode: '\\''"},
        {"rU", "invalid mode: 'U'"},
    };
    for (const auto& c : cases) {
        auto mode = parse_file_mode(c.mode);
        ASSERT_FALSE(mode.has_value()) << c.mode;
        EXPECT_EQ(mode.error(), c.message) << c.mode;
    }
}

TEST(FileMode, TextsOfEveryMode) {
    EXPECT_EQ(file_mode_text({FileModeKind::AppendUpdate, true}), "ab+");
    EXPECT_EQ(file_mode_text({FileModeKind::ReadUpdate, false}), "r+");
    for (auto kind : {FileModeKind::Read, FileModeKind::Write, FileModeKind::Append}) {
        for (bool binary : {false, true}) {
            FileMode mode{kind, binary};
            EXPECT_EQ(parse_file_mode(file_mode_text(mode)), mode);
        }
    }
    EXPECT_EQ(parse_file_mode(file_mode_text({FileModeKind::WriteUpdate, true})),
              (FileMode{FileModeKind::WriteUpdate, true}));
}

}  // namespace
