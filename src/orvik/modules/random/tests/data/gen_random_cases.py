#!/usr/bin/python3
"""Writes random_cases.txt: what CPython 3.11 (/usr/bin/python3) gives for the random module's
functions after seeding, draw for draw. Each line is `group<TAB>expression<TAB>result`; the
expressions of a group run in order in one program (`import random` first), each result being the
repr of the value or "ExcName: message". binomialvariate is newer than 3.11 and is checked against
its own tests. A NaN seed is left out: CPython hashes a NaN by its identity, this interpreter keys
it as 0.

Run: /usr/bin/python3 gen_random_cases.py > random_cases.txt
"""
import random

SEEDS = ["0", "1", "42", "-5", "2**100", "True", "3.0", "0.5", "2.0**62", "-1.0",
         "float('inf')", "'abc'", "b'abc'", "'abc', version=1", "b'abc', version=1", "'h\\u00e9llo'",
         "''", "'', version=1", "'a', version=1", "2**32", "2**64", "12345678901234567890123"]

DRAWS = [
    "random.random()", "random.random()", "random.getrandbits(0)", "random.getrandbits(1)",
    "random.getrandbits(31)", "random.getrandbits(32)", "random.getrandbits(33)", "random.getrandbits(64)",
    "random.getrandbits(65)", "random.getrandbits(1000)", "random.randrange(10)", "random.randrange(3, 1000)",
    "random.randrange(10, 0, -3)", "random.randrange(-2**63, 2**63 - 1)", "random.randrange(0, 100, 7)",
    "random.randint(1, 6)", "random.randint(5, 5)", "random.randint(-2**62, 2**62)",
    "random.choice([1, 2, 3])", "random.choice('abcdef')", "random.choice(range(1000))",
    "random.choices([1, 2, 3], k=5)", "random.choices('abc', [1, 2, 3], k=6)",
    "random.choices(range(10), cum_weights=list(range(1, 11)), k=4)",
    "random.sample(range(10), 10)", "random.sample(range(1000), 5)", "random.sample(range(100000), 20)",
    "random.sample('ab', k=5, counts=[2, 3])", "random.sample(['x', 'y', 'z'], 2, counts=[2, 0, 1])",
    "(lambda l: (random.shuffle(l), l)[1])(list(range(20)))",
    "(lambda l: (random.shuffle(l), l)[1])(list('abcdefgh'))",
    "random.uniform(2, 1)", "random.uniform(True, 3)", "random.triangular()", "random.triangular(0, 10, 2)",
    "random.triangular(1, 1, 1)", "random.triangular(1, 1)", "random.normalvariate()",
    "random.normalvariate(5, 2)", "random.gauss()", "random.gauss(1, 3)", "random.gauss()",
    "random.lognormvariate(0, 1)", "random.expovariate(2)", "random.vonmisesvariate(1, 4)",
    "random.vonmisesvariate(0, 0)", "random.vonmisesvariate(3, 0.5)", "random.gammavariate(0.5, 2)",
    "random.gammavariate(1, 2)", "random.gammavariate(3.5, 1)", "random.betavariate(2, 5)",
    "random.betavariate(0.5, 0.5)", "random.paretovariate(3)", "random.weibullvariate(1, 1.5)",
    "random.randbytes(5)", "random.randbytes(0)", "random.randbytes(9)", "random.random()",
]

STATE = [
    "random.getstate()[1][620:]", "random.getstate()[2]", "random.random()",
    "(lambda s: (random.random(), random.gauss(), random.setstate(s), random.random(), random.gauss()))(random.getstate())",
    "random.gauss()", "(lambda s: (random.setstate(s), random.gauss()))(random.getstate())",
    "random.setstate((2, tuple(range(-1, 624)) + (624,), None))", "random.random()",
    "random.getstate()[1][:3]",
]

ERRORS = [
    "random.getrandbits(-1)", "random.getrandbits(1.0)", "random.getrandbits(k=1)", "random.getrandbits(1, 2)",
    "random.randrange(0)", "random.randrange(-3)", "random.randrange(10, step=2)", "random.randrange(1, 5, 0)",
    "random.randint(5, 4)", "random.randint(1.5, 3)", "random.choice([])", "random.choice(3)",
    "random.sample({1, 2}, 1)", "random.sample({1: 2}, 1)", "random.sample(range(10), 11)",
    "random.sample(range(10), -1)", "random.sample('ab', 5, counts=[1])", "random.sample('ab', 1, counts=[1.0, 2])",
    "random.sample('ab', 1, counts=[-1, -1])", "random.sample('ab', 1, counts=[3, -1])",
    "random.choices([1, 2, 3], k=0)", "random.choices([1, 2, 3], k=-5)", "random.choices([1, 2], 3)",
    "random.choices([1, 2], [1, 1], cum_weights=[1, 2])", "random.choices([1, 2], [0, 0])",
    "random.choices([1, 2], [1, float('inf')])", "random.choices([1, 2], cum_weights=[1])",
    "random.choices([], [])", "random.choices([])", "random.choices([1, 2], ['a', 'b'])",
    "random.uniform('a', 1)", "random.uniform(2**2000, 1)", "random.expovariate(0)", "random.gammavariate(0, 1)",
    "random.gammavariate(1, -1)", "random.betavariate(-1, 1)", "random.paretovariate(0)",
    "random.weibullvariate(1, 0)", "random.lognormvariate(1000, 1)", "random.lognormvariate(float('inf'), 1)",
    "random.seed([1])", "random.setstate((4, (), None))", "random.setstate((3.0,))",
    "random.setstate((3, [0] * 625, None))", "random.setstate((3, (0,) * 624, None))",
    "random.setstate((3, (0,) * 624 + (625,), None))", "random.setstate((3, (0,) * 624 + (-1,), None))",
    "random.setstate((3, (-1,) + (0,) * 624, None))", "random.setstate((3, (0,) * 625, 'x'))",
    "random.setstate((2, tuple(range(626)), None))", "random.setstate((3, (2**64,) + (0,) * 624, None))",
    "random.setstate((3, (1.0,) + (0,) * 624, None))", "random.setstate((3, (0,) * 624 + ('a',), None))",
    "random.randbytes(-1)", "random.shuffle((1, 2))", "random.randint(1)", "random.choice()",
    "random.sample([1], k=1, x=2)", "random.random(1)", "random.shuffle(x=[1], y=2)",
    "random.gauss(mu=1, sigma=2, z=3)", "random.Random().setstate((3, (0,)*624 + (625,), None))",
]

INSTANCES = [
    "random.Random(5).random()", "random.Random(x=5).random() == random.Random(5).random()",
    "(lambda r: (r.seed(7), r.random(), r.randrange(100), r.choice('xyz')))(random.Random())",
    "(lambda r: (r.getrandbits(40), r.gauss(), r.gauss(), r.sample(range(50), 3)))(random.Random('seed'))",
    "random.Random(3.0).random() == random.Random(3).random()", "random.Random(-5).random() == random.Random(5).random()",
    "random.Random(True).random() == random.Random(1).random()",
    "random.Random('ab').random() == random.Random(b'ab').random()",
    "(lambda r: (r.seed('ab', version=2.0), r.random()))(random.Random())",
    "(lambda r: (r.setstate(random.Random(9).getstate()), r.random()))(random.Random())",
    "random.Random(9).random()",
    "(lambda r: (r.gauss(), r.seed(1), r.gauss())[2])(random.Random())",
    "random.Random([1])", "random.Random(1).nonexistent()",
]


# Where CPython 3.11 words an error differently from the newer versions this interpreter
# follows (3.12 to 3.14), or accepts what they refuse, the newer outcome.
NEWER = {
    "random.getrandbits(-1)": "ValueError: Cannot convert negative int",
    "random.randbytes(-1)": "ValueError: Cannot convert negative int",
    "random.randint(5, 4)": "ValueError: empty range in randint(5, 4)",
    "random.randint(1.5, 3)": "TypeError: 'float' object cannot be interpreted as an integer",
    "random.sample('ab', 1, counts=[-1, -1])": "ValueError: Counts must be non-negative",
    "random.choices([1, 2], ['a', 'b'])": "TypeError: must be real number, not str",
    "random.uniform('a', 1)": "TypeError: must be real number, not str",
    "random.expovariate(0)": "ZeroDivisionError: division by zero",
    "random.paretovariate(0)": "ZeroDivisionError: division by zero",
    "random.weibullvariate(1, 0)": "ZeroDivisionError: division by zero",
    "random.setstate((3, (0,) * 625, 'x'))":
        "TypeError: Random.setstate() gauss_next must be a float or None, not str",
    "random.seed([1])":
        "TypeError: The only supported seed types are:\\nNone, int, float, str, bytes, and bytearray.",
    "random.Random([1])":
        "TypeError: The only supported seed types are:\\nNone, int, float, str, bytes, and bytearray.",
}


def result(expr, env):
    # The expression runs in any case: the draws it makes come before later results.
    try:
        outcome = repr(eval(expr, env))
    except Exception as e:
        outcome = f"{type(e).__name__}: {e}".replace("\n", "\\n")
    return NEWER.get(expr, outcome)


def main():
    print("# Generated by gen_random_cases.py from CPython 3.11: group, expression, result.")
    for seed in SEEDS:
        env = {"random": random}
        group = f"seed({seed})"
        exec(f"random.seed({seed})", env)
        print(f"{group}\trandom.seed({seed})\tNone")
        for expr in DRAWS + STATE:
            print(f"{group}\t{expr}\t{result(expr, env)}")
    env = {"random": random}
    random.seed(2024)
    print("errors\trandom.seed(2024)\tNone")
    for expr in ERRORS:
        print(f"errors\t{expr}\t{result(expr, env)}")
    for expr in INSTANCES:
        print(f"instances\t{expr}\t{result(expr, env)}")


main()
