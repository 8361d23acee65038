"""Goldens of the operator opcodes: each case is a small program that binds `r`; the golden is
repr(r), or the uncaught exception as "!Type: message".

Run with Debian's CPython 3.11: /usr/bin/python3 operators.py
It writes cases.txt beside itself (case, a tab, the golden). 3.11's older ZeroDivisionError texts
are translated to the newer wording by WORDING.
"""
from pathlib import Path

WORDING = {
    "integer division or modulo by zero": "division by zero",
    "integer modulo by zero": "division by zero",
    "float division by zero": "division by zero",
    "float floor division by zero": "division by zero",
    "float modulo": "division by zero",
    "float divmod()": "division by zero",
    "0.0 cannot be raised to a negative power": "zero to a negative power",
    "complex division by zero": "division by zero",
}

CASES = r"""
# --- integers: the 64-bit edges and the big results
r = 1 + 1
r = 9223372036854775807 + 1
r = -9223372036854775808 - 1
r = 3037000500 * 3037000500
r = -9223372036854775807 - 1
r = 2 ** 63
r = 2 ** 64
r = -2 ** 63
r = (-2) ** 63
r = 2 ** 100 - 2 ** 100
r = 2 ** 100 + 1 - 2 ** 100
r = 10 ** 30 // 7
r = -10 ** 30 // 7
r = 10 ** 30 % -7
r = 10 ** 30 * 10 ** 30
r = (10 ** 30) * -1
r = 2 ** 64 & 2 ** 64 + 5
r = 2 ** 64 | 3
r = -(2 ** 64) ^ 7
r = ~(2 ** 64)
r = -(2 ** 64)
r = -(2 ** 63)
x = -9223372036854775807 - 1; r = -x
x = -9223372036854775807 - 1; r = x // -1
x = -9223372036854775807 - 1; r = x % -1
x = -9223372036854775807 - 1; r = x * -1
r = 1 << 64
r = 1 << 63
r = -1 >> 100
r = 5 >> 1000
r = 2 ** 200 >> 199
r = 1 << -1
r = 0 << 100
r = 7 // 2
r = -7 // 2
r = 7 // -2
r = -7 % 2
r = 7 % -2
r = 7 % -3
r = -7 % 3
r = 1 // 0
r = 1 % 0
r = 2 ** 100 // 0
r = 2 ** 100 % 0
r = 0 ** 0
r = 2 ** -1
r = 0 ** -1
r = (-8) ** (1 / 3) == 1
r = 10 ** -2
# --- true division
r = 7 / 2
r = 1 / 3
r = -1 / 3
r = 0 / -5
r = 1 / 0
r = (2 ** 53 + 1) / 1
r = 9007199254740993 / 3
r = 2 ** 100 / 2 ** 99
r = 10 ** 400 / 10 ** 399
r = 1 / 10 ** 400
r = -1 / 10 ** 400
r = 10 ** 400 / 3
r = 2 ** 1024 / 2
r = (2 ** 1075 + 1) / 2 ** 2150
r = 3 / 2 ** 1076
r = 2 ** 60 / 3
r = (2 ** 64 - 1) / (2 ** 64 + 1)
r = 123456789012345678901234567890 / 987654321
# --- floats and mixed
r = 7.5 % -2
r = -7.5 % 2
r = -0.0 % 5.0
r = 5.0 % -0.0
r = 1.0 / 0.0
r = 1 % 0.0
r = 1.0 // 0
r = -7.0 // 2
r = 0.0 // -3.0
r = 7 // 2.0
r = 1 // 0.1
r = -5 % 2.5
r = 5 % -2.5
r = 3 % -0.0
r = 1.5 + 2
r = 2 - 0.5
r = 3 * 0.1
r = 2 ** 0.5
r = 2.0 ** -1
r = 0.0 ** -1
r = (-8.0) ** 2
r = 1e308 * 10
r = 1e308 * 10 - 1e308 * 10
r = 10 ** 400 + 1.0
r = 10 ** 400 / 0.0
r = 10 ** 400 * 0.5
r = 2 ** 64 - 1.5
r = 1.0 + True
r = 2.5 & 1
r = 1 << 2.0
# --- bools
r = True + True
r = True - False
r = True * 3
r = True / 2
r = True & False
r = True | False
r = True ^ True
r = True & 3
r = ~True
r = ~False
r = -True
r = +True
r = True ** 2
r = True << 3
# --- unary
r = -(-5)
r = +5
r = ~5
r = -2.5
r = +2.5
r = ~1.5
r = -"a"
r = +"a"
r = ~[1]
r = not 0
r = not 1
r = not ""
r = not "a"
r = not []
r = not None
r = not 0.0
r = not 2 ** 64
# --- comparisons
r = 1 == 1.0
r = 1.0 == 1
r = 9007199254740993 == 9007199254740992.0
r = 2 ** 63 - 1 < 9.223372036854775807e18
r = 2 ** 63 == 9.223372036854775808e18
r = 2 ** 64 > 1e19
r = 10 ** 400 > 1e308
r = -10 ** 400 < -1e308
r = 10 ** 400 < 1e308 * 10
x = 1e308 * 10 - 1e308 * 10; r = x == x
x = 1e308 * 10 - 1e308 * 10; r = x != x
x = 1e308 * 10 - 1e308 * 10; r = (x < 1, x > 1, x <= 1, x >= 1)
x = 1e308 * 10 - 1e308 * 10; r = x is x
r = -0.0 == 0.0
r = 1 < 2 < 3
r = 3 > 2 > 2
r = 2 ** 64 == 2 ** 64
r = 2 ** 64 != 2 ** 64 + 1
r = 2 ** 64 < 2 ** 65
r = -2 ** 64 < 5
r = True == 1
r = True < 2
r = 1.5 > True
r = 1 < "a"
r = "a" < 1
r = "a" >= None
r = None < None
r = [] < ()
r = "abc" < "abd"
r = "abc" < "ab"
r = "é" > "z"
r = "a" == "a"
r = "a" != "b"
r = [1, 2] == [1, 2]
r = [1, 2] < [1, 3]
r = [1, 2] < [1, 2, 0]
r = (1, "a") < (1, "b")
r = (1, 2) == [1, 2]
r = [1, "a"] < [1, 2]
r = None == None
r = None != 0
r = 1 == "1"
r = 1j == 1j
r = 1j == 1
r = 1 + 0j == 1
r = 1j < 2j
# --- identity and membership
r = None is None
r = None is not None
r = 3 in [1, 2, 3]
r = 4 not in [1, 2, 3]
r = "b" not in "abc"
r = "bc" in "abc"
r = 1 in "abc"
r = 2 in (1, 2.0)
r = 1 in 5
r = 2.0 in [1, 2]
r = 5 in range(0, 10, 5)
r = 7 in range(0, 10, 5)
r = -3 in range(0, -10, -3)
r = 2.0 in range(5)
r = "a" in {"a": 1}
r = 1 in {1, 2}
# --- sequences
r = "a" + "b"
r = "abc" * 2
r = 3 * "ab"
r = "ab" * -1
r = "ab" * 0
r = [1] * 3
r = 2 * [0, 1]
r = [1, 2] + [3]
r = (1,) + (2, 3)
r = (1,) * 2
r = "a" + 1
r = 1 + "a"
r = [1] + (1,)
r = (1,) + [1]
r = [1] * 1.5
r = 1.5 * [1]
r = "a" * "b"
r = [1] - [1]
r = "a" ** 2
r = 2 @ 3
r = b"ab" + b"c"
r = b"ab" * 2
r = b"a" + "b"
r = "x" * 2 ** 70
r = [0] * 2 ** 60
r = [] * 10 ** 18
# --- sets
r = {1, 2} | {2, 3}
r = {1, 2} & {2, 3}
r = {1, 2} - {2, 3}
r = {1, 2} ^ {2, 3}
r = {1, 2.0} | {2}
r = set() & {1}
r = {1, 2} | [3]
r = [3] | {1}
r = {1} == {1}
r = {1, 2} == {2, 1}
r = {1} == [1]
r = {1} != {1, 2}
r = ({1} < {1, 2}, {1, 2} <= {1, 2}, {1, 2} < {1, 2}, {1, 2} > {1}, {1} >= {2}, {1, 2} >= {2})
r = {1} < [1]
r = frozenset({1}) | {2}
r = {1} | frozenset({2})
r = {frozenset({1}) - {1}}
r = {1, 2} & {"a": 1, 2: 3}.keys()
r = {(1, 2)} & {1: 2}.items()
x = {1, 2}; y = x; x |= {3}; r = (x, y is x)
x = {1, 2}; x -= x; r = x
x = {1, 2}; x ^= x; r = x
x = {1, 2}; x &= x; r = x
x = {1, 2}; x |= x; r = x
x = {1, 2}; x &= {2, 5}; r = x
x = {1, 2}; x -= {2}; r = x
x = {1, 2}; x ^= {2, 3}; r = x
x = {1, 2}; x |= [3]
x = frozenset({1}); y = x; x |= {2}; r = (x, x is y)
# --- in-place
x = 5; x += 2; r = x
x = 2 ** 63; x -= 1; r = x
x = [1, 2]; y = x; x += [3]; r = (x, y, x is y)
x = [1, 2]; x += x; r = x
x = [1, 2]; x += (3,); r = x
x = [1]; x *= 3; r = x
x = [1]; y = x; x *= 0; r = (x, y is x)
x = "a"; x += "b"; r = x
x = "a"; x += 1
x = (1,); x += (2,); r = x
x = 7; x //= 2; r = x
x = 7; x %= -2; r = x
x = 2; x **= 10; r = x
x = 1; x <<= 70; r = x
x = 6; x &= 3; r = x
x = 6; x |= 3; r = x
x = 6; x ^= 3; r = x
x = 1; x /= 0
x = [1]; x -= 1
x = 1; x += "a"
# --- user classes
class A:
    def __add__(self, o): return "A.add"
    def __radd__(self, o): return "A.radd"
class B(A):
    def __radd__(self, o): return "B.radd"
class C(A): pass
r = (A() + B(), A() + C(), A() + A(), 1 + A())
class V:
    def __init__(self, v): self.v = v
    def __mul__(self, o): return "mul"
    def __rmul__(self, o): return "rmul"
    def __sub__(self, o): return NotImplemented
r = ([1, 2] * V(1), V(1) * [1], 3 * V(1))
class V:
    def __sub__(self, o): return NotImplemented
r = V() - V()
class V:
    def __rsub__(self, o): return ("rsub", o)
r = 5 - V()
class V:
    def __neg__(self): return "neg"
    def __invert__(self): return "inv"
r = (-V(), ~V())
class V: pass
r = +V()
class V: pass
x = V(); y = V(); r = (x == x, x == y, x != y, x != x)
class V:
    def __eq__(self, o): return "eq"
r = (V() == 1, 1 == V(), V() != 1)
class V:
    def __lt__(self, o): return True
    def __gt__(self, o): return False
r = (V() < 1, 1 < V(), V() > 1, 1 > V())
class V: pass
r = V() < V()
class P:
    def __lt__(self, o): return False
    def __gt__(self, o): return False
class Q(P):
    def __gt__(self, o): return True
r = P() < Q()
class V:
    def __contains__(self, o): return o == 2
r = (2 in V(), 3 in V(), 2 not in V())
class V:
    def __pow__(self, o, m=None): return ("pow", o, m)
    def __rpow__(self, o, m=None): return ("rpow", o, m)
r = (V() ** 2, 2 ** V())
class V:
    def __add__(self, o): return "add"
x = V(); x += 1; r = x
class V:
    def __radd__(self, o): return "radd"
x = [1]; x += V(); r = x
class V: pass
x = [1]; x *= V()
class V:
    def __bool__(self): return False
r = not V()
class V:
    def __matmul__(self, o): return "matmul"
r = V() @ 1
""".strip("\n")


def run(case):
    ns = {}
    try:
        exec(case, ns)
    except Exception as e:
        msg = str(e)
        return f"!{type(e).__name__}: {WORDING.get(msg, msg)}"
    return repr(ns["r"])


def cases():
    # A case is one line; a class statement opens a block that takes its indented lines, further
    # class statements, and ends with the first other line.
    out, block = [], []
    for line in CASES.splitlines():
        if not line or line.startswith("#"):
            continue
        if line.startswith(("class", " ")):
            block.append(line)
            continue
        out.append("\n".join(block + [line]))
        block = []
    return out


if __name__ == "__main__":  # the fuzz imports run() alone
    lines = []
    for case in cases():
        lines.append(case.replace("\\", "\\\\").replace("\n", "\\n") + "\t" + run(case).replace("\\", "\\\\").replace("\n", "\\n"))
    Path(__file__).with_name("cases.txt").write_text("\n".join(lines) + "\n")
