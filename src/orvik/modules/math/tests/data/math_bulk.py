#!/usr/bin/python3
"""Writes math_bulk.txt: digests of what CPython 3.11 (/usr/bin/python3, whose libm is the one
the worker links) answers for 10,000 random calls of each math function, and gamma_bulk.txt:
10,000 answers each of gamma and lgamma, kept whole (the worker's differ from CPython's own
Lanczos sums in the last bits, so the test compares them within a bound).

The inputs are not stored: math_bulk_test.cpp draws them from the same SplitMix64 stream (one
seed per family, the same draws in the same order). An answer is "f:" and a float.hex ("nan"
for any NaN), "b:" and True or False, "i:" and an int, "t:" and the two parts of a tuple joined
by ",", "!" and the exception type, or "rescaled" for a hypot or dist whose norm is rescaled from
subnormals (see `rescaled`); each block of 1000 answers is folded into a 64-bit FNV-1a
digest. A line of math_bulk.txt is "FAMILY BLOCK DIGEST".

To see the cases of one block with CPython's answers:
  /usr/bin/python3 math_bulk.py --show FAMILY BLOCK
"""
import math
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[4] / "testing"))
from split_mix import BLOCK, FNV_START, MASK, Rng, fnv  # noqa: E402

COUNT = 10_000

SPECIAL = [0.0, -0.0, 1.0, -1.0, 0.5, -0.5, 2.0, -2.0, 3.0, -3.0, 1e-310, -1e-310, 5e-324, -5e-324,
           1.7976931348623157e308, -1.7976931348623157e308, math.inf, -math.inf, math.nan, 0.1, 1e16, -1e16,
           710.0, -710.0, 171.0, 172.0, -2.5, 0.9999999999999999, 1.0000000000000002]


def random_float(rng):
    kind = rng.below(100)
    if kind < 5:
        return rng.pick(SPECIAL)
    if kind < 35:
        return rng.uniform(-4.0, 4.0)
    if kind < 50:
        return rng.uniform(-1.0, 1.0)
    if kind < 70:
        return rng.uniform(-800.0, 800.0)
    if kind < 90:
        return math.ldexp(rng.uniform(-1.0, 1.0), rng.below(2100) - 1075)
    return float(rng.below(231) - 30)


# The interval each one-argument function is also tried in, around the edges of its domain.
NEAR = {"asin": (-1.1, 1.1), "acos": (-1.1, 1.1), "atanh": (-1.1, 1.1), "acosh": (0.5, 4.0), "log1p": (-1.2, 2.0),
        "exp": (-750.0, 720.0), "expm1": (-50.0, 720.0), "exp2": (-1100.0, 1030.0), "sinh": (-720.0, 720.0),
        "cosh": (-720.0, 720.0), "erfc": (-6.0, 30.0), "log": (-1.0, 4.0), "log2": (-1.0, 4.0), "log10": (-1.0, 4.0)}


def float_argument(rng, name):
    if rng.below(2) == 0:
        return random_float(rng)
    lo, hi = NEAR.get(name, (-10.0, 10.0))
    return rng.uniform(lo, hi)


def random_int(rng, max_bits):
    """A positive int of 1 to max_bits bits, its top bit set."""
    bits = 1 + rng.below(max_bits)
    words = (bits + 63) // 64
    n = 0
    for _ in range(words):
        n = (n << 64) | rng.next()
    n >>= words * 64 - bits
    return n | (1 << (bits - 1))


def signed_int(rng, max_bits):
    n = random_int(rng, max_bits)
    return -n if rng.below(2) == 0 else n


def vector(rng):
    n = rng.below(13)
    kind = rng.below(10)
    if kind < 2:
        return [math.ldexp(rng.uniform(-1.0, 1.0), rng.below(75) - 1075) for _ in range(n)]
    if kind < 4:
        return [math.ldexp(rng.uniform(-1.0, 1.0), 900 + rng.below(125)) for _ in range(n)]
    if kind < 5:
        return [rng.pick(SPECIAL) for _ in range(n)]
    return [random_float(rng) for _ in range(n)]


def shuffled(rng, items):
    for i in range(len(items) - 1, 0, -1):
        j = rng.below(i + 1)
        items[i], items[j] = items[j], items[i]
    return items


EXTRA = [1e16, -1e16, 1.0, 1e-16, 1e100, -1e100]


def sum_items(rng):
    items = vector(rng)
    items += [rng.pick(EXTRA) for _ in range(rng.below(7))]
    return shuffled(rng, items)


ONE = ["sqrt", "cbrt", "exp", "exp2", "expm1", "log1p", "fabs", "isnan", "isinf", "isfinite", "ulp", "sin", "cos",
       "tan", "asin", "acos", "atan", "sinh", "cosh", "tanh", "asinh", "acosh", "atanh", "degrees", "radians",
       "modf", "frexp", "erf", "erfc", "log", "log2", "log10", "floor", "ceil", "trunc"]
TWO = ["pow", "copysign", "nextafter", "atan2", "fmod", "remainder", "isclose", "log"]


def two_floats(rng, name):
    x, y = random_float(rng), random_float(rng)
    choice = rng.below(4)
    if choice == 0:
        y = rng.uniform(-10.0, 10.0)
    elif choice == 1:
        x = rng.uniform(-10.0, 10.0)
        y = rng.uniform(-30.0, 30.0)
    elif choice == 2 and name == "isclose":
        y = x + x * rng.uniform(-1e-8, 1e-8)
    return x, y


def families():
    """name -> (math function, argument maker); each maker returns the argument list."""
    out = {}
    for name in ONE:
        out[name] = (name, lambda rng, name=name: [float_argument(rng, name)])
    for name in TWO:
        out[name + "_xy"] = (name, lambda rng, name=name: list(two_floats(rng, name)))
    out["ldexp"] = ("ldexp", lambda rng: [random_float(rng), rng.below(2401) - 1200])
    for name in ["log", "log2", "log10"]:
        out[name + "_int"] = (name, lambda rng: [signed_int(rng, 20000)])
    out["log_int_base"] = ("log", lambda rng: [random_int(rng, 3000), rng.pick([2, 10, 3, 2**70 + 1, 7.5])])
    out["sqrt_int"] = ("sqrt", lambda rng: [signed_int(rng, 1100)])
    out["isqrt"] = ("isqrt", lambda rng: [random_int(rng, 4000) if rng.below(4) else rng.below(1 << 63)])
    out["factorial"] = ("factorial", lambda rng: [rng.below(900) - 3])
    out["comb"] = ("comb", lambda rng: [rng.below(600) - 3, rng.below(610) - 3])
    out["perm"] = ("perm", lambda rng: [rng.below(400) - 3, rng.below(410) - 3])
    out["perm1"] = ("perm", lambda rng: [rng.below(400) - 3])
    out["comb_big"] = ("comb", lambda rng: [random_int(rng, 200), rng.below(12)])
    out["gcd"] = ("gcd", lambda rng: [signed_int(rng, 2000) for _ in range(rng.below(6))])
    out["lcm"] = ("lcm", lambda rng: [signed_int(rng, 300) for _ in range(rng.below(6))])
    out["fsum"] = ("fsum", lambda rng: [sum_items(rng)])
    out["prod"] = ("prod", lambda rng: [sum_items(rng)])
    out["hypot"] = ("hypot", lambda rng: vector(rng))
    out["dist"] = ("dist", lambda rng: (lambda v: [v, [random_float(rng) for _ in v]])(vector(rng)))
    return out


def seed_of(family):
    s = 0
    for b in family.encode():
        s = (s * 131 + b) & MASK
    return s


def fhex(x):
    if math.isnan(x):
        return "nan"
    if math.isinf(x):
        return "inf" if x > 0 else "-inf"
    return x.hex()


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


def rescaled(family, args):
    """Whether hypot or dist takes the rescaling of an all-subnormal norm (its largest value below
    2**-1024): there this system follows its own steps (scale by 2**1022, the norm, scale back),
    whose result can lie one unit in the last place from CPython's, so the answer is not kept."""
    if family == "hypot":
        values = [abs(x) for x in args]
    elif family == "dist":
        values = [abs(a - b) for a, b in zip(*args)]
    else:
        return False
    if len(values) < 2 or not all(math.isfinite(v) for v in values):
        return False
    return 0.0 < max(values) < 2.0 ** -1024


def answer(name, args):
    try:
        return fmt(getattr(math, name)(*args))
    except Exception as e:  # noqa: BLE001 - the type is the answer
        return "!" + type(e).__name__




def gamma_lines():
    lines = []
    for name in ["gamma", "lgamma"]:
        rng = Rng(seed_of(name))
        for _ in range(COUNT):
            kind = rng.below(4)
            if kind == 0:
                x = random_float(rng)
            elif kind == 1:
                x = rng.uniform(-180.0, 180.0)
            elif kind == 2:
                x = rng.uniform(0.0, 10.0)
            else:
                x = float(rng.below(200) - 30) + rng.pick([0.0, 0.5, 1e-9, -1e-9])
            lines.append(f"{name} {fhex(x)} {answer(name, [x])}")
    return lines


def main():
    table = families()
    if len(sys.argv) == 4 and sys.argv[1] == "--show":
        family, block = sys.argv[2], int(sys.argv[3])
        name, make = table[family]
        rng = Rng(seed_of(family))
        for i in range(COUNT):
            args = make(rng)
            if i // BLOCK == block:
                print(i, f"{name}{tuple(args)!r}", "rescaled" if rescaled(family, args) else answer(name, args))
        return
    lines = []
    for family, (name, make) in table.items():
        rng = Rng(seed_of(family))
        digest = FNV_START
        for i in range(COUNT):
            args = make(rng)
            digest = fnv(digest, "rescaled" if rescaled(family, args) else answer(name, args))
            if (i + 1) % BLOCK == 0:
                lines.append(f"{family} {i // BLOCK} {digest:016x}")
                digest = FNV_START
    here = Path(__file__).parent
    (here / "math_bulk.txt").write_text(
        "# family block digest; generated by math_bulk.py with CPython 3.11\n" + "\n".join(lines) + "\n")
    (here / "gamma_bulk.txt").write_text(
        "# name x answer; generated by math_bulk.py with CPython 3.11\n" + "\n".join(gamma_lines()) + "\n")


main()
