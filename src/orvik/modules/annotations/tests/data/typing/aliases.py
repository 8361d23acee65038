# Generic aliases and unions: their attributes, equality, hashes, calls and method calls, and the
# errors of the forms that take no arguments or cannot be made.
import typing
from typing import Annotated, Callable, ClassVar, Final, List, Dict, Literal, Optional, Union


def show(f):
    try:
        print(repr(f()))
    except Exception as e:
        print(f"{type(e).__name__}: {e}")


for alias in [list[int], dict[str, int], tuple[int, ...], List[int], Dict[str, list[int]],
              Annotated[int, "meta", 2], ClassVar[int], Final[str],
              Literal[1, "a", None]]:
    print(alias, alias.__args__, alias.__origin__, alias.__parameters__)
print(Annotated[int, "meta", 2].__metadata__)
show(lambda: list[int].__metadata__)

# Literal flattening, de-duplication and order-free equality.
print(Literal[1, Literal[2, 3], 1].__args__)
print(Literal[1, 2] == Literal[2, 1], hash(Literal[1, 2]) == hash(Literal[2, 1]))
print(Literal[1] == Literal[True], Literal[1, 2] == Literal[1, 3])
print(list[int] == List[int], list[int] == list[int], hash(list[int]) == hash(list[int]))

# Unions: flattening, None as NoneType, de-duplication.
print(Union[int, int], Optional[None], Union[int, str] == Union[str, int])
print(int | None, Optional[int], Union[int, Union[str, float]], (int | str).__args__)
print(hash(int | str) == hash(str | int))
show(lambda: int | 3)

# The errors of subscription.
show(lambda: Optional[int, str])
show(lambda: Union[()])
show(lambda: typing.Any[int])
show(lambda: list[int][str])
show(lambda: Annotated[int])
show(lambda: Annotated[(int,)])
show(lambda: Callable[[int], str, bool])
show(lambda: ClassVar[int, str])
show(lambda: Final[()])
show(lambda: typing.Generic[int])
show(lambda: int[str])
show(lambda: ValueError[int])

# Calls: a builtin origin is called, an Annotated alias calls its type, other forms refuse.
show(lambda: list[int]([1, 2]))
show(lambda: dict[str, int](a=1))
show(lambda: Annotated[int, "x"]("5"))
show(lambda: List[int]())
show(lambda: Dict[str, int]())
show(lambda: typing.Callable[[], int]())
show(lambda: typing.Mapping[str, int]())
show(lambda: typing.Sequence[int]())
show(lambda: typing.Iterator[int]())

# Method calls go to the origin; the own attributes are called as they are read.
show(lambda: dict[str, int].fromkeys([1, 2]))
show(lambda: Dict[str, int].fromkeys([3]))
show(lambda: List[int].__origin__([1]))
show(lambda: Callable[[], int].foo)

# assert_never
show(lambda: typing.assert_never(3))
