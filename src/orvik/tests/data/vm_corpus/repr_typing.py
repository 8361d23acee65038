# golden: CPython 3.14
# Reprs of aliases, unions and forward references; while annotations are evaluated for the
# FORWARDREF format, the references the evaluation makes are their bare text. (Classes in aliases
# are their bare names here, and builtin functions their reprs: no lines show them.)
import collections
import typing
from annotationlib import ForwardRef, Format, get_annotations


class Foo:
    pass


for v in (list[int], dict[str, list[int]], tuple[int, ...], tuple[()], collections.deque[int],
          collections.defaultdict[str, int], frozenset[bytes],
          typing.Callable[[int, str], bool], typing.Callable[[], int], typing.Callable[..., int],
          typing.Callable[[list[int]], dict[str, bytes]], int | str | None, list[int] | None,
          list[int | None], typing.Optional[int], typing.Union[int, str], typing.Annotated[int, "meta"],
          typing.Literal["a", 1, None], typing.ClassVar[int], typing.Final[list[str]], list[...],
          tuple[tuple[int, ...], ...]):
    print(repr(v), str(v), f"{v}", [v])

print(ForwardRef("X"), repr(ForwardRef("X", module="m")), ForwardRef("X", is_class=True), ForwardRef("it's"))
print(ForwardRef("X", module="m", is_class=True, owner=Foo), [ForwardRef("a | b")], list[ForwardRef("Y")])


# An annotation that asks for a repr while it is evaluated for the FORWARDREF format: the names
# it cannot resolve are references of the evaluation, written as their text.
def f(a: repr(list[Undefined]), b: repr(dict[str, Undefined]), c: repr(Undefined | None), d: repr(Undefined),
      e: repr([Undefined, (Nope,)]), g: repr(typing.Callable[[Undefined], int]), h: repr({"k": Undefined})):
    pass


for name, v in get_annotations(f, format=Format.FORWARDREF).items():
    print(name, repr(v))
