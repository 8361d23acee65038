#!/usr/bin/python3
"""Writes math_messages.txt: what the math module, float(), float.fromhex, complex(), round and
the float and complex operators answer for chosen cases, messages included, as CPython 3.14
gives them (the npm pyodide package under Node, found through NODE_PATH), with the cases where
this system answers otherwise on purpose taken from OURS below.

Each line: the expression, a tab, its repr or "!" and the exception line ("!ValueError: ...").
Usage: NODE_PATH=.../node_modules /usr/bin/python3 math_messages.py
"""
import pathlib
import subprocess
import tempfile

here = pathlib.Path(__file__).resolve().parent

CASES = r"""
math.cos(x=1.0)
math.cos(1.0, 2.0)
math.cos()
math.atan2(1.0)
math.atan2(1.0, x=2.0)
math.log()
math.log(1, 2, 3)
math.log(x=1)
math.perm(n=5)
math.gcd(a=4)
math.lcm(a=4)
math.hypot(x=1)
math.sqrt(True)
math.sqrt(4)
math.sqrt("4")
math.sqrt(WithFloat())
math.sqrt(None)
math.sqrt(10**400)
math.isqrt(4.0)
math.sin(float("inf"))
math.sin(float("nan"))
math.asin(-1e16)
math.asin(1.5)
math.asin(-0.00001)
math.log(-0.00001)
math.acosh(-1e-7)
math.acos(2.0)
math.sqrt(-0.0)
math.sqrt(-1)
math.sqrt(float("-inf"))
math.exp(709.0)
math.exp(710.0)
math.exp(float("inf"))
math.exp(-1000.0)
math.exp2(1024.0)
math.expm1(710.0)
math.sinh(1000.0)
math.cosh(-1000.0)
math.log1p(-1)
math.acosh(0.5)
math.atanh(1.0)
math.atanh(float("nan"))
math.gamma(0.0)
math.gamma(-0.0)
math.gamma(-2.0)
math.gamma(float("-inf"))
math.gamma(172.0)
math.gamma(float("inf"))
math.lgamma(float("-inf"))
math.lgamma(-1.0)
math.lgamma(1e308)
math.pow(0.0, -1.0)
math.pow(-8.0, 1/3)
math.pow(10.0, 400.0)
math.pow(float("nan"), 0.0)
math.pow(1.0, float("nan"))
math.pow(float("inf"), -1)
math.fmod(5.0, 0.0)
math.fmod(float("inf"), 2.0)
math.fmod(-5.0, 3.0)
math.fmod(5.0, float("inf"))
math.remainder(5.0, 2.0)
math.remainder(7.0, 2.0)
math.remainder(1.0, 0.0)
math.remainder(3.0, float("inf"))
math.remainder(float("inf"), 1.0)
math.ldexp(1.0, 1024)
math.ldexp(1.0, 10**100)
math.ldexp(0.0, 10**100)
math.ldexp(1.0, -2000)
math.ldexp(1.0, 2.0)
math.ldexp(1.0, True)
math.frexp(0.0)
math.frexp(8.0)
math.frexp(-0.0)
math.modf(float("inf"))
math.modf(-3.5)
math.ulp(1.0)
math.ulp(0.0)
math.ulp(float("-inf"))
math.ulp(1.7976931348623157e308)
math.nextafter(1.0, 2.0)
math.nextafter(0.0, -1.0)
math.nextafter(0.0, -0.0)
math.nextafter(1.7976931348623157e308, float("inf"))
math.isclose(1.0, 1.0 + 1e-10)
math.isclose(0.0, 1e-10)
math.isclose(0.0, 1e-10, abs_tol=1e-9)
math.isclose(float("inf"), float("inf"))
math.isclose(1.0, 2.0, rel_tol=-1)
math.isclose(1.0, 2.0, abs_tol=-1)
math.isclose(1.0)
math.isclose(b=1.0)
math.isclose(1.0, 2.0, 3.0)
math.isclose(1.0, 1.5, rel_tol=0.5)
math.isclose("a", 1.0)
math.copysign(3.0, -0.0)
math.copysign(1.0, float("nan"))
math.degrees(math.pi)
math.radians(180)
math.log(0)
math.log10(-5)
math.log(0.0)
math.log10(-0.0)
math.log2(float("-inf"))
math.log(True)
math.log2(False)
math.log2(2**2000)
math.log2(2**1000)
math.log10(10**400)
math.log(-(10**400))
math.log(8, 1)
math.log(8, True)
math.log(1, 10)
math.log(-1, 1)
math.log(float("nan"))
math.log(float("inf"))
math.log(2, float("nan"))
math.log(8, 2)
math.log("a")
math.floor(-0.5)
math.ceil(-0.5)
math.trunc(-0.5)
math.floor(2.0**70)
math.floor(True)
math.floor(10**30)
math.floor(float("nan"))
math.ceil(float("-inf"))
math.floor(FloorX())
math.floor(WithFloat())
math.trunc(WithFloat())
math.ceil(WithIndex())
math.floor("1")
math.trunc("1")
math.trunc(TruncY())
math.isqrt(0)
math.isqrt(15)
math.isqrt(2**63 - 1)
math.isqrt(2**64)
math.isqrt(-1)
math.isqrt(True)
math.factorial(0)
math.factorial(20)
math.factorial(21)
math.factorial(-1)
math.factorial(2**63)
math.factorial(5.0)
math.perm(5)
math.perm(5, None)
math.perm(5, 2)
math.perm(5, 6)
math.perm(-1)
math.perm(-1, 2)
math.perm(3, -1)
math.perm(2**64, 2**63)
math.comb(5, 2)
math.comb(5, 6)
math.comb(0, 0)
math.comb(0, 3)
math.comb(10**30, 1)
math.comb(10**30, 2**63)
math.comb(-1, 2)
math.comb(3, -1)
math.comb(3.0, 1)
math.gcd()
math.gcd(-12, 18)
math.gcd(0, -5)
math.gcd(2**100, 2**80 * 3)
math.gcd(4, 2.0)
math.lcm()
math.lcm(4, 6)
math.lcm(-4, 6)
math.lcm(0, 5)
math.lcm(0, 5.0)
math.fsum([0.1] * 10)
math.fsum([1e100, 1.0, -1e100, 1e-100, 1e50, -1.0, -1e50])
math.fsum([])
math.fsum([1e-16, 1, 1e16])
math.fsum([1e308, 1e308])
math.fsum([float("inf"), 1.0])
math.fsum([float("inf"), float("-inf")])
math.fsum([float("nan"), 1.0])
math.fsum([float("inf"), float("nan")])
math.fsum(3)
math.fsum(["a"])
math.fsum(x=[1])
math.fsum()
math.fsum([1], [2])
math.fsum(iter([1, 2.5, True]))
math.hypot()
math.hypot(-3)
math.hypot(3, 4)
math.hypot(float("inf"), float("nan"))
math.hypot(float("nan"), 1)
math.hypot(1e-320, 1e-320)
math.hypot(3, "4")
math.dist([1, 2], [1, 2, 3])
math.dist((0, 0), (3, 4))
math.dist((x for x in [0, 0]), iter([3, 4]))
math.dist([], [])
math.dist([1])
math.dist(p=[1], q=[2])
math.dist(1, [2])
math.fma(2.0, 3.0, 1.0)
math.fma(float("inf"), 0.0, 1.0)
math.fma(1e308, 10.0, 0.0)
math.fma(float("inf"), 1.0, 1.0)
math.fma(0.1, 10, -1)
math.fma(1.0, 2.0)
math.prod([])
math.prod([2, 3], start=2)
math.prod([2.0, 3])
math.prod(["a", 3])
math.prod([2, 3], 2)
math.prod([2.0, 10**400])
math.prod(iter([2, 2**64]))
math.prod([1], nope=2)
math.prod()
math.sumprod([1, 2, 3], [4, 5, 6])
math.sumprod([0.1] * 10, [1] * 10)
math.sumprod([], [])
math.sumprod([1, 2], [3])
math.sumprod([2**62, 2**62], [4, 4])
math.sumprod([1e308, 1e308], [10.0, -10.0])
math.sumprod([1.5, 2], [2, "a"])
math.sumprod(["a", "b"], [2, 3])
math.sumprod([1, 2.5, 3], [2, 2, 2**70])
math.sumprod([1])
math.pi, math.e, math.tau, math.inf
math.nan == math.nan
(-8.0) ** (1/3)
(-8.0) ** 2.0
(-8.0) ** 3.0
(-0.0) ** 0.5
float("-inf") ** 0.5
(-2.0) ** float("nan")
0.0 ** -1.0
(-0.0) ** -2.5
0.0 ** float("-inf")
10.0 ** 400.0
float("inf") ** 2.0
10.0 ** -400.0
1.0 ** float("nan")
float("nan") ** 0.0
divmod(7.0, -2.0)
divmod(-0.0, 5.0)
divmod(0.0, -5.0)
divmod(1.0, 0.0)
divmod(-7, 2)
divmod(7, -2)
divmod(-2**63, -1)
7.5 // -2.0
-7.5 % 2.0
0.0 % -3.0
(1+2j) * (3-4j)
(1+2j) / (3-4j)
(1+1j) / complex(float("inf"), float("inf"))
(1+1j) / (float("inf") + float("inf") * 1j)
1j / 0j
(1+2j) ** 3
(1+2j) ** -2
0j ** -1
0j ** 0
(1e200+1e200j) ** 2
complex("1+2j")
complex(" ( 1+2j ) ")
complex("1_000j")
complex("1 + 2j")
complex("1+2")
complex("(1+2j")
complex("1+2j)")
complex("")
complex("j")
complex("-J")
complex("+j")
complex("1-j")
complex("infj")
complex("-nan+1j").real
complex("1__0")
complex("_1")
complex("1e5j")
complex("1e")
complex(".5j")
complex("5.j")
complex("1e5")
complex("-1.5e-3-2.5E+2J")
complex("nan-infj")
complex("+")
complex("1j+1")
complex(1j, 1j)
complex(1, 1j)
complex(imag=2)
complex(real=1.5)
complex("1", 2)
complex(1, "2")
complex(b"1")
complex(10**400)
complex(True)
complex()
complex(1, 2, 3)
complex.from_number(2)
complex.from_number(1.5)
complex.from_number("1")
complex.from_number(1, 2)
complex.nope
float()
float(" 1.5 ")
float("1_0")
float(b"2.5")
float("abc")
float(b"\xff")
float([])
float(1, 2)
float(10**400)
float("1e400")
float("-1e-400")
float("2.5e-320")
float("  -iNfInItY ")
float("nan")
float("1_")
float("0x10")
float.fromhex("0x1p0")
float.fromhex("  -0X1.8P+1 ")
float.fromhex("1.")
float.fromhex(".8")
float.fromhex("0x1p1024")
float.fromhex("0x1.fffffffffffff8p1023")
float.fromhex("0x1.fffffffffffff7p1023")
float.fromhex("0x1p-1075")
float.fromhex("0x1.1p-1075")
float.fromhex("0x1p-1074")
float.fromhex("0x1.00000000000008p0")
float.fromhex("0x1.000000000000080000001p0")
float.fromhex("0x1.00000000000018p0")
float.fromhex("-nan")
math.copysign(1.0, float.fromhex("-nan"))
math.copysign(1.0, float.fromhex("nan"))
float.fromhex("Infinity")
float.fromhex("-inF")
float.fromhex("0x")
float.fromhex("0x.p1")
float.fromhex("1p")
float.fromhex("1..0")
float.fromhex("")
float.fromhex(" ")
float.fromhex("0x1p+")
float.fromhex("1p1 x")
float.fromhex("0x0.0000000000001p-1022")
float.fromhex("0x1.ffffffffffffep-1023")
float.fromhex("0x0.00000000000000000000000001p0")
float.fromhex("0x10000000000000000000000000p-100")
float.fromhex(1)
float.fromhex(s="1")
float.fromhex("1", "2")
(1.0).fromhex("0x1.8p1")
float.nope
round(2.5)
round(3.5)
round(-0.5)
round(float("nan"))
round(float("inf"))
round(2.675, 2)
round(0.125, 2)
round(0.375, 2)
round(-0.4, 0)
round(5.0, -1)
round(15.0, -1)
round(1.5, 400)
round(1e300, -400)
round(-1e300, -400)
round(1.7976931348623157e308, -308)
round(5e-324, 323)
round(5e-324, 324)
round(10**30 + 5 * 10**9, -10)
round(10**30 + 15 * 10**9, -10)
round(-(10**30) - 5 * 10**9, -10)
round(10**25, -100)
round(2.5, None)
round(1234.5678, -2)
round(0.5, 2**70)
round(1.25, "a")
(0.5).as_integer_ratio()
(-0.75).as_integer_ratio()
(1e300).as_integer_ratio()[1]
(5e-324).as_integer_ratio()[1] == 2**1074
(-0.0).as_integer_ratio()
float("inf").as_integer_ratio()
float("nan").as_integer_ratio()
(1.0).hex()
(-2.5).hex()
(5e-324).hex()
(-0.0).hex()
(1.0).hex(1)
""".strip().splitlines()

PRELUDE = '''import math
class WithFloat:
    def __float__(self):
        return 2.5
class WithIndex:
    def __index__(self):
        return 7
class FloorX:
    def __floor__(self):
        return "x"
class TruncY:
    def __trunc__(self):
        return "y"
'''

# What this system answers where CPython 3.14 does otherwise, by decision.
OURS = {
    # Keyword calls of one-argument and two-argument functions are counted by their positional values.
    "math.cos(x=1.0)": "!TypeError: math.cos() takes exactly one argument (0 given)",
    "math.atan2(1.0, x=2.0)": "!TypeError: math.atan2 expected 2 arguments, got 1",
    "math.atan2(1.0)": "!TypeError: math.atan2 expected 2 arguments, got 1",
    # No __float__ or __index__ in the math conversions.
    "math.sqrt(WithFloat())": "!TypeError: must be real number, not WithFloat",
    "math.isclose(\"a\", 1.0)": "!TypeError: must be real number, not str",
    # Floats in messages: shortest digits, exponents without "+" or leading zeros.
    "math.asin(-1e16)": "!ValueError: expected a number in range from -1 up to 1, got -1e16",
    "math.log(-0.00001)": "!ValueError: expected a positive input, got -1e-5",
    "math.acosh(-1e-7)": "!ValueError: expected argument value not less than 1, got -1e-7",
    # The texts of a 64-bit build (the oracle is a 32-bit one).
    "math.factorial(2**63)": "!OverflowError: factorial() argument should not exceed 9223372036854775807",
    "10.0 ** 400.0": "!OverflowError: (34, 'Numerical result out of range')",
    # An explicit None is not an absent k.
    "math.perm(5, None)": "!TypeError: 'NoneType' object cannot be interpreted as an integer",
    "math.ldexp(1.0, 2.0)": "!TypeError: 'float' object cannot be interpreted as an integer",
    # The constructor counts positional values only.
    "float(1, 2)": "!TypeError: float expected at most 1 argument, got 2",
    # Stringified arguments of these type checks say "real number".
    "complex.from_number(\"1\")": "!TypeError: must be real number, not str",
}

runner = '''
def run(source):
    try:
        result = repr(eval(source))
    except Exception as e:
        text = str(e)
        result = "!" + type(e).__name__ + (": " + text if text else "")
    print(source + "\\t" + result)
for source in CASES:
    run(source)
'''
with tempfile.NamedTemporaryFile("w", suffix=".py", delete=False) as f:
    f.write(PRELUDE + "CASES = " + repr(CASES) + "\n" + runner)
    program = f.name
out = subprocess.run(["node", str(here.parents[5] / "scripts" / "gen" / "pyodide_run.mjs"), program],
                     capture_output=True, text=True, check=True).stdout
pathlib.Path(program).unlink()
lines = []
for line in out.splitlines():
    source, result = line.split("\t", 1)
    lines.append(source + "\t" + OURS.get(source, result))
(here / "math_messages.txt").write_text(
    "# expression\trepr or !exception; CPython 3.14 (math_messages.py) with this system's own answers\n"
    + "\n".join(lines) + "\n")
