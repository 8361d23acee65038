def seq(v):
    match v:
        case []:
            return 'empty'
        case [x]:
            return 'one ' + repr(x)
        case [1, 2, *rest]:
            return 'one-two then ' + repr(rest)
        case [a, *_, b] if a == b:
            return 'same ends ' + repr(a)
        case [a, *_, b]:
            return 'ends ' + repr(a) + ' ' + repr(b)


for v in [[], [7], (8,), [1, 2], [1, 2, 3, 4], (5, 6, 5), [3, 4], range(3), range(10, 0, -3), 'ab', b'xy', {1: 2}, 5, None]:
    print(repr(v), '->', seq(v))


def nested(v):
    match v:
        case [[a, b], [c, *d]]:
            return ('pairs', a, b, c, d)
        case [(1 | 2) as first, *others]:
            return ('small first', first, others)
        case [x, [y, [z]]]:
            return ('deep', x, y, z)
        case [*all_items]:
            return ('any', all_items)
        case _:
            return 'other'


for v in [[[1, 2], [3]], [[1, 2], [3, 4, 5]], [2, 9, 9], [0, [1, [2]]], [0, [1, [2, 3]]], (), 'abc']:
    print(nested(v))


def star_positions(v):
    match v:
        case [*head, 0]:
            return ('ends in zero', head)
        case [0, *tail]:
            return ('starts with zero', tail)
        case [a, b, *mid, c, d]:
            return (a, b, mid, c, d)
    return 'none'


for v in [[0], [1, 0], [0, 1], [1, 2, 3, 4], [1, 2, 3, 4, 5, 6], [1, 2, 3]]:
    print(star_positions(v))

# The subject is evaluated once.
calls = [0]


def subject():
    calls[0] += 1
    return [1, 2, 3]


match subject():
    case [1]:
        print('no')
    case [1, 2]:
        print('no')
    case [1, 2, 3]:
        print('yes', calls[0])

# Captures are bound only after the whole pattern matched.
x = 'before'
match [1, 2]:
    case [x, 3]:
        pass
print('x is still', x)
match [1, 2]:
    case [x, 2]:
        pass
print('x is now', x)

# A trailing wildcard, and a guarded one.
for v in [1, 2, 3]:
    match v:
        case 1:
            print('one')
        case _ if v == 2:
            print('guarded default')
    match v:
        case 1:
            print('one again')
        case _:
            print('default', v)

# Tuple and list subjects alike; strings are not sequences here.
match 'hello':
    case [*chars]:
        print('chars', chars)
    case str() as s:
        print('a str', s)
