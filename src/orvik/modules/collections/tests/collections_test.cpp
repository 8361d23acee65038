#include <gtest/gtest.h>

#include "orvik/testing/expression_cases.h"
#include "orvik/testing/program_goldens.h"

namespace orvik {
namespace {

// Counter construction, counting, most_common, elements, total and the operators; defaultdict
// construction and missing keys: against CPython 3.11 (data/*.py and their goldens).
TEST(CollectionsModule, ProgramsMatchCPython) { testing::check_program_goldens("modules/collections/tests/data"); }

// Where the native Counter's rules differ from CPython's Python-written one, and the names the
// module does not have.
TEST(CollectionsModule, CounterOwnRules) {
    testing::check_expression_goldens("modules/collections/tests/data/counter_rules.txt",
                                      "import collections\nfrom collections import Counter\n");
}

}  // namespace
}  // namespace orvik
