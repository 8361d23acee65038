def f(n):
    return g(n) * 2
def g(n):
    return n / 0
f(1)
