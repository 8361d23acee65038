# golden: CPython 3.14
# batched (3.12 on, strict from 3.13) and a tee of a tee (3.13 on: the new tees join the family).
from itertools import batched, islice, tee


def attempt(name, f):
    try:
        print(name, "->", f())
    except Exception as e:
        print(name, "->", type(e).__name__ + ":", e)


attempt("batched('ABCDEFG', 3)", lambda: list(batched('ABCDEFG', 3)))
attempt("batched('ABCDEF', 3)", lambda: list(batched('ABCDEF', 3)))
attempt("batched('', 2)", lambda: list(batched('', 2)))
attempt("batched(range(5), 1)", lambda: list(batched(range(5), 1)))
attempt("batched(range(200), 70)", lambda: [len(b) for b in batched(range(200), 70)])
attempt("batched('abc', 0)", lambda: batched('abc', 0))
attempt("batched('abc', -1)", lambda: batched('abc', -1))
attempt("batched('abc', 1.5)", lambda: batched('abc', 1.5))
attempt("batched('abc')", lambda: batched('abc'))
attempt("batched(n=2)", lambda: batched(n=2))
attempt("batched(5, 2)", lambda: batched(5, 2))
attempt("batched(iterable='abcd', n=3)", lambda: list(batched(iterable='abcd', n=3)))
attempt("batched('abcd', True)", lambda: list(batched('abcd', True)))
attempt("batched('abcdef', 2, strict=True)", lambda: list(batched('abcdef', 2, strict=True)))
attempt("batched('abcdefg', 2, strict=1)", lambda: list(batched('abcdefg', 2, strict=1)))
attempt("batched('abc', 2, strict=0)", lambda: list(batched('abc', 2, strict=0)))
attempt("type", lambda: type(batched('', 1)))
b = batched('ABCDEFG', 3, strict=True)
print(next(b), next(b))
try:
    next(b)
except ValueError as e:
    print("ValueError:", e)
print(next(b, "end"), next(b, "end"))
b = batched('ABCDEFG', 3)
print(list(b), next(b, "end"))

a, = tee('ABC', 1)
print(next(a))
c, d = tee(a)
print(list(c), list(d), list(a))
x, y = tee(range(5))
print(next(x), next(x))
z, w = tee(x)
print(list(z), list(w), list(x), list(y))
print(type(c) is type(a))
