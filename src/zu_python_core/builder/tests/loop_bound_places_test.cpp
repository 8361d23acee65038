// The places a loop binds, found before it is walked: which parts of the loop are searched,
// which statements and expressions bind, and in which order (repeats kept).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zu_python_core/builder/loop_bound_places.h"
#include "zu_python_core/place/place_expr.h"
#include "zu_python_core/testing/parse_expr.h"

namespace zu::core {
namespace loop_bound_places_test {

struct LoopCase {
    const char* source;  // a module whose first statement is the loop
    std::vector<std::string> places;
};

std::vector<std::string> collected(const char* source) {
    std::vector<std::string> names;
    auto parsed = testing::parse_source(source);
    if (!parsed) return names;
    for (const PlaceExpr& place : loop_bound_places(parsed->syntax().body[0])) names.push_back(place_display(place));
    return names;
}

TEST(LoopBoundPlaces, Table) {
    const std::vector<LoopCase> cases = {
        {"while n:\n    n -= 1\n", {"n"}},
        {"while data:\n    pass\n", {}},
        {"for i in range(3):\n    total += i\n", {"i", "total"}},
        {"for a, (b, *c) in pairs:\n    pass\n", {"a", "b", "c"}},
        {"for self.x in values:\n    pass\n", {"self.x"}},
        {"for f()[0] in values:\n    pass\n", {}},
        {"while t:\n    x = 1\n    x = 2\n", {"x", "x"}},
        {"while t:\n    def g():\n        y = 1\n", {"g"}},
        {"while t:\n    class C:\n        z = 1\n", {"C"}},
        {"while t:\n    del x\n", {"x"}},
        // The first component of a dotted import is what it binds.
        {"while t:\n    import a.b\n", {"a"}},
        {"while t:\n    import a.b as ab\n", {"ab"}},
        {"while t:\n    from m import *\n", {}},
        {"while t:\n    from m import y as z\n", {"z"}},
        {"while t:\n    try:\n        pass\n    except ValueError as err:\n        pass\n", {"err"}},
        {"while t:\n    with open(p) as fh:\n        pass\n", {"fh"}},
        {"while t:\n    x: int\n", {}},
        {"while t:\n    x: int = 0\n", {"x"}},
        {"while (line := read()):\n    pass\n", {"line"}},
        {"while t:\n    f(lambda: (w := 1))\n", {"w"}},
        {"while t:\n    [(v := x) for x in r]\n", {"v"}},
        {"while t:\n    match s:\n        case [first, *others]:\n            pass\n", {"first", "others"}},
        {"while t:\n    match s:\n        case {\"k\": v, **more}:\n            pass\n", {"more", "v"}},
        // The loop's own `else` and a `for` loop's iterable are not searched; a nested loop's
        // `else` is.
        {"while t:\n    pass\nelse:\n    e = 1\n", {}},
        {"for i in (j := r):\n    pass\n", {"i"}},
        {"while t:\n    for k in r:\n        pass\n    else:\n        e = 1\n", {"k", "e"}},
    };
    for (const LoopCase& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(collected(c.source), c.places);
    }
}

}  // namespace loop_bound_places_test
}  // namespace zu::core
