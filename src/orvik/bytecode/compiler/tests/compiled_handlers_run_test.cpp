// Exception handlers, finally bodies and comprehensions as compiled, run on the machine: each
// program's result was given by CPython 3.11 for the same source (its last line evaluated after
// the rest ran).
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <span>

#include "orvik/testing/program_runner.h"

namespace orvik {
namespace {

struct ResultCase {
    const char* source;
    int64_t result;
};

void check_results(std::span<const ResultCase> cases) {
    for (const ResultCase& c : cases) {
        std::optional<int64_t> result;
        testing::ProgramRun run = testing::run_program(c.source, [&](VM&, Value v) {
            if (v.is_int()) result = v.as_int();
        });
        ASSERT_FALSE(run.failure) << c.source << "\n" << *run.failure;
        ASSERT_FALSE(run.uncaught) << c.source << "\n" << *run.uncaught;
        EXPECT_EQ(result, c.result) << c.source;
    }
}

TEST(CompiledHandlersRun, ResultsMatchCPython) {
    const ResultCase cases[] = {
        {"x = 0\ntry:\n    x = 1 // 0\nexcept ZeroDivisionError:\n    x = 2\nfinally:\n    x = x + 10\nx", 12},
        // A break out of a try body runs the finally body once more.
        {"n = 0\ni = 0\nwhile i < 5:\n    i = i + 1\n    try:\n        if i == 3:\n            break\n"
         "        n = n + 1\n    finally:\n        n = n + 100\nn * 1000 + i",
         302003},
        // A continue out of a handler clears the handled exception.
        {"t = 0\ni = 0\nwhile i < 4:\n    i = i + 1\n    try:\n        if i % 2 == 0:\n            1 // 0\n"
         "        t = t + i\n    except ZeroDivisionError:\n        t = t + 10\n        continue\n    t = t + 1000\nt",
         2024},
        // An unmatched handler passes the exception on through the finally body.
        {"r = 0\ntry:\n    try:\n        1 // 0\n    except ValueError:\n        r = 1\n    finally:\n        r = r + 5\n"
         "except ZeroDivisionError:\n    r = r + 100\nr",
         105},
        // An exception raised inside a handler reaches the outer handler.
        {"r = 0\ntry:\n    try:\n        1 // 0\n    except ZeroDivisionError:\n        r = 1\n        'a' + 1\n"
         "except TypeError:\n    r = r + 20\nr",
         21},
        {"r = 0\ni = 0\nwhile True:\n    i = i + 1\n    try:\n        try:\n            if i > 2:\n                break\n"
         "        finally:\n            r = r * 10 + i\n    except ValueError:\n        r = -1\n    else:\n        r = r + 1\nr",
         233},
        {"r = 0\ntry:\n    r = 1\nexcept ValueError:\n    r = 2\nelse:\n    r = r + 30\nfinally:\n    r = r + 400\nr", 431},
    };
    check_results(cases);
    // A finally body runs on the way out of an exception nothing catches.
    testing::ProgramRun uncaught = testing::run_program("r = 0\ntry:\n    1 // 0\nfinally:\n    r = 1\n");
    ASSERT_FALSE(uncaught.failure) << *uncaught.failure;
    ASSERT_TRUE(uncaught.uncaught);
    EXPECT_EQ(uncaught.uncaught->rfind("ZeroDivisionError", 0), 0u) << *uncaught.uncaught;
}

// Comprehension variables live on the stack while their comprehension runs; the loop variable of
// a comprehension does not touch the name outside it.
TEST(CompiledComprehensionsRun, ResultsMatchCPython) {
    const ResultCase cases[] = {
        {"t = 0\nfor v in [x * y for x in [1, 2, 3] for y in [10, 20] if x != 2]:\n    t = t * 7 + v\nt", 4680},
        {"d = {k: v for k, v in [(1, 2), (3, 4)]}\nd[3] * 10 + d[1]", 42},
        {"t = 0\nfor v in {x % 3 for x in [1, 2, 3, 4, 5, 6]}:\n    t = t + v * v\nt", 5},
        {"t = 0\nfor v in [a * 100 + b * 10 + c for (a, (b, c)) in [(1, (2, 3)), (4, (5, 6))]]:\n"
         "    t = t * 1000 + v\nt",
         123456},
        {"t = 0\nfor v in [a * 10 + b[0] for a, *b in [(5, 1), (7, 2)] if a > 5]:\n    t = t + v\nt", 72},
        {"t = 0\nfor row in [[y * 2 for y in x] for x in [[1, 2], [3]]]:\n    for v in row:\n        t = t * 10 + v\nt",
         246},
        {"x = 5\nys = [x for x in [1, 2]]\nx * 10 + ys[1]", 52},
    };
    check_results(cases);
}

}  // namespace
}  // namespace orvik
