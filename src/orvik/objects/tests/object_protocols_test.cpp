// The object model's answers where this system departs from CPython 3.11 on purpose, so the
// differential corpus (tests/data/vm_corpus/objects_*.py) cannot hold them: each case runs as a
// program of its own through the whole road, its heap audited afterwards.
#include <gtest/gtest.h>

#include <string>

#include "orvik/testing/program_runner.h"

namespace orvik {
namespace {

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

}  // namespace
}  // namespace orvik
