# The results of every set operator and method over a table of operands: ints, mixed kinds
# whose values are equal across types (1, 1.0, True), strs short and long, bytes, big ints, and
# operands holding instances whose __eq__ and __hash__ run code (the calls are counted). Results
# are shown sorted, with the type of each element kept, since sets may order them differently.
calls = []


class Key:
    def __init__(self, k):
        self.k = k

    def __hash__(self):
        calls.append("hash")
        return hash(self.k)

    def __eq__(self, other):
        calls.append("eq")
        return isinstance(other, Key) and self.k == other.k

    def __repr__(self):
        return "Key(%r)" % (self.k,)


def show(s):
    return (type(s).__name__, sorted(((type(x).__name__, repr(x)) for x in s)))


long_a = "a long string that is stored on the heap " * 2
long_b = "another long string, also on the heap " * 2
k1, k2, k3 = Key(1), Key(2), Key("x")
operands = [
    set(),
    {1, 2, 3},
    set(range(0, 60, 3)),
    frozenset(range(0, 60, 4)),
    {1.0, True, 2, 3.5},
    {0, False, 0.0, -0.0, 10**20, 2**64},
    {"a", "bc", long_a, long_b},
    frozenset({"a", long_a, b"a", "z"}),
    {k1, k2, 1},
    frozenset({k1, k3, 2, "a"}),
]

for x in operands:
    for y in operands:
        del calls[:]
        results = [x | y, x & y, x - y, x ^ y]
        relations = [x <= y, x < y, x >= y, x > y, x == y, x != y, x.isdisjoint(y)]
        methods = [x.union(y), x.intersection(y), x.difference(y), x.symmetric_difference(y)]
        iterables = [x.union(list(y)), x.intersection(tuple(y)), x.difference(iter(y)), x.symmetric_difference(list(y))]
        same = all(show(m) == show(r) for m, r in zip(methods, results))
        print(show(x)[1], show(y)[1])
        print("  ", [show(r) for r in results], relations, same, [show(r) for r in iterables] == [show(r) for r in results])
        print("   subset", x.issubset(y), x.issuperset(list(y)), "calls", len(calls) > 0)
        for op in ("|=", "&=", "-=", "^="):
            z = set(x)
            if op == "|=":
                z |= y
            elif op == "&=":
                z &= y
            elif op == "-=":
                z -= y
            else:
                z ^= y
            print("  ", op, show(z))

# A frozenset built from a result, and the results of results, keep every element.
a = set(range(0, 600, 3))
b = set(range(0, 800, 4))
u, n, d, x = a | b, a & b, a - b, a ^ b
f = frozenset(n)
print(len(u), len(n), len(d), len(x), len(f.union(d)), f.union(d) == (n | d), hash(f) == hash(frozenset(n)))
print(sorted(u)[:10], sorted(n)[:10], sorted(d)[-5:], sorted(x)[-5:], 999 in x, 996 in x, 12 in n, 13 in u)
print(u == a.union(b), n == b & a, x == (a - b) | (b - a), n <= a, n < b, u >= x, d.isdisjoint(b))
# Large results grow past the room they were sized for.
big = set(range(100000))
other = set(range(50000, 150000))
print(len(big | other), len(big & other), len(big - other), len(big ^ other), sum(big ^ other) % 1000003)
s = set(range(10))
s.discard(3)
s.discard(4)
print(sorted(s | {3, 20}), sorted(s & {2, 5}), sorted(s - {0}), sorted(s ^ {4}))


# An __eq__ that fails ends the operation with its error; operands stay as they were.
class Fails:
    def __hash__(self):
        return 7

    def __eq__(self, other):
        raise ValueError("no comparing")


p = {Fails()}
q = {Fails(), 2}
for name, f in (("or", lambda: p | q), ("and", lambda: p & q), ("sub", lambda: p - q), ("xor", lambda: p ^ q),
                ("le", lambda: p <= q), ("disjoint", lambda: p.isdisjoint(q))):
    try:
        r = f()
        print(name, show(r) if isinstance(r, (set, frozenset)) else r)
    except ValueError as e:
        print(name, "ValueError", e)
print(len(p), len(q))
