# golden: CPython 3.14
# Methods of str: search, padding, case, classification, partition, prefixes, lines, format.
s = "Hello, wörld; hello"
print(s.find("l"), s.rfind("l"), s.find("o", 5), s.find("zz"), s.index("wö"), s.rindex("hello"), s.count("l"), s.count(""))
print(s.find("l", -5, -1), s.count("l", 3), "abc".find(""), "abc".rfind(""), s.find("ö"))
print(repr("ab".center(7, "*")), repr("ab".center(6)), repr("abc".ljust(6, "é")), repr("x".rjust(3)), repr("abc".center(2)))
print("42".zfill(5), "-42".zfill(5), "+7".zfill(1), "".zfill(3))
print("hELLO wORLD".capitalize(), "hello big-world o'neil".title(), "Hello".swapcase(), "ÉCOLE".casefold())
for t in ["abc", "ABC", "Abc Def", "123", "12a", "", " \t\n", "½", "²", "é", "_x1", "1x", "a b", "Ab Cd", "AB cd", "\x00"]:
    print(repr(t), t.isalpha(), t.isdigit(), t.isdecimal(), t.isnumeric(), t.isalnum(), t.isspace(), t.islower(),
          t.isupper(), t.istitle(), t.isidentifier(), t.isprintable())
print("a=b=c".partition("="), "a=b=c".rpartition("="), "abc".partition("x"), "abc".rpartition("x"))
print("prefix-body".removeprefix("prefix-"), "body.py".removesuffix(".py"), "abc".removeprefix("x"))
print("a\nb\r\nc\rd\n".splitlines(), "a\nb\n".splitlines(True), "".splitlines(), "x\u2028y".splitlines(keepends=True))
print("{} and {}".format(1, "two"), "{1}{0}".format("a", "b"), "{name}: {0:>5}".format(3.5, name="x"), "{{}} {!r}".format("q"))
print("{:{w}.{p}f}|{:^9}|{x!s:*<6}".format(3.14159, "mid", w=8, p=2, x=[1]))
print(" ".join(x for x in "abc"), "-".join(map(str, range(3))), ",".join({"k": 1}))


def show_errors(calls):
    for call in calls:
        try:
            call()
        except KeyError as exc:
            print("KeyError", exc)
        except (IndexError, ValueError, TypeError, AttributeError) as exc:
            print(repr(exc))


show_errors([
    lambda: "abc".index("z"),
    lambda: "abc".center(5, "ab"),
    lambda: "abc".partition(""),
    lambda: "abc".zfill(),
    lambda: "{} {}".format(1),
    lambda: "{0} {}".format(1, 2),
    lambda: "{x}".format(),
    lambda: "{".format(),
    lambda: "}".format(),
    lambda: "{!z}".format(1),
    lambda: "abc".nope(),
    lambda: "x".join([1]),
])
