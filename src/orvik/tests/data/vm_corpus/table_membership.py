# golden: CPython 3.14
# Membership in dicts, sets, frozensets and dict views goes through the hash table: equality runs
# only for stored keys whose hash matches, and a key whose __eq__ changes the container is looked
# up again.
calls = [0]


class Counted:
    def __init__(self, n, h):
        self.n = n
        self.h = h

    def __hash__(self):
        return self.h

    def __eq__(self, other):
        calls[0] += 1
        return isinstance(other, Counted) and self.n == other.n

    def __repr__(self):
        return "Counted(" + str(self.n) + ")"


def count(f):
    calls[0] = 0
    r = f()
    return (r, calls[0])


stored = [Counted(i, i * 1000) for i in range(20)]
d = {c: c.n for c in stored}
s = set(stored)
fs = frozenset(stored)
miss = Counted(99, 7)
same_hash_miss = Counted(98, 3000)
hit = Counted(5, 5000)

# A miss whose hash matches no stored key compares nothing; a hit or a same-hash miss compares once.
for name, container in [("dict", d), ("set", s), ("frozenset", fs), ("keys", d.keys())]:
    print(name, count(lambda: miss in container), count(lambda: hit in container),
          count(lambda: same_hash_miss in container), count(lambda: stored[7] in container))
print("items", count(lambda: (miss, 0) in d.items()), count(lambda: (hit, 5) in d.items()),
      count(lambda: (hit, 6) in d.items()))
print("get", count(lambda: d.get(miss)), count(lambda: d.get(hit)))

# Values are not hashed: membership compares them in order.
print(2 in {1: 2}.values(), 3 in {1: 2}.values(), 2.0 in {"a": 1, "b": 2}.values(), [] in {1: []}.values())
print(count(lambda: hit in {i: c for i, c in enumerate(stored)}.values()))
nan = float("nan")
print(nan in {1: nan}.values(), nan in [nan], nan in {nan}, nan in {nan: 1})

# Items views: a pair whose key is found and whose value is equal.
items = {1: 2, "a": [1]}.items()
print((1, 2) in items, [1, 2] in items, (1, 2, 3) in items, ("a", [1]) in items, (1.0, 2.0) in items, 1 in items)

# Numbers of equal value are one key.
print(1.0 in {1}, True in {1: 0}, 0 in {False}, -0.0 in {0.0}, 2 ** 64 in {2.0 ** 64}, 1 + 0j in {1})


def fails(f):
    try:
        f()
    except Exception as exc:
        return type(exc).__name__ + ": " + str(exc)
    return "no error"


# A stored key whose __eq__ clears the dict: the key is reported absent.
class Clearing:
    def __init__(self, target):
        self.target = target

    def __hash__(self):
        return 1

    def __eq__(self, other):
        self.target.clear()
        return False


target = {}
target[Clearing(target)] = "first"
print(Clearing(target) in target, len(target))
target_set = set()
target_set.add(Clearing(target_set))
print(Clearing(target_set) in target_set, len(target_set))


# A stored key whose __eq__ raises: the error passes and the container is unchanged.
class Raising:
    def __hash__(self):
        return 1

    def __eq__(self, other):
        raise ValueError("no comparison")


bad = {Raising(): 1}
print(fails(lambda: Raising() in bad), fails(lambda: Raising() in {Raising()}), len(bad))


# Unhashable items.
print(fails(lambda: [] in {1: 2}), fails(lambda: [] in {1}), fails(lambda: {} in frozenset()),
      fails(lambda: ([], 1) in {1: 2}.items()), fails(lambda: [] in {1: 2}.keys()))
print(fails(lambda: 1 in 5))
