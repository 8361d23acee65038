import copy
from collections import defaultdict, Counter

# Immediates and immutable containers come back as themselves under copy.
for x in (5, 'abc', (1, [2]), frozenset(), None, 2**100, 1.5, b'xy', range(3)):
    print(repr(x), copy.copy(x) is x)
inner = [2]
a = [1, inner]
b = copy.copy(a)
print(b, b is a, b[1] is inner)
d = {'k': inner}
e = copy.copy(d)
print(e, e is d, e['k'] is inner)
s = {1, 2, 3}
print(sorted(copy.copy(s)), copy.copy(s) is s)

# Instances: attribute by attribute, no __init__; the hooks.
class P:
    def __init__(self, x):
        print('init', x)
        self.x = x
p = P([1])
q = copy.copy(p)
print(type(q).__name__, q.x, q.x is p.x, q is p)

class NoHook:
    __copy__ = None
    def __init__(self):
        self.v = 3
r = copy.copy(NoHook())
print(r.v)

class Hook:
    def __copy__(self):
        return 42
print(copy.copy(Hook()))

# Bound methods: the same instance and function.
class M:
    def f(self):
        return self
m = M()
bm = copy.copy(m.f)
print(bm() is m)

# Flavoured dicts keep their flavour.
dd = defaultdict(list, a=[1])
dd2 = copy.copy(dd)
print(type(dd2).__name__, dd2.default_factory is list, dd2['a'] is dd['a'])
c = Counter('abca')
print(copy.copy(c))

# Refused kinds.
for bad in ({}.keys(), {}.items(), {}.values()):
    try:
        copy.copy(bad)
    except TypeError as err:
        print('TypeError', err)
import math
try:
    copy.copy(math)
except TypeError as err:
    print('TypeError', err)

# Argument binding.
try:
    copy.copy()
except TypeError as err:
    print('TypeError', err)
print(copy.copy(x=[1]))
