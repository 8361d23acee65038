# Exceptions keep the arguments they were made with: through the constructors, the raise sites
# of missing keys, and runs that a native operation nests (a sort key, a map).
for e in (KeyError('k'), KeyError(), KeyError(1, 2), ValueError('v'), ValueError(1, 'two', None),
          TypeError(), IndexError(3), LookupError('x'), RuntimeError(('t',)), OSError('o'),
          AttributeError('a'), ZeroDivisionError('z'), StopIteration(5), Exception([1, 2])):
    print(type(e).__name__, e.args, repr(str(e)), repr(e))

d = {}
for action in ('d["k"]', 'd.pop("k")', 'del d["k"]', 'set().remove("k")', 'd[(1, 2)]', 'd.pop(3)'):
    try:
        if action == 'd["k"]':
            d['k']
        elif action == 'd.pop("k")':
            d.pop('k')
        elif action == 'del d["k"]':
            del d['k']
        elif action == 'set().remove("k")':
            set().remove('k')
        elif action == 'd[(1, 2)]':
            d[(1, 2)]
        else:
            d.pop(3)
    except KeyError as e:
        print(action, e.args, repr(str(e)))


def key(x):
    raise KeyError(('deep', x))


try:
    sorted([2, 1], key=key)
except KeyError as e:
    print('sorted key', e.args, e)


def raise_value(x):
    raise ValueError(x, 'more')


try:
    list(map(raise_value, [7]))
except ValueError as e:
    print('map', e.args)

try:
    sum(map(raise_value, [8]))
except ValueError as e:
    print('sum', e.args)


def lookup(x):
    return {}[x]


try:
    sorted(['q'], key=lookup)
except KeyError as e:
    print('nested missing key', e.args)

try:
    try:
        sorted([1, 2], key=key)
    except KeyError as inner:
        raise ValueError('outer') from inner
except ValueError as e:
    print('cause', e.args, e.__cause__.args)

first = None
try:
    sorted([1], key=key)
except KeyError as e:
    first = e
try:
    raise first
except KeyError as e:
    print('again', e is first, e.args)

for i in range(40):
    try:
        sorted([i], key=key)
    except KeyError as e:
        if e.args != (('deep', i),):
            print('lost', i, e.args)
print('forty kept')
