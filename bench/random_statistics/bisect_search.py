import bisect
import random

random.seed(3)
keys = sorted(random.randrange(10**9) for _ in range(20000))
found = 0
for _ in range(100000):
    found += bisect.bisect_left(keys, random.randrange(10**9))
a = []
for i in range(5000):
    bisect.insort(a, (i * 7919) % 5003)
print(found, a[:3])
