#!/usr/bin/env python3
"""Writes int_ops_cases.txt and int_ops_fuzz.txt: results of the integer power, divmod and shift
operators computed by CPython.

Each line: op, the left operand, the right operand, then the result. Operands: i:<hex int>,
b:<0|1> (bool), f:<float.hex>. Results: i <hex>, f <float.hex>, c <real> <imag> (complex),
t <part> <part> (divmod; parts as i:<hex> or f:<float.hex>), or e <exception type> <message>.

The cases are a hand-picked table; the fuzz lines are random int operands (small, at the 32-,
63- and 64-bit boundaries, and big) over every operator, from a fixed seed. Operations whose
result CPython cannot build in memory (a non-zero value shifted left by 2**63 or more, a power
with an exponent of 2**64 or more) are left out: this interpreter refuses them with an
OverflowError at once, and its own tests cover that.

Messages are written as this interpreter words them, which is CPython 3.12's wording: CPython
3.11's older ZeroDivisionError texts are translated by WORDING below.
Run with Debian's CPython 3.11: /usr/bin/python3 int_ops.py
"""
import random
from pathlib import Path

WORDING = {
    "integer division or modulo by zero": "division by zero",
    "float divmod()": "division by zero",
    "0.0 cannot be raised to a negative power": "zero to a negative power",
}

OPS = {
    "pow": lambda a, b: a ** b,
    "divmod": lambda a, b: divmod(a, b),
    "lshift": lambda a, b: a << b,
    "rshift": lambda a, b: a >> b,
}


def operand(v):
    if isinstance(v, bool):
        return f"b:{int(v)}"
    if isinstance(v, float):
        return f"f:{v.hex()}"
    return f"i:{hex(v)}"


def part(v):
    return f"f:{v.hex()}" if isinstance(v, float) else f"i:{hex(v)}"


def result(op, a, b):
    try:
        r = OPS[op](a, b)
    except (ZeroDivisionError, OverflowError, ValueError) as e:
        msg = str(e)
        return f"e {type(e).__name__} {WORDING.get(msg, msg)}"
    if isinstance(r, tuple):
        return f"t {part(r[0])} {part(r[1])}"
    if isinstance(r, complex):
        return f"c {r.real.hex()} {r.imag.hex()}"
    if isinstance(r, float):
        return f"f {r.hex()}"
    return f"i {hex(r)}"


def line(op, a, b):
    return f"{op} {operand(a)} {operand(b)} {result(op, a, b)}"


# The hand-picked table.
CASES = [
    ("pow", 2, 64), ("pow", 2, 63), ("pow", -2, 63), ("pow", -2, 64), ("pow", 2, 127), ("pow", -2, 127),
    ("pow", 2, 128), ("pow", 3, 40), ("pow", 3, 41), ("pow", 3, 81), ("pow", 10, 18), ("pow", 10, 19),
    ("pow", 2, -1), ("pow", 0, 0), ("pow", 0, -1), ("pow", 0, -(2**70)), ("pow", -8, -3), ("pow", 1, 2**100),
    ("pow", -1, 2**100), ("pow", -1, 2**100 + 1), ("pow", 0, 2**100), ("pow", 2**70, 0), ("pow", 2**70, -1),
    ("pow", 2**70, 3), ("pow", -(2**70), 3), ("pow", 2, 2**-1 * 2.0), ("pow", 2, 0.5), ("pow", -8, 1 / 3),
    ("pow", 2.0, 2**2000), ("pow", 2**2000, 0.5), ("pow", 2, -(2**70)), ("pow", 2**2000, -1),
    ("pow", True, 2), ("pow", 2, True), ("pow", False, False), ("pow", 0.0, -1), ("pow", 10, 400.0),
    ("pow", -(2**63), 1), ("pow", -(2**63), 2), ("pow", 2**64, 2**-10 * 1024.0),
    ("divmod", -7, 2), ("divmod", 7, -2), ("divmod", -7, -2), ("divmod", 7, 2), ("divmod", -(2**63), -1),
    ("divmod", -(2**63), 1), ("divmod", 2**63 - 1, -1), ("divmod", 0, 5), ("divmod", 5, 0), ("divmod", 2**70, 0),
    ("divmod", 1.0, 0), ("divmod", 5, 0.0), ("divmod", 5, -0.0), ("divmod", 0, 0.0), ("divmod", 0.0, 0),
    ("divmod", -(2**70), 3), ("divmod", 2**70, -3), ("divmod", 2**70, 2**70), ("divmod", 3, 2**70),
    ("divmod", -3, 2**70), ("divmod", 2**2000, 1.0), ("divmod", 1.0, 2**2000), ("divmod", -5, 2.5),
    ("divmod", 7, 0.5), ("divmod", 2**64, 7.0), ("divmod", True, 2), ("divmod", 2, True), ("divmod", 2, False),
    ("divmod", -(2**64), 2**64 - 1), ("divmod", 2**128, -(2**64)),
    ("lshift", 1, 63), ("lshift", -1, 63), ("lshift", 1, 64), ("lshift", 1, 127), ("lshift", -1, 127),
    ("lshift", 1, 128), ("lshift", 1, 200), ("lshift", 3, 62), ("lshift", -3, 62), ("lshift", 1, 0),
    ("lshift", 0, 2**64), ("lshift", 0, 2**100), ("lshift", 0, -1), ("lshift", 1, -1), ("lshift", 2**70, -1),
    ("lshift", 2**70, 0), ("lshift", 2**70, 70), ("lshift", -(2**70), 1), ("lshift", True, True),
    ("lshift", 5, False), ("lshift", -(2**63), 0), ("lshift", -(2**62), 1), ("lshift", 2**62, 1),
    ("rshift", 1, 1000), ("rshift", -1, 1000), ("rshift", 5, 64), ("rshift", -5, 64), ("rshift", 5, 63),
    ("rshift", -(2**63), 63), ("rshift", -(2**63), 62), ("rshift", 7, 2**64), ("rshift", -7, 2**64),
    ("rshift", 2**100, 2**64), ("rshift", -(2**100), 2**64), ("rshift", 2**100, 100), ("rshift", 2**100, 99),
    ("rshift", -(2**100), 100), ("rshift", -(2**100), 99), ("rshift", -(2**100) - 1, 100), ("rshift", 2**70, 6),
    ("rshift", -(2**70) + 1, 6), ("rshift", 1, -1), ("rshift", 2**70, -(2**70)), ("rshift", 0, 2**200),
    ("rshift", True, 1), ("rshift", 2**64, True), ("rshift", 2**64 + 5, 0),
]


def fuzz_values(rng):
    edges = [0, 1, -1, 2, -2, 3, -3, 7, -7, 63, 64, 65, 127, 128, 2**31 - 1, -(2**31), 2**32 - 1, 2**32,
             -(2**32), 2**62, -(2**62), 2**63 - 1, -(2**63), -(2**63) + 1, 2**63, -(2**63) - 1, 2**64 - 1,
             2**64, -(2**64), 2**64 + 1, 2**127 - 1, -(2**127), 2**127, 2**128]
    values = list(edges)
    for _ in range(40):
        values.append(rng.randrange(-(2**63), 2**63))
    for _ in range(20):
        values.append(rng.randrange(-1000, 1000))
    for _ in range(40):
        bits = rng.randrange(65, 400)
        v = rng.getrandbits(bits) | (1 << (bits - 1))
        values.append(-v if rng.random() < 0.5 else v)
    return values


def fuzz_lines():
    rng = random.Random(20231223)
    values = fuzz_values(rng)
    out = []
    for op in OPS:
        for _ in range(1500):
            a = rng.choice(values)
            b = rng.choice(values)
            if op == "pow":
                # keep results printable: a small exponent for every base that grows
                if abs(a) >= 2 and b > 0:
                    b = b % max(1, 2000 // max(1, a.bit_length()))
            elif op == "lshift" and a != 0 and b >= 2**63:
                b = b % 3000
            elif op == "lshift" and b > 0:
                b = b % 3000
            out.append(line(op, a, b))
    return out


here = Path(__file__).parent
header = "# op left right result; generated by int_ops.py with CPython 3.11\n"
here.joinpath("int_ops_cases.txt").write_text(header + "\n".join(line(*c) for c in CASES) + "\n")
here.joinpath("int_ops_fuzz.txt").write_text(header + "\n".join(fuzz_lines()) + "\n")
