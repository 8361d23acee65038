from collections import Counter, defaultdict

def attempt(f):
    try:
        return f()
    except Exception as e:
        return f'{type(e).__name__}: {e}'

# Construction.
print(Counter(), Counter(None), Counter(a=2), Counter('abca'), Counter({'x': 3, 'y': 1}))
print(attempt(lambda: Counter('a', 'b')))
print(Counter([1, 2, 2, (3,), (3,)]), Counter(iter('zzy')), Counter('ab', a=5))
print(attempt(lambda: Counter(5)))

# Ordering of most_common and of the repr.
c = Counter('abcab')
print(c.most_common(), c.most_common(2), c.most_common(1))
for n in (0, -3, False, True, 10**30, -10**30, None, 3):
    print(n, c.most_common(n))
print(attempt(lambda: c.most_common(2.5)))
eq = Counter({k: 1 for k in 'pqrstu'})
print(eq.most_common(5), eq.most_common(1))
print(Counter(b=1, a=3), Counter({'a': 1, 'b': 'x'}))
print(attempt(lambda: Counter({'a': 1, 'b': 'x'}).most_common()))
big = Counter({i: (i * 7919) % 101 for i in range(300)})
print(big.most_common(7), big.most_common()[:5])
print(Counter({'a': 1.5, 'b': 2, 'c': True}).most_common())

# update and subtract.
c = Counter()
c.update({'a': 'x'})
print(c)
c.update({'a': 'y'})
print(c)
c = Counter(a=1)
c.update(['a'])
print(c)
c.update(None)
c.update(x=1)
print(c)
c = Counter(a=2)
c.subtract('aaa')
print(c)
c.subtract({'b': 2}, c=1)
print(c)
print(attempt(lambda: Counter().update(1, 2)), attempt(lambda: Counter().subtract(1, 2)))
c = Counter(a=1)
c.update(Counter(a=2, b=1))
c.update(defaultdict(int, z=4))
print(c, type(c).__name__)
empty = Counter()
empty.update(Counter(q=2, r=-1))
print(empty)

# total and elements.
print(Counter().total(), Counter(a=1.5, b=2).total(), Counter('aab').total())
print(list(Counter(a=2, b=0, c=-1).elements()), list(Counter(x=True, y=3).elements()))
print(attempt(lambda: list(Counter(a=2.0).elements())), attempt(lambda: list(Counter(a=10**30).elements())))

# The operators.
print(Counter(a=1, b=-2) + Counter(b=3), Counter(a=3) - Counter(a=5, b=-1))
print(-Counter(a=-2, b=3), +Counter(a=0, b=1))
print(Counter(a=2) | Counter(a=3, b=1), Counter(a=2, c=1) & Counter(a=3))
nan = float('nan')
print(Counter(a=nan, b=1) + Counter(), +Counter(a=nan), -Counter(a=nan))
print(attempt(lambda: +Counter(a='x')))
print(attempt(lambda: Counter(a=1) + {'a': 1}), attempt(lambda: Counter(a=1) - 1))
c = Counter(a=2, b=1)
c += Counter(a=1, z=-5)
print(c)
def inplace(c, op, other):
    try:
        if op == '+': c += other
        if op == '-': c -= other
        if op == '|': c |= other
        if op == '&': c &= other
        return c
    except Exception as e:
        return f'{type(e).__name__}: {e}'
print(inplace(Counter(a=1), '+', 5), inplace(Counter(a=1), '+', {'a': 1}))
print(inplace(Counter(a=1), '&', {}), inplace(Counter(a=1), '&', Counter()))
print(inplace(Counter(a=3, b=1), '-', Counter(a=1, b=4)), inplace(Counter(a=1), '|', {'a': 5, 'b': 0, 'c': 2}))
print(inplace(Counter(a=4, b=2), '&', Counter(a=1, b=7)))

# Equality, lookups, the dict behaviour.
print(Counter(a=1) == Counter(a=1, b=0), Counter(a=1) == {'a': 1}, Counter(a=1) != Counter(a=2))
c = Counter('ab')
print(c['zz'], 'zz' in c, c.get('zz'), len(c), sorted(c), c.copy(), type(c.copy()).__name__)
print(attempt(lambda: Counter.fromkeys('ab')), attempt(lambda: c.fromkeys('ab')))
print(attempt(lambda: {}.subtract), attempt(lambda: defaultdict(int).most_common))

# A count whose addition changes the counter while it is counted.
class Sneaky:
    def __init__(self, target):
        self.target = target
    def __add__(self, other):
        for i in range(50):
            self.target[('k', i)] = 0
        return 99
s = Counter()
s['x'] = Sneaky(s)
s.update('x')
print(s['x'], len(s))
