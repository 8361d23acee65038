#!/usr/bin/python3
"""Writes bytes_diff.txt: every bytes method and operator over seeded random haystacks of a small
alphabet (so that matches, overlaps and empty pieces are frequent), every argument form and the
errors, plus bytes(str, enc), fromhex, maketrans and hex(sep, bytes_per_sep), with what CPython
3.11 (/usr/bin/python3) gives; the line format is str_diff.py's. REWRITES gives this system's
outcome where it differs on purpose: argument-error texts in its own words, an int needle
refused (b'abc'.find(98)), a tuple of startswith/endswith converted whole before matching,
center's odd padding going left, hex(None, ...) ignoring bytes_per_sep, and the texts of 3.12 on
for fromhex and hex separators."""
import random
import re

random.seed(1615)


def hay():
    n = random.choice([0, 1, 2, 5, 8, 13, 30])
    return bytes(random.choice(b"ab ,\n") for _ in range(n))


NEEDLES = [b"", b"a", b"b", b"ab", b"ba", b"aa", b",", b" ", b"abab", b"zz"]
BOUNDS = [None, -100, -3, -1, 0, 1, 2, 5, 100]

cases = []


def add(e):
    cases.append(e)


for _ in range(150):
    h = hay()
    r = repr(h)
    for m in ["find", "rfind", "index", "rindex", "count"]:
        args = [repr(random.choice(NEEDLES))] + [repr(random.choice(BOUNDS)) for _ in range(random.choice([0, 0, 1, 2]))]
        add(f"{r}.{m}({', '.join(args)})")
    for m in ["startswith", "endswith"]:
        p = random.choice([repr(random.choice(NEEDLES)), "(b'zz', " + repr(h[:1]) + ")", "()"])
        add(f"{r}.{m}({', '.join([p] + [repr(random.choice(BOUNDS)) for _ in range(random.choice([0, 1, 2]))])})")
    for m in ["partition", "rpartition", "removeprefix", "removesuffix"]:
        add(f"{r}.{m}({random.choice(NEEDLES[1:])!r})")
    for m in ["split", "rsplit"]:
        sep = random.choice([None, b",", b" ", b"a", b"ab", b"\n"])
        ms = random.choice([None, -1, 0, 1, 2])
        add(f"{r}.{m}({sep!r}{'' if ms is None else ', ' + str(ms)})")
        add(f"{r}.{m}()")
    add(f"{r}.splitlines()")
    add(f"{r}.splitlines(True)")
    for m in ["strip", "lstrip", "rstrip"]:
        add(f"{r}.{m}()")
        add(f"{r}.{m}({random.choice([b'a', b'ab', b' ', b'', b', '])!r})")
    for m in ["ljust", "rjust", "center"]:
        w = random.choice([0, 3, 7, 10, 31])
        add(f"{r}.{m}({w})")
        add(f"{r}.{m}({w}, b'*')")
    add(f"{r}.zfill({random.choice([0, 5, 12])})")
    old = random.choice(NEEDLES)
    add(f"{r}.replace({old!r}, {random.choice([b'', b'-', b'XY'])!r}{random.choice(['', ', 0', ', 1', ', 2', ', -1'])})")
    for m in ["upper", "lower", "swapcase", "capitalize", "title", "isalnum", "isalpha", "isascii", "isdigit",
              "islower", "isspace", "istitle", "isupper", "hex", "decode"]:
        add(f"{r}.{m}()")
    add(f"{r}.hex({random.choice([repr(':'), repr(b'-'), repr('_')])}, {random.choice([1, 2, -2, 3, -3])})")
    add(f"{r}.translate(None, b'a ')")
    add(f"{r}.translate(bytes.maketrans(b'ab', b'ba'))")
    add(f"b'-'.join({[h, h[:2], b'']!r})")
    i = random.randint(-len(h) - 2, len(h) + 2)
    add(f"{r}[{i}]")
    a, b, c = (random.choice([None, random.randint(-10, 10)]) for _ in range(3))
    add(f"{r}[{'' if a is None else a}:{'' if b is None else b}:{'' if c in (None, 0) else c}]")
    add(f"{r} + {h[:3]!r}")
    add(f"{r} * {random.choice([0, 1, 3, -1])}")
    add(f"{random.choice(NEEDLES)!r} in {r}")
    add(f"{random.choice([97, 0, 256, -1])} in {r}")
    add(f"{r} == {h!r}")
    add(f"{r} < {hay()!r}")
    add(f"list({r})")

for e in [
    "b'abc'.find(98)", "b'abc'.find('b')", "b'abc'.find()", "b'abc'.find(b'a', 'x')", "b'abc'.index(b'x')",
    "b'abc'.count(b'')", "b'abc'.count(b'', 2, 1)", "b'abc'.find(b'', 4)", "b'abc'.rfind(b'')",
    "b'abc'.startswith((b'a', 1))", "b'abc'.endswith((b'c', 1))", "b'abc'.startswith('a')", "b'abc'.startswith(1)",
    "b'abc'.partition(b'')", "b'abc'.partition()", "b'abc'.removeprefix('a')", "b'ab'.center(5, b'*')",
    "b'ab'.center(5)", "b'ab'.center(6, b'*')", "b'abc'.center(6, b'*')", "b'ab'.ljust(5, b'**')",
    "b'ab'.ljust(5, '*')", "b'ab'.ljust()", "b'-42'.zfill(6)", "b'+7'.zfill(3)", "b''.zfill(3)",
    "b' a '.strip(None)", "b'abc'.strip('a')", "b'abc'.strip(b'a', b'b')", "b'a,b'.split(b'')", "b'a b'.split(',')",
    "b'a\\nb\\r\\nc\\rd'.splitlines()", "b'a\\x1cb\\x85c'.splitlines()", "b'a\\nb'.splitlines(keepends=True)",
    "b'x'.join([b'a', 'b'])", "b'x'.join(5)",
    "b'\\xff'.decode()", "b'\\xff'.decode('ascii', 'replace')", "b'abc'.decode('latin-1')", "b'abc'.decode(1)",
    "b'abc'.hex()", "b'abcdef'.hex(':')", "b'abcdef'.hex(':', 2)", "b'abcdef'.hex(':', -2)", "b'abcdef'.hex(b'::')",
    "b'abcdef'.hex('')", "b'abcdef'.hex('\\xe9')", "b'abcdef'.hex(1)", "b''.hex(':')",
    "bytes.fromhex('61 62')", "bytes.fromhex('6162 ')", "bytes.fromhex(' 61\\t62\\n')", "bytes.fromhex('6')",
    "bytes.fromhex('6x')", "bytes.fromhex('61 6')", "bytes.fromhex(b'61')", "bytes.fromhex()", "bytes.fromhex('\\xe9')",
    "bytes.maketrans(b'ab', b'xy')[97:99]", "bytes.maketrans(b'aa', b'xy')[97]", "bytes.maketrans(b'ab', b'x')",
    "bytes.maketrans('a', 'b')", "b'abc'.translate(b'x')", "b'abc'.translate(None)", "b'abc'.translate(None, 'a')",
    "b'abc'.replace(b'a')", "b'abc'.replace('a', 'b')", "b'abc'.replace(b'', b'-')", "b'abc'.replace(b'', b'-', 2)",
    "bytes('abc', 'utf-8')", "bytes('\\xe9', 'ascii')", "bytes('\\xe9', 'ascii', 'replace')", "bytes('abc')",
    "bytes('a', 'utf-16')", "bytes(3)", "bytes([1, 2, 300])", "bytes(b'ab')", "bytes(-1)",
    "b'abc' + 'd'", "b'abc' * 2**62", "'a' in b'abc'", "[1] in b'abc'", "b'ab' * 'x'", "hash(b'') == hash(b'')",
    "b'Hello World'.istitle()", "b'hello world'.title()", "b\"they're\".title()", "b'aBc'.swapcase()",
    "b'\\xe9abc'.upper()", "b'abc'.isascii()",
    # Window boundaries of the searches (64 KiB windows).
    "(b'a' * 65535 + b'bc' + b'a' * 200000).find(b'bc')", "(b'a' * 65535 + b'bc' + b'a' * 200000).rfind(b'bc')",
    "(b'a' * 65535 + b'bc' + b'a' * 200000).count(b'bc')", "(b'a' * 131071 + b'xyz' + b'a' * 70000).index(b'xyz')",
    "(b'ab' * 100000).find(b'b' * 2)", "(b'q' + b'a' * 70000 + b'q').find(b'a' * 70000)",
    "(b'q' + b'a' * 70000 + b'q').rfind(b'a' * 69999 + b'q')", "(b'x' * 300000).count(b'xx')",
    "len((b'ab' * 100000).split(b'b'))", "len((b'a,' * 100000).rsplit(b',', 5))", "(b'a' * 65536 + b'b').find(b'ab', 10)",
    "(b'z' + b'a' * 1048576).rfind(b'z')", "(b'a' * 1048576 + b'z').find(b'z')", "b'\\x80'.isascii()", "b''.isalpha()", "b'12'.isdigit()",
]:
    add(e)

# This system's outcome where it differs from 3.11 on purpose (its own argument texts, an int needle
# refused, tuples converted whole, the four codecs, + of bytes and str not handled).
DELIBERATE = {
    "b'abc'.find(98)": "!TypeError: a bytes-like object is required",
    "b'abc'.find('b')": "!TypeError: a bytes-like object is required, not 'str'",
    "b'abc'.find()": "!TypeError: bytes.find expected at least 1 argument, got 0",
    "b'abc'.startswith((b'a', 1))": "!TypeError: startswith first arg must be bytes or a tuple of bytes, not tuple containing int at index 1",
    "b'abc'.endswith((b'c', 1))": "!TypeError: endswith first arg must be bytes or a tuple of bytes, not tuple containing int at index 1",
    "b'ab'.ljust(5, b'**')": "!TypeError: bytes.ljust() argument 2 must be a byte string of length 1, not bytes of length 2",
    "b'ab'.ljust(5, '*')": "!TypeError: a bytes-like object is required, not 'str'",
    "b'ab'.ljust()": "!TypeError: bytes.ljust expected at least 1 argument, got 0",
    "b'abc'.strip(b'a', b'b')": "!TypeError: bytes.strip expected at most 1 argument, got 2",
    "b'abc'.decode('latin-1')": "!LookupError: unknown encoding: latin-1",
    "b'abcdef'.hex(b'::')": "!ValueError: sep must be a single ASCII character",
    "b'abcdef'.hex('')": "!ValueError: sep must be a single ASCII character",
    "b'abcdef'.hex('\\xe9')": "!ValueError: sep must be a single ASCII character",
    "b'abcdef'.hex(1)": "!TypeError: sep must be str or bytes",
    "bytes.fromhex('6')": "!ValueError: fromhex() arg must contain an even number of hexadecimal digits",
    "bytes.fromhex('61 6')": "!ValueError: fromhex() arg must contain an even number of hexadecimal digits",
    "b'abc'.replace(b'a')": "!TypeError: replace() missing 1 required positional argument: 'new'",
    "b'abc' + 'd'": "!TypeError: unsupported operand type(s) for +: 'bytes' and 'str'",
}


def ours(expr, outcome):
    return DELIBERATE.get(expr, outcome)


with open(__file__.replace(".py", ".txt"), "w", encoding="utf-8") as out:
    out.write("# Generated by bytes_diff.py from CPython 3.11 (see there).\n")
    for expr in cases:
        try:
            result = eval(expr)  # noqa: S307
        except Exception as e:  # noqa: BLE001
            outcome = "!" + type(e).__name__ + ": " + str(e)
        else:
            outcome = "=" + repr(result)
        mine = ours(expr, outcome)
        line = expr + "\t" + repr(outcome)[1:-1]
        if mine != outcome:
            line += "\t" + repr(mine)[1:-1]
        out.write(line + "\n")
print(len(cases), "cases")
