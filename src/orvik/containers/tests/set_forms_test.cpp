// Where sets depart from CPython on purpose, run through the whole road: the set methods take
// exactly one argument (no `_update` forms), `pop` removes the most recently added element,
// frozenset hashes are the complement of the XOR of the element hashes, the constructors count
// keywords as no argument, and a set is never turned into a frozenset to be looked up.
#include <gtest/gtest.h>

#include <string>

#include "orvik/testing/program_runner.h"

namespace orvik {
namespace set_forms_test {

constexpr std::string_view kPrelude =
    "def fails(f):\n"
    "    try:\n"
    "        f()\n"
    "    except Exception as exc:\n"
    "        return type(exc).__name__ + ': ' + str(exc)\n"
    "    return 'no error'\n";

struct Case {
    std::string_view code;  // one line that prints
    std::string_view printed;
};

TEST(SetForms, DepartFromCPythonAsDesigned) {
    const Case cases[] = {
        {"s = {1, 2, 3}; print(s.pop(), s.pop(), s)", "3 2 {1}"},
        {"s = {5}; s.add(7); s.discard(7); s.add(6); print(s.pop(), s)", "6 {5}"},
        {"print(fails(lambda: set().union()))", "TypeError: set.union() takes exactly one argument (0 given)"},
        {"print(fails(lambda: {1}.union([1], [2])))", "TypeError: set.union() takes exactly one argument (2 given)"},
        {"print(fails(lambda: {1}.intersection()))", "TypeError: set.intersection() takes exactly one argument (0 given)"},
        {"print(fails(lambda: {1}.update()))", "TypeError: set.update() takes exactly one argument (0 given)"},
        {"print(fails(lambda: {1}.difference([1], [2], [3])))", "TypeError: set.difference() takes exactly one argument (3 given)"},
        {"print(fails(lambda: frozenset({1}).union()))", "TypeError: frozenset.union() takes exactly one argument (0 given)"},
        {"print(fails(lambda: {1}.issubset(x=1)))", "TypeError: set.issubset() takes exactly one argument (0 given)"},
        {"print(fails(lambda: {1}.intersection_update({1})))", "AttributeError: 'set' object has no attribute 'intersection_update'"},
        {"print(fails(lambda: {1}.difference_update({1})))", "AttributeError: 'set' object has no attribute 'difference_update'"},
        {"print(fails(lambda: frozenset().update({1})))", "AttributeError: 'frozenset' object has no attribute 'update'"},
        {"print(fails(lambda: set().pop(1)))", "TypeError: set.pop() takes no arguments (1 given)"},
        {"print(fails(lambda: set(x=1)), fails(lambda: frozenset(x=[1])), fails(lambda: frozenset([1], [2])))",
         "TypeError: set expected at most 1 argument, got 0 TypeError: frozenset expected at most 1 argument, got 0 "
         "TypeError: frozenset expected at most 1 argument, got 2"},
        {"print(fails(lambda: {1} in {frozenset({1})}))", "TypeError: cannot use 'set' as a set element (unhashable type: 'set')"},
        // hash(1) is 1 and hash(2) is 2; the stored forms are their complements.
        {"print(hash(frozenset()), hash(frozenset({1})), hash(frozenset({1, 2})), hash(frozenset({0})))", "0 -2 3 -2"},
        {"f = frozenset({3, 4}); print(hash(f) == hash(f), hash(f) == hash(frozenset({4, 3})), hash(f))", "True True 7"},
    };
    for (const Case& c : cases) {
        const testing::ProgramRun run = testing::run_program(std::string(kPrelude) + std::string(c.code) + "\n");
        ASSERT_FALSE(run.failure) << c.code << ": " << run.failure.value_or("");
        EXPECT_FALSE(run.uncaught) << c.code << ": " << run.uncaught.value_or("");
        EXPECT_EQ(run.printed, std::string(c.printed) + "\n") << c.code;
    }
}

}  // namespace set_forms_test
}  // namespace orvik
