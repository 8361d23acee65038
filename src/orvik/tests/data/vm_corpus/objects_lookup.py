class A:
    x = 'A.x'
    def f(self):
        return 'A.f'


class B(A):
    y = 'B.y'
    def f(self):
        return 'B.f/' + A.f(self)


b = B()
print(b.x, b.y, b.f(), B.f(b))
b.x = 'inst'
print(b.x, B.x, A.x)
B.x = 'B.x'
print(b.x, B.x, A.x, B().x)
A.z = 'late'
print(b.z, B.z)
print(type(b) is B, type(b).__mro__[1] is A, B.__bases__[0].__name__, type(B).__name__, type(A) is type)
print(isinstance(b, A), issubclass(B, A), issubclass(A, B), issubclass(B, object), isinstance(B, type))
print(type(1).__name__, type('s').__name__, type(None).__name__, type([]).__mro__)
print(tuple.__bases__, dict.__mro__, str.__name__, float.__mro__, Exception.__mro__)
print(OSError.__mro__, StopIteration.__bases__, ArithmeticError.__name__)
print(ZeroDivisionError.__mro__)


class Counter:
    def __init__(self):
        self.calls = 0
    def __call__(self, *args, **kwargs):
        self.calls += 1
        return (args, sorted(kwargs.items()))


c = Counter()
print(c(), c(1, 2), c(a=1), c.calls, sorted([3, 1, 2], key=Counter()) if False else 'skip')


class Chain:
    def __init__(self, n):
        self.n = n
    def __call__(self):
        return Chain(self.n + 1) if self.n < 3 else self.n


print(Chain(0)()()()())


class Pt:
    __match_args__ = ('a', 'b')
    def __init__(self, a, b):
        self.a, self.b = a, b
    def __eq__(self, o):
        return isinstance(o, Pt) and (self.a, self.b) == (o.a, o.b)
    def __repr__(self):
        return 'Pt(%r, %r)' % (self.a, self.b)


print(Pt(1, 2) == Pt(1, 2), Pt(1, 2) != Pt(1, 3), Pt(1, 2) in [Pt(0, 0), Pt(1, 2)], [Pt(1, 2)].index(Pt(1, 2)), [Pt(1, 2), Pt(1, 2)].count(Pt(1, 2)))
print(Pt(1, 2) == 3, 3 == Pt(1, 2), (Pt(1, 2),) == (Pt(1, 2),), {'k': Pt(1, 2)} == {'k': Pt(1, 2)})
