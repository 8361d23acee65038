# golden: CPython 3.14
import typing
from typing import Annotated, Callable, Dict, List, Literal


class Same:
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


class BadHash:
    def __hash__(self):
        raise ValueError('no hash')


# Pairs of aliases: whether they are equal, and (for equal ones) whether they hash alike.
pairs = [(list[int], list[int]), (list[int], list[str]), (list[int], List[int]), (List[int], List[int]),
         (dict[str, int], dict[str, int]), (dict[str, int], dict[int, str]), (Dict[str, int], Dict[str, int]),
         (tuple[()], tuple[()]), (tuple[int, ...], tuple[int, ...]), (list[list[int]], list[list[int]]),
         (list[list[int]], list[list[str]]), (Callable[[int], str], Callable[[int], str]),
         (Callable[[int], str], Callable[[str], str]), (Annotated[int, 'a'], Annotated[int, 'a']),
         (Annotated[int, 'a'], Annotated[int, 'b']), (Literal[1, 2], Literal[2, 1]), (Literal[1, 2], Literal[1, 2, 3]),
         (Literal[1], Literal[True]), (Literal[1], Literal[1.0]), (Literal['a', b'a'], Literal[b'a', 'a']),
         (Literal[Same(1), Same(2)], Literal[Same(2), Same(1)]), (Literal[Same(1)], Literal[Same(3)]),
         (Literal[None], Literal[None]), (Literal[1], List[int]), (list[int | str], list[str | int])]
for a, b in pairs:
    equal = a == b
    print(repr(a), repr(b), equal, a != b, hash(a) == hash(b) if equal else '-')
print(list[int] == 3, 3 == list[int], list[int] == list, Literal[1] == 1)
print(len({list[int], list[int], List[int], Literal[1, 2], Literal[2, 1], Literal[1, 3]}))
print({list[int]: 'x'}[list[int]], {Literal[1, 2]: 'y'}[Literal[2, 1]])
for make in [lambda: Literal[[1]] == Literal[[1]], lambda: Literal[[1]] == Literal[[1], 2], lambda: Literal[1] == Literal[{}],
             lambda: Literal[Loud(), 1] == Literal[1, Loud()], lambda: Literal[BadHash()] == Literal[1],
             lambda: hash(Literal[BadHash()]), lambda: hash(dict[str, BadHash()]), lambda: hash(list[[1]]), lambda: list[Loud()] == list[Loud()]]:
    try:
        print(make())
    except Exception as e:
        print(type(e).__name__, e)
