# golden: CPython 3.14
# The union operators of dicts.
a = {"x": 1, "y": 2}
b = {"y": 20, "z": 30}
print(a | b, b | a, a, b)
c = a
c |= b
print(c, a is c)
c |= [("w", 0)]
c |= {}
print(c)


def show_errors(calls):
    for call in calls:
        try:
            call()
        except (TypeError, ValueError) as exc:
            print(repr(exc))


def inplace(d, other):
    d |= other


show_errors([lambda: a | [("k", 1)], lambda: a | 1, lambda: inplace({}, 5), lambda: inplace({}, [(1, 2, 3)])])
