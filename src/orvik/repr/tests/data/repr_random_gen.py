#!/usr/bin/python3
"""Writes the corpus program repr_random.py (src/orvik/tests/data/vm_corpus): a seeded draw of
values of every kind the repr writers know, nested up to five levels, with self-references, strs
and bytes drawn from every class of code points, and random graphs of containers and instances
with a __repr__ of their own that point at one another. The program prints repr() of each value and
what str() gives (as its repr when it differs). Its golden comes from CPython 3.11 through the
corpus's make_goldens.py.

Run with /usr/bin/python3 (3.11): it checks its draws there and leaves out the shapes where this
interpreter differs from CPython on purpose (set order by hash, unguarded named tuples, the
defaultdict placeholder)."""
import pathlib
import random
import struct
import sys
import unicodedata

SEED = 43
COUNT = 420

# Code points by class. Surrogates cannot stand in a UTF-8 str and are left out.
CLASSES = {
    "ascii": [chr(c) for c in range(0x20, 0x7F)],
    "quote": ["'", '"', "\\"],
    "ascii control": ["\t", "\n", "\r", "\x00", "\x07", "\x1b", "\x1f", "\x7f"],
    "latin-1": ["\x85", "\xa0", "\xad", "\xe9", "\xff", "\xb5", "\xd7"],
    "letters": ["\u03a9", "\u0416", "\u05d0", "\u0627", "\u0915", "\u0e01", "\u3042", "\u4e2d", "\uac00", "\u1e9e"],
    "marks": ["\u0301", "\u0300", "\u094d", "\u20dd", "\ufe0f"],
    "numbers and symbols": ["\u0660", "\u00bd", "\u2164", "\u20ac", "\u2603", "\u00a9", "\u2212"],
    "spaces": ["\u1680", "\u2000", "\u2007", "\u200a", "\u202f", "\u205f", "\u3000"],
    "line and paragraph": ["\u2028", "\u2029"],
    "format": ["\u200b", "\u200d", "\u200e", "\u2066", "\ufeff", "\U000e0001", "\U000e007f", "\u00ad", "\u0600"],
    "private use": ["\ue000", "\uf8ff", "\U000f0000", "\U0010fffd"],
    "unassigned": ["\u0378", "\ufdd0", "\ufdef", "\ufffe", "\uffff", "\U0001fffe", "\U0010ffff"],
    "astral": ["\U0001f600", "\U0001d400", "\U00020000", "\U0001f9d1", "\U00010348"],
}


def assigned_printable(r):
    # A letter, mark, number, punctuation or symbol of the Basic Multilingual Plane.
    while True:
        c = chr(r.randrange(0xA0, 0xFFFF))
        if unicodedata.category(c)[0] in "LMNPS" and not (0xD800 <= ord(c) < 0xE000):
            return c


def draw_text(r):
    n = r.choice([0, 1, 1, 2, 3, 5, 8, 17])
    out = []
    for _ in range(n):
        k = r.randrange(len(CLASSES) + 1)
        out.append(assigned_printable(r) if k == len(CLASSES) else r.choice(list(CLASSES.values())[k]))
    return "".join(out)


def draw_bytes(r):
    n = r.choice([0, 1, 2, 4, 9])
    pool = [r.randrange(256), ord("'"), ord('"'), ord("\\"), 9, 10, 13, 0x7F, 0x80, 0xFF, r.randrange(0x20, 0x7F)]
    return bytes(r.choice(pool) for _ in range(n))


def draw_float(r):
    k = r.randrange(6)
    if k == 0:
        return struct.unpack("<d", struct.pack("<Q", r.getrandbits(64)))[0]
    if k == 1:
        return r.choice([0.0, -0.0, 1.0, -1.5, 0.1, 1e16, 1e-5, 1e-4, 1e22, 5e-324, 2.0 ** 53, 1 / 3,
                         float("inf"), float("-inf"), float("nan"), 123456789012345678.0])
    return r.uniform(-1e6, 1e6) * 10.0 ** r.randrange(-20, 20)


def float_src(x):
    if x != x:
        return "float('nan')"
    if x in (float("inf"), float("-inf")):
        return "float('%s')" % ("inf" if x > 0 else "-inf")
    return "float.fromhex(%r)" % x.hex()


def draw_int(r):
    return r.choice([0, 1, -1, 2 ** 63 - 1, -(2 ** 63), 2 ** 63, -(2 ** 64), 10 ** 30 + 7, -(10 ** 25),
                     r.randrange(-10 ** 6, 10 ** 6), r.randrange(-2 ** 70, 2 ** 70), r.randrange(100)])


class Gen:
    def __init__(self, seed):
        self.r = random.Random(seed)

    # Each draw gives (source text, value); the value is checked against its source under CPython.
    def scalar(self):
        r = self.r
        k = r.randrange(12)
        if k == 0:
            v = draw_int(r)
            return repr(v), v
        if k == 1:
            x = draw_float(r)
            return float_src(x), x
        if k in (2, 3):
            s = draw_text(r)
            return ascii(s), s
        if k == 4:
            b = draw_bytes(r)
            return repr(b), b
        if k == 5:
            v = r.choice([None, True, False, Ellipsis])
            return repr(v), v
        if k == 6:
            a, b = draw_float(r), draw_float(r)
            if r.randrange(3) == 0:
                a = r.choice([0.0, -0.0])
            return "complex(%s, %s)" % (float_src(a), float_src(b)), complex(a, b)
        if k == 7:
            a, b, c = r.randrange(-20, 20), r.randrange(-20, 20), r.choice([1, 1, 2, -1, -3])
            return "range(%d, %d, %d)" % (a, b, c), range(a, b, c)
        if k == 8:
            parts = [r.choice([None, r.randrange(-9, 9)]) for _ in range(3)]
            src = "slice(%s)" % ", ".join(repr(p) for p in parts)
            return src, slice(*parts)
        if k == 9:
            msg = draw_text(r)
            t = r.choice(["ValueError", "TypeError", "RuntimeError"])
            return "%s(%s)" % (t, ascii(msg)), None
        if k == 10:
            pat = r.choice(["a+", "it's", "[0-9]*", "x|y", "\\d"])
            flags = r.choice(["0", "re.I", "re.M|re.S", "re.A", "64", "re.I|32"])
            return "re.compile(%r, %s)" % (pat, flags), None
        choice = r.randrange(4)
        if choice == 0:
            return "itertools.count(%d, %s)" % (r.randrange(-5, 5), r.choice(["1", "2", "1.0", "-1"])), None
        if choice == 1:
            src, _ = self.scalar()
            return "itertools.repeat(%s, %d)" % (src, r.randrange(4)), None
        if choice == 2:
            return "pathlib.Path(%r)" % r.choice(["/tmp/x", "a/b", "it's", "."]), None
        src, _ = self.scalar()
        return "functools.partial(max, %s, key=%s)" % (src, r.choice(["len", "abs", "None"])), None

    def key(self):
        r = self.r
        k = r.randrange(4)
        if k == 0:
            v = r.randrange(50)
            return repr(v), v
        if k == 1:
            s = draw_text(r)
            return ascii(s), s
        if k == 2:
            t = (r.randrange(5), draw_text(r))
            return "(%d, %s)" % (t[0], ascii(t[1])), t
        b = draw_bytes(r)
        return repr(b), b

    def small_ints(self):
        # Sets of small ints inserted in ascending order iterate in that order in CPython too.
        return sorted(self.r.sample(range(8), self.r.randrange(1, 5)))

    def value(self, depth):
        r = self.r
        if depth >= 5 or r.randrange(10) < 4:
            return self.scalar()[0]
        k = r.randrange(15)
        n = r.randrange(5)
        items = lambda: [self.value(depth + 1) for _ in range(n)]
        if k in (0, 1):
            return "[%s]" % ", ".join(items())
        if k == 2:
            xs = items()
            return "(%s)" % (xs[0] + "," if len(xs) == 1 else ", ".join(xs))
        if k in (3, 4):
            return "{%s}" % ", ".join("%s: %s" % (self.key()[0], self.value(depth + 1)) for _ in range(n))
        if k == 5:
            xs = self.small_ints()
            return "{%s}" % ", ".join(map(str, xs)) if r.randrange(2) else "frozenset([%s])" % ", ".join(map(str, xs))
        if k == 6:
            return "set()" if r.randrange(2) else "frozenset()"
        if k == 7:
            maxlen = r.choice(["", ", maxlen=%d" % r.randrange(6)])
            return "deque([%s]%s)" % (", ".join(items()), maxlen)
        if k == 8:
            pairs = ", ".join("%s: %d" % (ascii(draw_text(r)), r.randrange(-3, 6)) for _ in range(n))
            return "Counter({%s})" % pairs if r.randrange(3) else "Counter(%s)" % ascii(draw_text(r))
        if k == 9:
            factory = r.choice(["list", "int", "None", "str"])
            body = ", ".join("%s: %s" % (self.key()[0], self.value(depth + 1)) for _ in range(n))
            return "defaultdict(%s, {%s})" % (factory, body)
        if k == 10:
            return "P(%s, %s)" % (self.value(depth + 1), self.value(depth + 1))
        if k == 11:
            return "D(%s, %s)" % (self.value(depth + 1), self.value(depth + 1))
        if k == 12:
            view = r.choice(["keys", "values", "items"])
            body = ", ".join("%s: %s" % (self.key()[0], self.value(depth + 1)) for _ in range(n))
            return "{%s}.%s()" % (body, view)
        if k == 13:
            return "[%s][0]" % self.value(depth + 1)
        return "(%s,)" % self.value(depth + 1)


HEADER = '''# Generated by src/orvik/repr/tests/data/repr_random_gen.py (seed %d): repr() and str() of
# values of every kind, nested, with self-references; golden from CPython 3.11.
from collections import Counter, defaultdict, deque, namedtuple
from dataclasses import dataclass
import functools
import itertools
import pathlib
import re

P = namedtuple("P", "x y")


@dataclass
class D:
    a: object
    b: object = None


# A __repr__ that asks for the repr of what it holds, by each road a program has.
class R:
    def __init__(self, box, how=0):
        self.box = box
        self.how = how

    def __repr__(self):
        if self.how == 0:
            return "R(" + repr(self.box) + ")"
        if self.how == 1:
            return f"R<{self.box!r}>"
        if self.how == 2:
            return "R[%%r]" %% (self.box,)
        return "R{" + str(self.box) + "}"


def show(v):
    text = repr(v)
    print(text)
    s = str(v)
    print("=" if s == text else repr(s))

'''

# Self-references built by statements; the container met again on its own path is its
# placeholder.
CYCLES = '''
l = [1, "a"]
l.append(l)
show(l)
show([l, l])
d = {"k": 1}
d["self"] = d
show(d)
show(d.keys())
show(d.items())
t = ([], 2)
t[0].append(t)
show(t)
dq = deque([1])
dq.append(dq)
show(dq)
dc = D(1)
dc.b = dc
show(dc)
dc2 = D([])
dc2.a.append(dc2)
show(dc2)
show([dc2, dc2])
part = functools.partial(max, [])
part.args[0].append(part)
show(part)
shared = []
show([shared, shared, (shared,)])
nest = {"a": [{"b": (1,)}]}
nest["a"][0]["c"] = nest["a"]
show(nest)
dv = {}
dv["v"] = dv.values()
show(dv.values())
'''


# Random graphs of containers and instances that point at one another: shared members, cycles
# through every mutable kind, and instances whose __repr__ asks for the repr of the container
# holding them. An R always holds a container (or a scalar), so that every cycle passes through
# an object the repr guard knows.
NODE_KINDS = ["list", "dict", "deque", "maxdeque", "dataclass", "R"]


def graph(g, index):
    r = g.r
    n = r.randrange(2, 6)
    names = ["g%d_%d" % (index, i) for i in range(n)]
    kinds = [r.choice(NODE_KINDS) for _ in range(n)]
    if all(k == "R" for k in kinds):
        kinds[0] = "list"
    out = ["# graph %d: %s" % (index, ", ".join("%s %s" % (a, b) for a, b in zip(names, kinds)))]
    for name, kind in zip(names, kinds):
        out.append(name + " = " + {
            "list": "[]", "dict": "{}", "deque": "deque()", "maxdeque": "deque(maxlen=%d)" % r.randrange(1, 4),
            "dataclass": "D(None)", "R": "R(None, %d)" % r.randrange(4)}[kind])

    def member(exclude_r):
        # Another node, a node wrapped in a tuple, or a scalar.
        k = r.randrange(6)
        choices = [i for i in range(n) if not (exclude_r and kinds[i] == "R")]
        if k <= 2 and choices:
            return names[r.choice(choices)]
        if k == 3 and choices:
            return "(%s,)" % names[r.choice(choices)]
        return g.scalar()[0]

    for i, (name, kind) in enumerate(zip(names, kinds)):
        if kind == "R":
            out.append("%s.box = %s" % (name, member(True)))
            continue
        for j in range(r.randrange(1, 4)):
            m = member(False)
            if kind in ("list", "deque", "maxdeque"):
                out.append("%s.append(%s)" % (name, m))
            elif kind == "dict":
                out.append("%s[%s] = %s" % (name, g.key()[0], m))
            elif j == 0:
                out.append("%s.a = %s" % (name, m))
            else:
                out.append("%s.b = %s" % (name, m))
    for name in names:
        out.append("show(%s)" % name)
    out.append("show([%s])" % ", ".join(names))
    return "\n".join(out) + "\n"


GRAPHS = 60


def check(program):
    # The program runs under this CPython; its sets must print in insertion order.
    namespace = {}
    exec(compile(program, "repr_random.py", "exec"), namespace)


def main():
    g = Gen(SEED)
    lines = [HEADER % SEED]
    for _ in range(COUNT):
        lines.append("show(%s)\n" % g.value(0))
    lines.append(CYCLES)
    for i in range(GRAPHS):
        lines.append("\n" + graph(g, i))
    program = "".join(lines)
    target = pathlib.Path(__file__).resolve().parents[3] / "tests" / "data" / "vm_corpus" / "repr_random.py"
    if "--check" not in sys.argv:
        target.write_text(program)
    print(target, len(program), "bytes", file=sys.stderr)


main()
