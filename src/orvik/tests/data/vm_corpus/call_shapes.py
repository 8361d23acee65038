def f(a, b=10, *args, k=0, **kw):
    return (a, b, args, k, sorted(kw.items()))

print(f(1))
print(f(1, 2))
print(f(1, 2, 3, 4))
print(f(1, k=5))
print(f(a=1, b=2))
print(f(*[1, 2, 3]))
print(f(**{"a": 1, "z": 9}))
print(f(1, *(2, 3), k=4, **{"m": 5}))
def pos(a, b, /, c):
    return a + b + c
print(pos(1, 2, c=3))
print(f())
