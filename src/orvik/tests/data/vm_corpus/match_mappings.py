def mapping(v):
    match v:
        case {}:
            pass
    match v:
        case {'kind': 'point', 'x': x, 'y': y}:
            return ('point', x, y)
        case {'kind': 'circle', 'r': r, **rest}:
            return ('circle', r, rest)
        case {'kind': kind, **rest} if not rest:
            return ('bare', kind)
        case {1: one, 2: two}:
            return ('ints', one, two)
        case {**everything}:
            return ('other mapping', everything)
        case _:
            return 'not a mapping'


cases = [
    {'kind': 'point', 'x': 1, 'y': 2},
    {'kind': 'point', 'x': 1, 'y': 2, 'z': 3},
    {'kind': 'point', 'x': 1},
    {'kind': 'circle', 'r': 5, 'colour': 'red', 'width': 2},
    {'kind': 'circle', 'r': 5},
    {'kind': 'line'},
    {'kind': 'line', 'a': 1},
    {1: 'a', 2: 'b', 3: 'c'},
    {},
    [('kind', 'point')],
    'kind',
    None,
]
for v in cases:
    print(mapping(v))

# Mapping values are sub-patterns.
match {'a': [1, 2], 'b': {'c': 3}}:
    case {'a': [first, *_], 'b': {'c': c}}:
        print('nested', first, c)

# A missing key ends the lookup: nothing after it is examined.
match {'a': 1}:
    case {'b': 1, 'a': 1}:
        print('no')
    case {'a': 1}:
        print('a only')


class Keys:
    A = 'k'
    B = 'k'
    C = 'other'


match {'other': 1}:
    case {Keys.A: 1, Keys.B: 2}:
        print('unreachable')
    case {Keys.C: v}:
        print('first key missing, no error', v)

try:
    match {'k': 1, 'j': 2}:
        case {Keys.A: 1, Keys.B: 2}:
            print('unreachable')
except ValueError as e:
    print('ValueError', e)

class Numbers:
    ONE = 1
    TRUE = True


try:
    match {1: 'x', 2: 'y'}:
        case {Numbers.ONE: _, Numbers.TRUE: _}:
            print('unreachable')
except ValueError as e:
    print('ValueError', e)
