from collections import defaultdict, Counter, namedtuple, deque


def mapping(v):
    match v:
        case {'kind': 'circle', 'r': r, **rest}:
            return ('circle', r, rest)
        case {'kind': kind, **rest} if not rest:
            return ('bare', kind)
        case _:
            return 'not a mapping'


d = defaultdict(list)
d['kind'] = 'circle'
d['r'] = 1
d['extra'] = 2
print(mapping(d))
match d:
    case {'r': r, **rest}:
        print(type(rest).__name__, rest, r)

c = Counter()
c['kind'] = 'line'
print(mapping(c))

Pair = namedtuple('Pair', ['left', 'right'])
for v in [Pair(1, 2), Pair(3, 3), (1, 2)]:
    match v:
        case Pair(a, b) if a == b:
            print('equal pair', a)
        case Pair(left=l):
            print('pair with left', l)
        case (a, b):
            print('plain tuple', a, b)
match Pair(5, 6):
    case [l, r]:
        print('a named tuple is a sequence', l, r)

for v in [deque([1, 2, 3]), deque(), deque([4])]:
    match v:
        case [first, *rest]:
            print('deque', first, rest)
        case []:
            print('empty deque')
