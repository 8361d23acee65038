#!/usr/bin/python3
"""Writes percent_diff.txt: printf-style formatting of str and bytes over seeded random directives
and arguments, with what CPython 3.11 (/usr/bin/python3) gives; the line format is str_diff.py's.
Where this system differs on purpose the third column holds its outcome: the %c messages in the
words of CPython 3.12 on ("not a string of length 2", "not a bytes object of length 2"), and
%c of a lone surrogate refused (strs never hold one), and an unsupported conversion byte of 0x80
or above in a bytes format raising OverflowError "character argument not in range(0x110000)"."""
import random
import re

random.seed(4242)

FLAGS = ["", "-", "+", " ", "#", "0", "-0", "+0", "#0", " +", "#-"]
WIDTHS = ["", "1", "5", "12", "*"]
PRECISIONS = ["", ".", ".0", ".3", ".12", ".*"]
CONVERSIONS = "diouxXeEfFgGcrsa%"
INTS = [0, 1, -1, 5, -42, 255, 2**31, -2**63, 2**63 - 1, 2**64, -(10**30), True, False]
FLOATS = [0.0, -0.0, 1.5, -2.25, 1e16, 1e-7, 123456.789, float("inf"), float("-inf"), float("nan"), 5e-324, 0.125]
STRS = ["", "a", "ab", "h\xe9llo", "\u20ac", "\U0001f600", "x'y\"z"]


def arg_for(conv):
    r = random.random()
    if conv in "diouxX":
        return random.choice(INTS + ([1.7, -3.2] if conv in "diu" else []) + (["s"] if r < 0.05 else []))
    if conv in "eEfFgG":
        return random.choice(FLOATS + [3, -7, True] + (["s"] if r < 0.05 else []))
    if conv == "c":
        return random.choice([65, 233, 0x20ac, 0x1f600, "x", "\xe9", "ab", 0x110000, -1, 1.5])
    return random.choice(STRS + INTS[:4] + FLOATS[:3] + [None, [1, "a"], (1,), {"k": 1}])


def src(v):
    """Source text of an argument (infinities and NaNs as float() calls)."""
    if isinstance(v, float) and (v != v or v in (float("inf"), float("-inf"))):
        return f"float({str(v)!r})"
    if isinstance(v, tuple):
        return "(" + "".join(src(x) + ", " for x in v) + ")"
    return repr(v)


cases = []
for _ in range(2500):
    conv = random.choice(CONVERSIONS)
    spec = "%" + random.choice(FLAGS) + random.choice(WIDTHS) + random.choice(PRECISIONS) + random.choice(["", "", "", "l", "h"]) + conv
    args = []
    if "*" in spec:
        args += [random.choice([3, -4, 0, 7])] * spec.count("*")
    if conv != "%":
        args.append(arg_for(conv))
    fmt = random.choice(["", "x=", "\xe9 "]) + spec + random.choice(["", "!", " end"])
    operand = tuple(args) if len(args) != 1 or random.random() < 0.5 else args[0]
    if isinstance(operand, tuple) and len(operand) == 1 and isinstance(operand[0], tuple):
        operand = (operand,)
    cases.append(f"{ascii(fmt)} % {src(operand)}")
    if conv in "diouxXeEfFgGc%" or conv in "ra":
        bargs = tuple(a.encode() if isinstance(a, str) else a for a in args)
        bfmt = fmt.encode("utf-8")
        cases.append(f"{bfmt!r} % {src(bargs)}")
for e in [
    "'%' % ()", "'%(' % {}", "'%(a' % {}", "'%%' % ()", "'%5%' % ()", "'%5%' % (1,)", "'' % 5", "'' % []",
    "'' % {}", "'' % range(3)", "'%s' % [1]", "'%s' % 'abc'", "'' % 'abc'", "'%s %s' % (1,)", "'%s' % (1, 2)",
    "'%(a)s %s' % {'a': 1}", "'%s %(a)s' % {'a': 1}", "'%(a)s' % (1,)", "'%(a(b)c)s' % {'a(b)c': 7}",
    "'%(a)*d' % {'a': 5}", "'%*s' % (-4, 'ab')", "'%*s' % (True, 'ab')", "'%*s' % (1.0, 'x')",
    "'%*d' % (2**63, 1)", "'%.*d' % (2**31, 1)", "'%.*s' % (-1, 'abc')", "'%.2s' % 'abcdef'", "'%.0s' % 'abcdef'",
    "'%5.1s' % 'abc'", "'%05s' % 'ab'", "'%-5s' % 'ab'", "'%+s' % 'ab'", "'%ld' % 5", "'%hhd' % 5", "'%y' % 1",
    "'%\\n' % 1", "'\\xe9%\\xff' % 1", "'%99999999999999999999d' % 1", "'%.2147483648d' % 1", "'%c' % 65",
    "'%3c' % 'x'", "'%c' % 0x110000", "'%c' % -1", "'%d' % True", "'%#x' % 255", "'%#X' % 255", "'%#o' % 8",
    "'%#d' % 5", "'%#x' % -255", "'%#08x' % 255", "'%-08d' % 5", "'%+d' % 5", "'% d' % 5", "'%.5d' % -12",
    "'%8.5d' % -12", "'%08.5d' % 12", "'%+.3d' % 5", "'%d' % 3.7", "'%d' % -3.7", "'%x' % 3.0", "'%d' % 'a'",
    "'%d' % float('nan')", "'%d' % float('inf')", "'%f' % 1",
    "'%08.2f' % -1.5", "'%+.1f' % 2", "'% .1f' % 2", "'%-8.2f|' % 1.5", "'%010f' % float('inf')",
    "'%+010f' % float('nan')", "'%f' % 10**400", "'%f' % 's'", "'%s and %s' % ('this', 'that')",
    "'%(x)s' % {'x': b'q'}", "'%(0)s' % [5]", "'%s' % b'ab'", "'%r' % b'ab'", "'%a' % '\\xe9'",
    "b'' % ()", "b'' % 5", "b'' % b'x'", "b'%s' % b'abc'", "b'%b' % b'abc'", "b'%.2s' % b'abc'", "b'%5s' % b'ab'",
    "b'%-5b' % b'ab'", "b'%05s' % b'ab'", "b'%s' % 'x'", "b'%s' % 5", "b'%r' % '\\xe9'", "b'%a' % '\\xe9'",
    "b'%.3r' % '\\xe9'", "b'%c' % 65", "b'%c' % 256", "b'%c' % -1", "b'%c' % b'ab'", "b'%c' % 'a'",
    "b'%(a)d' % {b'a': 1}", "b'%(a)d' % {'a': 1}", "b'%\\xff' % (1,)", "b'%y' % 1", "b'%\\n' % 1", "b'%d' % 5",
    "b'%#x' % 255", "b'%f' % 1.5", "b'%f' % 10**400", "b'%f' % 's'", "b'%s' % (b'a', b'b')",
]:
    cases.append(e)

# Fixed forms at the edges of rounding: exact binary halves m / 2**k and short decimals at every
# precision up to 17, the alternate form without decimals, magnitudes around 2**50 scaled.
for _ in range(600):
    k = random.randint(0, 20)
    half = random.randint(0, 2 ** random.randint(1, 52)) / 2 ** k
    short = random.randint(0, 10 ** random.randint(1, 15)) / 10 ** random.randint(0, 15)
    p = random.randint(0, 17)
    cases.append(f"'%.{p}f' % {half!r}")
    cases.append(f"'%.{p}f' % {-short!r}")
    cases.append(f"'%#.0f|%+09.{p % 4}f' % ({short!r}, {half!r})")
for v in ["0.125", "0.375", "2.5", "3.5", "2.675", "1.005", "1125899906842623.5", "562949953421311.25", "1e-300"]:
    cases.append(f"'%.0f %.1f %.2f %.3f %.15f %.16f' % ({v}, {v}, {v}, {v}, {v}, {v})")

# Results longer than the first buffer of the output: wide fields, many fields, long text around
# them.
cases += ["'%300s|%s' % ('a', 'b' * 500)", "('%s,' * 200) % tuple(range(200))",
          "'%-400d|%05.1f|%x' % (7, 2.5, 255) + ('x' * 1000 + '%s') % '\\xe9'",
          "'%(a)s %(b)08.3e' % {'a': '\\xe9' * 300, 'b': 12345.678}", "b'%s %300d' % (b'x' * 300, 5)",
          "('%d' + 'y' * 250 + '%5s%%') % (1, 'z')"]

# One %s alone in its format applied to a str (written at once): short and long, ASCII and not.
cases += ["'name: %s!' % 'value'", "'%s' % ''", "'%s' % 'x'", "'[%s]' % ('\\xe9' * 20)", "'%s|' % ('ab' * 128)",
          "'%s|' % ('ab' * 129)", "'%s%%' % 'a'", "'%s %s' % 'a'", "'%s' % ('a',)", "'%-5s|' % 'a'", "'%.1s' % 'abc'",
          "'%s' % b'x'", "'x%s' % '\\U0001f600'"]


# Cases CPython cannot be asked (it would build texts of gigabytes): the outcome the system's own
# rules give, in both columns.
NOT_RUN = {
    "'%.2147483645d' % 1": "!OverflowError: precision too large",
    "'%.2147483645d' % 'a'": "!TypeError: %d format: a real number is required, not str",
    "'%.2147482624f' % 1.0": "!ValueError: precision too big",
    "'%.2147483644d' % 'a'": "!TypeError: %d format: a real number is required, not str",
}

with open(__file__.replace(".py", ".txt"), "w", encoding="utf-8") as out:
    out.write("# Generated by percent_diff.py from CPython 3.11 (see there).\n")
    for expr, outcome in NOT_RUN.items():
        out.write(expr + "\t" + repr(outcome)[1:-1] + "\n")
    for expr in cases:
        try:
            result = eval(expr)  # noqa: S307
        except Exception as e:  # noqa: BLE001
            outcome = "!" + type(e).__name__ + ": " + str(e)
        else:
            outcome = "=" + repr(result)
        mine = outcome
        # 3.11's %c texts, and 3.12 on's that this system follows.
        if outcome == "!TypeError: %c requires int or char":
            operand = eval(expr.rsplit(" % ", 1)[1])  # noqa: S307
            arg = operand[-1] if isinstance(operand, tuple) else operand
            if isinstance(arg, str):
                mine = f"!TypeError: %c requires an int or a unicode character, not a string of length {len(arg)}"
            else:
                mine = f"!TypeError: %c requires an int or a unicode character, not {type(arg).__name__}"
        if outcome == "!TypeError: %c requires an integer in range(256) or a single byte":
            operand = eval(expr.rsplit(" % ", 1)[1])  # noqa: S307
            arg = operand[-1] if isinstance(operand, tuple) else operand
            if isinstance(arg, bytes):
                mine = ("!TypeError: %c requires an integer in range(256) or a single byte, not a bytes object of "
                        f"length {len(arg)}")
            else:
                mine = f"!TypeError: %c requires an integer in range(256) or a single byte, not {type(arg).__name__}"
        # 3.11 fails to word the error of a conversion byte of 0x80 or above.
        if outcome == "!ValueError: " and expr.startswith("b'"):
            mine = "!OverflowError: character argument not in range(0x110000)"
        if mine.startswith("=") and any(0xD800 <= ord(c) <= 0xDFFF for c in mine):
            mine = "!OverflowError: %c arg not in range(0x110000)"
        line = expr + "\t" + repr(outcome)[1:-1]
        if mine != outcome:
            line += "\t" + repr(mine)[1:-1]
        out.write(line + "\n")
print(len(cases), "cases")
