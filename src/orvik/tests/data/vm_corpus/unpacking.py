a, b = 1, 2
print(a, b)
a, b = b, a
print(a, b)
x, *rest = [1, 2, 3]
print(x, rest)
first, *middle, last = range(5)
print(first, middle, last)
*init, tail = "abc"
print(init, tail)
(p, q), r = (1, 2), 3
print(p, q, r)
for k, v in [(1, "a"), (2, "b")]:
    print(k, v)
