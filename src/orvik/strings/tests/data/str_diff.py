#!/usr/bin/python3
"""Writes str_diff.txt: str methods, operators and str() over seeded random arguments, with
what CPython 3.11 (/usr/bin/python3) gives for each. Each line: the expression (ASCII source),
a tab, CPython's outcome ("=" and the repr of the result, or "!" and "Type: message"), and, where
this system's outcome differs on purpose, a tab and that outcome. The differences are the
argument-error texts of REWRITES (the system's own wording), the codecs of UNKNOWN_HERE, and Unicode 16.0 against 3.11's 14.0
(cases whose characters changed are left out)."""
import random
import re
import unicodedata

random.seed(20261216)

RECEIVERS = [
    "", "a", "abc", "aaaa", "a,b,,c", "  a  b  ", "Hello World", "h\xe9llo w\xf6rld", "a\xf1b",
    "\u039f\u0394\u039f\u03a3 \u039f\u0394\u039f\u03a3", "stra\xdfe", "\u65e5\u672c\u8a9e\u30c6\u30ad\u30b9\u30c8",
    "\u20acuro \U0001d11e clef", "a\tb\nc\r\nd", "x" * 20, "\xe9" * 20, "they're bill's", "\u01c6emal",
    "\u0130stanbul", "\ufb01nal", "12345", "-42", "+7", "\xbd\xb2\xb3", "\u216b", "_id1", "1x",
    "a\u2028b\x1cc\x85d", "\u3000x\xa0y\u2003", "ab" * 12 + "\u00e9", "MiXeD CaSe", "\u03a3",
    "\u1f80\u0390", "\u13a0\uab70", "ab\x00cd",
]
SUBS = ["", "a", "b", "ab", "\xe9", "l", "o", "zz", "\u039f\u03a3", ",", "x" * 3, "\u3000"]
BOUNDS = [None, -100, -3, -1, 0, 1, 2, 5, 100]
BAD = [1, None, [1], b"a"]
ENCODINGS = ["utf-8", "ascii", "utf-16", "utf-16-le", "UTF_16BE", "utf-32", "utf-32-be", "latin-1", "u8", "US-ASCII"]
HANDLERS = ["strict", "ignore", "replace", "backslashreplace", "xmlcharrefreplace", "namereplace", "bogus"]

# CPython 3.11's argument-error texts and this system's: (pattern, replacement) over "!Type: msg".
REWRITES = [
    (r"^!TypeError: (?:\w+\(\) argument 1 )?must be str, not \w+$", "!TypeError: expected str"),
    (r"^!TypeError: must be str or None, not \w+$", "!TypeError: expected str"),
    (r"^!TypeError: \w+ arg must be None or str$", "!TypeError: expected str"),
    (r"^!TypeError: removeprefix\(\) argument must be str, not \w+$", "!TypeError: expected str"),
    (r"^!TypeError: removesuffix\(\) argument must be str, not \w+$", "!TypeError: expected str"),
    (r"^!TypeError: The fill character must be a unicode character, not \w+$", "!TypeError: expected str"),
    (r"^!TypeError: (\w+)\(\) takes at least (\d+) arguments? \((\d+) given\)$", None),
    (r"^!TypeError: (\w+)\(\) takes at most (\d+) arguments? \((\d+) given\)$", None),
    (r"^!TypeError: (\w+) expected at (least|most) (\d+) arguments?, got (\d+)$", None),
    (r"^!TypeError: (\w+)\(\) takes exactly one argument \((\d+) given\)$", None),
]
# Codecs CPython has and this system does not (only UTF-8, ASCII, UTF-16 and UTF-32 exist).
UNKNOWN_HERE = ["latin-1", "utf-8-sig", "cp1252"]
QUALIFIED = {"find", "rfind", "index", "rindex", "count", "startswith", "endswith", "ljust", "rjust",
             "center", "strip", "lstrip", "rstrip", "partition", "rpartition", "removeprefix",
             "removesuffix", "zfill"}


def plural(n):
    return "" if n == 1 else "s"


def ours(outcome):
    for pattern, replacement in REWRITES:
        m = re.match(pattern, outcome)
        if not m:
            continue
        if replacement is not None:
            return replacement
        groups = m.groups()
        if "exactly one" in pattern:
            name, given = groups
            return f"!TypeError: str.{name}() takes exactly one argument ({given} given)" if name in QUALIFIED else outcome
        if "expected at" in pattern:
            name, which, n, given = groups
        else:
            name, n, given = groups
            which = "least" if "least" in pattern else "most"
        if name not in QUALIFIED:
            return outcome
        return f"!TypeError: str.{name} expected at {which} {n} argument{plural(int(n))}, got {given}"
    return outcome


def changed_since_14(text):
    """Whether a character of the text is unassigned in Unicode 14.0 (properties may differ)."""
    return any(unicodedata.category(c) == "Cn" for c in text)


def lit(v):
    return ascii(v)


cases = []


def add(expr):
    cases.append(expr)


for s in RECEIVERS:
    r = lit(s)
    for m in ["upper", "lower", "casefold", "swapcase", "capitalize", "title", "isalnum", "isalpha",
              "isascii", "isdecimal", "isdigit", "isidentifier", "islower", "isnumeric", "isprintable",
              "isspace", "istitle", "isupper", "splitlines", "split", "rsplit", "strip", "lstrip", "rstrip"]:
        add(f"{r}.{m}()")
    add(f"{r}.splitlines(True)")
    add(f"len({r})")
    add(f"list({r})")
    add(f"{r}.expandtabs(4)")
    for _ in range(12):
        m = random.choice(["find", "rfind", "index", "rindex", "count"])
        sub = random.choice(SUBS + [s[1:3], s[-2:]] if s else SUBS)
        args = [lit(sub)]
        k = random.choice([0, 0, 1, 2])
        args += [repr(random.choice(BOUNDS)) for _ in range(k)]
        add(f"{r}.{m}({', '.join(args)})")
    for m in ["startswith", "endswith"]:
        for _ in range(4):
            p = random.choice([lit(random.choice(SUBS + [s[:2], s[-2:]])),
                               "(" + lit(random.choice(SUBS)) + ", " + lit(s[:1]) + ")", "()",
                               "(" + lit("zz") + ", 1)"])
            args = [p] + [repr(random.choice(BOUNDS)) for _ in range(random.choice([0, 1, 2]))]
            add(f"{r}.{m}({', '.join(args)})")
    for m in ["partition", "rpartition", "removeprefix", "removesuffix"]:
        add(f"{r}.{m}({lit(random.choice(SUBS[1:] + [s[:2] or 'a']))})")
    for m in ["ljust", "rjust", "center"]:
        w = random.choice([-1, 0, 3, 10, 25])
        add(f"{r}.{m}({w})")
        add(f"{r}.{m}({w}, {lit(random.choice(['*', chr(233), chr(0x1d11e)]))})")
    add(f"{r}.zfill({random.choice([-1, 0, 3, 8])})")
    for m in ["strip", "lstrip", "rstrip"]:
        add(f"{r}.{m}({lit(random.choice(['a', 'ab', ' ', chr(233) + 'x', '', s[:1] + s[-1:]]))})")
    for m in ["split", "rsplit"]:
        for _ in range(3):
            sep = random.choice([None, ",", " ", "a", "b", "\xe9", "ab"])
            ms = random.choice([None, -1, 0, 1, 2])
            if ms is None:
                add(f"{r}.{m}({lit(sep)})")
            else:
                add(f"{r}.{m}({lit(sep)}, {ms})")
        add(f"{r}.{m}(maxsplit=1)")
    for _ in range(3):
        old = random.choice(SUBS + [s[:1]])
        add(f"{r}.replace({lit(old)}, {lit(random.choice(['', '-', 'XY', chr(0x20ac)]))}"
            + (f", {random.choice([-1, 0, 1, 2])})" if random.random() < 0.5 else ")"))
    add(f"{lit(random.choice([',', '', ' - ', chr(233)]))}.join({lit(s)})")
    add(f"{r}.join([{lit('x')}, {lit(chr(233))}, {lit('')}])")
    for _ in range(6):
        i = random.randint(-len(s) - 2, len(s) + 2)
        add(f"{r}[{i}]")
    for _ in range(6):
        a, b, c = (random.choice([None, random.randint(-30, 30)]) for _ in range(3))
        if c == 0:
            c = None
        add(f"{r}[{'' if a is None else a}:{'' if b is None else b}:{'' if c is None else c}]")
    add(f"{r} + {lit(chr(233) + 'z')}")
    add(f"{r} * 3")
    add(f"{lit(s[1:2])} in {r}")
    add(f"{r} < {lit('b')}")
    for e in random.sample(ENCODINGS, 3):
        add(f"{r}.encode({lit(e)}, {lit(random.choice(HANDLERS))})")

# Argument errors, edge cases of the Parts.
for e in [
    "'abc'.find('', 3)", "'abc'.find('', 4)", "'abc'.rfind('')", "'abc'.find('c', -1)", "'abc'.count('')",
    "'abc'.count('', 2, 1)", "'aaaa'.count('aa')", "'abc'.index('x')", "'abc'.find(1)", "'abc'.find('a', 'x')",
    "'abc'.find()", "'abc'.find('a', 1, 2, 3)", "'abc'.find(sub='a')", "'abc'.startswith(('a', 1))",
    "'abc'.startswith(('x', 1))", "'abc'.startswith(1)", "'abc'.startswith('', 5)", "'abc'.startswith(())",
    "'abc'.endswith(('x', 1), 5)", "'a,b,c'.partition(',')", "'a,b,c'.rpartition(',')", "'abc'.partition('')",
    "'abc'.partition()", "'abc'.removeprefix('abcd')", "'abc'.removesuffix('')", "'ab'.ljust(5, '*')",
    "'ab'.rjust(5, '*')", "'ab'.ljust(-3)", "'ab'.ljust(5, '**')", "'ab'.ljust(5, 1)", "'ab'.ljust()",
    "'ab'.ljust('5')", "'-42'.zfill(6)", "'+7'.zfill(3)", "'abc'.zfill(2)", "''.zfill(3)", "'a'.zfill()",
    "'  a  '.strip()", "'xxaxx'.strip('x')", "'abc'.strip('')", "'abc'.strip(None)", "'abc'.strip(1)",
    "'abc'.strip('a', 'b')", "','.join(['a', 'b'])", "','.join([])", "','.join(5)", "','.join(['a', 1])",
    "' a  b '.split()", "' a  b '.split(None, 1)", "' a  b '.rsplit(None, 1)", "'a,,b'.split(',')",
    "''.split(',')", "''.split()", "'a,b,c'.split(',', 1)", "'a,b,c'.rsplit(',', 1)", "'abc'.split('')",
    "'a b'.split(1)", "'a b'.split(None, 'x')", "'a\\nb\\r\\nc'.splitlines()", "'a\\nb\\r\\nc'.splitlines(keepends=True)",
    "'a\\n'.splitlines()", "''.splitlines()", "'a\\x1fb'.splitlines()", "'a\\nb'.splitlines(2)",
    "'a\\tb'.expandtabs()", "'a\\tb'.expandtabs(4)", "'ab\\ncd\\tx'.expandtabs(4)", "'a\\tb'.expandtabs(0)",
    "'a\\tb'.expandtabs(-3)", "'x'.expandtabs(2**31)", "'x'.expandtabs(2**31 - 1)", "'\\xe9\\t'.expandtabs(4)",
    "'abc'.upper(1)", "'abc'.join()", "'abc'.isascii(x=1)", "'abc'.nope()", "'abc'.append(1)",
    "'\\xdf'.upper()", "'\\xdf'.casefold()", "'\\xdf'.capitalize()", "'\\xdf'.title()", "'\\ufb00'.upper()",
    "'\\u0130'.lower()", "'\\u01c6'.capitalize()", "'\\u01c6'.title()", "'\\xb2'.isdigit()", "'\\xb2'.isdecimal()",
    "'\\xbd'.isnumeric()", "'\\xbd'.isdigit()", "'\\u216b'.isalpha()", "'\\u216b'.isnumeric()",
    "'\\x1f'.isspace()", "'\\x85'.isspace()", "'\\u200b'.isspace()", "'Hello World'.istitle()", "'HeLLo'.istitle()",
    "'1A'.istitle()", "''[0]", "''[-1]", "'abc'['x']", "'abc'[1.5]", "'abc'[::0]", "'abc'[2**70]",
    "'ab' * -1", "'' * 5", "5 in 'abc'", "'' in 'abc'", "'ab' * 2**62", "'ab' * 'c'",
    "str()", "str(encoding='utf-8')", "str(b'x', 'utf-8', 5)", "str('abc', 'utf-8')", "str(5, 'utf-8')",
    "str(b'abc', 5)", "str(b'abc', 'latin-1')", "str(b'\\xff', 'utf-8')", "str(b'\\xe2\\x82', 'utf-8')",
    "str(b'\\xe2\\x82', 'utf-8', 'replace')", "str(b'\\xe2(\\xa1', 'utf-8', 'replace')",
    "str(b'\\xed\\xa0\\x80', 'utf-8')", "str(b'\\xff\\xfeA\\x00', 'utf-16')", "str(b'\\xff\\xfeA\\x00', 'utf-16-le')",
    "str(b'abc', 'UTF8')", "str(b'abc', ' utf-8 ')", "str(b'abc', 'utf8_ucs4')", "str(b'abc', 'utf-8-sig')",
    "str(b'abc', 'cp1252')", "str(b'\\xff', 'ascii', 'bogus')", "str(b'abc', 'ascii', 'bogus')",
    "'\\xe9'.encode('ascii')", "'\\xe9\\xe9'.encode('ascii')", "'\\xe9'.encode('ascii', 'xmlcharrefreplace')",
    "'\\xe9'.encode('ascii', 'backslashreplace')", "'\\xe9'.encode('ascii', 'namereplace')",
    "'\\xff\\u0100\\u20ac\\U0001f600'.encode('ascii', 'backslashreplace')", "'\\u20ac'.encode('ascii')",
    "'\\U0001f600'.encode('ascii')", "'a\\U0001f600'.encode('utf-16')", "'a\\U0001f600'.encode('utf-16-be')",
    "'a'.encode('utf-8', 5)", "'a'.encode('bogus-codec')",
]:
    add(e)

with open(__file__.replace(".py", ".txt"), "w", encoding="utf-8") as out:
    out.write("# Generated by str_diff.py from CPython 3.11 (see there).\n")
    kept = 0
    for expr in cases:
        try:
            source = eval(expr)  # noqa: S307
        except Exception as e:  # noqa: BLE001
            outcome = "!" + type(e).__name__ + ": " + str(e)
        else:
            outcome = "=" + repr(source)
        if changed_since_14(eval(ascii(expr))) or changed_since_14(outcome):
            continue
        mine = ours(outcome)
        for name in UNKNOWN_HERE:
            if repr(name) in expr:
                mine = "!LookupError: unknown encoding: " + name
        line = expr + "\t" + repr(outcome)[1:-1]
        if mine != outcome:
            line += "\t" + repr(mine)[1:-1]
        out.write(line + "\n")
        kept += 1
print(kept, "cases")
