# 1,000,000 calls of partial objects: of a Python function, inside map, of a builtin.
from functools import partial


def add(a, b, c=0):
    return a + b + c


p = partial(add, 1, c=2)
s = 0
for i in range(500_000):
    s += p(i)
s += sum(map(partial(add, 3), range(250_000)))
s += sum(map(partial(max, 0), range(250_000)))
print(s)
