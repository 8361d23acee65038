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


# Long merges (the merge loops read ahead of the comparison they make) over instances whose
# attribute tables differ: none at all, one, many (past the size that keeps an index), and
# attributes added and rewritten by the method while it reads them.
class Bare:
    order = 0

    def __lt__(self, other):
        return id(self) < id(other) and False


bare = [Bare() for _ in range(300)]
print(sorted(bare) == bare)


class Wide:
    def __init__(self, n):
        for k in range(12):
            setattr(self, 'a%d' % k, n * k)

    def __lt__(self, other):
        return self.a11 < other.a11 or (self.a11 == other.a11 and self.a3 < other.a3)


wide = sorted([Wide(i * 37 % 101) for i in range(400)])
print([w.a1 for w in wide[:12]], [w.a1 for w in wide[-3:]])


class Churn:
    def __init__(self, n):
        self.n = n
        self.pad = n

    def __lt__(self, other):
        v = self.n
        setattr(self, 'later%d' % (v % 3), v)
        self.n = v
        setattr(other, 'n', getattr(other, 'n'))
        return self.n < other.n


churned = sorted([Churn(i * 53 % 211) for i in range(211)])
print([c.n for c in churned[:10]], all(c.pad == c.n for c in churned), getattr(churned[-1], 'later1', None))


# `__class__` assigned by the method in the middle of a long sort: the comparisons after it use
# the new class's method.
class Up:
    count = 0

    def __init__(self, n):
        self.n = n

    def __lt__(self, other):
        Up.count += 1
        if Up.count == 500:
            for x in pending:
                x.__class__ = Down
        return self.n < other.n


class Down(Up):
    def __lt__(self, other):
        return self.n > other.n


pending = [Up(i * 71 % 257) for i in range(257)]
switched = sorted(pending)
print(Up.count >= 500, sorted({type(x).__name__ for x in switched}), [x.n for x in switched[:6]])


# Instances mixed with ints in one long list: the instance's method answers both orders.
class Num:
    def __init__(self, n):
        self.n = n

    def __lt__(self, other):
        return self.n < (other.n if isinstance(other, Num) else other)

    def __gt__(self, other):
        return self.n > (other.n if isinstance(other, Num) else other)

    def __repr__(self):
        return 'N%d' % self.n


blend = [Num(i * 13 % 97) if i % 3 else i * 13 % 97 + 0.5 for i in range(200)]
out = sorted(blend)
print(out[:8], out[-4:])


# A sort inside the method (nested native calls of compiled functions), and min and max.
class Nested:
    def __init__(self, n):
        self.n = n

    def __lt__(self, other):
        inner = sorted([Key(self.n), Key(other.n), Key(3)])
        return inner[0].n == self.n and self.n != other.n


deep = sorted([Nested(i * 5 % 17) for i in range(17)])
print([x.n for x in deep], min(deep).n, max(deep).n)


# Methods whose return leaves the loop's plain road: from inside a handler or a `finally`, after
# a Python call of their own (which returns to them inside the nested run), and with more
# locals than the two arguments.
def major_of(v):
    return v.n // 10


class Handled(Key):
    def __lt__(self, other):
        try:
            if self.n % 7 == 0:
                raise KeyError(self.n)
            return self.n < other.n
        except KeyError:
            return major_of(self) < major_of(other) or (major_of(self) == major_of(other) and self.n < other.n)


class Finally(Key):
    calls = 0

    def __lt__(self, other):
        try:
            a, b, c = self.n, other.n, major_of(self)
            return a < b
        finally:
            Finally.calls += 1


print([k.n for k in sorted([Handled(i * 17 % 41) for i in range(41)])],
      [k.n for k in sorted([Finally(i * 19 % 43) for i in range(43)])], Finally.calls > 42)


# A method that recurses without end stops at the recursion limit; the sort reports it and the
# next sort of the same class runs as before.
class Endless(Key):
    def __lt__(self, other):
        if self.n == other.n + 1:
            return self < other
        return self.n < other.n


try:
    sorted([Endless(i % 9) for i in range(30)])
except RecursionError as e:
    print('RecursionError', 'recursion' in str(e))
print([k.n for k in sorted([Endless(n) for n in (8, 2, 6, 4, 0)])])


# A coroutine function as the method: the call answers a coroutine object, which is true,
# without running the body.
class Later(Key):
    async def __lt__(self, other):
        return self.n < other.n


later = Later(1) < Later(2)
print(type(later).__name__, bool(later))


# A method with a default and one taking only `*args`, called by the operators and the sort.
class Defaults:
    def __init__(self, n):
        self.n = n

    def __lt__(self, other, scale=1, *more):
        return self.n * scale < other.n * scale


class Args:
    def __init__(self, n):
        self.n = n

    def __lt__(*both):
        return both[0].n < both[1].n


print([d.n for d in sorted([Defaults(i * 5 % 12) for i in range(12)])], Defaults(2) < Defaults(3),
      [a.n for a in sorted([Args(i * 7 % 13) for i in range(13)], reverse=True)], Args(4) < Args(1))


# A method whose other locals start unbound in every call: a local bound in one comparison is not
# seen by the next, whose read of it raises.
class Unbound(Key):
    def __lt__(self, other):
        if self.n == 5:
            t = self.n
        if other.n == 5:
            return t < other.n
        return self.n < other.n


try:
    sorted([Unbound(n) for n in (3, 5, 1, 4, 2, 6, 0)])
except UnboundLocalError as e:
    print('UnboundLocalError', 't' in str(e))
print([k.n for k in sorted([Unbound(n) for n in (3, 1, 4, 2, 6, 0)])])


# Sorts run while an exception is being handled, and inside a method that handles one: the
# comparisons' frames return on their plain road above the handled exceptions and leave them.
def sorted_in_handler(cls, n):
    try:
        raise KeyError('outer')
    except KeyError as outer:
        out = [k.n for k in sorted([cls(i * 17 % n) for i in range(n)])]
        try:
            raise ValueError('inner')
        except ValueError:
            inner = [k.n for k in sorted([cls(i * 5 % 11) for i in range(11)], reverse=True)]
        return out[:8], inner[:5], repr(outer)


print(sorted_in_handler(Key, 41), sorted_in_handler(Handled, 41))


class Nesting(Key):
    def __lt__(self, other):
        try:
            raise KeyError(self.n)
        except KeyError:
            return [k.n for k in sorted([Key(self.n), Key(other.n)])][0] == self.n and self.n != other.n


print([k.n for k in sorted([Nesting(i * 3 % 19) for i in range(19)])])


# Comparisons whose tests jump on a false and on a true answer, and ones that end the method.
class Jumps(Key):
    def __lt__(self, other):
        if not self.n != other.n:
            return False
        while self.n < other.n or self.n > 100:
            return True
        return self.n <= other.n and self.n >= other.n


print([k.n for k in sorted([Jumps(i * 29 % 61) for i in range(61)])][:12])
