# golden: CPython 3.14
import typing
from typing import Literal


class Same:
    # Every instance hashes alike; equality says whether the tags match.
    def __init__(self, tag):
        self.tag = tag

    def __eq__(self, other):
        return isinstance(other, Same) and self.tag == other.tag

    def __hash__(self):
        return 1

    def __repr__(self):
        return f'Same({self.tag})'


class Loud:
    def __eq__(self, other):
        raise ValueError('no comparing')

    def __hash__(self):
        return 7


class Falsy:
    def __bool__(self):
        raise ValueError('no truth')


class FalsyEq:
    def __eq__(self, other):
        return Falsy()

    def __hash__(self):
        return 3


# Flattening, de-duplication by type and value, order of first appearance, None kept.
for alias in [Literal[1], Literal[1, 2], Literal[1, 1], Literal[2, 1, 2, 1], Literal[1, True, 1.0],
              Literal[0, False, 0.0, -0.0], Literal['a', 'a', b'a', 'b'], Literal[None], Literal[None, None, 1],
              Literal[Literal[1, 2], 3], Literal[Literal[1], 1], Literal[Literal[Literal[1, 2], 3], 2, 4],
              Literal[(1, 2)], Literal[Same(1), Same(2), Same(1)]]:
    print(repr(alias), alias.__args__, alias.__origin__, alias.__parameters__)
# A tuple is one value among the arguments.
print(Literal[(1, 2), (1, 2), (2, 1)].__args__)
print([a for a in Literal[tuple(range(200)) + tuple(range(100))].__args__] == list(range(200)))
print(len(Literal[tuple(i % 7 for i in range(1000))].__args__))
big = Literal[tuple(Same(i % 5) for i in range(300))]
print(big.__args__)
for make in [lambda: Literal[Loud(), Loud()], lambda: Literal[FalsyEq(), FalsyEq()], lambda: Literal[1, 2][int],
             lambda: Literal[1].nothing, lambda: Literal[1].__foo__]:
    try:
        print(make())
    except Exception as e:
        print(type(e).__name__, e)
# One Loud value compares with nothing; it is kept.
print(Literal[Loud(), 1].__args__[1])
