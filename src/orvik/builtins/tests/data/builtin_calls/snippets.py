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
print(b.hello(), b.hello('you'), b.hello(who='kw'), isinstance(b, A), [k.__name__ for k in B.__mro__])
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
print([k.__name__ for k in C.__mro__])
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
# ----
print(all([]), any([]), all([1, 2]), all([1, 0]), any([0, '', 3]), any(x for x in []) if False else None)
# ----
all(x=[1])
# ----
all([1], [2])
# ----
any([1], x=2)
# ----
class G:
    def __init__(self): self.n = 0
    def __iter__(self): return self
    def __next__(self):
        self.n += 1
        if self.n > 5: raise StopIteration
        return self.n
g = G()
print(all(x < 2 for x in [1]) if False else all(v < 2 for v in [1]), any(v > 1 for v in [1, 2]))
print(any(x > 1 for x in [1]) if False else None)
it = G()
print(all(i < 3 for i in [1, 2]), any(i == 2 for i in [5]))
print(all(iter(it)), it.n)
it2 = G()
print(any(it2), it2.n)
# ----
print(sum([1, 2, 3]), sum([]), sum([], 5), sum([1, 2], start=10), sum([1, 2.5, 3]), sum([1, 2], 0.0))
# ----
print(sum([1j, 2.0]), sum([1, 2j, 0.5]))
# ----
print(sum([True, True, 2]), sum(range(101)), sum([2**62, 2**62, 2**62]), sum([[1], [2]], []), sum([(1,), (2,)], ()))
# ----
sum(['a'], '')
# ----
sum(['a', 'b'])
# ----
sum(5, '')
# ----
sum([b'a'], b'')
# ----
sum([10**400], 0.0)
# ----
sum()
# ----
sum([1], 2, 3)
# ----
print(sum([0.5, 0.25, 0.125]), sum([1e308, 1e308]), sum([float('inf'), 1.0]))
# ----
raise ValueError(repr(sum([0.1] * 10)))
# ----
print(list(enumerate('ab', 1)), list(enumerate([], start=5)), list(enumerate([1], start=True)), list(enumerate(start=1, iterable='ab')), list(enumerate(iterable='xy')))
# ----
for i, c in enumerate('xyz'):
    print(i, c)
# ----
enumerate([1], 2.0)
# ----
enumerate([1], 2**70)
# ----
enumerate(5, 'x')
# ----
enumerate()
# ----
enumerate(start=1)
# ----
enumerate([1], iterable=[2])
# ----
enumerate([1], 0, 0)
# ----
print(list(zip()), list(zip([1, 2], 'ab')), list(zip([1, 2], [3])), list(zip([1], [2], [3])), list(zip(range(3), range(3), strict=True)))
# ----
list(zip([1, 2], [3], strict=True))
# ----
list(zip([1], [2, 3], strict=True))
# ----
list(zip([1], [2], [3, 4], strict=True))
# ----
zip([1], 5)
# ----
zip([1], bogus=1)
# ----
print(list(reversed({'a': 1, 'b': 2})), list(reversed(range(3))), list(reversed('abc')), list(reversed([1, 2, 3])), list(reversed((4, 5))), list(reversed([])))
# ----
reversed({1, 2})
# ----
reversed(iter([1]))
# ----
reversed()
# ----
reversed([1], [2])
# ----
print(max([3, 1, 3]), min([(1, 'b'), (1, 'a')]), max(['a', 'b'], key=len), max([], default=0), max(3, 7, key=None), min(4, 2, 8), max('hello'), min([3, 1, 2], key=lambda v: -v))
# ----
print(max([1.0, float('nan'), 2.0]), max([float('nan'), 1.0]), min([], default=None), max(range(10)), min({5: 1, 2: 3}))
# ----
max([])
# ----
min([])
# ----
max(1, 2, default=0)
# ----
max()
# ----
max(1, 'a')
# ----
min(1, 'a')
# ----
max(5)
# ----
max([1], [2], [0])
# ----
class P:
    def __init__(self, v): self.v = v
    def __lt__(self, o): return self.v < o.v
    def __gt__(self, o): return self.v > o.v
    def __repr__(self): return f'P({self.v})'
print(max([P(1), P(3), P(2)]), min(P(5), P(4)), sorted([P(2), P(1), P(3)]))
# ----
print(sorted([3, 1, 2]), sorted([3, 1, 2], reverse=True), sorted('bca'), sorted([]), sorted((2, 1)), sorted({3: 'a', 1: 'b'}), sorted(['bb', 'a', 'ccc'], key=len), sorted([1, 2, 3, 4], key=lambda v: v % 2))
# ----
print(sorted([(1, 'b'), (0, 'z'), (1, 'a')]), sorted(range(5), reverse=True), sorted([2, 1], key=None, reverse=False))
# ----
sorted()
# ----
sorted([1], cmp=len)
# ----
sorted(5, cmp=len)
# ----
sorted([1, 'a'])
# ----
sorted([1], [2])
# ----
print(list(map(pow, [2, 3], [5, 2])), list(map(str, [1, 2])), list(map(lambda a, b: a + b, [1, 2], [3])), list(map(abs, range(-2, 1))))
# ----
for v in map(lambda x: x * 2, 'ab'):
    print(v)
# ----
print(type(map(str, [])), type(filter(None, [])))
# ----
list(map(lambda a, b: a, [1, 2], [3], strict=True))
# ----
list(map(lambda a, b: a, [1], [2, 3], strict=True))
# ----
list(map(lambda a, b, c: a, [1], [2], [3, 4], strict=True))
# ----
map(str)
# ----
map(str, [1], strict=True, x=1)
# ----
map(str, 5)
# ----
print(list(filter(None, [0, 1, '', 'a'])), list(filter(lambda v: v % 2, range(7))), list(filter(str.isdigit, ['a', '1'])) if False else None)
# ----
filter(None, [1], key=2)
# ----
filter(None)
# ----
class Evens:
    def __iter__(self):
        return iter([0, 2, 4])
print(list(map(lambda v: v + 1, Evens())), list(filter(None, Evens())), sum(Evens()), max(Evens()), sorted(Evens(), reverse=True), list(zip(Evens(), 'abc')), list(enumerate(Evens())))
# ----
class C:
    __iter__ = None
for x in C():
    pass
# ----
class C:
    __iter__ = None
iter(C())
# ----
class C:
    __iter__ = None
list(map(str, C()))
# ----
n = [0]
def counter():
    n[0] += 1
    return n[0]
print(list(iter(counter, 4)))
it = iter(counter, 6)
print(next(it), next(it), next(it, 'end'), next(it, 'end'))
# ----
iter(5, 3)
# ----
iter(5)
# ----
print(next(iter([]), 5), next(iter([1, 2]), None))
# ----
next(5, 0)
# ----
print(pow(2, 3), pow(2, 3, None), pow(2, 10, 1000), pow(2, -1), pow(2.0, 3), pow(-8, 1/3) if False else None, pow(3, 2, -5), pow(7, -1, 5))
# ----
pow(2, -1, 0)
# ----
pow(2, 3, 0)
# ----
pow(2, 3, 5.0)
# ----
pow(2, 3, 1j)
# ----
pow('a', 2)
# ----
pow('a', 2, 3)
# ----
pow(2)
# ----
pow(2, 3, 4, 5)
# ----
pow(2, 3, x=1)
# ----
raise ValueError(repr((pow(base=2, exp=3, modulus=5), pow(2, exp=5))))
# ----
print(round(2.5), round(3.5), round(-0.5), round(0.5), round(1.5, 400), round(1.5, -400), round(7), round(7, 2), round(15, -1), round(25, -1), round(-15, -1), round(5, -20), round(7, None), round(True), round(True, -1))
# ----
print(round(2.675, 2), round(1.005, 2), round(0.125, 2), round(-0.125, 2), round(1234.5678, -2), round(12345678901234567890, -5), round(-2**70, -3), round(1e300, -299), round(0.1, 1), round(-0.4), round(-0.4, 0))
# ----
round(float('nan'))
# ----
round(float('inf'))
# ----
round(1e308, -308) if False else round(1.7976931348623157e308, -308)
# ----
round(7, 1.5)
# ----
round('a')
# ----
round()
# ----
print(round(number=2.567, ndigits=1))
# ----
class R:
    def __round__(self, n=None): return ('round', n)
print(round(R()), round(R(), 3))
# ----
print(hash(-1), hash(12345), hash(True), hash(False), hash(0), hash((1, 2)) == hash((1, 2)), hash(1.0) == hash(1), hash('a') == hash('a'), hash(2**64) == hash(2**64))
# ----
hash([])
# ----
hash({})
# ----
a = []
b = []
print(id(a) != id(b), id(a) == id(a), type(id(None)))
# ----
print(bin(0), bin(-5), hex(255), oct(8), hex(True), hex(2**64), hex(-9223372036854775808), bin(2**70), oct(-2**66), hex(-1))
# ----
class I:
    def __index__(self): return 10
print(bin(I()), hex(I()), oct(I()), chr(I() if False else 65))
# ----
bin(1.5)
# ----
hex('a')
# ----
print(chr(65), chr(0x10FFFF) == '\U0010ffff', chr(233), chr(0x20AC), len(chr(0x1F600)), ord('A'), ord('é'), ord('€'), ord('😀'))
# ----
chr(0x110000)
# ----
chr(-1)
# ----
chr(0xD800)
# ----
chr(2**70)
# ----
chr('a')
# ----
ord('')
# ----
ord('ab')
# ----
ord('éé')
# ----
ord(b'a')
# ----
ord(5)
# ----
print(format(5), format(5, '03d'), format(3.14159, '.2f'), format('ab', '>4'), format(255, 'x'), format(1234567, ','), format(True), format(None), format(0.5, '%'))
# ----
format(5, 3)
# ----
format()
# ----
format(value=5)
# ----
format(5, 'q')
# ----
class O:
    pass
o = O()
setattr(o, 'x', 1)
print(o.x, getattr(o, 'x'), getattr(o, 'y', 5), hasattr(o, 'x'), hasattr(o, 'y'), setattr(o, 'y', 2), o.y)
# ----
class O:
    k = 3
    def m(self): return 'm'
o = O()
print(getattr(o, 'k'), getattr(O, 'k'), getattr(o, 'm')(), hasattr(O, 'm'), getattr(O, 'nope', None))
setattr(O, 'k', 4)
print(o.k)
# ----
class O:
    pass
getattr(O(), 'nope')
# ----
class O:
    pass
getattr(O, 'nope')
# ----
getattr(1)
# ----
getattr(1, 'a', 1, 2)
# ----
getattr(1, name='a')
# ----
getattr(1, 1)
# ----
getattr(1, 1, 2)
# ----
hasattr(1)
# ----
hasattr(1, 2)
# ----
setattr(1, 'x')
# ----
class O:
    pass
setattr(O(), 5, 1)
# ----
class O:
    def __init__(self):
        object.__setattr__(self, 'x', 9)
print(O().x)
# ----
object.__setattr__()
# ----
object.__setattr__(1, 'x')
# ----
class A: pass
class B(A): pass
print(issubclass(bool, int), issubclass(int, bool), issubclass(B, A), issubclass(A, B), issubclass(B, (int, A)), issubclass(int, ()), issubclass(1, ()), issubclass(B, object), issubclass(KeyError, LookupError), issubclass(A, ((int,), (A,))))
# ----
issubclass(1, int)
# ----
issubclass(1, (int,))
# ----
issubclass(int, 1)
# ----
issubclass(int)
# ----
issubclass(cls=int, classinfo=object)
# ----
issubclass(int, list[int])
# ----
print(float(), float(2), float('1.5'), float(' -inf '), float(True), float(2**70), float(1.25))
# ----
float('abc')
# ----
float([])
# ----
float(1, 2)
# ----
class F:
    def __float__(self): return 2.5
print(float(F()))
# ----
print(set(), set([1, 2, 1]), frozenset('aba') == frozenset('ab'), sorted(frozenset([3, 1])), set(range(3)), len(set('hello')))
# ----
set(1, 2)
# ----
set(5)
# ----
set([[1]])
# ----
print(dict(), dict(a=1), dict([(1, 2), (3, 4)]), dict({'x': 1}, y=2), dict([('k', 1)], k=2), dict(zip('ab', [1, 2])))
# ----
dict([1])
# ----
dict([(1, 2, 3)])
# ----
dict(1, 2)
# ----
class Count:
    def __init__(self, n): self.i, self.n = 0, n
    def __iter__(self): return self
    def __next__(self):
        if self.i >= self.n:
            raise StopIteration
        self.i += 1
        return self.i
for v in Count(3):
    print('item', v)
    for w in Count(2):
        print(' inner', w)
print('after', [x * 10 for x in Count(2)])
c = Count(5)
for v in c:
    if v == 2:
        break
print(next(c), next(c, 'd'), next(c, 'd'), next(c, 'd'), list(c))
# ----
class Bad:
    def __iter__(self): return self
    def __next__(self): raise ValueError('boom')
def loop():
    for v in Bad():
        print(v)
try:
    loop()
except ValueError as e:
    print('caught', e)
loop()
# ----
class L:
    def __iter__(self): return [1, 2]
iter(L())
# ----
class Twice:
    def __init__(self): self.n = 0
    def __iter__(self): return self
    def __next__(self):
        self.n += 1
        if self.n > 2: raise StopIteration
        return self.n
t = Twice()
print(iter(t) is t, next(t, 'x'), next(t, 'x'), next(t, 'x'))
def deep(n):
    if n == 0:
        total = 0
        for v in Twice():
            total += v
        return total
    return deep(n - 1)
print(deep(900))
# ----
class Raiser:
    def __iter__(self): return self
    def __next__(self): raise ValueError('k')
next(Raiser(), 0)
# ----
def gen_like():
    class It:
        def __init__(self): self.k = 0
        def __iter__(self): return self
        def __next__(self):
            self.k += 1
            if self.k > 3: raise StopIteration
            return self.k * self.k
    return It()
print(sum(gen_like()), max(gen_like()), sorted(gen_like(), reverse=True), list(zip(gen_like(), 'ab')), dict(zip('abc', gen_like())))
# ----
print(getattr(1, 'nope', 5), hasattr(1, 'nope'), getattr(range(2, 9), 'stop'), hasattr(range(3), 'start'), getattr(ValueError, 'nope', 'd'), callable(getattr([], 'append')) if False else None)
# ----
getattr(1, 'nope')

# ----
print(bytes(), bytes(3), bytes(True), bytes(0), bytes(False))
# ----
class I:
    def __index__(self):
        return 2
print(bytes(I()), bytes([1, 2, 255]), bytes((65, True)), bytes(range(97, 100)), bytes(b'xy'))
# ----
b = bytes(b'same') + bytes(1)
print(b, bytes(b) is b)
# ----
print(bytes(iter([104, 105])), bytes(x for x in [0]) if False else bytes({7: 'a'}), bytes(source=[1]))
# ----
class Bad:
    def __index__(self):
        raise TypeError('no')
print(bytes(Bad()))
# ----
class Worse:
    def __index__(self):
        raise ValueError('boom')
print(bytes(Worse()))
# ----
bytes(-1)
# ----
bytes(2**70)
# ----
bytes('a')
# ----
bytes('a', errors='strict')
# ----
bytes(1, 'utf-8')
# ----
bytes(b'x', errors='strict')
# ----
bytes(errors='strict')
# ----
bytes(encoding='utf-8')
# ----
bytes('a', 1)
# ----
bytes('a', 'utf-8', 2)
# ----
bytes(1.5)
# ----
bytes(None)
# ----
bytes([1, 300])
# ----
bytes([-1])
# ----
bytes([2**70])
# ----
bytes(['a'])
# ----
bytes([1.0])
# ----
bytes(1, 2, 3, 4)
# ----
bytes(x=1)