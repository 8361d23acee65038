# golden: CPython 3.14
from __future__ import annotations


class Point:
    x: int
    y: list[int] = []


class Plain:
    pass


def f(a: int, *rest: tuple[int, ...], b: Point | None = None) -> dict[str, Point]:
    pass


print(Point.__annotations__, Point.__annotate__)
print(Point.__annotations__ is Point.__annotations__, Plain.__annotations__)
print(f.__annotations__)
print(f.__annotate__(1) == f.__annotations__)
