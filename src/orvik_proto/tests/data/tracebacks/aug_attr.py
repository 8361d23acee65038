class A:
    pass
a = A()
a.n = "x"
a.n -= 1
