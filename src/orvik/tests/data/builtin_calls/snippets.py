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
