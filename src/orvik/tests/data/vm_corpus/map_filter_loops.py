# golden: CPython 3.14
def attempt(label, f):
    try:
        print(label, f())
    except (ValueError, TypeError, StopIteration, ZeroDivisionError) as e:
        print(label, type(e).__name__, e)


def looped(iterator):
    out = []
    for v in iterator:
        out.append(v)
    return out


def stops(x):
    if x > 2:
        raise StopIteration
    return x * 10


class Letters:
    def __init__(self, text):
        self.text = text
        self.i = 0
    def __iter__(self):
        return self
    def __next__(self):
        if self.i >= len(self.text):
            raise StopIteration
        self.i += 1
        return self.text[self.i - 1]


attempt("square", lambda: looped(map(lambda x: x * x, [1, 2, 3])))
attempt("pairs", lambda: looped(map(lambda a, b: (a, b), "ab", range(5))))
attempt("builtin", lambda: looped(map(str, (1, 2.5, None))))
attempt("strict equal", lambda: looped(map(lambda a, b: a + b, [1, 2], [3, 4], strict=True)))
attempt("strict shorter", lambda: looped(map(lambda a, b: a + b, [1, 2], [3], strict=True)))
attempt("strict longer", lambda: looped(map(lambda a, b: a + b, [], [3], strict=True)))
attempt("strict third", lambda: looped(map(lambda a, b, c: a, [1], [2], [], strict=True)))
attempt("stop inside", lambda: looped(map(stops, [1, 2, 3, 4])))
attempt("error inside", lambda: looped(map(lambda x: 1 / x, [1, 0])))
attempt("filter none", lambda: looped(filter(None, [0, 1, "", "a", [], [0]])))
attempt("filter even", lambda: looped(filter(lambda x: x % 2 == 0, range(7))))
attempt("filter user", lambda: looped(filter(lambda c: c != "b", Letters("abcb"))))
attempt("map user", lambda: looped(map(lambda c: c.upper(), Letters("xy"))))
attempt("nested", lambda: looped(map(lambda x: -x, filter(lambda x: x > 1, map(len, ["a", "bb", "ccc"])))))
attempt("comprehension", lambda: [v + 1 for v in map(abs, [-1, -2])])
m = map(lambda x: x + 100, [1, 2])
attempt("next 1", lambda: next(m))
attempt("next 2", lambda: next(m))
attempt("next default", lambda: next(m, "done"))
attempt("next end", lambda: next(m))
f = filter(lambda x: x > 5, [3, 9])
attempt("next filter", lambda: next(f))
attempt("next filter end", lambda: next(f))
attempt("not callable", lambda: looped(map(5, [1])))
def two(a, b):
    return a


attempt("bad arity", lambda: looped(map(two, [1])))
it = map(lambda x: x, [1, 2, 3])
for v in it:
    if v == 2:
        break
print("after break", list(it))
print("sum", sum(map(lambda x: x * 2, range(4))), sorted(filter(None, [3, 0, 1])))
