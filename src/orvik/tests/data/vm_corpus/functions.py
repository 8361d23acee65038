def plain():
    return 1
f1 = plain
def plain():
    return 2
print(f1(), plain(), f1 is plain)
def with_default(x=[]):
    x.append(1)
    return len(x)
print(with_default(), with_default(), with_default([]))
square = lambda v: v * v
print(square(7), (lambda: "nullary")())
def fib(n):
    return n if n < 2 else fib(n - 1) + fib(n - 2)
print(fib(15))
def noreturn():
    pass
print(noreturn())
def kwonly(*, a):
    return a
print(kwonly(a=5))
kwonly(1)
