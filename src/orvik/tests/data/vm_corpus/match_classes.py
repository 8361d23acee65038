# golden: CPython 3.14 (3.11 words a non-class in a class pattern "must be a type")
class Point:
    __match_args__ = ('x', 'y')

    def __init__(self, x, y):
        self.x = x
        self.y = y


class Point3(Point):
    __match_args__ = ('x', 'y', 'z')

    def __init__(self, x, y, z):
        Point.__init__(self, x, y)
        self.z = z


class Plain:
    def __init__(self):
        self.a = 1
        self.b = 2


def where(p):
    match p:
        case Point3(0, 0, 0):
            return 'origin in space'
        case Point3(x, y, z=0):
            return 'flat ' + str(x) + ',' + str(y)
        case Point(0, 0):
            return 'origin'
        case Point(x=0, y=y):
            return 'on the y axis at ' + str(y)
        case Point(x, 0):
            return 'on the x axis at ' + str(x)
        case Point(x, y) if x == y:
            return 'diagonal'
        case Point():
            return 'somewhere'
        case Plain(a=1, b=b):
            return 'plain ' + str(b)
        case int(n) | float(n):
            return 'number ' + repr(n)
        case str() | bytes():
            return 'text'
        case _:
            return 'unknown'


for p in [Point(0, 0), Point(0, 5), Point(3, 0), Point(2, 2), Point(1, 2), Point3(0, 0, 0), Point3(1, 2, 0),
          Point3(1, 2, 3), Plain(), 4, 2.5, True, 'a', b'b', None, [1]]:
    print(where(p))

# Builtin types that match themselves with one positional sub-pattern.
for v in [1, 1.5, 'x', b'y', [1], (1,), {1: 2}, {1}, True]:
    match v:
        case bool(b):
            print('bool', b)
        case int(i):
            print('int', i)
        case float(f):
            print('float', f)
        case str(s):
            print('str', s)
        case bytes(b):
            print('bytes', b)
        case list(l):
            print('list', l)
        case tuple(t):
            print('tuple', t)
        case dict(d):
            print('dict', d)
        case set(s):
            print('set', s)
        case frozenset(s):
            print('frozenset', s)

# A missing attribute is no match.
match Plain():
    case Plain(c=1):
        print('no')
    case Plain(a=a):
        print('a is', a)

# Class patterns with positional captures bound after all sub-patterns matched.
match Point(Point(1, 2), Point(3, 4)):
    case Point(Point(a, b), Point(c, d)):
        print('nested points', a, b, c, d)


def error(run):
    try:
        run()
    except TypeError as e:
        print('TypeError', e)


def too_many():
    match Point(1, 2):
        case Point(a, b, c):
            pass


def plain_positional():
    match Plain():
        case Plain(x):
            pass


def int_two():
    match 5:
        case int(a, b):
            pass


def not_a_class():
    f = len
    match 1:
        case f():
            pass


class BadArgs:
    __match_args__ = ['x']


class BadElement:
    __match_args__ = ('x', 3)

    def __init__(self):
        self.x = 1


def bad_args():
    match BadArgs():
        case BadArgs(x):
            pass


def bad_element():
    match BadElement():
        case BadElement(a, b):
            pass


def bad_element_unused():
    match BadElement():
        case BadElement(a):
            print('only the first element is checked', a)


def repeated():
    match Point(1, 2):
        case Point(x, x=1):
            pass


def no_positional_without_instance():
    match 3:
        case BadArgs(x):
            pass
        case _:
            print('not an instance: __match_args__ is not read')


for run in [too_many, plain_positional, int_two, not_a_class, bad_args, bad_element, bad_element_unused, repeated,
            no_positional_without_instance]:
    error(run)
