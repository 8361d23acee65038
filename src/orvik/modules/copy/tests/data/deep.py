import copy
from collections import defaultdict, Counter

t = (1, 2, 'a')
print(copy.deepcopy(t) is t)
u = (1, [2])
v = copy.deepcopy(u)
print(v, v is u, v[1] is u[1])

# Cycles resolve to the new objects.
a = [1]
a.append(a)
b = copy.deepcopy(a)
print(b is a, b[1] is b, b[1] is a)
t = ([],)
t[0].append(t)
w = copy.deepcopy(t)
print(w is t, w[0][0] is w)
d = {}
d['self'] = d
e = copy.deepcopy(d)
print(e['self'] is e)

# Shared inner objects stay shared once in the copy.
inner = [0]
outer = [inner, inner, (inner,)]
c = copy.deepcopy(outer)
print(c[0] is c[1], c[2][0] is c[0], c[0] is inner)

# The memo: caller's dict, entries for new objects only, sources kept alive in it.
memo = {}
x = [[1], (2,), 'str', 5]
y = copy.deepcopy(x, memo)
print(memo[id(x)] is y, memo[id(x[0])] is y[0], id(x[1]) in memo, id(x[2]) in memo)
print(len(memo), memo[id(memo)] == [x[0], x])
memo = {}
r1 = copy.deepcopy([1, 2], memo)
r2 = copy.deepcopy([3, 4], memo)
print(r1, r2)
print(copy.deepcopy([1], None), copy.deepcopy([1], defaultdict(list)))
print(copy.deepcopy([1], {}, 'ignored'))

# Hooks.
class D:
    def __init__(self):
        self.items = [1, 2]
    def __deepcopy__(self, m):
        print('memo is dict', type(m) is dict)
        return 'copied'
memo = {}
src = D()
print(copy.deepcopy(src, memo), memo[id(src)])
class Plain:
    def __init__(self):
        self.items = [1, 2]
        self.me = self
p = Plain()
q = copy.deepcopy(p)
print(q.items, q.items is p.items, q.me is q)
class NoDeep:
    __deepcopy__ = None
    def __init__(self):
        self.z = {'a': [1]}
n = copy.deepcopy(NoDeep())
print(n.z)

# Bound methods bind the same function to a copied instance.
class M:
    def __init__(self):
        self.v = [1]
    def f(self):
        return self
m = M()
g = copy.deepcopy(m.f)
print(g() is m, g().v == m.v, g().v is m.v)

# Flavours, sets and frozensets.
dd = defaultdict(list)
dd['a'].append([1])
dd2 = copy.deepcopy(dd)
print(type(dd2).__name__, dd2.default_factory is list, dd2 == dd, dd2['a'] is dd['a'])
print(copy.deepcopy(Counter(a=2, b=1)))
fs = frozenset([1, (2, 3)])
print(copy.deepcopy(fs) is fs, copy.deepcopy(fs) == fs)
st = {1, (2, 3)}
print(copy.deepcopy(st) == st, copy.deepcopy(st) is st)

# Refused kinds, deep.
for bad in ([{}.items()], {'k': {}.values()}):
    try:
        copy.deepcopy(bad)
    except TypeError as err:
        print('TypeError', err)

# Nesting past the recursion limit is a RecursionError; the shallow copy is fine.
deep = []
for _ in range(100000):
    deep = [deep]
print(len(copy.copy(deep)))
try:
    copy.deepcopy(deep)
except RecursionError:
    print('RecursionError')
