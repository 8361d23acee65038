# Lazy annotations: a class computes its annotations once and keeps them; functions read names of
# the functions they are defined in; the FORWARDREF and STRING formats build texts for names that
# are not defined.
import annotationlib
from annotationlib import ForwardRef, Format, get_annotations


def show(f):
    try:
        print(repr(f()))
    except Exception as e:
        print(f"{type(e).__name__}: {e}")


calls = []


def note(value):
    calls.append(value)
    return value


class C:
    x: note(int)
    y: note(str)


print(C.__annotations__, C.__annotations__ is C.__annotations__, calls)


class Empty:
    pass


print(Empty.__annotations__, Empty.__annotations__ is Empty.__annotations__)


def plain(a, b=1):
    pass


print(plain.__annotate__, plain.__annotations__)


def outer(n):
    T = list
    def inner(a: T[n], *rest: n) -> T:
        return a
    class Local:
        field: T
        def method(self, v: n) -> "Local":
            return v
    return inner, Local


inner, Local = outer(int)
print(inner.__annotations__, Local.__annotations__, Local.method.__annotations__)


def later():
    def g(x: Missing, y: int) -> Missing:
        pass
    print(get_annotations(g, format=Format.STRING))
    show(lambda: g.__annotations__)
    refs = get_annotations(g, format=Format.FORWARDREF)
    print({k: v.__forward_arg__ if isinstance(v, ForwardRef) else v for k, v in refs.items()})
    class Missing:
        pass
    print(g.__annotations__["x"] is Missing)


later()


def texts(a: undefined[int, str], b: X[1:2], c: Y[()], d: Z[::3], e: (a | b).attr, f: -N, g: M.call(1, k=2)) -> V | int:
    pass


print(get_annotations(texts, format=Format.STRING))

# ForwardRef objects made by the constructor.
R = ForwardRef("X")
print(R | int, int | R, R | None)
show(lambda: R[int])
show(lambda: R(1))
show(lambda: R.attr)
show(lambda: ForwardRef(5))
print(ForwardRef("int").evaluate(), ForwardRef("Undefined").evaluate(format=Format.FORWARDREF, globals={}))
print(ForwardRef("Undefined").evaluate(format=Format.STRING))
show(lambda: ForwardRef("int").evaluate(format=2))
X = 5
print(ForwardRef("X", module="__main__").evaluate(), ForwardRef("sqrt", module="math").evaluate()(9.0))
print(ForwardRef("X").evaluate(globals={"X": 7}))


class WithMethod:
    def m(self, x: int) -> str:
        pass


bound = WithMethod().m
print(bound.__annotations__, bound.__annotate__(1), bound.__annotate__ is not None)
