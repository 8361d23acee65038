#include "orvik/errors/exc_hierarchy.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

namespace orvik {
namespace {

std::string source_dir() {
    const char* dir = std::getenv("ORVIK_SOURCE_DIR");
    return dir ? dir : ".";
}

// The golden lists, per member in member order, every member it derives from, as CPython
// reports it (tests/data/exc_hierarchy.py).
TEST(ExcHierarchy, SubclassTestMatchesCPython) {
    std::ifstream in(source_dir() + "/src/orvik/errors/tests/data/exc_hierarchy.txt");
    ASSERT_TRUE(in.good());
    std::map<std::string, ExcType> by_member;
    for (unsigned t = 0; t < kExcTypeCount; ++t) {
        by_member.emplace(std::string(types::exc_type_member_name(static_cast<ExcType>(t))),
                          static_cast<ExcType>(t));
    }
    std::string line;
    unsigned index = 0;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string head;
        words >> head;
        ASSERT_EQ(head.back(), ':');
        head.pop_back();
        ASSERT_LT(index, kExcTypeCount);
        const ExcType sub = static_cast<ExcType>(index++);
        ASSERT_EQ(types::exc_type_member_name(sub), head);
        std::set<ExcType> ancestors;
        for (std::string w; words >> w;) ancestors.insert(by_member.at(w));
        for (unsigned b = 0; b < kExcTypeCount; ++b) {
            const ExcType base = static_cast<ExcType>(b);
            EXPECT_EQ(exc_type_is_subclass(sub, base), ancestors.count(base) == 1)
                << head << " / " << types::exc_type_member_name(base);
        }
    }
    EXPECT_EQ(index, kExcTypeCount);
}

}  // namespace
}  // namespace orvik
