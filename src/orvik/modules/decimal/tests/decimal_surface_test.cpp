// The decimal module's Python surface against CPython: the expression goldens of
// decimal_surface.txt (gen_decimal_surface.py), run group by group as programs.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "orvik/heap/heap.h"
#include "orvik/testing/expression_cases.h"

namespace orvik {
namespace {

// The prelude the generator puts before every group: the helpers its expressions call.
std::string surface_prelude() {
    const char* root = std::getenv("ORVIK_SOURCE_DIR");
    std::ifstream in(std::string(root ? root : ".") + "/src/orvik/modules/decimal/tests/data/gen_decimal_surface.py");
    std::stringstream s;
    s << in.rdbuf();
    const std::string text = s.str();
    const std::string start = "PRELUDE = '''";
    const size_t begin = text.find(start);
    const size_t end = text.find("'''", begin + start.size());
    EXPECT_NE(begin, std::string::npos);
    return text.substr(begin + start.size(), end - begin - start.size());
}

TEST(DecimalSurface, MatchesCPython) {
    testing::check_expression_goldens("modules/decimal/tests/data/decimal_surface.txt", surface_prelude());
}

}  // namespace
}  // namespace orvik
