# The dict and set operations that match int and inline-str keys by their bits, with keys of
# every form beside them: ints, bools, floats equal to ints, short and long strs, tuples, and
# instances whose __eq__ and __hash__ run code (counting their calls, mutating the container,
# raising). Printed in a form both runtimes share; sets are printed sorted. Golden: CPython 3.11.
calls = []


class Key:
    def __init__(self, h, tag, hook=None):
        self.h, self.tag, self.hook = h, tag, hook

    def __hash__(self):
        calls.append(("hash", self.tag))
        return self.h

    def __eq__(self, other):
        calls.append(("eq", self.tag, other if isinstance(other, (int, str)) else getattr(other, "tag", "?")))
        if self.hook:
            self.hook()
        return isinstance(other, Key) and other.tag == self.tag

    def __repr__(self):
        return f"Key({self.tag})"


def show(label, value):
    print(label, value, calls[:])
    calls.clear()


def attempt(label, f):
    try:
        show(label, f())
    except Exception as e:
        show(label, f"{type(e).__name__}: {e}")


long_text = "a fairly long key text that is not inline" * 2
keys = [0, 1, -1, 7, 2**40, -(2**62), True, False, 1.0, 7.0, 0.5, "k", "k1", "", "w4999", long_text,
        (1, 2), ("k", 1), Key(7, "seven"), Key(hash("k1"), "k1-like"), Key(1, "one")]

# d[k] = v, d[k], k in d, get, setdefault, pop, del, in place add; each in a dict of mixed forms.
d = {}
for i, k in enumerate(keys):
    d[k] = i
show("built", list(d.items()))
for probe in [0, 1, True, 1.0, 7, 7.0, "k1", "k", "k2", 2**40, -1, -2, (1, 2), long_text, 3]:
    attempt(f"get {probe!r}", lambda: d[probe])
    show(f"in {probe!r}", probe in d)
    show(f"not in {probe!r}", probe not in d)
    show(f"dget {probe!r}", d.get(probe, "none"))
    show(f"dget1 {probe!r}", d.get(probe))
for k in [1, "k1", 7, 99, "new", False]:
    d[k] = d.get(k, 0) + 100
    show(f"count {k!r}", d[k])
    d[k] += 1
    show(f"add {k!r}", d[k])
show("after counts", list(d.items()))
for k in [7, "k", "zz", 2**40, 5, True]:
    show(f"setdefault {k!r}", d.setdefault(k, [k]))
    show(f"setdefault1 {k!r}", d.setdefault(k))
for k in [7, "k", "zz", 0, 1.0, 12345, "never"]:
    attempt(f"pop {k!r}", lambda: d.pop(k))
    attempt(f"pop2 {k!r}", lambda: d.pop(k, "fallback"))
for k in ["k1", 99, "gone"]:
    def remove():
        del d[k]
        return len(d)
    attempt(f"del {k!r}", remove)
show("dict end", list(d.items()))

# A dict's order through removals and re-insertions of bit-matched keys, past compaction.
o = {}
for round_ in range(4):
    for i in range(12):
        o[i * 3] = round_
        o["s" + str(i)] = round_
    for i in range(0, 12, 2):
        del o[i * 3]
        o.pop("s" + str(i + 1))
    show(f"order {round_}", list(o.items()))

# A key whose __eq__ mutates the dict while an int or str key of the same hash is looked up.
m = {}
def clear_m():
    m.clear()
m[Key(5, "clears", clear_m)] = "x"
m[5] = "five"
show("mutating built", list(m.items()))
attempt("mutating get", lambda: m[5])
show("mutating after", list(m.items()))
m = {Key(hash("s"), "s-like", clear_m): 1}
m["s"] = 2
attempt("mutating str in", lambda: "s" in m)
show("mutating str after", list(m.items()))
def raise_error():
    raise ValueError("eq failed")
r = {Key(9, "raises", raise_error): 1}
def store_nine():
    r[9] = 2
attempt("raising setitem", store_nine)
attempt("raising in", lambda: 9 in r)
attempt("raising pop", lambda: r.pop(9))
attempt("raising get", lambda: r.get(9))
show("raising after", len(r))

# Counter and defaultdict through the same operations.
from collections import Counter, defaultdict
c = Counter()
for w in ["a", "b", "a", 1, 1, 1, True]:
    c[w] += 1
show("counter", sorted(c.items(), key=repr))
show("counter missing", (c["zz"], c[42], c.get("zz"), "zz" in c))
dd = defaultdict(list)
for i, w in enumerate(["x", "y", "x", 3, 3.0]):
    dd[w].append(i)
show("defaultdict", list(dd.items()))
show("defaultdict get", (dd.get("nope"), dd.setdefault("q", 5), dd.pop("x"), "nope" in dd))

# Sets: add, discard, remove, membership, with every form.
s = set()
for k in keys:
    s.add(k)
    s.add(k)
show("set len", len(s))
for probe in [0, 1, True, 1.0, 7, 7.0, "k1", "k2", (1, 2), 3, long_text, 2**40]:
    show(f"set in {probe!r}", probe in s)
# (How often CPython compares a colliding key here depends on its probe sequence: only whether
# any comparison ran is printed.)
for k in [7, "k1", 99, True, 0.5, "absent"]:
    s.discard(k)
    called = bool(calls)
    calls.clear()
    show(f"discard {k!r}", called)
    try:
        s.remove(k)
    except KeyError as e:
        called = bool(calls)
        calls.clear()
        show(f"remove {k!r} KeyError {e}", called)
show("set after", sorted(s, key=repr))
f = frozenset([1, 2, "k", "w4999", 3.0])
for probe in [1, 1.0, True, 3, "k", "kk", 4]:
    show(f"frozenset in {probe!r}", probe in f)
attempt("frozenset add", lambda: f.add(1))
t = set()
def clear_t():
    t.clear()
t.add(Key(11, "clears-set", clear_t))
t.add(11)
show("set mutating built", len(t))
attempt("set mutating in", lambda: 11 in t)
show("set mutating after", len(t))
u = {Key(12, "raises-set", raise_error)}
attempt("set raising add", lambda: u.add(12))
attempt("set raising discard", lambda: u.discard(12))
show("set raising after", len(u))

# Set traffic through growth, removal and re-adding (compaction).
g = set()
for round_ in range(3):
    for i in range(40):
        g.add(i * 7)
        g.add("e" + str(i))
    for i in range(0, 40, 3):
        g.discard(i * 7)
        g.remove("e" + str(i))
    show(f"set round {round_}", (len(g), sorted(x for x in g if isinstance(x, int))[:8], 7 in g, "e1" in g))

# Iteration while adding: the change is detected.
it = {1: 1, 2: 2}
def grow_during_iteration():
    for k in it:
        it[k + 10] = 0
attempt("dict grows while iterated", grow_during_iteration)
st = {1, 2}
def grow_set_during_iteration():
    for k in st:
        st.add(k + 10)
attempt("set grows while iterated", grow_set_during_iteration)

# Small tables filling past 3, 14 and 28 entries (where their index grows) with removals between,
# values that hold references replaced and popped, and method calls whose fallback is returned.
for size in (3, 4, 5, 14, 15, 16, 29):
    sd, ss = {}, set()
    for i in range(size):
        sd[i * 7] = [i]
        sd["v" + str(i)] = (i,)
        ss.add(i * 7)
        if i % 4 == 3:
            del sd[(i - 1) * 7]
            ss.discard((i - 2) * 7)
    for i in range(size):
        sd[i * 7] = sd.get(i * 7, ["gone"]) + [size]
    shared = ["fallback"]
    got = [sd.get(-1, shared), sd.pop(-1, shared), sd.setdefault(-2, shared), sd.pop("v0", shared)]
    show(f"small {size}", (len(sd), list(sd.items())[:6], sorted(ss), got, got[0] is shared, sd[-2] is shared))

# Unpacking pairs and other tuples in loops: exact counts and too few, lists and strings beside
# tuples. (Too many is left out: CPython 3.14 adds the count to the message, 3.11 does not.)
pairs = {}
for i, k in enumerate(["a", "b", "c"]):
    pairs[k] = i
for (a, b), c in [((1, 2), 3), (("x", [4]), (5,))]:
    pairs[a] = (b, c)
show("unpacked", list(pairs.items()))
for packed in [(1,), (), [1, 2], "ab", (1, [2]), ((1, 2), (3,))]:
    def spread():
        first, second = packed
        return first, second
    attempt(f"unpack {packed!r}", spread)

# Set algebra results, then used as tables: small ones, and a union past 65,536 elements (its
# entries outgrow what was reserved for them). Every element is looked up, then some are removed
# and added again.
for n, m in ((0, 3), (1, 1), (3, 2), (4, 13), (15, 16), (40000, 30000)):
    left = set(range(0, 3 * n, 3))
    right = set(range(0, 4 * m, 4)) | {"a", "bb"}
    results = [left | right, left & right, left - right, left ^ right, frozenset(left) | frozenset(right),
               left.union(right), left.copy(), frozenset(right).copy()]
    seen = []
    for res in results:
        hits = sum(1 for x in left if x in res) + sum(1 for x in right if x in res)
        misses = sum(1 for x in range(1, 12 * (n + m) + 2, 12) if x in res)
        if not isinstance(res, frozenset):
            for x in sorted(x for x in res if isinstance(x, int))[::5]:
                res.discard(x)
            res.discard("bb")
            res.add(-1)
            res.add("a")
        seen.append((len(res), hits, misses, -1 in res, 3 in res, "bb" in res))
    show(f"algebra {n} {m}", seen)
