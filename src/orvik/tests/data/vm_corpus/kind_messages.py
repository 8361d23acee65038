# The error of every operation a kind does not support, for one receiver of each kind: the texts
# name the kind's type as CPython does (a named tuple's own name, 'Counter', the file and hash
# kinds' module-qualified names). Attribute assignment is in kind_setattr.py; the decimal kinds are
# in objects/tests/kind_dispatch_test.cpp (the decimal contexts outlive a program run).
import collections, csv, datetime, functools, hashlib, itertools, math, random, re
from pathlib import Path

Point = collections.namedtuple('Point', 'x y')


class C:
    def m(self):
        pass


def f():
    pass


def g(a=1):
    pass


@functools.lru_cache(maxsize=None)
def cached(n):
    return n


d = {'a': 1}
kinds = [
    ('str', lambda: 'abc'),
    ('heap str', lambda: 'abcdefghijklmnopqrstuvwxyz'),
    ('bytes', lambda: b'ab'),
    ('int', lambda: 1),
    ('big int', lambda: 2 ** 100),
    ('None', lambda: None),
    ('Ellipsis', lambda: ...),
    ('NotImplemented', lambda: NotImplemented),
    ('bool', lambda: True),
    ('float', lambda: 1.5),
    ('builtin function', lambda: print),
    ('builtin type', lambda: int),
    ('module function', lambda: math.floor),
    ('function', lambda: f),
    ('function with defaults', lambda: g),
    ('list', lambda: [1]),
    ('deque', lambda: collections.deque([1])),
    ('tuple', lambda: (1, 2)),
    ('named tuple', lambda: Point(1, 2)),
    ('dict', lambda: {'a': 1}),
    ('defaultdict', lambda: collections.defaultdict(list)),
    ('Counter', lambda: collections.Counter('ab')),
    ('dict keys', lambda: d.keys()),
    ('dict items', lambda: d.items()),
    ('dict values', lambda: d.values()),
    ('set', lambda: {1}),
    ('frozenset', lambda: frozenset({1})),
    ('range', lambda: range(3)),
    ('slice', lambda: slice(1, 2)),
    ('class', lambda: C),
    ('instance', lambda: C()),
    ('list iterator', lambda: iter([1])),
    ('deque iterator', lambda: iter(collections.deque([1]))),
    ('tuple iterator', lambda: iter((1,))),
    ('str ascii iterator', lambda: iter('abc')),
    ('str iterator', lambda: iter('\u00e9')),
    ('bytes iterator', lambda: iter(b'a')),
    ('range iterator', lambda: iter(range(3))),
    ('dict key iterator', lambda: iter(d)),
    ('dict item iterator', lambda: iter(d.items())),
    ('dict value iterator', lambda: iter(d.values())),
    ('set iterator', lambda: iter({1})),
    ('callable iterator', lambda: iter(f, 1)),
    ('map', lambda: map(abs, [1])),
    ('filter', lambda: filter(None, [1])),
    ('complex', lambda: 1j),
    ('module', lambda: math),
    ('pattern', lambda: re.compile('a')),
    ('match', lambda: re.match('a', 'a')),
    ('date', lambda: datetime.date(2020, 1, 2)),
    ('datetime', lambda: datetime.datetime(2020, 1, 2, 3, 4)),
    ('timedelta', lambda: datetime.timedelta(1)),
    ('timezone', lambda: datetime.timezone(datetime.timedelta(hours=1))),
    ('time', lambda: datetime.time(1, 2)),
    ('itertools count', lambda: itertools.count()),
    ('itertools chain', lambda: itertools.chain([1])),
    ('partial', lambda: functools.partial(f)),
    ('random', lambda: random.Random(1)),
    ('lru cache', lambda: cached),
    ('hash', lambda: hashlib.sha256()),
    ('csv reader', lambda: csv.reader(['a,b'])),
]


def show(label, action):
    try:
        r = action()
        print(' ', label, '->', type(r).__name__)
    except Exception as e:
        print(' ', label, '!', type(e).__name__ + ':', e)


def setitem(x):
    x[0] = [1]


def call_method(x):
    return x.foo([1])


for name, make in kinds:
    print(name)
    show('getitem', lambda: make()['zz'])
    show('setitem', lambda: setitem(make()))
    show('method', lambda: call_method(make()))
    show('call', lambda: make()([1]))
    show('iter', lambda: iter(make()))
    show('next', lambda: next(make()))
    show('enter', lambda: make().__enter__())
    show('exit', lambda: make().__exit__(None, None, None))

# Subscription and item assignment of the kinds that have them, with keys they refuse.
half = 1.5
show('[1][1.5]', lambda: [1][half])
show('[][0] = [1]', lambda: setitem([]))
show('(1, 2)[0] = 3', lambda: setitem((1, 2)))
show('"abc"[0] = "x"', lambda: setitem('abc'))
show('None[0] = 1', lambda: setitem(None))
show('range(3)[5]', lambda: range(3)[5])
show('re.match("a", "a")[3]', lambda: re.match('a', 'a')[3])
show('print.foo()', lambda: print.foo())
show('int.foo()', lambda: int.foo())
show('(1).foo()', lambda: (1).foo())
show('None.foo()', lambda: None.foo())
