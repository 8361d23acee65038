def counter():
    count = 0
    def step(by=1):
        nonlocal count
        count += by
        return count
    return step

c = counter()
print(c(), c(), c(10))

def adders():
    return [lambda x, i=i: x + i for i in range(3)]

print([f(10) for f in adders()])

def outer(a):
    def middle(b):
        def inner(c):
            return a + b + c
        return inner
    return middle

print(outer(1)(2)(3))
def defaults(a, b=2, *args, c=3, **kw):
    return a, b, args, c, kw
print(defaults(1), defaults(1, 5, 6, c=7, d=8))
