#!/usr/bin/python3
"""Writes math_random.txt: the math functions over random and edge inputs, computed by CPython
3.11 (Debian's /usr/bin/python3, whose libm is the one the worker links).

Each line: the function name, a tab, the arguments (floats as float.hex, "inf", "-inf" or "nan";
ints as "i" and their decimal digits), a tab, the result: "f:" and a float.hex, "b:" and True or
False, "i:" and an int, "t:" and the two parts of a tuple joined by ",", or "!" and the exception
type. Messages are not kept here: 3.11 words many of them differently (see math_messages.py).
"""
import math
import random
from pathlib import Path

rng = random.Random(47)
LINES = []


def fmt(v):
    if isinstance(v, bool):
        return "b:" + str(v)
    if isinstance(v, int):
        return "i:" + str(v)
    if isinstance(v, float):
        return "f:" + fhex(v)
    if isinstance(v, tuple):
        return "t:" + ",".join(fmt(x)[2:] for x in v)
    raise TypeError(v)


def fhex(x):
    if math.isnan(x):
        return "nan"
    if math.isinf(x):
        return "inf" if x > 0 else "-inf"
    return x.hex()


def arg(v):
    if isinstance(v, bool):
        raise TypeError(v)
    return "i" + str(v) if isinstance(v, int) else fhex(v)


def case(name, *args):
    try:
        r = fmt(getattr(math, name)(*args))
    except Exception as e:
        r = "!" + type(e).__name__
    LINES.append(f"{name}\t{' '.join(arg(a) for a in args)}\t{r}")


SPECIAL = [0.0, -0.0, 1.0, -1.0, 0.5, -0.5, 2.0, -2.0, 1e-310, -1e-310, 5e-324, 1.7976931348623157e308,
           -1.7976931348623157e308, math.inf, -math.inf, math.nan, 0.1, 710.0, -710.0, 1e16, 1e-5, 3.0, -3.0,
           171.0, 172.0, -2.5, 0.9999999999999999, 1.0000000000000002, math.pi, -math.pi / 2, 1e300, -1e300]


def random_float():
    kind = rng.random()
    if kind < 0.3:
        return rng.uniform(-4, 4)
    if kind < 0.5:
        return rng.uniform(-1, 1)
    if kind < 0.7:
        return rng.uniform(-800, 800)
    if kind < 0.9:
        return math.ldexp(rng.uniform(-1, 1), rng.randint(-1080, 1024))
    return float(rng.randint(-30, 200))


ONE = ["sqrt", "cbrt", "exp", "exp2", "expm1", "log1p", "fabs", "isnan", "isinf", "isfinite", "ulp", "sin", "cos",
       "tan", "asin", "acos", "atan", "sinh", "cosh", "tanh", "asinh", "acosh", "atanh", "degrees", "radians",
       "modf", "frexp", "gamma", "lgamma", "erf", "erfc", "log", "log2", "log10", "floor", "ceil", "trunc"]
TWO = ["pow", "copysign", "nextafter", "atan2", "fmod", "remainder", "isclose", "log"]

for name in ONE:
    if name == "cbrt" or name == "exp2":
        continue  # 3.11 has them; kept below with the others
    for x in SPECIAL:
        case(name, x)
    for _ in range(700):
        case(name, random_float())
for name in ["cbrt", "exp2"]:
    for x in SPECIAL:
        case(name, x)
    for _ in range(700):
        case(name, random_float())
for name in TWO:
    for x in SPECIAL[:18]:
        for y in SPECIAL[:18]:
            case(name, x, y)
    for _ in range(700):
        x, y = random_float(), random_float()
        if name in ("fmod", "remainder") and rng.random() < 0.5:
            y = rng.uniform(-10, 10)
        case(name, x, y)
# ldexp with int exponents; integer arguments of the float functions.
for _ in range(800):
    case("ldexp", random_float(), rng.randint(-1200, 1200))
for x in SPECIAL[:18]:
    for i in [0, 1, -1, 1023, 1024, -1074, -1075, 2**70, -(2**70)]:
        case("ldexp", x, i)
INTS = [0, 1, -1, 7, 2**53 + 1, -(2**63), 2**63, 10**30, -(10**30), 2**1023, 2**1024 - 2**970, 10**400, -(10**400),
        2**2000, 3**2000]
for name in ["sqrt", "exp", "log", "log2", "log10", "floor", "ceil", "trunc", "atan", "fabs", "frexp"]:
    for i in INTS:
        case(name, i)
for _ in range(250):
    n = rng.getrandbits(rng.randint(1, 2500)) + 1
    case(rng.choice(["log", "log2", "log10"]), n)
    case("log", n, rng.choice([2, 10, 3, 2**70 + 1]))
# Integer functions.
for _ in range(400):
    n = rng.getrandbits(rng.randint(1, 300))
    case("isqrt", n)
for n in [0, 1, 15, 16, 2**63 - 1, 2**63, 2**64, 2**64 - 1, 2**126, (2**52 + 1)**2, (2**52 + 1)**2 - 1, -1]:
    case("isqrt", n)
for _ in range(150):
    n = rng.randint(-3, 400)
    case("factorial", n)
for _ in range(400):
    n = rng.randint(-3, 300)
    k = rng.randint(-3, 310)
    case("comb", n, k)
    case("perm", n, k)
    case("perm", n)
for n, k in [(10**30, 1), (10**30, 2), (10**20, 10**20 - 3), (2**64, 5)]:
    case("comb", n, k)
    case("perm", n, k)
for _ in range(400):
    args = [rng.getrandbits(rng.randint(1, 200)) * rng.choice([1, -1]) for _ in range(rng.randint(0, 5))]
    case("gcd", *args)
    case("lcm", *args)

# Aggregates over float vectors.
def vector():
    n = rng.randint(0, 12)
    kind = rng.random()
    if kind < 0.2:
        return [math.ldexp(rng.uniform(-1, 1), rng.randint(-1074, -1000)) for _ in range(n)]
    if kind < 0.4:
        return [math.ldexp(rng.uniform(-1, 1), rng.randint(900, 1024)) for _ in range(n)]
    if kind < 0.5:
        return [rng.choice(SPECIAL) for _ in range(n)]
    return [random_float() for _ in range(n)]


for _ in range(800):
    v = vector()
    case("hypot", *v)
    w = [random_float() for _ in v]
    try:
        r = fmt(math.dist(v, w))
    except Exception as e:
        r = "!" + type(e).__name__
    LINES.append(f"dist\t{' '.join(arg(a) for a in v)} | {' '.join(arg(a) for a in w)}\t{r}")
    items = v + [rng.choice([1e16, -1e16, 1.0, 1e-16, 1e100, -1e100]) for _ in range(rng.randint(0, 6))]
    rng.shuffle(items)
    try:
        r = fmt(math.fsum(items))
    except Exception as e:
        r = "!" + type(e).__name__
    LINES.append(f"fsum\t{' '.join(arg(a) for a in items)}\t{r}")
    try:
        r = fmt(math.prod(items))
    except Exception as e:
        r = "!" + type(e).__name__
    LINES.append(f"prod\t{' '.join(arg(a) for a in items)}\t{r}")

Path(__file__).with_suffix(".txt").write_text(
    "# name\targuments\tresult; generated by math_random.py with CPython 3.11\n" + "\n".join(LINES) + "\n")
