# Shallow and deep copies of deques and named tuples: new objects with the same maxlen and
# fields, shared or copied items, cycles through both kinds, and the copies' independence.
import copy
from collections import deque, namedtuple

d = deque([1, [2], 'x'], maxlen=5)
s = copy.copy(d)
print(s, s is d, s.maxlen, s[1] is d[1])
t = copy.deepcopy(d)
print(t, t is d, t.maxlen, t[1] is d[1], t == d)
t.append(9)
t.extend([10, 11, 12])
print(d, t)
print(copy.copy(deque()), copy.deepcopy(deque(maxlen=0)), copy.deepcopy(deque([], 2)).maxlen)

# A full deque with a wrapped ring copies front to back.
w = deque(range(4), maxlen=4)
w.append(4)
w.appendleft(-1)
print(w, copy.copy(w), copy.deepcopy(w))

# Cycles: a deque holding itself, deques holding each other, a list holding a deque twice.
a = deque([1])
a.append(a)
b = copy.deepcopy(a)
print(b is a, b[1] is b, b[1] is a, len(b))
p, q = deque(), deque()
p.append(q)
q.append(p)
p2 = copy.deepcopy(p)
print(p2[0][0] is p2, p2[0] is not q)
inner = deque([0])
outer = [inner, inner, (inner,)]
c = copy.deepcopy(outer)
print(c[0] is c[1], c[2][0] is c[0], c[0] is inner)
memo = {}
m = copy.deepcopy(inner, memo)
print(memo[id(inner)] is m, copy.deepcopy(inner, memo) is m)

P = namedtuple('P', 'x y', defaults=[0])
n = P([1], 'a')
n1 = copy.copy(n)
print(n1, n1 == n, type(n1).__name__, n1.x is n.x)
n2 = copy.deepcopy(n)
print(n2, n2 == n, type(n2) is P, n2.x is n.x, n2._fields, n2._replace(y='b'))
print(copy.deepcopy(P(1)), copy.deepcopy(P(1, (2, 3))), copy.copy(P) is P, copy.deepcopy(P) is P)
pair = copy.deepcopy([n, n])
print(pair[0] is pair[1], pair[0].x is pair[1].x, copy.deepcopy({'k': n})['k']._asdict())

# A named tuple reached again through its own list: the inner copy is made first.
r = P([], 1)
r.x.append(r)
r2 = copy.deepcopy(r)
print(r2 is r, r2.x is r.x, r2.x[0].x is r2.x, len(r2.x))

# Named tuples inside deques and deques inside named tuples.
mixed = deque([P(deque([1]), [2])])
mc = copy.deepcopy(mixed)
print(mc, mc[0].x is mixed[0].x, mc[0].y is mixed[0].y, mc == mixed)
