"""A differential fuzz of the integer operators: random operand pairs from the edges of the 64-bit
range and beyond, run as programs `r = A OP B`; the golden is CPython's repr or its exception.

Run with Debian's CPython 3.11: /usr/bin/python3 int_fuzz.py (fixed seed; writes int_fuzz.txt).
Operators: + - * / // % ** & | ^ << >>, unary - and ~, and the six comparisons.
"""
import random
from pathlib import Path

from operators import run

EDGES = [0, 1, 2, 3, 7, 10, 2**31 - 1, 2**31, 2**32, 2**53, 2**53 + 1, 2**62, 2**63 - 1, 2**63, 2**63 + 1,
         2**64 - 1, 2**64, 2**64 + 1, 3037000499, 3037000500, 10**18, 10**19, 2**127, 2**128, 10**40]


def operand(rng):
    pick = rng.random()
    if pick < 0.45:
        v = rng.choice(EDGES)
    elif pick < 0.75:
        v = rng.getrandbits(rng.choice([8, 16, 32, 62, 63, 64]))
    else:
        v = rng.getrandbits(rng.randint(65, 300))
    return -v if rng.random() < 0.4 else v


def literal(v):
    return f"({v})" if v < 0 else str(v)


def main():
    rng = random.Random(20261216)
    binary = ["+", "-", "*", "/", "//", "%", "**", "&", "|", "^", "<<", ">>", "==", "!=", "<", "<=", ">", ">="]
    lines = []
    for i in range(1800):
        op = binary[i % len(binary)]
        a, b = operand(rng), operand(rng)
        if op == "**":
            b = rng.choice([0, 1, 2, 3, 5, 17, 63, 64, 65, rng.randint(-3, 40)])
            if abs(a) > 2**70:
                b = rng.randint(-2, 6)
        elif op in ("<<", ">>"):
            b = rng.choice([0, 1, 31, 32, 63, 64, 65, 127, 128, 300, -1, rng.randint(0, 200)])
        case = f"r = {literal(a)} {op} {literal(b)}"
        lines.append(case + "\t" + run(case))
    for i in range(200):
        a = operand(rng)
        case = f"r = {'-' if i % 2 else '~'}{literal(a)}"
        lines.append(case + "\t" + run(case))
    Path(__file__).with_name("int_fuzz.txt").write_text("\n".join(lines) + "\n")


main()
