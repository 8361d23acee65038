# golden: CPython 3.14
# Attribute assignment on the kinds that have no attributes of their own to set: the value is
# released and AttributeError names the kind's type, in the wording of CPython 3.13 on.
import collections, datetime, itertools, math, re
from pathlib import Path

Point = collections.namedtuple('Point', 'x y')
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
    ('module function', lambda: math.floor),
    ('list', lambda: [1]),
    ('deque', lambda: collections.deque([1])),
    ('tuple', lambda: (1, 2)),
    ('named tuple', lambda: Point(1, 2)),
    ('dict', lambda: {'a': 1}),
    ('defaultdict', lambda: collections.defaultdict(list)),
    ('dict keys', lambda: d.keys()),
    ('dict values', lambda: d.values()),
    ('set', lambda: {1}),
    ('frozenset', lambda: frozenset({1})),
    ('range', lambda: range(3)),
    ('slice', lambda: slice(1, 2)),
    ('list iterator', lambda: iter([1])),
    ('str ascii iterator', lambda: iter('abc')),
    ('str iterator', lambda: iter('\u00e9')),
    ('range iterator', lambda: iter(range(3))),
    ('dict item iterator', lambda: iter(d.items())),
    ('map', lambda: map(abs, [1])),
    ('complex', lambda: 1j),
    ('path', lambda: Path('a/b')),
    ('pattern', lambda: re.compile('a')),
    ('match', lambda: re.match('a', 'a')),
    ('date', lambda: datetime.date(2020, 1, 2)),
    ('timedelta', lambda: datetime.timedelta(1)),
    ('itertools count', lambda: itertools.count()),
]

for name, make in kinds:
    try:
        make().foo = [1]
        print(name, 'set')
    except AttributeError as e:
        print(name, '!', e)
