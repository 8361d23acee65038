# golden: CPython 3.14
import typing
from typing import Optional, Union


class Node:
    pass


class Loud:
    def __eq__(self, other):
        raise ValueError('no comparing')

    def __hash__(self):
        return 7


class Plain:
    def __hash__(self):
        return 11


# How unions are built: flattening, None as NoneType, duplicates dropped, a single member itself.
for u in [int | str, int | None, None | int, int | str | float, int | int, str | int | str, Optional[int],
          Optional[None], Optional[int | None], Union[int, str], Union[int], Union[None], Union[int, int],
          Union[int | str, float], Union[1, 2], Union[1, 1.0, True], (int | str) | 3, 3 | (int | str),
          list[int] | None, typing.List[int] | dict[str, int], int | typing.Any,
          Union[int, Union[str, Union[float, None]]], ValueError | KeyError, (int | str) | (str | bytes)]:
    print(repr(u), type(u) is Union, getattr(u, '__args__', None))
# A class of the program is a member like a builtin one.
for u in [Node | None, None | Node, Union[Node, Node, int], Optional[Node]]:
    print(u.__args__, u == (Node | None), hash(u) == hash(Node | None))
a, b = int | str, Union[str, int]
print(a == b, hash(a) == hash(b), a == (int | str | float), a == int, (int | None) == Optional[int])
print((int | str).__origin__, (int | str).__parameters__, (int | str).__origin__ is Union)
print(len({int | str, str | int, Union[int, str], int | float}))
print(isinstance(3, int | str), isinstance(None, Optional[int]), isinstance(2.0, int | str))
for make in [lambda: None | None, lambda: int | 3, lambda: 3 | int, lambda: 'a' | None, lambda: Union[()],
             lambda: Optional[int, str], lambda: Optional[()], lambda: Union(int), lambda: (int | str)[int],
             lambda: (int | None).nothing, lambda: Loud() | (int | str) | Loud(), lambda: Union[Loud(), Loud()],
             lambda: (int | Plain()) == (int | Plain()), lambda: len({Union[int, Plain()]}),
             lambda: Union[int, [1]] == Union[[1], int]]:
    try:
        print(make())
    except Exception as e:
        print(type(e).__name__, e)
