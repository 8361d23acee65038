// The helpers several folders share, through the whole road against CPython 3.14: the programs
// of tests/data/helpers (scripts/gen/pyodide_goldens.py).
#include <gtest/gtest.h>

#include "orvik/testing/program_goldens.h"

namespace orvik {
namespace {

TEST(SharedHelpers, ProgramsMatchCPython) { testing::check_program_goldens("tests/data/helpers"); }

}  // namespace
}  // namespace orvik
