# golden: CPython 3.14
from typing import get_type_hints

Later = int


def f(x: int, y: 'str', z: 'Later' = 0) -> None:
    pass


class C:
    a: int
    b: 'Later'
    c: None

    def m(self, v: 'Later') -> 'str':
        pass


class Skipped:
    __no_type_check__ = True
    a: 'Undefined'


class NotSkipped:
    __no_type_check__ = 0
    b: 'Later'


def h(p: 'T', q: 'U'):
    pass


def show(hints):
    print(sorted((name, repr(value)) for name, value in hints.items()))


show(get_type_hints(f))
show(get_type_hints(C))
show(get_type_hints(C().m))
show(get_type_hints(C.m))
print(get_type_hints(Skipped), get_type_hints(NotSkipped))
show(get_type_hints(h, globalns={'T': str}, localns={'U': bytes}))
show(get_type_hints(h, {'T': str, 'U': int}, {'U': bytes}))
print(get_type_hints(lambda a: a), get_type_hints(len))
for bad in [5, 'text', None]:
    try:
        get_type_hints(bad)
    except TypeError as e:
        print(type(e).__name__, e)
