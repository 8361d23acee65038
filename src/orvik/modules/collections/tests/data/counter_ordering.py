from collections import Counter

def attempt(f):
    try:
        return f()
    except Exception as e:
        return f'{type(e).__name__}: {e}'

# Comparisons between Counters: key by key over both key sets, a missing key counting as 0.
a, b = Counter(a=1, b=2), Counter(a=1, b=3, c=0)
print(a == b, a != b, a < b, a <= b, a > b, a >= b, b > a, b >= a)
print(Counter(a=1) == Counter(a=1, z=0), Counter(a=1) <= Counter(a=1, z=0), Counter(a=1) < Counter(a=1, z=0))
print(Counter() <= Counter(x=-1), Counter(x=-1) < Counter(), Counter(a=2, b=1) <= Counter(a=1, b=5))
print(attempt(lambda: Counter(a=1) <= {'a': 1}), attempt(lambda: Counter(a=1) < 3))

# most_common over many keys: the single scan, the heap of n and the full sort agree with CPython.
seed = 987654321
counts = {}
for i in range(5000):
    seed = (seed * 1103515245 + 12345) % 2147483648
    counts['k%d' % i] = seed % 700
big = Counter(counts)
for n in (1, 10, 2600, 4999, 5000, None):
    top = big.most_common(n)
    print(n, len(top), top[:3], top[-2:])
print(big.most_common() == sorted(big.items(), key=lambda kv: -kv[1]))
ties = Counter({'t%d' % i: i % 3 for i in range(40)})
print(ties.most_common(5), ties.most_common(14)[-3:])

# Counts that order through their own dunders.
class Gt:
    def __init__(self, n):
        self.n = n
    def __gt__(self, other):
        return self.n > other.n
    def __repr__(self):
        return 'Gt(%d)' % self.n

class Lt:
    def __init__(self, n):
        self.n = n
    def __lt__(self, other):
        return self.n < other.n
    def __repr__(self):
        return 'Lt(%d)' % self.n

for cls in (Gt, Lt):
    c = Counter({k: cls(v) for k, v in zip('pqrstu', (3, 9, 1, 9, 4, 2))})
    print(cls.__name__, c.most_common(1), c.most_common(3), c.most_common())
    print(c)

class Neither:
    pass
print(attempt(lambda: Counter(a=Neither(), b=Neither()).most_common(1)))
print(attempt(lambda: Counter(a=Neither(), b=Neither(), c=Neither()).most_common(2)))
