# Small programs of builtin calls, one per block; a line "# ----" separates them.
# make_goldens.py runs each under CPython and writes golden.txt.
print()
# ----
print(1, 2, sep='')
# ----
print('a', end='')
print('b', 'c', sep='-', end='!\n')
# ----
print('x', sep=None, end=None, file=None, flush=True)
# ----
print('x', file=5)
# ----
print('x', sep=1)
# ----
print('x', end=2.5)
# ----
print(1, 2, 3, foo=1)
# ----
print(len('héllo'), len(range(0, 10, 3)), len(range(10, 0)), len(''), len(range(-5, 5, -1)), len(range(10, -10, -3)))
# ----
len(5)
# ----
len(1, 2)
# ----
len()
# ----
abs(x=1)
# ----
repr()
# ----
print(repr(None), repr(True), repr(-12), repr(-9223372036854775808), repr('a\'b'), repr(2.5))
# ----
print(type(1), type(True), type('s'), type(None), type(2.5), type(range(1)), type(len))
# ----
type()
# ----
type(1, 2)
# ----
type(1, a=2)
# ----
print(type(1, **{}))
# ----
print(isinstance(1, int), isinstance(True, int), isinstance(1, (str, (float, int))), isinstance('a', int), isinstance(True, bool), isinstance(1, bool), isinstance(1, object))
# ----
isinstance(1)
# ----
isinstance(1, 2)
# ----
f = len
print(f('abc'), f(range(3)))
# ----
f = print
f('via', 'name', sep='+')
# ----
print(abs(-5), abs(2.5), abs(True), abs(-0.0), abs(0))
# ----
abs('a')
# ----
print(str(1), str('a'), str(), str(None), str(2.5), str(True))
# ----
print(range(3), range(1, 5), range(1, 5, 2), range(5, 1, -1))
# ----
range()
# ----
range(1, 2, 3, 4)
# ----
range(1, 2, 0)
# ----
range(1.5)
# ----
range(stop=3)
# ----
raise ValueError('bad')
# ----
print(ValueError('x', 1), ValueError(), TypeError('t'), repr(ValueError('v')))
# ----
print(len, repr(print))
# ----
print(divmod(7, 2), divmod(-7, 2), divmod(7.5, 2))
# ----
divmod(7)
# ----
divmod(7, 2, 1)
# ----
divmod(7, b=2)
# ----
it = iter(range(3))
print(next(it), next(it), next(it), next(it, 'done'))
next(it)
# ----
next(5)
# ----
next()
# ----
iter()
# ----
iter(5)
# ----
class C:
    pass
print(type(C()) is C, type(C) is type, C.__name__, C.__bases__, C.__class__, isinstance(C(), C), isinstance(C(), object))
# ----
class C:
    pass
C(1)
# ----
class A:
    def __init__(self, x):
        self.x = x
    def get(self):
        return self.x
a = A(5)
print(a.x, a.get(), A.get(a), a.get.__self__ is a if False else 'bound')
# ----
class A:
    def __init__(self):
        return 5
A()
# ----
class A:
    def hello(self, who='world'):
        return 'hello ' + who
class B(A):
    def hello(self, who='there'):
        return 'B:' + A.hello(self, who)
b = B()
print(b.hello(), b.hello('you'), b.hello(who='kw'), isinstance(b, A), B.__mro__)
# ----
'no consistent order'
class A:
    pass
class B(A):
    pass
class C(A, B):
    pass
# ----
class A: pass
class B(A): pass
class C(B, A): pass
print(C.__mro__)
# ----
class P:
    def __init_subclass__(cls, **kw):
        print('init_subclass', cls.__name__, kw)
class Q(P, flag=1):
    pass
# ----
class Q(x=1):
    pass
# ----
class N:
    def __new__(cls, v):
        return v * 2
print(N(21))
# ----
class M:
    def __new__(cls, v):
        o = object.__new__(cls)
        o.v = v
        return o
    def __init__(self, v):
        self.w = v + 1
m = M(1)
print(m.v, m.w)
# ----
class A:
    def f(self):
        return 'A'
a = A()
a.f = lambda: 'own'
print(a.f())
# ----
class A: pass
a = A()
a.missing()
# ----
class A: pass
A.missing
# ----
class A: pass
class B: pass
a = A()
a.__class__ = B
print(type(a) is B)
a.__class__ = 5
# ----
class T:
    def __bool__(self):
        return False
class L:
    def __len__(self):
        return 3
class E:
    def __len__(self):
        return 0
print(bool(T()) if False else not T(), not L(), not E(), not object.__new__(T) if False else 'ok')
# ----
class A:
    def __repr__(self):
        return 'A()'
class B(A):
    def __str__(self):
        return 'b'
print(A(), B(), repr(B()), [A()])
# ----
class Err(Exception):
    pass
try:
    raise Err('boom')
except Exception as e:
    print('caught', type(e).__name__, e)
# ----
def f(a, b, c=3, *, d=4):
    return (a, b, c, d)
print(f(1, 2), f(1, 2, 5, d=6), f(*[7, 8]), f(**{'a': 1, 'b': 2}), f(1, *(2,), **{'d': 9}))
# ----
'a keyword merged twice'
def f(**kw):
    return kw
f(**{'a': 1}, **{'a': 2})
# ----
'a keyword that is no str'
def f(**kw):
    return kw
f(**{1: 2})
# ----
'a merge of no mapping'
def f(**kw):
    return kw
f(**3)
# ----
print(**{'sep': '-'})
# ----
class A:
    def m(self, *args, **kw):
        return (args, list(kw))
print(A().m(1, *[2, 3], x=1, **{'y': 2}))
# ----
class A:
    def __repr__(self):
        return 'x' + 'yz'
s = repr(A())
print(s)
print(A())
def f():
    return 'ab' + 'cd'
print(f())
# ----
x = 6
print('Counter(' + repr(x) + ')', 'n' + '=' + str(12), repr(x) + ')')
# ----
t = '1' + '2'
print(int(t) + 1, int('3' + '4'))
