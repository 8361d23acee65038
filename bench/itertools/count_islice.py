# 2,000,000 steps of count through islice, summed in a for loop.
from itertools import count, islice

total = 0
for i in islice(count(), 2_000_000):
    total += i
print(total)
