# The repr road end to end: self-references, user __repr__ results and failures, Counter
# ordering, every byte, compiled patterns, matches, paths, itertools, partials and dataclasses.
from collections import Counter, deque
from dataclasses import dataclass
import functools
import itertools
import pathlib
import re

# Objects met again on their own path are placeholders; side by side they are written in full.
l = []
l.append(l)
d = {}
d["a"] = d
inner = []
t = (inner,)
inner.append(t)
e = []
for v in (l, d, t, [e, e], [1, [2, [3, []]]]):
    print(repr(v), str(v), f"{v}", "%r" % (v,), "{!r}".format(v))


class FortyTwo:
    def __repr__(self):
        return 42


class Fails:
    armed = True

    def __repr__(self):
        if Fails.armed:
            Fails.armed = False
            raise ValueError("bad repr")
        return "Fails()"


for how in (repr, str, lambda v: f"{v!r}", lambda v: "%r" % (v,)):
    try:
        how([1, FortyTwo()])
    except TypeError as exc:
        print("TypeError:", exc)
boxed = [1, Fails()]
boxed.append(boxed)
try:
    repr(boxed)
except ValueError as exc:
    print("ValueError:", exc)
# The list is off the path after the failure: a later repr starts afresh.
print(repr(boxed))


class Str:
    def __repr__(self):
        return "it's \"raw\"\n"


print(repr([Str(), (Str(),)]))

# Counter: counts descending, equal counts in first-seen order; counts that cannot be ordered
# keep insertion order.
print(Counter("abracadabra"))
print(Counter({"a": "x", "b": 1}))
print(Counter(), repr(Counter()))
print(Counter({"x": 3, "y": 3.0, "z": True, "w": 3}))

# Every byte alone, then all of them.
print(" ".join(repr(bytes([b])) for b in range(256)))
print(repr(bytes(range(256))))
print(repr(b"it's"), repr(b'say "x"'), repr(b"both ' and \""))
print(repr("it's"), repr('say "x"'), repr("both ' and \""), repr(""), repr(b""))

# Compiled patterns and their flags.
# (32 and 64 are UNICODE and VERBOSE, which the module does not name but compile keeps.)
for flags in (0, re.I, re.I | re.M, 32, 32 | re.I, re.A, 64, re.S | 64, re.M | re.S | re.A, re.DOTALL):
    print(repr(re.compile("a+", flags)))
print(repr(re.compile("it's")), repr(re.compile("x", re.I | 32)))
# Match spans count characters.
print(re.search("é+", "aé€éé"), re.match("", "x"), re.search("'", "a'b"))
print(repr(re.fullmatch(r"\w+", "日本語")))

print(repr(pathlib.Path("/tmp/x")), repr(pathlib.Path("it's")), str(pathlib.Path("a") / "b"))

c = itertools.count()
print(c, itertools.count(5, 2), itertools.count(0, 1.0), itertools.count(-1, -1), itertools.count(2.5))
next(c)
print(c)
r = itertools.repeat("a", 3)
print(r, itertools.repeat("a"), itertools.repeat([1, 2]))
next(r)
print(r)

p = functools.partial(max, 1, key=abs)
print(repr(p), str(p))
q = functools.partial(max, [])
q.args[0].append(q)
print(q)
print(functools.partial(functools.partial(min, 3), 4))


@dataclass
class Point:
    x: int
    y: object = None


@dataclass
class Empty:
    pass


pt = Point(1, "two")
print(pt, repr(pt), [pt, Point(2, [pt])], Empty())
pt.y = pt
print(pt)
loop = Point(0, [])
loop.y.append(loop)
print(loop, [loop, loop])


@dataclass
class Pair:
    a: int
    b: int


class Half(Pair):
    def __init__(self):
        self.a = 1


# A field the instance lacks fails the repr.
try:
    repr([Half()])
except AttributeError as exc:
    print("AttributeError:", exc)


class Sub(Point):
    def __repr__(self):
        return "Sub:" + Point.__repr__(self)


print(Sub(3, 4), [Sub(5, None)])

dq = deque([1, 2], maxlen=4)
dq.append(dq)
print(dq, deque(), deque(maxlen=0), deque([()], maxlen=1))

# assert_never shows at most 100 characters of the repr, then "...".
import typing

for v in (list(range(100)), "x" * 98, "x" * 99, "é" * 150, 5, {"k": "v" * 120}):
    try:
        typing.assert_never(v)
    except AssertionError as exc:
        print(exc)
