// The loop's fused paths (a local's item at a small constant index, float locals combined, an
// operator's result stored into a local, the store after Rot3, range() before GetIter, builtin
// names and builtin-module functions through their caches) against what CPython 3.11 printed for
// the same programs: the fused and the general paths must agree, at the edges too (negative and
// outside indexes, non-list containers, ints that overflow 64 bits, a shadowed range, errors).
// One expectation is this system's own: math.sqrt(-1.0) words its ValueError as 3.14 does.
#include <gtest/gtest.h>

#include <string>

#include "orvik/testing/program_runner.h"

namespace orvik {
namespace {

TEST(FusedPaths, AgreeWithTheGeneralPaths) {
    struct Case {
        const char* source;
        const char* printed;
    };
    const Case cases[] = {
        {"def f(b, t):\n    b[3] -= b[0] * 2.5\n    b[-1] += t[1]\n    return b[0] + t[-2], b, t[0] - t[2]\nprint(f([1.5, 2.0, 3.0, 4.0], (7, 8.5, -1.0)))",
         "(10.0, [1.5, 2.0, 3.0, 8.75], 8.0)\n"},
        {"def f(b):\n    try:\n        return b[5]\n    except IndexError as e:\n        return 'IndexError: ' + str(e)\nprint(f([1, 2]), f((1, 2)))",
         "IndexError: list index out of range IndexError: tuple index out of range\n"},
        {"def f(t):\n    try:\n        t[0] += 1\n    except TypeError as e:\n        return str(e)\nprint(f((1, 2)))",
         "'tuple' object does not support item assignment\n"},
        {"def f(d, s):\n    d[1] += 5\n    return d, s[1], s[-1]\nprint(f({1: 2}, 'abc'))",
         "({1: 7}, 'b', 'c')\n"},
        {"def f(b):\n    b[-3] -= 1\n    return b\nprint(f([10, 20]) if False else 'skip')",
         "skip\n"},
        {"def f(b):\n    try:\n        b[-3] -= 1\n    except IndexError as e:\n        return str(e)\nprint(f([10, 20]))",
         "list index out of range\n"},
        {"def f(rows):\n    s = 0.0\n    for r in rows:\n        s += r[0] * r[1] - r[2]\n        r[2] *= 2\n    return s, rows\nprint(f([[1.0, 2.0, 3.0], [4.0, 5.0, 6.0]]))",
         "(13.0, [[1.0, 2.0, 6.0], [4.0, 5.0, 12.0]])\n"},
        {"def f(x, y, i):\n    a = x * y\n    b = x + y\n    c = x - y\n    d = i * y\n    e = x * i\n    n = i * i\n    return a, b, c, d, e, n\nprint(f(1.5, -0.25, 3))",
         "(-0.375, 1.25, 1.75, -0.75, 4.5, 9)\n"},
        {"def f(x, y):\n    a = x * y\n    return a\nprint(f(1e308, 10.0), f(-0.0, 0.0), f(float('nan'), 1.0))",
         "inf -0.0 nan\n"},
        {"def f(i, j):\n    k = i * j\n    m = i + j\n    return k, m, type(k).__name__\nprint(f(2**62, 4), f(-2**63, -1))",
         "(18446744073709551616, 4611686018427387908, 'int') (9223372036854775808, -9223372036854775809, 'int')\n"},
        {"def f(s, t):\n    u = s + t\n    return u\nprint(f('ab', 'cd'), f([1], [2]))",
         "abcd [1, 2]\n"},
        {"def f(a, b):\n    out = []\n    for i in range(a, b):\n        out.append(i)\n    for i in range(b):\n        out.append(-i)\n    return out\nprint(f(3, 6), f(5, 2), f(-2, 1))",
         "[3, 4, 5, 0, -1, -2, -3, -4, -5] [0, -1] [-2, -1, 0, 0]\n"},
        {"def f():\n    return [i for i in range(True, 3)], list(range(2**62, 2**62 + 2))\nprint(f())",
         "([1, 2], [4611686018427387904, 4611686018427387905])\n"},
        {"def f(n):\n    try:\n        for i in range(n):\n            pass\n    except TypeError as e:\n        return str(e)\nprint(f(2.5), f('3'))",
         "'float' object cannot be interpreted as an integer 'str' object cannot be interpreted as an integer\n"},
        {"range = lambda *a: [42]\ndef f():\n    return [i for i in range(3)]\nprint(f())",
         "[42]\n"},
        {"def f():\n    r = 0\n    for i in range(10**6, 10**6 + 4):\n        r += i\n    return r\nprint(f())",
         "4000006\n"},
        {"import math\ndef f(x):\n    return math.sqrt(x), math.floor(x), math.isnan(x), math.pi, math.hypot(3, 4)\nprint(f(2.25))",
         "(1.5, 2, False, 3.141592653589793, 5.0)\n"},
        {"import math\ndef f(x):\n    try:\n        return math.sqrt(x)\n    except ValueError as e:\n        return str(e)\nprint(f(-1.0))",
         "expected a nonnegative input, got -1.0\n"},
        {"import math\ntry:\n    math.nosuch(1)\nexcept AttributeError as e:\n    print(e)",
         "module 'math' has no attribute 'nosuch'\n"},
        {"import math\nprint(math.sqrt(x=1.0) if False else math.log(8, 2), math.gcd(12, 18))",
         "3.0 6\n"},
        {"import math\ntry:\n    print(math.sqrt(1.0, 2.0))\nexcept TypeError as e:\n    print(e)",
         "math.sqrt() takes exactly one argument (2 given)\n"},
        {"def f():\n    return len([1, 2, 3]), abs(-2), isinstance(1, int), min(3, 1)\nprint(f())",
         "(3, 2, True, 1)\n"},
    };
    for (const Case& c : cases) {
        const testing::ProgramRun run = testing::run_program(std::string(c.source) + "\n", [](VM&, Value) {});
        EXPECT_FALSE(run.failure) << c.source << "\n" << run.failure.value_or("");
        EXPECT_FALSE(run.uncaught) << c.source << "\n" << run.uncaught.value_or("");
        EXPECT_EQ(run.printed, c.printed) << c.source;
    }
}

}  // namespace
}  // namespace orvik
