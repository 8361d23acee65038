# golden: CPython 3.14
from collections import namedtuple
from functools import partial


def show(label, f):
    try:
        print(label, f())
    except Exception as e:
        print(label, type(e).__name__, e)


P = namedtuple("P", "x y")
p = P(1, 2)
print(p, p.x, p.y, p[0], p[-1], p[:1], len(p), list(p), p._fields, p.__match_args__)
print(P._fields, P.__doc__, P.__name__, P.__module__, P._field_defaults)
print(P(x=3, y=4), P(5, y=6), P._make([7, 8]), p._make((9, 10)), p._asdict(), p._replace(y=20), p._replace())
print(p == (1, 2), p == P(1, 2), p < (1, 3), (1, 2) <= p, p + (3,), (0,) + p, p * 2, hash(p) == hash((1, 2)))
print(p.count(1), p.index(2), p.index(2, -1), 2 in p, 5 in p, p.__getnewargs__())
show("make short", lambda: P._make([1]))
show("make long", lambda: P._make([1, 2, 3]))
show("replace unknown", lambda: p._replace(z=3))
show("missing attribute", lambda: p.z)
show("index none", lambda: p.index(1, None))
show("class missing attribute", lambda: P.missing)

Point = namedtuple("Point", ["x", "y"], defaults=[0])
print(Point(1), Point._field_defaults, Point.__doc__)
show("missing", lambda: Point())
show("too many", lambda: Point(1, 2, 3))
show("too many without defaults", lambda: P(1, 2, 3))
show("multiple", lambda: Point(1, x=2))
show("unexpected", lambda: Point(1, z=2))
show("missing two", lambda: P())
T = namedtuple("T", "a b c", defaults=(1, 2))
print(T(0), T._field_defaults, T(0, c=5))
One = namedtuple("One", "x")
print(One.__doc__, One(1), One._fields)
Empty = namedtuple("Empty", "")
print(Empty.__doc__, Empty(), Empty._fields)
print(namedtuple("R", "x _y class x", rename=True)._fields, namedtuple("S", "a, b  c")._fields)
print(namedtuple("Q", ("a", "b"), module="mod").__module__, namedtuple("N", ["a", 1], rename=True)._fields)
for args in (("1P", "x"), ("P", "x 1y"), ("P", "x x"), ("P", "_x"), ("P", "class"), ("def", "x")):
    show("bad " + repr(args), lambda: namedtuple(*args))
show("defaults", lambda: namedtuple("P", "x", defaults=[1, 2]))
show("field names", lambda: namedtuple("P", 5))

make = partial(P, 1)
print(make(2), make(y=3))
pts = [P(2, 1), P(1, 2), P(1, 1)]
print(sorted(pts), max(pts), {P(1, 2): "a"}[(1, 2)])
x, y = P(3, 4)
print(x, y)
match P(1, 2):
    case P(x=1, y=b):
        print("matched", b)

# The class is callable wherever a callable is asked for.
from functools import lru_cache
cached = lru_cache(P)
print(cached(1, 2), cached(1, 2) is cached(1, 2), cached.cache_info())
print(list(map(P, [1, 2], [3, 4])), partial(P, y=5)(1), sorted([(2, 1), (1, 2)], key=lambda t: P(*t)))
