#include <gtest/gtest.h>

#include "orvik/testing/expression_cases.h"
#include "orvik/testing/program_runner.h"

namespace orvik {
namespace {

// Every function after every seed of the golden file, draw for draw as CPython 3.11 draws, the
// state tuples, the error table and Random objects (random_cases.txt, gen_random_cases.py).
TEST(RandomModule, SequencesAfterSeedingMatchCPython) {
    testing::check_expression_goldens("modules/random/tests/data/random_cases.txt", "import random\n");
}

// binomialvariate is newer than the oracle: its edges as they are specified, and its draws
// checked by their range and by the generator's advance.
TEST(RandomModule, BinomialVariateEdges) {
    struct Case {
        const char* expression;
        const char* expected;
    };
    const Case cases[] = {
        {"random.binomialvariate(5, 0.0)", "0"},
        {"random.binomialvariate(5, 1.0)", "5"},
        {"random.binomialvariate(-1, 0.5)", "ValueError: n must be non-negative"},
        {"random.binomialvariate(5, 1.5)", "ValueError: p must be in the range 0.0 <= p <= 1.0"},
        {"random.binomialvariate(2.5, 0.5)", "TypeError: 'float' object cannot be interpreted as an integer"},
        // (0, 0.5) and (1, 0.3) draw one float each (two words of a fresh block); (5, 0.0) draws
        // nothing.
        {"(random.seed(1), random.binomialvariate(0, 0.5), random.getstate()[1][-1])[1:]", "(0, 2)"},
        {"(random.seed(1), random.binomialvariate(1, 0.3) in (0, 1), random.getstate()[1][-1])[1:]", "(True, 2)"},
        {"(lambda s: (random.binomialvariate(5, 0.0), random.getstate() == s))(random.getstate())", "(0, True)"},
        {"all(0 <= random.binomialvariate(100, 0.5) <= 100 for _ in range(200))", "True"},
        {"all(0 <= random.binomialvariate(100, 0.05) <= 100 for _ in range(200))", "True"},
        {"all(0 <= random.binomialvariate(100, 0.95) <= 100 for _ in range(200))", "True"},
        {"40 < sum(random.binomialvariate(100, 0.5) for _ in range(400)) / 400 < 60", "True"},
    };
    std::string source = "import random\nrandom.seed(3)\n";
    for (const Case& c : cases)
        source += std::string("try:\n    print(repr(") + c.expression +
                  "))\nexcept Exception as e:\n    print(type(e).__name__ + ': ' + str(e))\n";
    const testing::ProgramRun run = testing::run_program(source);
    ASSERT_FALSE(run.failure) << *run.failure;
    ASSERT_FALSE(run.uncaught) << *run.uncaught;
    std::istringstream printed(run.printed);
    std::string line;
    for (const Case& c : cases) {
        std::getline(printed, line);
        EXPECT_EQ(line, c.expected) << c.expression;
    }
}

}  // namespace
}  // namespace orvik
