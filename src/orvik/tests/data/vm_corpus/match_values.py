import_free = True


class Colour:
    RED = 1
    GREEN = 2


def value(v):
    match v:
        case 0:
            return 'zero'
        case 1.5:
            return 'one and a half'
        case -3:
            return 'minus three'
        case 'text':
            return 'the text'
        case b'raw':
            return 'raw bytes'
        case None:
            return 'none'
        case True:
            return 'true'
        case False:
            return 'false'
        case Colour.RED:
            return 'red'
        case Colour.GREEN | 7 | 8:
            return 'green or seven or eight'
        case x:
            return 'captured ' + repr(x)


for v in [0, 0.0, 1.5, -3, 'text', b'raw', None, True, False, 1, 2, 7, 8, 'other', 1.0]:
    print(repr(v), value(v))

# or-patterns bind the same names from either alternative, in either order.
for v in [[1], [2, 1], [1, 2], (3, 4), [5, 6, 7]]:
    match v:
        case [x] | [_, x] if x == 1:
            print('x from either', x)
        case [x, y] | [y, x, _]:
            print('x and y', x, y)
        case _:
            print('neither')

for v in [(1, 'a'), ('b', 2)]:
    match v:
        case (int(n), str(s)) | (str(s), int(n)):
            print('n', n, 's', s)

# as-patterns.
match [1, [2, 3]]:
    case [1 as one, [_, _] as pair] as whole:
        print(one, pair, whole)

# The wildcard never binds.
_ = 'kept'
match 5:
    case _:
        pass
print(_)

# Guards see the captured names; a failed guard tries the next case.
for v in range(5):
    match v:
        case n if n % 2 == 0 and n > 0:
            print(n, 'even positive')
        case n if n % 2:
            print(n, 'odd')
        case n:
            print(n, 'zero')

# A body that returns, and match inside loops with break and continue.
def first_pair(items):
    for item in items:
        match item:
            case (a, b):
                return a + b
            case 'skip':
                continue
            case 'stop':
                break
    return 'no pair'


print(first_pair(['skip', 1, (2, 3)]), first_pair(['stop', (1, 1)]), first_pair([]))

# The guard raises.
try:
    match 1:
        case x if 1 / 0:
            pass
except ZeroDivisionError as e:
    print('guard raised', e)

# An exception in a value comparison propagates.
class Loud:
    def __eq__(self, other):
        raise ValueError('compared')


try:
    match Loud():
        case 1:
            pass
except ValueError as e:
    print('ValueError', e)
