// The answers of the math module, float(), float.fromhex, complex(), round and the float and
// complex operators for chosen cases, messages included (math_messages.py: CPython 3.14, with
// this system's own answers where it departs on purpose). Each case runs as a program of its own
// through the whole road, its heap audited afterwards.
#include <gtest/gtest.h>

#include <string>

#include "orvik/testing/program_runner.h"
#include "orvik/testing/test_data.h"

namespace orvik {
namespace math_messages_test {

constexpr std::string_view kPrelude = R"(import math
class WithFloat:
    def __float__(self):
        return 2.5
class WithIndex:
    def __index__(self):
        return 7
class FloorX:
    def __floor__(self):
        return "x"
class TruncY:
    def __trunc__(self):
        return "y"
)";

TEST(MathMessages, MatchTheTable) {
    int failures = 0;
    for (const std::string& line : testing::data_lines("modules/math/tests/data/math_messages.txt")) {
        const std::vector<std::string_view> fields = testing::split_tabs(line);
        ASSERT_EQ(fields.size(), 2u) << line;
        std::string source(kPrelude);
        source += "try:\n    print(repr((" + std::string(fields[0]) + ")))\n";
        source += "except Exception as e:\n    text = str(e)\n";
        source += "    print('!' + type(e).__name__ + (': ' + text if text else ''))\n";
        const testing::ProgramRun run = testing::run_program(source, [](VM&, Value) {});
        const std::string expected = std::string(fields[1]) + "\n";
        if (run.failure || run.uncaught || run.printed != expected) {
            ++failures;
            ADD_FAILURE() << fields[0] << "\n  expected " << fields[1] << "\n  printed  " << run.printed
                          << (run.failure ? "\n  failure " + *run.failure : "")
                          << (run.uncaught ? "\n  uncaught " + *run.uncaught : "");
        }
    }
    EXPECT_EQ(failures, 0);
}

}  // namespace math_messages_test
}  // namespace orvik
