# The arguments of exceptions: what the constructor kept, what a raise hands to its handler,
# their str() and repr(), and the errors the machine raises itself.
for exc in [ValueError(), ValueError("bad"), ValueError(1, 2), ValueError(1), ValueError("a", "b"),
            KeyError("k"), KeyError(), KeyError(5), KeyError("a", 1), KeyError(("t", 1)), TypeError(None),
            IndexError([1, 2]), RuntimeError(1.5, None, True), LookupError("it's"), ZeroDivisionError(b"x")]:
    print(repr(exc), "|", str(exc), "|", exc.args, len(exc.args))

# The handler binds the object that was raised, arguments and all.
for make in [lambda: ValueError(1, 2), lambda: KeyError("k"), lambda: KeyError(7), lambda: TypeError("t", [3])]:
    try:
        raise make()
    except Exception as e:
        print(type(e).__name__, e.args, str(e), repr(e), f"{e}", f"{e!r}")

# Errors of the machine: the args are the message alone, a missing key's are the key.
d = {"a": 1}
for key in ["k", 5, ("t", 1), None, 2.5, b"by", frozenset({1})]:
    try:
        d[key]
    except KeyError as e:
        print("missing", e.args, e.args[0] == key, str(e), repr(e))
try:
    {}["k"]
except LookupError as e:
    print(e.args, e.args[0], type(e.args[0]).__name__)
for f in [lambda: 1 / 0, lambda: int("x"), lambda: [][1], lambda: None.attr, lambda: len(5), lambda: "a" + 1]:
    try:
        f()
    except Exception as e:
        print(type(e).__name__, e.args, len(e.args) == 1 and e.args[0] == str(e))

# Chained handlers keep their own objects.
try:
    try:
        raise KeyError("inner")
    except KeyError as inner:
        raise ValueError("outer", 2) from inner
except ValueError as outer:
    print(outer.args, outer.__cause__.args, repr(outer.__cause__), outer.__context__ is outer.__cause__)

# A list among the arguments may come to hold the exception itself.
holder = []
e = ValueError(holder)
holder.append(e)
print(e.args[0][0] is e, len(e.args))

print(KeyError("last"))
raise KeyError("uncaught", 1)
