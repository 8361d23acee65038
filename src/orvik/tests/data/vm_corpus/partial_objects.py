# functools.partial: nesting, keywords, attributes, repr, calls inside map and sorted.
from functools import partial


def f(*args, **kwargs):
    return args, kwargs


def show(name, thunk):
    try:
        print(name, "->", thunk())
    except Exception as e:
        print(name, "->", type(e).__name__ + ":", e)


p = partial(f, 1, a=1, b=2)
show("p(2, b=3, c=4)", lambda: p(2, b=3, c=4))
show("partial(f, a=1)(a=2)", lambda: partial(f, a=1)(a=2))
show("partial(f, a=1, b=2)(b=3, a=4)", lambda: partial(f, a=1, b=2)(b=3, a=4))
show("partial(f)()", lambda: partial(f)())
show("partial(f, 1)()", lambda: partial(f, 1)())
show("partial(f, 1, 2)(3)", lambda: partial(f, 1, 2)(3))
show("partial(f, *range(5))(5, 6)", lambda: partial(f, *range(5))(5, 6))
many = partial(f, **{"k%d" % i: i for i in range(12)})
show("12 keywords merged", lambda: many(k3=30, k11=110, z=0, k0=-1))
show("12 keywords, none given", lambda: list(many()[1].items()))
nested = partial(partial(f, 1, a=1), 2, a=2)
show("nested func", lambda: nested.func is f)
show("nested args", lambda: nested.args)
show("nested keywords", lambda: nested.keywords)
show("nested call", lambda: nested(3, b=4))
show("three levels", lambda: partial(partial(partial(f, 1), 2, x=1), 3, y=2)(4))
show("args twice equal", lambda: (p.args == p.args, p.keywords == p.keywords))
show("empty args", lambda: (partial(f).args, partial(f).keywords))
show("func", lambda: p.func is f)
show("missing attribute", lambda: p.nothing)
show("hasattr func", lambda: (hasattr(p, "func"), hasattr(p, "nothing")))
show("getattr default", lambda: getattr(p, "nothing", "default"))
show("type", lambda: type(p))
show("partial()", lambda: partial())
show("partial(5)", lambda: partial(5))
show("partial(func=f)", lambda: partial(func=f))
show("partial of a builtin", lambda: partial(max, 3)(1, 7))
show("partial of a class", lambda: partial(int, base=2)("101"))
show("partial of a lambda", lambda: partial(lambda x, y=0: x * 10 + y, y=5)(2))
show("error from the callee", lambda: partial(lambda x: 1 / x)(0))
def one(x):
    return x


show("too many arguments", lambda: partial(one, 1)(2))
show("repeated argument", lambda: partial(one, 1)(x=2))
show("map", lambda: list(map(partial(pow, 2), range(6))))
show("map with keywords", lambda: list(map(partial(int, base=16), ["ff", "10", "a"])))
show("sorted key", lambda: sorted(["b", "A", "c"], key=partial(lambda suffix, s: s.lower() + suffix, "")))
show("sorted key with a bound argument", lambda: sorted([3, -1, 2, -5], key=partial(lambda e, x: x ** e, 2)))
show("filter", lambda: list(filter(partial(lambda lo, x: x > lo, 2), [1, 2, 3, 4])))
show("repr", lambda: repr(partial(max, 1, x=2)))
show("repr no args", lambda: repr(partial(min)))
show("repr nested", lambda: repr(partial(partial(max, [1]), key=len)))
show("repr partial in args", lambda: repr(partial(max, partial(min, 1))))
show("repr str keys", lambda: repr(partial(sorted, reverse=True, key=abs)))
show("str", lambda: str(partial(len, "ab")))


class Adder:
    def __init__(self, base):
        self.base = base

    def add(self, x, y=0):
        return self.base + x + y


a = Adder(10)
show("partial of a bound method", lambda: partial(a.add, 1)(y=2))
show("partial as a function's argument", lambda: (lambda g: g(5))(partial(Adder.add, a)))
calls = []


def record(tag, x):
    calls.append((tag, x))
    return x * 2


show("record in map", lambda: list(map(partial(record, "m"), [1, 2])))
show("calls", lambda: calls)
