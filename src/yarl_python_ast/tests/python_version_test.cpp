#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "yarl_python_ast/debug_writer.h"
#include "yarl_python_ast/python_version.h"

namespace yarl::ast {
namespace {

using Kind = PythonVersion::ParseError::Kind;
using Reason = PythonVersion::NumberError;

TEST(PythonVersion, ParsesMajorDotMinor) {
    struct Case {
        const char* text;
        uint8_t major, minor;
    };
    for (Case c : {Case{"3.14", 3, 14}, Case{"+3.8", 3, 8}, Case{"3.+8", 3, 8}, Case{"0.0", 0, 0},
                   Case{"255.255", 255, 255}, Case{"03.011", 3, 11}}) {
        auto v = PythonVersion::from_str(c.text);
        ASSERT_TRUE(v.has_value()) << c.text;
        EXPECT_EQ(v->major, c.major) << c.text;
        EXPECT_EQ(v->minor, c.minor) << c.text;
    }
}

TEST(PythonVersion, Errors) {
    struct Case {
        const char* input;
        Kind kind;
        const char* text;
        Reason reason;
    };
    for (const Case& c : {
             Case{"3", Kind::WrongFormat, "3", Reason::Empty},
             Case{"314", Kind::WrongFormat, "314", Reason::Empty},
             Case{"", Kind::WrongFormat, "", Reason::Empty},
             Case{"3.12.1", Kind::WrongFormat, "3.12.1", Reason::Empty},
             Case{".9", Kind::InvalidMajor, "", Reason::Empty},
             Case{"-3.8", Kind::InvalidMajor, "-3", Reason::InvalidDigit},
             Case{"+.8", Kind::InvalidMajor, "+", Reason::InvalidDigit},
             Case{"256.1", Kind::InvalidMajor, "256", Reason::TooLarge},
             Case{"x.1.2", Kind::InvalidMajor, "x", Reason::InvalidDigit},
             Case{"3.x", Kind::InvalidMinor, "x", Reason::InvalidDigit},
             Case{"3.256", Kind::InvalidMinor, "256", Reason::TooLarge},
             Case{"3.", Kind::InvalidMinor, "", Reason::Empty},
             Case{"3. 1", Kind::InvalidMinor, " 1", Reason::InvalidDigit},
         }) {
        auto v = PythonVersion::from_str(c.input);
        ASSERT_FALSE(v.has_value()) << c.input;
        EXPECT_EQ(v.error().kind, c.kind) << c.input;
        EXPECT_EQ(v.error().text, c.text) << c.input;
        if (c.kind != Kind::WrongFormat) {
            EXPECT_EQ(v.error().reason, c.reason) << c.input;
        }
    }
    EXPECT_EQ(PythonVersion::from_str("3.x").error().message(), "invalid minor version `x`: invalid digit found in string");
    EXPECT_EQ(PythonVersion::from_str("3").error().message(),
              "expected version to be of the form MAJOR.MINOR, got `3`");
}

TEST(PythonVersion, OrderTextAndDebug) {
    std::vector<PythonVersion> versions{{3, 14}, {2, 7}, {3, 8}, {3, 9}, {4, 0}, {3, 10}};
    std::sort(versions.begin(), versions.end());
    std::string order;
    for (PythonVersion v : versions) order += v.to_string() + " ";
    EXPECT_EQ(order, "2.7 3.8 3.9 3.10 3.14 4.0 ");
    EXPECT_LT((PythonVersion{3, 11}), (PythonVersion{3, 12}));
    EXPECT_EQ(debug_string(PythonVersion{3, 14}), "PythonVersion { major: 3, minor: 14 }");
}

}  // namespace
}  // namespace yarl::ast
