# golden: CPython 3.14
import typing
from typing import Annotated, Callable, ClassVar, Final, List, Dict, Tuple

# Subscription keeps the arguments as given; None becomes NoneType only in typing's forms.
for alias in [list[int], dict[str, list[int]], tuple[int, ...], tuple[()], list[None], List[int], Dict[str, int],
              Tuple[()], List[None], typing.Type[int], Callable[[int, str], bool], Callable[[], int], Callable[..., int],
              Callable[[None], None], ClassVar[int], Final[str], Annotated[int, 'meta'],
              Annotated[Annotated[int, 'a'], 'b'], Annotated[None, 1], Annotated[int, None], list[1, 2]]:
    print(repr(alias), alias.__args__, alias.__parameters__)
for alias in [list[int], dict[str, int], List[int], Dict[str, int], typing.FrozenSet[int], typing.Set[int],
              Tuple[int], typing.Type[int], ClassVar[int], Final[int], Annotated[str, 'meta']]:
    print(repr(alias), alias.__origin__)
print(Annotated[int, 'm', 2].__metadata__, Annotated[Annotated[int, 'a'], 'b'].__metadata__)
t = (int, str)
print(dict[t].__args__ is t, typing.Dict[t].__args__ is t, dict[t].__args__ == typing.Dict[t].__args__)
for make in [lambda: Annotated[int], lambda: Annotated[(int,)], lambda: Callable[int], lambda: Callable[[int], str, bool],
             lambda: ClassVar[int, str], lambda: Final[()], lambda: int[str], lambda: ValueError[int], lambda: typing.Any[int],
             lambda: typing.Generic[int], lambda: typing.Protocol[int], lambda: list[int][str], lambda: List[int][str],
             lambda: ClassVar[int].__foo__, lambda: Final[int].nothing]:
    try:
        print(make())
    except TypeError as e:
        print('TypeError', e)
    except AttributeError as e:
        print('AttributeError', e)
