#include "orvik/modules/decimal/decimal_signals.h"

#include <gtest/gtest.h>

#include <string>

#include "orvik/testing/test_data.h"

namespace orvik {
namespace {

TEST(DecimalSignalsTest, AgreesWithCPythonForEverySetOfSignalClasses) {
    int checked = 0;
    for (const std::string& line : testing::data_lines("modules/decimal/tests/data/decimal_signals.txt")) {
        const size_t space = line.find(' ');
        const uint32_t bits = static_cast<uint32_t>(std::stoul(line.substr(0, space), nullptr, 16));
        std::string out;
        EXPECT_TRUE(write_signal_list(bits, out));
        EXPECT_EQ(out, line.substr(space + 1)) << line;
        ++checked;
    }
    EXPECT_EQ(checked, 512);
}

TEST(DecimalSignalsTest, TheGroupIsNamedOnceAtItsLowestSetBit) {
    namespace c = decimal_condition;
    const std::pair<uint32_t, const char*> cases[] = {
        {0, "[]"},
        {c::kInvalidOperation | c::kDivisionByZero, "[DivisionByZero, InvalidOperation]"},
        {c::kConversionSyntax | c::kDivisionImpossible, "[InvalidOperation]"},
        {c::kInvalidOperationGroup | c::kDivisionByZero | c::kOverflow, "[InvalidOperation, DivisionByZero, Overflow]"},
        {c::kDivisionUndefined | c::kClamped | c::kInexact, "[Clamped, InvalidOperation, Inexact]"},
    };
    for (const auto& [bits, expected] : cases) {
        std::string out;
        write_signal_list(bits, out);
        EXPECT_EQ(out, expected);
    }
}

// A sink that refuses text beyond its budget, as the limited repr writers do.
struct Limited {
    size_t budget;
    std::string text;
    bool write(std::string_view s) {
        if (s.size() > budget) return false;
        budget -= s.size();
        text += s;
        return true;
    }
};

TEST(DecimalSignalsTest, ASinkThatRefusesStopsTheList) {
    Limited sink{10, ""};
    EXPECT_FALSE(write_signal_list(decimal_condition::kClamped | decimal_condition::kOverflow, sink));
    EXPECT_EQ(sink.text, "[Clamped, ");
}

}  // namespace
}  // namespace orvik
