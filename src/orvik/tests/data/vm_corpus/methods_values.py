# golden: CPython 3.14
# complex.conjugate, slice.indices and len() of dict views, deques and named tuples.
for z in [1j, 2 + 3j, -1.5 - 0.5j, complex(0, -0.0), complex(float("inf"), 1)]:
    c = z.conjugate()
    print(z, c, c.real, c.imag, type(c).__name__)


class Grab:
    def __getitem__(self, key):
        return key


g = Grab()
for s in [g[:], g[1:5], g[-3:], g[::-1], g[10:-10:-2], g[2:100:3], g[-100:100], g[5:1], g[:-1:2]]:
    print(s, s.indices(0), s.indices(7), s.indices(True), s.start, s.stop, s.step)
d = {"a": 1, "b": 2, "c": 3}
keys, values, items = d.keys(), d.values(), d.items()
print(len(keys), len(values), len(items), len({}.keys()))
d["d"] = 4
d.pop("a")
print(len(keys), len(values), len(items), bool(keys), bool({}.items()))

# The set operators and isdisjoint of keys and items views, with any iterable on either side.
k = {"x": 1, "y": 2, "z": 3}.keys()
it = {"x": 1, "y": 5}.items()
for name, result in [("k | list", k | ["w", "x"]), ("k & tuple", k & ("y", "q")), ("k - str", k - "xz"),
                     ("k ^ set", k ^ {"z", "n"}), ("list | k", ["w"] | k), ("str & k", "yz" & k),
                     ("set - k", {"x", "m"} - k), ("range ^ k", range(2) ^ {0: 1}.keys()), ("k & k", k & k),
                     ("items | list", it | [("q", 0)]), ("items & set", it & {("x", 1), ("y", 2)}),
                     ("list - items", [("y", 5), ("n", 0)] - it), ("k - frozenset", k - frozenset("x"))]:
    print(name, type(result).__name__, sorted(result))
print(k.isdisjoint(["a", "b"]), k.isdisjoint("zq"), k.isdisjoint(k), {}.keys().isdisjoint({}.keys()),
      it.isdisjoint([("x", 1)]), it.isdisjoint([("x", 2), "x", ("x",)]), k.isdisjoint(iter(["y"])))


def show_errors(calls):
    for call in calls:
        try:
            print(repr(call()))
        except (IndexError, ValueError, TypeError, AttributeError, OverflowError) as exc:
            print(type(exc).__name__, exc)


show_errors([
    lambda: (1j).conjugate(1),
    lambda: (1j).conjugate(x=1),
    lambda: (1j).bogus(),
    lambda: g[1:2].indices(),
    lambda: g[1:2].indices(1, 2),
    lambda: g[1:2].indices(length=1),
    lambda: g[1:2].indices(-1),
    lambda: g[1:2:0].indices(5),
    lambda: g[1:2].indices("x"),
    lambda: g[1:2].indices(2.0),
    lambda: g[1:2].bogus(),
    lambda: g[1:2].indices(2**70),
    lambda: k | 1,
    lambda: 1 & k,
    lambda: k + ["x"],
    lambda: k.isdisjoint(),
    lambda: k.isdisjoint(1),
    lambda: it.isdisjoint([[1, 2]]),
    lambda: k.isdisjoint([[1]]),
    lambda: k.union([1]),
    lambda: {}.values().isdisjoint([]),
    lambda: it | [[1]],
])
