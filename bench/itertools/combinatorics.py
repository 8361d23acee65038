# Tuples of the combinatoric iterators: 1,000,000 from product, 1,000,000 more from the others.
from itertools import combinations, combinations_with_replacement, permutations, product

n = 0
for t in product(range(100), repeat=3):
    n += 1
for t in combinations(range(60), 4):
    n += 1
for t in permutations(range(10), 6):
    n += 1
for t in combinations_with_replacement(range(30), 4):
    n += 1
print(n)
