// Exceptions keep their arguments: the constructors, missing keys, and errors that leave a run a
// native operation nested (programs of tests/data/programs against CPython).
#include <gtest/gtest.h>

#include "orvik/testing/program_goldens.h"

namespace orvik {
namespace {

TEST(ExceptionArgs, ProgramsMatchCPython) { testing::check_program_goldens("errors/tests/data/programs"); }

}  // namespace
}  // namespace orvik
