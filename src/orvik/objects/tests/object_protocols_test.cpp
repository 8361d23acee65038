// The object model's answers where this system departs from CPython 3.11 on purpose, so the
// differential corpus (tests/data/vm_corpus/objects_*.py) cannot hold them: each case runs as a
// program of its own through the whole road, its heap audited afterwards.
#include <gtest/gtest.h>

#include <string>

#include "orvik/testing/program_runner.h"

namespace orvik {
namespace object_protocols_test {

constexpr std::string_view kPrelude = R"(class Idx:
    def __init__(self, n):
        self.n = n
    def __index__(self):
        return self.n
class StrHash:
    def __hash__(self):
        return 'h'
class Len:
    def __init__(self, n):
        self.n = n
    def __len__(self):
        return self.n
class Method:
    def m(self):
        pass
)";

TEST(ObjectProtocols, OwnAnswers) {
    struct Case {
        std::string_view statement;
        std::string_view printed;
    };
    const Case cases[] = {
        // range() holds 64-bit bounds; every argument goes through __index__.
        {"range(2 ** 70)", "!OverflowError: Python int too large to convert to C ssize_t"},
        {"range(1, Idx(2 ** 64))", "!OverflowError: Python int too large to convert to C ssize_t"},
        // The __hash__ result check names the type it got.
        {"hash(StrHash())", "!TypeError: __hash__ method should return an integer, not str"},
        // The length behind a truth test: the sign first, then the size.
        {"bool(Len(2 ** 64))", "!OverflowError: cannot fit 'int' into an index-sized integer"},
        {"bool(Len(-2 ** 64))", "!ValueError: __len__() should return >= 0"},
        // A bound method's type is the function type.
        {"type(Method().m).__name__", "'function'"},
    };
    int failures = 0;
    for (const Case& c : cases) {
        std::string source(kPrelude);
        source += "try:\n    print(repr(" + std::string(c.statement) + "))\n";
        source += "except Exception as e:\n    print('!' + type(e).__name__ + ': ' + str(e))\n";
        const testing::ProgramRun run = testing::run_program(source);
        const std::string expected = std::string(c.printed) + "\n";
        if (run.failure || run.uncaught || run.printed != expected) {
            ++failures;
            ADD_FAILURE() << c.statement << "\n  expected " << c.printed << "\n  printed  " << run.printed
                          << (run.failure ? "\n  failure " + *run.failure : "")
                          << (run.uncaught ? "\n  uncaught " + *run.uncaught : "");
        }
    }
    EXPECT_EQ(failures, 0);
}

// The Python-level hash of every hashed kind follows its formula (SipHash-1-3 with zero keys over
// the kind's message; data/hash_formulas.py computes the table from an implementation of its own
// checked against CPython's seed-0 bytes hash). Small ints, integral floats and complex numbers of
// them hash as in CPython; strings, bytes, tuples, frozensets and slices do not.
TEST(ObjectProtocols, HashesFollowTheirFormulas) {
    struct Case {
        std::string_view expression;
        std::string_view printed;
    };
    const Case cases[] = {
        {"hash('')", "3476900567878811119"},
        {"hash('abc')", "-1222198482973350627"},
        {"hash(''.join(['ab', 'c']))", "-1222198482973350627"},
        {"hash('\u00e9t\u00e9')", "3754506868571335257"},
        {"hash('a' * 20)", "-7196163029715495457"},
        {"hash(b'')", "-4800647303603446203"},
        {"hash(b'abc')", "5378393838603134665"},
        {"hash(())", "-3315872660926475476"},
        {"hash((1, 2))", "-358736473817604792"},
        {"hash((-1,))", "-1644793458929724292"},
        {"hash(('abc', ()))", "-601166929258697077"},
        {"hash(frozenset())", "0"},
        {"hash(frozenset({1, 2}))", "3"},
        {"hash(frozenset({'abc'}))", "1222198482973350626"},
        {"hash(frozenset({0}))", "-2"},
        {"hash(Slicer()[1:2])", "7782250586464142608"},
        {"hash(Slicer()[:-3:2])", "7888798928721862926"},
        {"hash(-1)", "-2"},
        {"hash(Slicer()[1:2]) == hash(Slicer()[1:2:None])", "True"},
        {"hash(7.0)", "7"},
        {"hash(1 + 1j)", "1000004"},
    };
    std::string source = "class Slicer:\n    def __getitem__(self, key):\n        return key\n";
    for (const Case& c : cases) source += "print(" + std::string(c.expression) + ")\n";
    const testing::ProgramRun run = testing::run_program(source);
    ASSERT_FALSE(run.failure) << *run.failure;
    ASSERT_FALSE(run.uncaught) << *run.uncaught;
    std::string expected;
    for (const Case& c : cases) expected += std::string(c.printed) + "\n";
    EXPECT_EQ(run.printed, expected);
}

}  // namespace object_protocols_test
}  // namespace orvik
