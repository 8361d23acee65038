# golden: CPython 3.14
class Point:
    x: int
    y: "float" = 0.0
    label = "p"


class Empty:
    pass


class Child(Point):
    z: list


Alias = int


class ClassScope:
    T = str
    a: T
    b: Alias
    c: "T"


def f(a: int, b: "str" = "x", *rest: float, **kw: dict) -> Point:
    pass


def g(a, b=1):
    pass


def outer():
    def inner(q: Alias) -> None:
        pass
    return inner


print(Point.__annotations__)
print(Point.__annotations__ is Point.__annotations__, Point().label, Point.y)
print(Empty.__annotations__, Child.__annotations__)
print(ClassScope.__annotations__)
print(Point.__annotate__(1))
print(Empty.__annotate__, Child.__annotate__(1))
print(f.__annotate__(1))
print(f.__annotate__(1) == f.__annotations__, f.__annotate__(2) == f.__annotations__)
annotate = f.__annotate__
print(annotate(1)["return"] is Point)
print(g.__annotate__, g.__annotations__)
print(outer().__annotate__(1), outer().__annotations__)
namespace = {"q": float}
exec("def h(p: q) -> q:\n    pass", namespace)
print(namespace["h"].__annotations__, namespace["h"].__annotate__(1))
for format in (3, 4):
    for owner in (f, Point):
        try:
            owner.__annotate__(format)
        except NotImplementedError as e:
            print(format, type(e).__name__, str(e) == "")
f.__annotate__(3)
