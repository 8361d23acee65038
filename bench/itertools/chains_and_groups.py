# chain over 1,000 lists of 1,000 items, groupby over 1,000,000 items, a tee pair read in turn.
from itertools import chain, groupby, tee

lists = [list(range(1000)) for _ in range(1000)]
n = 0
for x in chain.from_iterable(lists):
    n += 1
groups = 0
for k, g in groupby(range(1_000_000), key=lambda x: x // 10):
    groups += 1
a, b = tee(range(500_000))
s = 0
for x, y in zip(a, b):
    s += x - y
print(n, groups, s)
