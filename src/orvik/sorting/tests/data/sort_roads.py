# Short strs held in their values, mixed with longer ones, and instances ordered by compiled
# methods of their class: the native roads of sorting and ordering against the general ones.
words = ['', 'a', 'ab', 'a\x00', 'a\x00b', 'abc', 'b', 'é', 'éa', 'z' * 15, 'z' * 14, 'z' * 16, 'zz' * 9,
         '\x7f', 'ÿ', 'Ā', '中文', '中', '\U0001F600', 'k1', 'k10', 'k9', 'K', ' ', 'a' * 15 + 'b', 'a' * 14 + 'b']
pairs = [x + y for x in words for y in words[::5]]
print(sorted(pairs) == sorted(pairs, key=lambda s: [ord(c) for c in s]))
print(sorted(words))
print(sorted(words, reverse=True))
print(sorted(w[:1] for w in words))
short = [w for w in pairs if len(w) < 8]
print(sorted(short)[:12], sorted(short, reverse=True)[:6])
# Equal short keys keep the order of their items, ascending and descending.
print(sorted(words, key=lambda w: w[:1]))
print(sorted(words, key=lambda w: w[:1], reverse=True))
print(sorted(['k%d' % (i * 7919 % 1000) for i in range(40)]))
# Longer strs sharing a long start: the bytes after it decide, shorter ones and NULs first, ties
# past eight further bytes read on.
base = 'a shared start of the texts, then '
tails = ['', '\x00', '\x00\x00', '1', '10', '2', '12345678', '123456789', '12345678\x00', '123456780', 'é', '中文',
         '1234567\x00', 'abcdefghij', 'abcdefghik', 'abcdefgh', 'Z' * 30]
longs = [base + t for t in tails] + [base[:-1], 'b' + base]
print([s[len(base) - 1:] for s in sorted(longs)])
print([s[len(base) - 1:] for s in sorted(longs, reverse=True)])
print(sorted(longs) == sorted(longs, key=lambda s: [ord(c) for c in s]))
shared = longs[:-1]
print([s[len(base) - 1:] for s in sorted(shared)] == [s[len(base) - 1:] for s in sorted(longs)][:-1])
print(sorted(shared, reverse=True) == sorted(shared, key=lambda s: [ord(c) for c in s], reverse=True))
print([t for t in sorted([base + t for t in tails] * 2, key=lambda s: s[:len(base) + 3])][:6] == [base + t for t in ('', '', '\x00', '\x00', '\x00\x00', '\x00\x00')])


class Num:
    def __init__(self, n):
        self.n = n


class V(Num):
    def __lt__(self, other):
        return self.n < other.n

    def __repr__(self):
        return 'V%d' % self.n


vs = [V(i * 37 % 11) for i in range(11)]
print(sorted(vs), sorted(vs, reverse=True), min(vs), max(vs))
a, b = V(1), V(2)
print(a < b, b < a, a > b, b > a)
# The method found on the class follows changes to the class, never the instance's own attribute.
a.__lt__ = lambda other: 'own'
V.__lt__ = lambda self, other: self.n > other.n
print(a < b, b < a, sorted(vs)[:3])
V.__lt__ = lambda self, other: NotImplemented
try:
    a < b
except TypeError as e:
    print('TypeError', e)
V.__gt__ = lambda self, other: 'reflected %d %d' % (self.n, other.n)
print(a < b)


class Odd(Num):
    def __lt__(self, other):
        if self.n == other.n:
            return NotImplemented
        return [1] if self.n < other.n else []

    def __gt__(self, other):
        return 'gt from %d' % self.n


x, y, z = Odd(1), Odd(1), Odd(2)
print(x < z, z < x, x < y)
print(sorted([Odd(3), Odd(1), Odd(2)], key=None)[0].n)


class NoAnswer:
    def __lt__(self, other):
        return NotImplemented


try:
    sorted([NoAnswer(), NoAnswer()])
except TypeError as e:
    print('TypeError', e)


class Raises(Num):
    def __lt__(self, other):
        if self.n == 3 or other.n == 3:
            raise ValueError('no order for 3')
        return self.n < other.n


items = [Raises(n) for n in (5, 1, 3, 2)]
try:
    items.sort()
except ValueError as e:
    print('ValueError', e, sorted(r.n for r in items))


class Defaults(Num):
    def __lt__(self, other, flip=False):
        return (self.n < other.n) != flip

    def __le__(self, other, *rest):
        return self.n <= other.n


print([d.n for d in sorted([Defaults(2), Defaults(0), Defaults(1)])], Defaults(1) <= Defaults(1))


class Base(Num):
    def __lt__(self, other):
        return self.n < other.n


class Derived(Base):
    def __gt__(self, other):
        return 'derived first'


print(Base(1) < Derived(2), Derived(1) < Base(2), Derived(1) < Derived(2))
print([v.n for v in sorted([Derived(3), Base(1), Derived(2), Base(0)])])


class Deep:
    def __init__(self, inner):
        self.inner = inner

    def __lt__(self, other):
        return self.inner < other.inner


def nest(n):
    v = 0
    for _ in range(n):
        v = Deep(v)
    return v


print(nest(10) < nest(10), nest(3) < nest(3), Deep(1) < Deep(2))

print('k%d' % 5, 'k%d' % -12, '%d' % 0, 'x%iy' % 7, '%d' % 2 ** 70, '%d%%' % 3, 'a%d' % True)
print('%5d|' % 42, '%-4d|' % 42, '%+d' % 42, '%d' % (5,), '%d' % 5.75, '%d-%s' % (1, 'b'), ('%d' + 'x' * 120) % 9)
try:
    'k%d' % 'text'
except TypeError as e:
    print('TypeError', e)
try:
    'k%d %d' % 1
except TypeError as e:
    print('TypeError', e)
