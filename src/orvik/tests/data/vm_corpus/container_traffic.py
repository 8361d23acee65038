# golden: CPython 3.14
# Set and dict traffic in loops, as the machine's shortcuts meet it: membership tests that an if
# or while tests at once (hits, misses, errors, an __eq__ that changes the container), the methods
# add, remove, discard, get, pop and setdefault on every dict flavour with their argument errors,
# and the set algebra over plain elements of mixed kinds and over elements with an __eq__ of
# their own.
from collections import Counter, defaultdict


def fails(f):
    try:
        f()
    except Exception as exc:
        return type(exc).__name__ + ": " + str(exc)
    return "no error"


# Membership tested by if, while and not in, over every container kind, hits and misses.
s = {1, 2.5, "ab", "a long string key", 2 ** 70, (1, 2), None}
d = dict.fromkeys(s, 0)
fs = frozenset(s)
probes = [1, 1.0, True, 2.5, "ab", "a long string key", 2 ** 70, (1, 2), None, 3, "abc", 2 ** 71, (2, 1)]
for container in (s, d, fs, d.keys()):
    row = []
    for p in probes:
        if p in container:
            row.append("y")
        else:
            row.append("n")
        if p not in container:
            row.append("-")
    print("".join(row))
n = 0
while n in {0, 1, 2, 3}:
    n += 1
print("while", n, n in s and "y" or "n", [x for x in range(6) if x in {1, 3, 5}])

# An unhashable probe raises from inside the test, in and out of a loop.
for container in (s, d, fs):
    for bad in ([], {}):
        try:
            if bad in container:
                print("found")
        except TypeError as exc:
            print("TypeError:", exc)
print(fails(lambda: [] in d.keys()), ([] in d.values()))


# A stored key whose __eq__ empties the container while a loop tests membership (armed once the
# container is built).
class Clearing:
    armed = False

    def __init__(self, target, n):
        self.target = target
        self.n = n

    def __hash__(self):
        return 7

    def __eq__(self, other):
        if Clearing.armed:
            self.target.clear()
            return True
        return isinstance(other, Clearing) and self.n == other.n


class Probe:
    def __hash__(self):
        return 7

    def __eq__(self, other):
        return False


for make in (set, dict):
    Clearing.armed = False
    target = make()
    for n in range(3):
        if isinstance(target, set):
            target.add(Clearing(target, n))
        else:
            target[Clearing(target, n)] = n
    before = len(target)
    Clearing.armed = True
    hits = []
    for _ in range(3):
        if Probe() in target:
            hits.append("y")
        else:
            hits.append("n")
    print(type(target).__name__, before, hits, len(target))
Clearing.armed = False

# The methods of sets, straight and with their errors.
s = set()
for k in [3, 1, 3, "x", 1.0, True, 2 ** 65]:
    s.add(k)
print(sorted(s, key=repr), len(s))
for k in [3, 9, "x"]:
    s.discard(k)
print(sorted(s, key=repr))
print(fails(lambda: s.remove(9)), fails(lambda: s.remove((1, [2]))), fails(lambda: s.add([])))
print(fails(lambda: s.discard({})), fails(lambda: s.add()), fails(lambda: s.add(1, 2)))
print(fails(lambda: frozenset().add(1)), fails(lambda: s.remove()))
s.remove(1)
print(len(s), set().add(5), {1}.discard(1))

# The key methods of dicts, Counters and defaultdicts.
for d in ({}, Counter("abca"), defaultdict(list, a=[1])):
    out = [d.get("a"), d.get("z"), d.get("z", 0), d.setdefault("b", 5), d.setdefault("b", 6)]
    out += [d.pop("b"), d.pop("b", "gone"), fails(lambda: d.pop("b")), "z" in d]
    out += [fails(lambda: d.get([])), fails(lambda: d.pop([], 1)), fails(lambda: d.setdefault({}, 1))]
    out += [fails(lambda: d.get()), fails(lambda: d.get(1, 2, 3)), fails(lambda: d.pop())]
    print(type(d).__name__, out, sorted(d.items()))
print({}.pop([], "empty"), fails(lambda: {}.pop([])), fails(lambda: {1: 2}.pop([])))
counts = {}
for w in "the cat and the hat and the bat".split():
    counts[w] = counts.get(w, 0) + 1
    counts.setdefault(len(w), []).append(w)
print(counts)


# Keys whose __eq__ runs while a method looks them up.
class Noisy:
    log = []

    def __init__(self, n):
        self.n = n

    def __hash__(self):
        return 1

    def __eq__(self, other):
        Noisy.log.append((self.n, getattr(other, "n", other)))
        return isinstance(other, Noisy) and self.n == other.n


d = {Noisy(1): "one", Noisy(2): "two"}
print(d.get(Noisy(2)), d.pop(Noisy(1)), d.setdefault(Noisy(3), "three"), len(d), Noisy.log)
Noisy.log.clear()
s = {Noisy(1), Noisy(2)}
s.discard(Noisy(2))
s.add(Noisy(1))
print(len(s), Noisy.log)

# The algebra over plain elements of mixed kinds: equal numbers are one element, the result
# keeps the element objects its rule names.
a = {1, 2.0, "s", 2 ** 80, b"b", range(3)}
b = {1.0, 2, "t", 2 ** 80, range(0, 3), None}
for result in (a | b, a & b, a - b, a ^ b, b & a, b - a, b ^ a, frozenset(a) | b):
    print(sorted(map(repr, result)))
print(a <= a | b, a & b <= a, a.isdisjoint(b), (a - b).isdisjoint(b), a == a | set(), a | b == b | a)
u = set()
u.update(a)
u.update(b)
print(sorted(map(repr, u)), sorted(map(repr, frozenset(a).union(b))))


# The same operations with elements whose __eq__ is their own: the general road.
class Counted:
    calls = 0

    def __init__(self, n):
        self.n = n

    def __hash__(self):
        return 1

    def __eq__(self, other):
        Counted.calls += 1
        return isinstance(other, Counted) and self.n == other.n

    def __repr__(self):
        return "C" + str(self.n)


left = {Counted(1), Counted(2), 1, "x"}
right = {Counted(2), Counted(3), 1.0, "y"}
for name, op in (("|", lambda: left | right), ("&", lambda: left & right), ("-", lambda: left - right),
                 ("<=", lambda: left <= right), ("disjoint", lambda: left.isdisjoint(right))):
    Counted.calls = 0
    r = op()
    print(name, sorted(map(repr, r)) if isinstance(r, set) else r)
print(sorted(map(repr, left ^ right)), sorted(map(repr, right - left)))
