# golden: CPython 3.14
# Methods of lists, tuples, dicts and sets, with their argument errors.
xs = [3, 1, 2]
xs.append(5)
xs.extend([7, 8])
xs.insert(0, 9)
print(xs, xs.pop(), xs.pop(0), xs.count(1), xs.index(2))
xs.sort()
print(xs)
xs.sort(reverse=True)
xs.remove(5)
print(xs, xs.copy(), len(xs))
xs.reverse()
print(xs)

t = (1, 2, 3, 2, 2)
print(t.count(2), t.index(3), t.index(2, 2), t.index(2, -2))

d = {"a": 1, "b": 2}
print(d.get("a"), d.get("z"), d.get("z", 0))
print(list(d.keys()), list(d.values()), list(d.items()))
for k, v in d.items():
    print(k, v)
print(d.setdefault("c", 3), d.setdefault("a", 100), d)
print(d.pop("a"), d.pop("zz", "none"), d)
d.update({"x": 10}, y=20)
d.update([("p", 1), ("q", 2)])
print(d)
print(d.popitem(), d)
e = d.copy()
e["new"] = 1
print(len(d), len(e))
ks = d.keys()
d["late"] = 0
print(len(list(ks)), "late" in ks)
print(dict.fromkeys("ab") if False else {}.fromkeys("ab", 0))
d.clear()
print(d)

s = {1, 2}
s.add(3)
s.add(2)
s.discard(10)
s.remove(1)
print(sorted(s) if False else s, len(s))
print({1, 2, 3}.union([4]).union((5,)), {1, 2, 3}.intersection([2, 3, 4]), {1, 2, 3}.difference({2}))
print({1, 2}.symmetric_difference([2, 3]), {1}.issubset([1, 2]), {1, 2}.issuperset({2}), {1}.isdisjoint([2]))
u = {1}
# The set methods take one argument each; the _update forms are the in-place operators.
u.update([2, 3])
u.update({4})
u -= {1}
u &= {2, 3, 4, 5}
# set.pop takes the most recently added element here (CPython: the first in its order).
print(sorted(u), u.pop() in {2, 3, 4}, len(u))

def show_errors(calls):
    for call in calls:
        try:
            call()
        except KeyError as exc:
            print("KeyError", exc)
        except (IndexError, ValueError, KeyError, TypeError, AttributeError, OverflowError) as exc:
            print(repr(exc))


show_errors([
    lambda: [].pop(),
    lambda: [1].index(5),
    lambda: [].foo(),
    lambda: (1,).index(2),
    lambda: {}.pop("k"),
    lambda: {}.popitem(),
    lambda: {}.get([]),
    lambda: {}.get(),
    lambda: {}.get(1, 2, 3),
    lambda: {}.keys(1),
    lambda: {1}.remove(2),
    lambda: {1}.difference([1]).pop(),
    lambda: {}.update([(1, 2, 3)]),
    lambda: [].append(),
    lambda: (1, 2).count(),
])
