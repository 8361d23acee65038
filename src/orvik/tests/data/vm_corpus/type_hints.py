# golden: CPython 3.14
import typing
from typing import Annotated, get_type_hints, cast, assert_type

Later = int


def f(x: Annotated[int, 'meta'], y: 'Annotated[str, 1, 2]', z: list[Annotated['Later', 'm']] = None) -> Annotated[float, 'ret']:
    pass


def show(hints):
    print(sorted((name, repr(value)) for name, value in hints.items()))


# Annotated is dropped, and its metadata with it, unless include_extras asks to keep it.
show(get_type_hints(f))
show(get_type_hints(f, include_extras=True))
for flag in [False, True, 0, 1, '', 'yes', [], [0], None]:
    print(repr(flag), repr(get_type_hints(f, None, None, flag)['x']))
# Nested Annotated forms are flattened when subscribed; the metadata stays in order.
def g(a: Annotated[Annotated[int, 'inner'], 'outer'], b: dict[str, Annotated[list['Later'], 'k']], c: tuple[Annotated[int, 1], ...]):
    pass
show(get_type_hints(g))
show(get_type_hints(g, include_extras=True))
kept = get_type_hints(g, include_extras=True)['a']
print(kept.__origin__, kept.__metadata__, kept.__args__)


class C:
    a: Annotated[int, 'x']
    b: 'Annotated[list[str], "y"]'
    c: 'Later'

    def m(self, v: 'Annotated[Later, 0]') -> None:
        pass


show(get_type_hints(C))
show(get_type_hints(C, include_extras=True))
show(get_type_hints(C().m))
show(get_type_hints(C().m, include_extras=True))


class Skipped:
    __no_type_check__ = True
    a: 'Undefined'


print(get_type_hints(Skipped))


def h(p: 'T', q: 'Annotated[T, "t"]'):
    pass


show(get_type_hints(h, globalns={'T': str, 'Annotated': Annotated}))
show(get_type_hints(h, {'Annotated': Annotated}, {'T': bytes}, True))


def plain(a, b=1):
    pass


print(get_type_hints(plain), get_type_hints(len), get_type_hints(typing))
for call in [lambda: get_type_hints(5),
             lambda: get_type_hints(f, format=2), lambda: get_type_hints(5, format=2), lambda: get_type_hints(f, format='x'),
             lambda: get_type_hints(), lambda: get_type_hints(f, bad=1)]:
    try:
        print(call())
    except Exception as e:
        print(type(e).__name__, e)
show(get_type_hints(f, format=1))
show(get_type_hints(f, format=None, include_extras=True))
print(cast(int, '3'), cast(typ=str, val=4), assert_type(5, int))
