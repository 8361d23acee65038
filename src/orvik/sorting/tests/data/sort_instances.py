# Instances ordered by the compiled methods of their class, in sorts and in the operators: the
# method kept from one comparison to the next must follow the class, its answers and its errors.


class Key:
    def __init__(self, n, tag=''):
        self.n = n
        self.tag = tag

    def __lt__(self, other):
        return self.n < other.n

    def __repr__(self):
        return '%s%d' % (self.tag, self.n)


keys = [Key(i * 37 % 23, 'k') for i in range(60)]
print(sorted(keys)[:8], sorted(keys, reverse=True)[:4], min(keys), max(keys))
# Stability: equal keys keep their order, ascending and descending.
tagged = [Key(i % 3, 'abcdefgh'[i % 8]) for i in range(24)]
print(sorted(tagged), sorted(tagged, reverse=True)[:6])


# The class's method replaced in the middle of a sort: the comparisons after it use the new one.
class Swapped(Key):
    pass


seen = []


def backwards(self, other):
    seen.append('new')
    return self.n > other.n


def replacing(self, other):
    if len(seen) == 10:
        Swapped.__lt__ = backwards
    seen.append('old')
    return self.n < other.n


Swapped.__lt__ = replacing
out = sorted([Swapped(i * 7 % 40) for i in range(40)])
print(seen.count('old'), seen.count('new') > 0, [k.n for k in out][:10])
# A second class between sorts of the first: each keeps its own method.
Swapped.__lt__ = lambda self, other: self.n > other.n
print([k.n for k in sorted([Swapped(3), Swapped(1), Swapped(2)])],
      [k.n for k in sorted([Key(3), Key(1), Key(2)])],
      [k.n for k in sorted([Swapped(5), Swapped(9), Swapped(7)])])


# NotImplemented goes on with the reflected method, then raises the TypeError.
class Reflected:
    def __init__(self, n):
        self.n = n

    def __lt__(self, other):
        return NotImplemented

    def __gt__(self, other):
        return self.n > other.n


print([r.n for r in sorted([Reflected(i * 5 % 7) for i in range(7)])])


class NoAnswer:
    def __lt__(self, other):
        return NotImplemented


for values in ([NoAnswer(), NoAnswer()], [NoAnswer(), 1], [1, NoAnswer()]):
    try:
        sorted(values)
    except TypeError as e:
        print('TypeError', e)


# Only the reflected method defined: `>=` and `>` call it on the other operand.
class OnlyLe:
    def __init__(self, n):
        self.n = n

    def __le__(self, other):
        print('le', self.n, other.n)
        return self.n <= other.n


a, b = OnlyLe(1), OnlyLe(2)
print(a >= b, b >= a, a <= b)
for expression in ('a > b', 'a < b'):
    try:
        print(eval(expression))
    except TypeError as e:
        print('TypeError', e)


class LeNotImplemented:
    def __le__(self, other):
        print('asked')
        return NotImplemented


try:
    LeNotImplemented() >= LeNotImplemented()
except TypeError as e:
    print('TypeError', e)


# A method that raises stops the sort with its error; the list keeps all its items.
class Raising(Key):
    def __lt__(self, other):
        if self.n == 13 or other.n == 13:
            raise ValueError('thirteen')
        return self.n < other.n


items = [Raising(i * 11 % 20) for i in range(20)]
try:
    items.sort()
except ValueError as e:
    print('ValueError', e, sorted(k.n for k in items) == list(range(20)))


# Answers that are not bools are tested for truth; a truth test that fails stops the sort.
class Truthy(Key):
    def __lt__(self, other):
        return [self.n] if self.n < other.n else ''


print([k.n for k in sorted([Truthy(i * 3 % 10) for i in range(10)])], Truthy(1) < Truthy(2), Truthy(2) < Truthy(1))


class BadBool:
    def __bool__(self):
        raise KeyError('no truth')


class BadAnswer(Key):
    def __lt__(self, other):
        return BadBool()


try:
    sorted([BadAnswer(1), BadAnswer(2)])
except KeyError as e:
    print('KeyError', e)


class WrongBool:
    def __bool__(self):
        return 1


class WrongAnswer(Key):
    def __lt__(self, other):
        return WrongBool()


try:
    sorted([WrongAnswer(1), WrongAnswer(2)])
except TypeError as e:
    print('TypeError', e)


# Subclasses: one that overrides the method, one that only inherits it, and a mixture, whose
# reflected method of the subclass answers first.
class Base:
    def __init__(self, n):
        self.n = n

    def __lt__(self, other):
        return self.n < other.n

    def __gt__(self, other):
        return self.n > other.n


class Override(Base):
    def __lt__(self, other):
        return self.n > other.n


class Inherit(Base):
    pass


class Mirror(Base):
    def __gt__(self, other):
        print('Mirror.__gt__')
        return self.n < other.n


print([x.n for x in sorted([Override(1), Override(3), Override(2)])],
      [x.n for x in sorted([Inherit(1), Inherit(3), Inherit(2)])],
      [type(x).__name__ + str(x.n) for x in sorted([Base(2), Inherit(1), Base(3), Inherit(0)])])
print(Base(1) < Mirror(2), Mirror(1) < Base(2))


# Methods that are not plain functions of two parameters go the general way.
class Defaulted:
    def __init__(self, n):
        self.n = n

    def __lt__(self, other, flip=False):
        return (self.n > other.n) if flip else (self.n < other.n)


class Lambda:
    def __init__(self, n):
        self.n = n

    __lt__ = lambda self, other: self.n < other.n


class Starred:
    def __init__(self, n):
        self.n = n

    def __lt__(self, *rest):
        return self.n < rest[0].n


for cls in (Defaulted, Lambda, Starred):
    print(cls.__name__, [x.n for x in sorted([cls(3), cls(1), cls(2)])], cls(1) < cls(2))


# The list changed by a comparison raises its ValueError after the sort.
class Growing(Key):
    def __lt__(self, other):
        grown.append(Key(0))
        return self.n < other.n


grown = [Growing(i) for i in range(5)]
try:
    grown.sort()
except ValueError as e:
    print('ValueError', e)


# An instance's own attribute named like the method is not the method; the attributes the method
# reads are the instance's own, whatever order they were added in.
class Attrs:
    def __init__(self, n, first):
        if first:
            self.n = n
            self.m = -n
        else:
            self.m = -n
            self.n = n

    def __lt__(self, other):
        return self.n < other.n


mixed = [Attrs(i * 7 % 9, i % 2 == 0) for i in range(9)]
mixed[3].__lt__ = lambda other: True
mixed[5].extra = 1
mixed[6].n = 4.5
print([x.n for x in sorted(mixed)], [x.m for x in sorted(mixed)])
