# golden: CPython 3.14
# Subscripts with a slice written in place (a[i:j:k]) on every sliceable kind, every sign and
# absence of the bounds, bounds converted from bools, big ints and __index__, the errors with
# their texts, and the classes whose __getitem__, __setitem__ and __delitem__ receive the slice.
from collections import namedtuple


def show(label, f):
    try:
        print(label, repr(f()))
    except Exception as e:
        print(label, type(e).__name__, e)


BOUNDS = [None, 0, 1, 3, -1, -3, 6, -6, 2**63, -2**63, 10**30, True, False]
STEPS = [None, 1, 2, -1, -2, 5, -5, 2**63 - 1, -2**63, 10**30, True]

Point = namedtuple("Point", "a b c d e")
values = [
    [0, "one", [2], 3.0, (4,), None],
    (0, "one", [2], 3.0, (4,)),
    "abcdef",
    "h\u00e9ll\u00f6 w\u00f6rld \u20ac",
    b"abcdef",
    range(0, 20, 3),
    range(10, -10, -4),
    Point(1, 2, 3, 4, 5),
    [],
    "",
]

# Every pair of bounds with every step, written as literals of each shape.
# (Ranges keep 64-bit bounds: their steps stay small; a sliced range shows its values and step,
# its stop being normalised.)
def norm(x):
    return (list(x), x.step) if type(x) is range else x



for v in values:
    lines = []
    for lo in BOUNDS:
        for hi in BOUNDS:
            for st in STEPS if type(v) is not range else STEPS[:7] + [True]:
                lines.append(norm(v[lo:hi:st]))
    print(type(v).__name__, len(lines), lines[::37])
    print(" ", *map(norm, (v[:], v[::], v[1:], v[:2], v[::-1], v[-2:], v[:-2], v[1::2], v[:1:-1], v[-1:0:-2])))
    print(" ", *map(norm, (v[lo:], v[:hi], v[::st], v[lo:hi])))


class Index:
    def __init__(self, n):
        self.n = n

    def __index__(self):
        print("index", self.n)
        return self.n


class Quiet:
    def __init__(self, n):
        self.n = n

    def __index__(self):
        return self.n


class NoIndex:
    pass


a = list(range(10))
print(a[Quiet(2):Quiet(-2):Quiet(2)], "abcdef"[Quiet(1):Quiet(100)], (1, 2, 3)[Index(2**70):], a[Index(-3):])
show("zero step list", lambda: a[::0])
show("zero step str", lambda: "abc"[1:2:0])
show("zero step tuple", lambda: (1, 2)[::0])
show("zero step range", lambda: range(5)[::0])
show("zero step bytes", lambda: b"ab"[::0])
show("float bound", lambda: a[1.5:])
show("str bound", lambda: "abc"["a":])
show("no index stop", lambda: a[:NoIndex()])
show("no index step", lambda: (1, 2)[::NoIndex()])
show("list bound", lambda: a[[1]:2])
five, nothing, pair = 5, None, {1, 2}
show("int", lambda: five[1:2])
show("none", lambda: nothing[::])
show("dict keys", lambda: {1: 2}.keys()[0:1])
show("set", lambda: pair[0:1])
show("function", lambda: show[1:])


def raising_index():
    class Bad:
        def __index__(self):
            raise KeyError("in index")

    return a[1:Bad()]


show("raising index", raising_index)


# The bounds are evaluated left to right after the object, and before the object is asked.
def trace(label, value):
    print("eval", label)
    return value


print(trace("object", [0, 1, 2, 3, 4])[trace("start", 1):trace("stop", 4):trace("step", 2)])
t = [0, 1, 2, 3, 4]
t[trace("start", 0):trace("stop", 2)] = trace("value", ["x"])
print(t)
del trace("object", t)[trace("start", 1):trace("stop", None):trace("step", 2)]
print(t)


# An __index__ that changes the list runs before the list's length is read.
def grow_in_index():
    g = [1, 2, 3]

    class Grow:
        def __index__(self):
            g.extend([4, 5, 6])
            return -2

    return g[Grow():], g


show("grow in index", grow_in_index)


# Classes receive a real slice object.
class Recorder:
    def __init__(self):
        self.log = []

    def __getitem__(self, key):
        self.log.append(("get", type(key).__name__, key))
        return key

    def __setitem__(self, key, value):
        self.log.append(("set", type(key).__name__, key, value))

    def __delitem__(self, key):
        self.log.append(("del", type(key).__name__, key))


r = Recorder()
got = r[1:2]
print(got, got.start, got.stop, got.step, got.indices(10))
r[::-1]
r[-3:]
r[None:None:None]
r[1:-(2**62)]
r[1:2, ::3]
r[:] = [1]
r[1:2:3] = "v"
del r[::2]
del r[-1:]
for k in r.log:
    print(k)


class NoItems:
    pass


show("no getitem", lambda: NoItems()[1:2])


def set_on(target, value):
    target[1:2] = value


def del_on(target):
    del target[1:2]


for target in ((1, 2, 3), "abc", b"abc", range(3), Point(1, 2, 3, 4, 5), NoItems(), 7):
    show("set " + type(target).__name__, lambda: set_on(target, [9]))
    show("del " + type(target).__name__, lambda: del_on(target))


# Stores and deletions on lists, every shape of target.
def stores():
    out = []
    b = list(range(8))
    b[2:5] = "xy"
    out.append(b[:])
    b[::3] = [None] * len(b[::3])
    out.append(b[:])
    b[-3:] = (7, 8)
    out.append(b[:])
    b[1:3], c = [[1], [2], [3]], 4
    out.append((b[:], c))
    for b[0:1] in ([10, 11], [12]):
        out.append(b[:])
    b[1:2] = b[2:3] = ["both"]
    out.append(b[:])
    b[True:] = [0]
    out.append(b[:])
    b[:0] = range(3)
    out.append(b[:])
    b[10**30:] = [99]
    out.append(b[:])
    b[0:4] += ["plus"]
    out.append(b[:])
    b[::2] *= 1
    out.append(b[:])
    del b[::-3]
    out.append(b[:])
    del b[Quiet(1):Index(3)]
    out.append(b[:])
    del b[:]
    out.append(b[:])
    return out


for line in stores():
    print(line)


def extended_store():
    b = list(range(5))
    b[::2] = [1]


def zero_store():
    b = list(range(5))
    b[::0] = []


def zero_delete():
    b = list(range(5))
    del b[1::0]


def not_iterable():
    b = list(range(5))
    b[1:2] = 5


def not_iterable_extended():
    b = list(range(5))
    b[::2] = 5


for f in (extended_store, zero_store, zero_delete, not_iterable, not_iterable_extended):
    show(f.__name__, f)

# Items that are heap objects are shared with the slice and outlive the list.
words = ["alpha", "beta", ["gamma"], ("delta",)]
part = words[1:3]
rev = words[::-1]
tup = tuple(words)[::2]
del words[:]
print(part, rev, tup, words)
nested = [[i] for i in range(100)]
copy = nested[10:90:7]
nested[::2] = nested[1::2]
print(copy, len(nested), nested[:4])
