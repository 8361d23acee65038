// The hashes of numbers: equal values of every kind (int, bool, float, complex, Decimal) hash
// alike, as dict and set lookups need; a 64-bit int hashes as itself, a float that holds no
// integer (the infinities included) by its bits.
#include <gtest/gtest.h>

#include <string>

#include "orvik/testing/program_runner.h"

namespace orvik {
namespace {

// Equal numbers of every kind hash alike, as dict and set lookups need; a 64-bit int hashes as
// itself, a fraction and the infinities by their bits.
TEST(NumberHashTest, EqualNumbersHashAlike) {
    const struct {
        const char* source;
        const char* expected;
    } cases[] = {
        {"from decimal import Decimal\n"
         "r = [hash(1) == hash(1.0) == hash(True) == hash(Decimal(1)) == hash(Decimal('1.00')) == hash(1 + 0j),\n"
         "     hash(0.5) == hash(Decimal('0.5')) == hash(0.5 + 0j), hash(-0.125) == hash(Decimal('-0.125')),\n"
         "     hash(2**70) == hash(2.0**70) == hash(Decimal(2**70)), hash(-2**63) == hash(float(-2**63)),\n"
         "     hash(10**30) == hash(Decimal('1E+30')), hash(0) == hash(-0.0) == hash(Decimal('-0E+5')),\n"
         "     hash(float('inf')) == hash(Decimal('Infinity')), hash(-1) == hash(-1.0) == hash(Decimal(-1))]",
         "[True, True, True, True, True, True, True, True, True]"},
        {"r = [hash(2**62), hash(-2**63), hash(2**63 - 1), hash(-1), hash(0), hash(-2)]",
         "[4611686018427387904, -9223372036854775808, 9223372036854775807, -2, 0, -2]"},
        {"r = [hash(float('inf')), hash(float('-inf')), hash(0.5), hash(1e300) == hash(int(1e300))]",
         "[9218868437227405312, -4503599627370496, 4602678819172646912, True]"},
        {"from decimal import Decimal\n"
         "d = {1: 'a', 0.5: 'b', 2**70: 'c', Decimal('0.1'): 'd'}\n"
         "r = [d[Decimal(1)], d[1.0], d[Decimal('0.50')], d[2.0**70], d[Decimal(2**70)], Decimal('0.1') in d, 0.1 in d]",
         "['a', 'a', 'b', 'c', 'c', True, False]"},
        {"from decimal import Decimal\n"
         "r = [hash(Decimal('0.1')) == hash(0.1), hash(Decimal('1E+5000')) == hash(10**5000),\n"
         "     hash(Decimal('1E+4999')) == hash(10**4999)]",
         "[False, False, True]"},
    };
    for (const auto& c : cases) {
        const testing::ProgramRun run = testing::run_program(std::string(c.source) + "\nprint(r)");
        EXPECT_FALSE(run.failure) << c.source << "\n" << run.failure.value_or("");
        EXPECT_FALSE(run.uncaught) << c.source << "\n" << run.uncaught.value_or("");
        EXPECT_EQ(run.printed, std::string(c.expected) + "\n") << c.source;
    }
}

}  // namespace
}  // namespace orvik
