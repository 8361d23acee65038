# golden: CPython 3.14
# Sets, frozensets and dict views: the algebra in operator and method form, which element object
# a result keeps, the relations, equality across kinds, the in-place operators and their operands,
# the views' set operators and the errors.
def fails(f):
    try:
        f()
    except Exception as exc:
        return type(exc).__name__ + ": " + str(exc)
    return "no error"


def kinds(*values):
    return [type(v).__name__ for v in values]


a = {1, 2, 3}
b = frozenset({2, 3, 4})
print(sorted(a | b), sorted(a & b), sorted(a - b), sorted(a ^ b), kinds(a | b, b | a, b & a, b - a, b ^ a))
print(sorted(a.union([5, 5])), sorted(b.union([9])), kinds(a.union([1]), b.union([1]), b.intersection(a), b.copy()))
print(b.copy() is b, a.copy() is a, a.copy() == a, frozenset(b) is b, frozenset(a) == a, frozenset() is frozenset())

# Equal elements of different types: union keeps the left object, the intersection the object of
# the operand with fewer elements (the right one on equal lengths), difference the left one.
print({1} & {1.0}, {1.0} & {1}, {1, 2} & {1.0}, {1.0} & {1, 2}, {1} | {1.0}, {True} | {1}, {1.0} - {2})
s = {1, 2, 3}
s &= {1.0, 2.0}
print(s)
s = {1, 2}
s |= {1.0, 5}
print(s)
s ^= {5.0, 6}
print(s)

# Relations.
print({1, 2} < {1, 2}, {1, 2} <= {1, 2}, {1} < {1, 2}, {1, 2} > {1}, {1, 3} >= {1, 2}, set() <= frozenset())
print({1}.issubset([1, 2]), {1, 2}.issuperset(iter([2])), {1}.isdisjoint([2, 3]), set().isdisjoint(set()))
e = {1, 2}
print(e.isdisjoint(e), set().isdisjoint(set()), frozenset({1}).isdisjoint({1}))
print(set() == frozenset(), {1, 2} == frozenset({2, 1}), {1} == [1], {1} != {2}, frozenset({1}) == {1.0})
print(hash(frozenset({1, 2})) == hash(frozenset({2, 1})), {frozenset({1, 2}): "x"}[frozenset({2, 1})])
print(frozenset({frozenset({1}), frozenset()}) == {frozenset(), frozenset({1})})

# The in-place operators take sets and frozensets; other operands fall back to the operator.
s = {1, 2, 3}
t = s
s -= s
print(s, t is s)
s = {1, 2}
t = s
s ^= s
print(s, t is s)
s = {1, 2}
t = s
s |= {1: 0, 7: 0}.keys()
print(s, t is s, t)
print(fails(lambda: {1} | [2]), fails(lambda: {1} & {1: 0}.values()), fails(lambda: {1} < [1]))
s = {3}
s.update({4: 1})
s.update(s)
s.update(frozenset())
print(sorted(s))

# Set construction and element errors.
print(set(), set([]), set("abca") == {"a", "b", "c"}, set({1: 2}), fails(lambda: set(1, 2)))
print(fails(lambda: {1}.add([])), fails(lambda: {1}.intersection([[1]])), fails(lambda: {1}.issubset([[1]])),
      fails(lambda: {1}.union([[1]])), fails(lambda: {1}.isdisjoint([[1]])))
print(fails(lambda: frozenset().add(1)), fails(lambda: set().pop()), fails(lambda: {1}.remove(2)), fails(lambda: frozenset(5)))
print(fails(lambda: hash({1})), fails(lambda: {frozenset(): 1, (1, [2]): 2}))

# A walk with a change of size.
s = {1, 2, 3}


def grow():
    for x in s:
        s.add(x + 10)


print(fails(grow))
s = {1, 2, 3}


def swap():
    for x in s:
        if x == 1:
            s.discard(3)
            s.add(4)
    return sorted(s)


print(swap())

# Dict views.
d = {1: "a", 2: "b", 3: "c"}
k, v, i = d.keys(), d.values(), d.items()
d[4] = "d"
print(len(k), len(v), len(i), list(k), list(v), list(i), bool({}.keys()))
print(sorted(k | [9]), sorted([9] | k), sorted(k & {2, 3, 8}), sorted({2, 8} & k), sorted(k - {1}), sorted([1, 7] - k),
      sorted(k ^ [1, 9]), kinds(k | [1], k & [1]))
print(k == {1, 2, 3, 4}, k == {1: 0, 2: 0, 3: 0, 4: 0}.keys(), k == [1, 2, 3, 4], {1, 2, 3, 4} == k, k != {1})
print({1: 2}.items() == {(1, 2)}, {1: 2}.items() == {(1, 2), (3, 4)}, {1: 2}.items() == {1: 2}.items(),
      fails(lambda: {1: []}.items() == {(1, 0)}))
print(sorted({1: 2}.items() | [3], key=repr), {1: 2}.items() - [(1, 2)], {1: 2}.items() & [(1, 2), (1, 3)],
      sorted({1: 2}.items() ^ {(1, 2), (5, 6)}))
print(k.isdisjoint([7, 8]), k.isdisjoint([4]), k.isdisjoint(k), {}.keys().isdisjoint({}.keys()), i.isdisjoint([(1, "a")]))
print({1, 2} < k, {1, 2, 3, 4} <= k, {1, 2, 3, 4, 5} > k, {1, 9} <= k, {(1, "a")} < i, sorted(k) == sorted(d))
print(fails(lambda: k.isdisjoint()), fails(lambda: k.union([1])), fails(lambda: i.isdisjoint(1, 2)),
      fails(lambda: {1: []}.items() | set()), fails(lambda: [] in k), fails(lambda: ([1], 2) in i))
d.clear()
print(list(k), list(i), len(v), 1 in k)


def grow_dict():
    for key in d:
        d[key + 10] = 0


d = {1: 1, 2: 2}
print(fails(grow_dict))
d = {1: 1, 2: 2}


def change_keys():
    for key in d.items():
        d.pop(2)
        d[5] = 0


print(fails(change_keys))
