"""Goldens of the int surface: int_surface.txt.

Each line is a small program that binds `r`, a tab, and repr(r) (or the uncaught exception as
"!Type: message"), as CPython prints it. The programs are blocks: one program evaluates many
cases and collects each answer (or "!Type: message") in a list, so that thousands of cases run as
a few programs. Groups:
- the edges of the integer forms and conversions, the operators on them;
- int() with a base: a table, and random texts of signs, prefixes, digits, underscores and
  spaces in bases 0 and 2 to 36 (a fixed seed);
- the int methods and attributes (bit_length, bit_count, to_bytes, from_bytes, as_integer_ratio,
  conjugate, numerator, denominator, real, imag) over edge and random operands (is_integer is
  newer than 3.11: the test has its own table);
- three-argument pow over random operands.

Run with Debian's CPython 3.11: /usr/bin/python3 int_surface.py
The cases where the interpreter means to differ from CPython are not generated (see below).
"""
import random
from pathlib import Path

# Answers of a case: repr of the value, or the exception.
HELPER = (
    "def t(f):\n"
    "    try:\n"
    "        return f()\n"
    "    except Exception as e:\n"
    "        return '!' + type(e).__name__ + ': ' + str(e)\n"
)

# Left out on purpose, being the interpreter's own rules (tested apart): pow() with a negative
# exponent and a modulus raises instead of inverting; int() of bytes does not trim a vertical tab;
# a text whose value fits 64 bits is not limited to 4300 digits; 2 ** (2**64) is refused at once
# (CPython tries to build it); a float zero divisor is refused before a big dividend is converted;
# int() reads ASCII digits only; no byte holds -1 (3.11 gives b'' for (-1).to_bytes(0, signed=True),
# newer versions refuse it).

EDGES = [
    "-2**63", "2**63", "-2**63 - 1", "2**64 - 2**64", "~(2**63 - 1)", "~(2**63)", "int(9.223372036854775808e18)",
    "int(-9.223372036854775808e18)", "int(1e300)", "int(-0.0)", "float(2**1024 - 2**971)", "float(2**1024 - 2**970)",
    "float(2**1024)", "float(2**53 + 1)", "float(2**53 + 3)", "float(-(2**53 + 3))", "True + True", "True * 2**70",
    "2**64 / 2**10", "10**400 / 10**399", "1 / 3**800", "10**400 / 1", "0 / -(2**70)", "(2**64) ** 0",
    "(-1) ** (2**70)", "(-1) ** (2**70 + 1)", "2 ** (-(2**70))", "1 << 63", "-1 << 63", "1 << 64",
    "1 << 200", "2**70 < float('inf')", "2**70 == 2.0**70", "2**70 > float('nan')", "2**70 < float('nan')",
    "2**63 > 9.2e18", "2**70 < 2.0**70 + 2**20", "-(2**70) < -(2**70) + 0.5", "divmod(-(2**70), 3)",
    "divmod(2**70, -3)", "str(10**4299)[:5]", "len(str(10**4299))", "str(10**4300)", "str(-10**4300)",
    "len(hex(2**100000))", "hex(-2**63)", "hex(-255)", "bin(0)", "oct(8)", "repr([10**5000])",
    "(2**64) - 1.5", "(10**400) - 1.0", "1.0 / (10**400)", "(2**64) // 0", "0.0 % (2**64)",
    "(2**64) // 2", "(2**64) // 4", "(-2**64) // 3.0", "5.0 % (2**64)", "-5.0 % (2**64)", "(2**64) ^ (2**64)",
    "-(2**63)", "-(-(2**63))", "str(-2**64)", "(-9223372036854775808) - 1", "9223372036854775807 - (-1)",
    "True - True", "True - 0.5", "5 - 2.5", "True ^ True", "True ^ 2", "6 ^ 3", "(2**80) - 1.5", "(10**400) - 1.5",
    "abs(-9223372036854775808)", "abs(-5)", "abs(-(2**64) + 2**63)", "-(2**70) < -(2**65) < -1 < 0 < 1 < 2**65 < 2**70",
    "pow(3, 4, 5)", "pow(-3, 3, 5)", "pow(3, 3, -5)", "pow(5, 0, 1)", "pow(5, 0, -7)", "pow(2, 3, 0)", "pow(2, True, 3)",
    "pow(2, 3.0, 5)", "pow(2.0, 3, 5)", "1 == 1.0", "1.0 == True", "0.5 == 0", "2**63 == 9223372036854775808.0",
    "-(2**63) == -9223372036854775808.0", "9007199254740993 == 9007199254740992.0", "3 // -2", "-3 % 5.0",
    "3 % -0.0", "'%d' % 3.9", "'%x' % 3.9", "'%d' % '5'", "'%x' % True", "'%X' % 255", "'%o' % -8",
    "'%d' % float('nan')", "'%c' % 0x110000", "'%c' % 0x10FFFF == chr(0x10FFFF)", "hash(1)", "hash(True)",
    "hash(-1)", "hash([])", "hash({})", "1 + 2**64 - 2**64", "(2**64 + 3) % 2**64", "-(2**64 + 3) // 2**64",
    "round(2**70 + 5, -1)", "round(-15, -1)", "round(25, -1)", "round(10**30 + 5 * 10**20, -21)",
    "int('f' * 5000, 16) == 16**5000 - 1", "int(True)", "bool(2**70)", "bool(0)", "bool()", "int()",
]

INT_TABLE = [
    ("'  -0x_1f  '", "0"), ("'0x1f'", "16"), ("'0x1f'", "10"), ("'010'", "0"), ("'010'", None), ("'0_0'", "0"),
    ("'1__0'", None), ("'_1'", None), ("'1_'", None), ("''", None), ("'1_0'", None), ("'1'", "1"), ("'1'", "37"),
    ("'1'", "-1"), ("1.5", "10"), ("3.9", None), ("-3.9", None), ("'1' * 4301", None), ("'1' * 4300", None),
("b'12a'", None), ("' 42 \\n'", None), ("'+7'", None), ("'-0'", None), ("'0x1F'", "0"),
    ("'0b_101'", "0"), ("'10_'", None), ("'_10'", None), ("'000'", "0"), ("'z'", "36"), ("'z'", "35"),
    ("'0b1'", "16"), ("'0o17'", "0"), ("'0O17'", "8"), ("'\\x1c42'", None), ("'\\u20031\\u3000'", None),
    ("'1 2'", None), ("'0x'", "16"), ("'-'", None), ("b' 0x10 '", "0"), ("'12'", "True"), ("'12'", "2**70"),
    ("'12'", "'10'"), ("[1]", None), ("None", None), ("b'\\t12\\r\\n'", None),
]


# 3.11's older texts in the newer wording.
WORDING = {
    "integer division or modulo by zero": "division by zero",
    "integer modulo by zero": "division by zero",
    "float division by zero": "division by zero",
    "float floor division by zero": "division by zero",
    "float modulo": "division by zero",
    "float divmod()": "division by zero",
}


def answer(source):
    """repr of r after running source, or the exception."""
    text = raw_answer(source)
    for old, new in WORDING.items():
        text = text.replace(f"ZeroDivisionError: {old}'", f"ZeroDivisionError: {new}'")
    return text


def raw_answer(source):
    env = {}
    try:
        exec(source, env)
    except Exception as e:
        return f"!{type(e).__name__}: {e}"
    return repr(env["r"])


def block(items):
    """One program computing every expression of `items` in a list."""
    body = ",\n".join(f"    t(lambda: {x})" for x in items)
    return HELPER + "r = [\n" + body + ",\n]"


def random_int_text(rng):
    base = rng.choice([0, 0, 0, 10, 10, 2, 8, 16, 36] + list(range(2, 37)))
    digits = "0123456789abcdefghijklmnopqrstuvwxyz"
    limit = 10 if base == 0 else base
    pool = digits[:limit] + rng.choice(["", "_", "__", "xX", "bB", "oO", "Z", " ", "9", "a"])
    text = "".join(rng.choice(pool) for _ in range(rng.randint(0, 30 if rng.random() < 0.9 else 60)))
    if rng.random() < 0.3:
        text = rng.choice(["0x", "0X", "0b", "0o", "0B", "0O", "0"]) + rng.choice(["", "_"]) + text
    if rng.random() < 0.3:
        text = rng.choice(["-", "+", "--", "+-"]) + text
    if rng.random() < 0.2:
        text = rng.choice([" ", "\t", "\n", "  ", "\f", "\r"]) + text + rng.choice(["", " ", "\n"])
    if rng.random() < 0.05:
        text = "0" * rng.randint(1, 5) + text
    return text, base


def operands(rng):
    edges = [0, 1, -1, 2, -2, 255, 256, -128, -129, 2**31, 2**32, 2**53, 2**63 - 1, -2**63, 2**63, -2**63 - 1,
             2**64 - 1, 2**64, -2**64, 2**127, 2**128 - 1, 10**30, -10**30, 3**200]
    out = list(edges)
    for _ in range(60):
        bits = rng.choice([7, 8, 9, 15, 16, 31, 63, 64, 65, 100, 127, 128, 200, 500, 1000])
        n = rng.getrandbits(bits)
        out.append(-n if rng.random() < 0.4 else n)
    return out


def method_cases(rng):
    cases = []
    for n in operands(rng):
        x = f"({n})"
        cases += [f"{x}.bit_length()", f"{x}.bit_count()", f"{x}.as_integer_ratio()", f"{x}.conjugate()",
                  f"{x}.numerator", f"{x}.denominator", f"{x}.real", f"{x}.imag",
                  f"{x}.to_bytes()", f"{x}.to_bytes(signed=True)"]
        length = (n.bit_length() + 7) // 8
        for k in sorted({0, 1, max(length - 1, 0), length, length + 1, length + 3}):
            order = rng.choice(["'big'", "'little'"])
            cases.append(f"{x}.to_bytes({k}, {order})")
            if not (n == -1 and k == 0):
                cases.append(f"{x}.to_bytes({k}, byteorder={order}, signed=True)")
            cases.append(f"{x}.to_bytes(length={k}, signed=False)")
    for _ in range(120):
        data = bytes(rng.getrandbits(8) for _ in range(rng.choice([0, 1, 2, 7, 8, 9, 16, 17, 33])))
        cases.append(f"int.from_bytes({data!r}, {rng.choice(['big', 'little'])!r}, signed={rng.random() < 0.5})")
        cases.append(f"int.from_bytes({list(data)!r}, 'little')")
    cases += [
        "(5).to_bytes(-1, 'big')", "(5).to_bytes(1, 'middle')", "(5).to_bytes(1, 5)", "(-5).to_bytes(1, 'big')",
        "(256).to_bytes(1, 'big')", "(128).to_bytes(1, 'big', signed=True)", "(-129).to_bytes(1, 'big', signed=True)",
        "(-128).to_bytes(1, 'big', signed=True)", "(0).to_bytes(0, 'big')",
        "(5).to_bytes(1.0, 'big')", "(5).to_bytes(2**64, 'big')", "(5).to_bytes(True, 'big')",
        "(5).to_bytes(1, 'big', True)", "int.from_bytes('ab', 'big')", "int.from_bytes(b'', 'big')",
        "int.from_bytes(b'\\xff\\xff', 'big', signed=True)", "int.from_bytes(b'\\x00\\x80', 'little', signed=True)",
        "int.from_bytes(b'\\x01', byteorder='little')", "int.from_bytes(bytes=b'\\x01\\x02')", "int.from_bytes(b'\\x01', 'big', signed=1)",
        "(7).from_bytes(b'\\x02', 'big')", "int.from_bytes([256], 'big')", "int.from_bytes(5, 'big')",
        "(7).bit_length(1)", "(7).foo()", "(-9223372036854775808).bit_length()",
        "(-9223372036854775808).bit_count()", "(2**64).bit_length()", "(2**64 - 1).bit_count()",
        "True.bit_length()", "True.as_integer_ratio()", "True.bit_count()",
        "(lambda x: x.as_integer_ratio()[0] is x)(2**100)", "(2**70).conjugate()", "(-2**70).as_integer_ratio()",
    ]
    return cases


def pow_cases(rng):
    cases = []
    for _ in range(1500):
        b = rng.getrandbits(rng.choice([3, 30, 64, 100, 300])) * rng.choice([1, -1])
        e = rng.getrandbits(rng.choice([1, 5, 20, 64, 130, 400]))
        m = rng.getrandbits(rng.choice([2, 10, 32, 33, 63, 64, 65, 200, 700])) * rng.choice([1, -1])
        if m == 0:
            m = 7
        cases.append(f"pow({b}, {e}, {m})")
    return cases


def main():
    rng = random.Random(46)
    groups = [EDGES]
    table = [f"int({x})" if base is None else f"int({x}, {base})" for x, base in INT_TABLE]
    groups.append(table)
    fuzz = []
    for _ in range(4000):
        text, base = random_int_text(rng)
        fuzz.append(f"int({text!r}, {base})" if base != 10 or rng.random() < 0.5 else f"int({text!r})")
        if rng.random() < 0.1:
            fuzz.append(f"int({text.encode()!r}, {base})")
    groups += [fuzz[i:i + 400] for i in range(0, len(fuzz), 400)]
    methods = method_cases(rng)
    groups += [methods[i:i + 400] for i in range(0, len(methods), 400)]
    pows = pow_cases(rng)
    groups += [pows[i:i + 500] for i in range(0, len(pows), 500)]
    lines = []
    for g in groups:
        source = block(g)
        lines.append(source.replace("\\", "\\\\").replace("\n", "\\n") + "\t" + answer(source).replace("\\", "\\\\").replace("\n", "\\n"))
    Path(__file__).with_name("int_surface.txt").write_text("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
