import itertools
g = itertools.groupby('aaabbcdd')
k, grp = next(g)
print(k, next(grp))
x = ext(1)
print(k, list(grp), x)
k, grp = next(g)
y = ext(2)
for k2, grp2 in g:
    print(k2, list(grp2))
print(k, list(grp), y)
by_len = itertools.groupby(['a', 'bb', 'cc', 'd'], key=len)
first = next(by_len)
z = ext(3)
print(first[0], list(first[1]), [(k, list(v)) for k, v in by_len], z)
x + y
