# Set algebra: unions, intersections, differences, symmetric differences and subset tests of
# int sets of 2,000 elements, and membership in the results.
a = set(range(0, 6000, 3))
b = set(range(0, 8000, 4))
r = 0
for i in range(100):
    u = a | b
    n = a & b
    d = a - b
    x = a ^ b
    r += len(u) + len(n) + len(d) + len(x)
    if n <= a:
        r += 1
    if i in x:
        r += 1
    f = frozenset(n)
    r += len(f.union(d))
print(r)
