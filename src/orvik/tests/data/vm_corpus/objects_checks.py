t = (1, 2)
print(() == tuple([]), tuple(t) is t, 0.0 == -0.0, hash(-1) == -2, hash(-1), hash(True), hash(2 ** 64) == hash(2 ** 64))
print(10 ** 30 < 1e30, 1 < float('nan'), 2 ** 53 + 1 > 2.0 ** 53, 2 ** 63 - 1 < 2.0 ** 63, -0.0 == 0, 10 ** 30 == 1e30)
for a, b in [(b'a', 'a'), ([1], (1,)), (None, 1), ({1}, [1]), (1j, 2)]:
    try:
        print(a < b)
    except TypeError as e:
        print('TypeError:', e)


class C:
    pass


class D(C):
    pass


class Add:
    def __add__(self, other):
        return NotImplemented


print(C.__mro__ == (C, object), C.__bases__ == (object,), C.__init__ is object.__init__, D.__mro__, D.__bases__, C.__name__)
x = C()
x.__class__ = D
print(type(x).__name__, isinstance(x, D))
try:
    x.__class__ = int
except TypeError as e:
    print('TypeError:', e)
for f in [lambda: Add() + 1, lambda: 1 + Add(), lambda: Add() - Add()]:
    try:
        f()
    except TypeError as e:
        print('TypeError:', e)
print(int.__mro__, bool.__mro__, dict.__class_getitem__(int), list[int])
for f in [lambda: range(1.5), lambda: range('3'), lambda: range(1, 2, 0)]:
    try:
        f()
    except (TypeError, OverflowError, ValueError) as e:
        print(type(e).__name__ + ':', e)
print(range(True), range(-5, 5)[-1], len(range(0, 10, 3)))
