#!/usr/bin/python3
"""Writes statistics_cases.txt, lines `group<TAB>expression<TAB>result`.

The exact functions (mean, variance, pvariance, stdev, pstdev) are checked against a reference
written here with fractions.Fraction: the exact mean or mean square, rounded once (a square root
by the round-to-odd integer square root, whose rounding to a float is correct). CPython 3.11's
own variance goes through a float mean and its stdev cannot take infinities, so it is not the
oracle for these. The order statistics, the modes and the error texts come from CPython 3.11
(/usr/bin/python3) itself.

Run: /usr/bin/python3 gen_statistics_cases.py > statistics_cases.txt
"""
import math
import random
import statistics
from fractions import Fraction


def exact(x):
    if isinstance(x, float) and not math.isfinite(x):
        return None
    return Fraction(x)


class TooLarge(Exception):
    pass


def to_float(f):
    try:
        return f.numerator / f.denominator  # int / int is correctly rounded
    except OverflowError:
        raise TooLarge


def source(data):
    """The data as source text (infinities and NaNs spelled through float())."""
    def one(x):
        return f"float('{x}')" if isinstance(x, float) and not math.isfinite(x) else repr(x)
    return "[" + ", ".join(one(x) for x in data) + "]"


def convert(f, any_float):
    if not any_float and f.denominator == 1:
        return f.numerator
    return to_float(f)


def sqrt_fraction(f):
    n, m = f.numerator, f.denominator
    q = (n.bit_length() - m.bit_length() - 109) // 2
    if q >= 0:
        a = math.isqrt(n // (m << 2 * q))
        if a * a * (m << 2 * q) != n:
            a |= 1
        return to_float(Fraction(a << q, 1))
    a = math.isqrt((n << -2 * q) // m)
    if a * a * m != n << -2 * q:
        a |= 1
    return to_float(Fraction(a, 1 << -q))


def reference(kind, data):
    any_float = any(isinstance(x, float) for x in data)
    specials = [x for x in data if exact(x) is None]
    n = len(data)
    if kind == "mean":
        if n == 0:
            return "StatisticsError: mean requires at least one data point"
        if specials:
            return repr(sum(specials) / n)
        return repr(convert(sum(map(Fraction, data)) / n, any_float))
    population = kind in ("pvariance", "pstdev")
    if n < (1 if population else 2):
        return f"StatisticsError: {kind} requires at least {'one data point' if population else 'two data points'}"
    divisor = n if population else n - 1
    if specials:
        if kind in ("stdev", "pstdev"):
            return "ValueError: inf or nan encountered in data"
        return repr(sum(specials) / divisor)
    xs = list(map(Fraction, data))
    mu = sum(xs) / n
    mss = sum((x - mu) ** 2 for x in xs) / divisor
    if kind in ("variance", "pvariance"):
        return repr(convert(mss, any_float))
    return repr(sqrt_fraction(mss))


def direct(expr):
    try:
        return repr(eval(expr, {"statistics": statistics}))
    except Exception as e:
        return f"{type(e).__name__}: {e}"


rng = random.Random(19)
DATASETS = [
    [1, 2, 3, 4], [1, 3, 5], [5], [2.5, 3.5, 4.5], [0.1, 0.2, 0.3], [1e300, 1, -1e300], [True, False],
    [True, True], [10**400, 10**400], [1, 2], [1.0, 3.0], [0, 2], [0, 1], [5e-324, 5e-324], [-0.0],
    [1, float("inf")], [float("inf"), float("-inf")], [1, float("nan")], [1e16, 1, -1e16, 3.5],
    list(range(1, 101)), list(range(1, 100)), [2**64 + 1, 3, -2**70],
]
DATASETS += [[rng.uniform(-1e3, 1e3) for _ in range(rng.randint(2, 30))] for _ in range(15)]
DATASETS += [[rng.randint(-10**6, 10**6) for _ in range(rng.randint(2, 30))] for _ in range(10)]
DATASETS += [[rng.random() * 2.0 ** rng.randint(-60, 60) for _ in range(rng.randint(2, 20))] for _ in range(10)]
DATASETS += [[rng.choice([rng.randint(-50, 50), rng.uniform(-50, 50)]) for _ in range(rng.randint(2, 12))]
             for _ in range(10)]

ORDER = [
    "statistics.median([3, 1, 2])", "statistics.median([1, 3])", "statistics.median([1, 2, 3, 4])",
    "statistics.median_low([1, 2, 3, 4])", "statistics.median_high([1, 2, 3, 4])",
    "statistics.median_low(['b', 'a'])", "statistics.median(['a', 'b'])", "statistics.median([])",
    "statistics.median(iter([3, 1, 2]))", "statistics.median(5)", "statistics.median([1, 'a'])",
    "statistics.median([1.5, 2, 3.25, -1])", "statistics.median_high([])",
    "statistics.quantiles([1, 2, 3, 4])", "statistics.quantiles([1, 2, 3, 4], method='inclusive')",
    "statistics.quantiles([1, 2, 3, 4], n=2)", "statistics.quantiles(range(1, 11), n=10)",
    "statistics.quantiles([5], n=1)", "statistics.quantiles([5])", "statistics.quantiles([5], method='bogus')",
    "statistics.quantiles([])", "statistics.quantiles([1, 'a'], n=0)",
    "statistics.quantiles([1, 2], n=2.0)", "statistics.quantiles([1, 2], method='Exclusive')",
    "statistics.quantiles([1, 2], method=None)", "statistics.quantiles([1, 2], n=4)",
    "statistics.quantiles([1, 2], 4)", "statistics.quantiles([2.5, 1, 7, 3.5, 10], n=7, method='inclusive')",
    "statistics.quantiles([2.5, 1, 7, 3.5, 10], n=7)",
    "statistics.mode([1, 1, 2, 3])", "statistics.mode(['b', 'a', 'a', 'b'])", "statistics.mode('aabbbbbbbbcc')",
    "statistics.mode([1, True, 2])", "statistics.mode([])", "statistics.multimode([])",
    "statistics.multimode('aabbbbccddddeeffffgg')", "statistics.multimode([3, 1, 2])",
    "statistics.mode([[1], [1]])", "statistics.mode(5)", "statistics.mode(iter([2, 2, 3]))",
    "statistics.mode([1.0, 1, 2])", "statistics.mean(data=[1, 2])", "statistics.mean(['a'])",
    "statistics.mean([1j])", "statistics.variance(['a'])", "statistics.variance([1, 2, 3], 2)",
    "statistics.variance([1, 2, 3], 2.0)", "statistics.pvariance([1.5, 2.5], mu=2)",
    "statistics.variance([1, 2], xbar=float('inf'))", "statistics.fmean([1, 2, 3])",
    "statistics.fmean(iter([1, 2]))", "statistics.fmean([])", "statistics.fmean(['a'])", "statistics.fmean('')",
    "statistics.fmean([1, 2, 3], weights=[1, 1, 2])", "statistics.fmean([1, 2], [1, 2, 3])",
    "statistics.fmean([1, 2], [1, -1])", "statistics.fmean([1, 2], (w for w in [3, 1]))",
    "statistics.fmean([0.1] * 10)", "statistics.fmean([1e16, 1, -1e16])",
    "statistics.fmean([1, 2], None)", "statistics.variance([1, 2, 3], None)",
    "issubclass(statistics.StatisticsError, ValueError)", "statistics.mean()", "statistics.median([1], 2)",
    "statistics.variance(data=[1, 2, 3], xbar=2)", "statistics.pstdev([1, 2], mu=1.5)",
    "statistics.stdev([1, 2, 4], 2)", "statistics.pvariance([1, 2], mu=1j)", "statistics.median_grouped([1])", "statistics.mean(10**400 + i for i in range(2))",
]
# What CPython 3.11 does differently from the newer versions this interpreter follows.
NEWER = {
    "statistics.quantiles([5], n=1)": "[]",
    "statistics.quantiles([5])": "[5, 5, 5]",
    "statistics.quantiles([5], method='bogus')": "[5, 5, 5]",
    "statistics.quantiles([])": "StatisticsError: must have at least one data point",
    # Only the twelve functions and StatisticsError are provided.
    "statistics.median_grouped([1])": "AttributeError: module 'statistics' has no attribute 'median_grouped'",
    "statistics.mode([[1], [1]])": "TypeError: cannot use 'list' as a dict key (unhashable type: 'list')",
    "statistics.mean([1j])": "TypeError: can't convert type 'complex' to numerator/denominator",
    "statistics.fmean([1, 2], [1, 2, 3])": "StatisticsError: data and weights must be the same length",
    "statistics.mean(10**400 + i for i in range(2))": "OverflowError: integer division result too large for a float",
}

print("# Generated by gen_statistics_cases.py: group, expression, result.")
for i, data in enumerate(DATASETS):
    for kind in ("mean", "variance", "pvariance", "stdev", "pstdev"):
        try:
            expected = reference(kind, data)
        except TooLarge:
            expected = "OverflowError: integer division result too large for a float"
        print(f"exact\tstatistics.{kind}({source(data)})\t{expected}")
for expr in ORDER:
    print(f"order\t{expr}\t{NEWER.get(expr, direct(expr))}")
for size in (1, 2, 5, 8, 13):
    data = [rng.randint(-100, 100) for _ in range(size)] + [rng.uniform(-100, 100) for _ in range(size)]
    for n in (1, 2, 3, 4, 7, 10, 20):
        for method in ("exclusive", "inclusive"):
            expr = f"statistics.quantiles({data!r}, n={n}, method={method!r})"
            print(f"quantiles\t{expr}\t{NEWER.get(expr, direct(expr))}")
