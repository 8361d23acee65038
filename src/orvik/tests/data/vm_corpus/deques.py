# golden: CPython 3.14
from collections import deque


def show(label, f):
    try:
        print(label, f())
    except Exception as e:
        print(label, type(e).__name__, e)


d = deque([1, 2, 3], maxlen=3)
d.append(4)
print(d, d.maxlen)
d.appendleft(0)
print(d)
z = deque(maxlen=0)
z.append(1)
print(z, len(z))
print(deque(), deque("abc"), deque(range(5), 2), deque([1, 2], maxlen=None).maxlen)
show("maxlen float", lambda: deque([], 2.0))
show("maxlen negative", lambda: deque([], -1))
show("not iterable", lambda: deque(5))
show("full insert", lambda: deque([1, 2, 3], maxlen=3).insert(0, 9))


def rotated(n, items=(1, 2, 3)):
    r = deque(items)
    if n is None:
        r.rotate()
    else:
        r.rotate(n)
    return r


for n in (None, 1, -1, 10, -10, 0, 2, 3):
    print("rotate", n, rotated(n), rotated(n, range(7)))
print(rotated(5, []), rotated(5, [1]))
show("rotate bad", lambda: rotated("x"))
show("rotate big", lambda: rotated(2**70))

for i in (-100, -1, 0, 1, 2, 100):
    f = deque([1, 2, 3])
    f.insert(i, "x")
    print("insert", i, f)

g = deque([1, 2, 3, 2, 1])
print(g.index(2), g.index(1, -1), g.index(2, 2), g.index(1, 1), g.count(2), g.count(9))
show("index absent", lambda: g.index(1, 5, 2))
show("index none", lambda: g.index(1, None))
show("index missing", lambda: g.index())
show("remove absent", lambda: deque([1]).remove(2))
h = deque([1, 2, 3, 2])
h.remove(2)
print(h)
print(h.pop(), h.popleft(), h)
show("pop empty", lambda: deque().pop())
show("popleft empty", lambda: deque().popleft())
show("pop arg", lambda: deque([1]).pop(1))
show("append none", lambda: deque().append())
show("no method", lambda: deque().push(1))

k = deque([1, 2, 3])
k.extend(k)
print(k)
k = deque([1, 2, 3], maxlen=4)
k.extend(k)
print(k)
k = deque()
k.extendleft([1, 2, 3])
print(k)
k += "ab"
print(k)
k += k
print(k)


def add_int(q):
    q += 5


show("+= int", lambda: add_int(k))
m = deque([1, 2, 3], maxlen=4)
m *= 2
print(m)
m = deque([1, 2])
m *= 3
print(m)
m *= 0
print(m)
print(deque([1, 2, 3], 5) * 3, deque([1, 2]) * 0, 2 * deque([7]), deque([1]) + deque([2], 1))
show("deque + list", lambda: deque([1]) + [2])

n = deque([10, 20, 30])
print(n[0], n[-1], n[1])
n[1] = 99
print(n)
del n[0]
print(n)
show("slice", lambda: n[1:2])
show("big index", lambda: n[2**70])
show("str index", lambda: n["a"])
show("out of range", lambda: n[len(n)])


def set_at(q, i, v):
    q[i] = v


show("set out of range", lambda: set_at(n, 5, 1))
show("maxlen write", lambda: setattr(n, "maxlen", 3))
show("other write", lambda: setattr(n, "foo", 3))

x = float("nan")
print(deque([x]).count(x), x in deque([x]), 2 in deque([1, 2]), 5 in deque([1, 2]))
print(deque([1, 2]) == deque([1, 2]), deque([1, 2]) == deque([1, 3]), deque([1]) == [1])
print(deque([1, 2]) < deque([1, 3]), deque([1, 2]) <= deque([1, 2]), deque([2]) > deque([1, 9]))
c = deque([1, 2])
cc = c.copy()
cc.append(3)
print(c, cc, deque([1], 3).copy())
c.clear()
print(c, bool(c), bool(cc), len(cc))
r = deque([1, 2, 3, 4])
r.reverse()
print(r, list(r), sorted(r))

it = iter(deque([1, 2, 3]))
print(next(it))
src = deque([1, 2, 3])
it = iter(src)
next(it)
src.reverse()
src[0] = 9
print(list(it))
it = iter(src)
src.append(4)
show("iterate after append", lambda: next(it))
it = iter(src)
src.rotate(1)
show("iterate after rotate", lambda: next(it))
one = deque([1])
it = iter(one)
one.rotate(3)
print("rotate of one", list(it))


class Grows:
    def __init__(self, target):
        self.target = target

    def __eq__(self, other):
        self.target.append(0)
        return False


t = deque([1, 2, 3])
show("count mutated", lambda: t.count(Grows(t)))
t = deque([1, 2, 3])
show("remove mutated", lambda: t.remove(Grows(t)))
t = deque([1, 2, 3])
show("index mutated", lambda: t.index(Grows(t)))
t = deque([Grows(None), 1])
t[0].target = t
show("in mutated", lambda: 5 in t)
for item in deque([3, 1, 2]):
    print(item, end=" ")
print()
print(sum(deque(range(10))), max(deque([3, 9, 2])), sorted(deque([3, 1, 2])), list(enumerate(deque("ab"))))
