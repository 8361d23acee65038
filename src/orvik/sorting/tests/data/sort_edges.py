# The orders and errors of sorting at its edges.
print(sorted([3, 1.5, True, 2]))
print(sorted([1, True, 1.0]), sorted([0.0, -0.0, 0, False]))
print(sorted([2, 2.0]), sorted([2.0, 2]))
print(sorted([9007199254740993, 9007199254740992.0]))
print(sorted([float('inf'), 9223372036854775807, -float('inf')]))
print(sorted([1e19, 9223372036854775807, -1e19, -9223372036854775808]))
print(sorted([2.5, 2, 3]), sorted([-2.5, -2, -3]))
print(sorted([1, True, 0], reverse=True))
print(sorted(['', 'b', 'ab', 'a', 'Z', 'é', 'z']))
nan = float('nan')
print(len(sorted([1, nan, 0])), sorted([1, nan, 0]).count(0))
print(sorted([3, 1, 2], key=None), sorted([3, 1, 2], reverse=1))
print(sorted({3: 'a', 1: 'b'}), sorted('hello'), sorted((5, 4)), sorted({2, 1}))

calls = []


def key(x):
    calls.append(x)
    if len(calls) == 3:
        raise ValueError('third')
    return x


items = [5, 4, 3, 2, 1]
try:
    items.sort(key=key)
except ValueError as e:
    print('key raised', e, calls, items)

for bad in (['b', 'a', 1], [1, 'a'], [(1, 'a'), (1, 2)], [[1], (1,)]):
    try:
        sorted(bad)
    except TypeError as e:
        print('TypeError', e)

mixed = ['b', 'a', 1]
try:
    mixed.sort()
except TypeError:
    print('left as it was', mixed)

big = list(range(100, 0, -1)) + ['x']
try:
    big.sort()
except TypeError as e:
    print('index path', e, len(big), sorted(v for v in big if v != 'x') == list(range(1, 101)))

try:
    sorted([1, 2], 3)
except TypeError as e:
    print(e)
try:
    [1].sort(cmp=1)
except TypeError as e:
    print(e)
try:
    [1].sort(1)
except TypeError as e:
    print(e)


class Version:
    def __init__(self, n):
        self.n = n

    def __lt__(self, other):
        return self.n < other.n

    def __repr__(self):
        return 'V%d' % self.n


vs = [Version(3), Version(1), Version(2), Version(1)]
print(sorted(vs), sorted(vs, reverse=True))
print(sorted([(1, Version(2)), (1, Version(1)), (0, Version(5))]))
print(max(vs), min(vs))


class Boom:
    def __lt__(self, other):
        raise KeyError('lt')


try:
    sorted([Boom(), Boom()])
except KeyError as e:
    print('comparison raised', e.args)

l = [3, 1, 2]


def grow(x):
    l.append(x)
    return x


try:
    l.sort(key=grow)
except ValueError as e:
    print(e, l)

import statistics
print(statistics.median([5, 1, 4, 2, 3]), statistics.median_low([4.5, 1, 3, 2]))
print(sorted([1, 2], reverse='x'), sorted([2, 1], reverse=None), sorted([1, 2], reverse=[0]))
