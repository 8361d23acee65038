# golden: CPython 3.14
# str.encode, expandtabs and rsplit; str.format fields with attribute and item parts.
for text in ["abc", "héllo", "€ and 𝄞", ""]:
    for encoding in ["utf-8", "UTF8", "ascii", "utf-16", "utf-16-le", "UTF_16BE", "utf-32", "utf-32-be", "u8", "US-ASCII"]:
        for errors in ["strict", "ignore", "replace", "backslashreplace", "xmlcharrefreplace", "namereplace"]:
            try:
                print(repr(text), encoding, errors, text.encode(encoding, errors))
            except UnicodeEncodeError as exc:
                print(repr(text), encoding, errors, "UnicodeEncodeError:", exc)
print("x".encode(), "é".encode(encoding="ascii", errors="replace"), "é".encode(errors="ignore"))
print("a\u0378b".encode("ascii", "namereplace"), "\u00e9\u00e8x\u00ea".encode("ascii", "xmlcharrefreplace"))
print(type("x".encode()), len("𝄞".encode("utf-16")), "abc".encode("ascii", "bogus"))

for s, args in [("a\tb", ()), ("a\tb", (4,)), ("ab\ncd\tx", (4,)), ("a\tb", (0,)), ("a\tb", (-3,)),
                ("é\t", (4,)), ("\t\t", (3,)), ("abc\r\tdef", (2,)), ("no tabs", ()), ("x\ty", (True,)),
                ("x", (2**31 - 1,))]:
    print(repr(s.expandtabs(*args)))
print(repr("a\tb".expandtabs(tabsize=2)))

for s, args in [(" a  b ", ()), (" a  b ", (None, 1)), ("a,b,c", (",", 1)), ("a,,b", (",",)), ("", (",",)),
                ("", ()), ("  ", ()), ("a b c d", (None, 2)), ("a b c d", (" ", 2)), ("aaa", ("aa",)),
                ("a\u2003b\u3000c", (None, 1)), ("one::two::three", ("::", 0)), ("x y", (None, -1)),
                ("  lead  mid end  ", (None, 1)), ("  lead  mid end  ", (None, 0)), ("ab", ("ab",))]:
    print(repr(s), args, s.rsplit(*args), s.split(*args))
print("a b c".rsplit(maxsplit=1), "a-b-c".rsplit(sep="-", maxsplit=1))


class Point:
    def __init__(self, x, y):
        self.x = x
        self.y = y
        self.tags = {"name": "p", "1": "str key"}


p = Point(3, [10, 20, 30])
print("{0.x} {0.y[1]} {0.tags[name]} {p.y[2]:>5}".format(p, p=p))
print("{.real} {.imag}".format(2.5, 3j), "{a[1]} {a[key]} {a[1]!r}".format(a={1: "int key", "key": [1]}))
print("{0[0][1]} {t[-1]}".format([[7, 8]], t={"-1": "minus one as str"}), "{0[1]}".format("xyz"))
print("{x.y[0]:+d}".format(x=p), "{0[١]}".format("abc"), "{0[a:b]}".format({"a:b": "colon key"}))


def show_errors(calls):
    for call in calls:
        try:
            print(repr(call()))
        except KeyError as exc:
            print("KeyError", exc)
        except (IndexError, ValueError, TypeError, AttributeError, OverflowError, LookupError) as exc:
            print(type(exc).__name__, exc)


show_errors([
    lambda: "é".encode("ascii"),
    lambda: "aéèb".encode("ascii"),
    lambda: "a€".encode("us-ascii", "strict"),
    lambda: "é".encode("ascii", "bogus"),
    lambda: "é".encode(""),
    lambda: "x".encode(1),
    lambda: "x".encode("ascii", 1),
    lambda: "x".encode("a", "b", "c"),
    lambda: "x".encode(bogus=1),
    lambda: "x".expandtabs(2**31),
    lambda: "x".expandtabs(-2**31 - 1),
    lambda: "x".expandtabs("4"),
    lambda: "x".expandtabs(1, 2),
    lambda: "x".expandtabs(size=2),
    lambda: "x".expandtabs(1.5),
    lambda: "a".rsplit(""),
    lambda: "a".rsplit(",", "x"),
    lambda: "a".rsplit(",", 1, 2),
    lambda: "a".rsplit(separator=","),
    lambda: "{0.missing}".format(p),
    lambda: "{0[5]}".format([1]),
    lambda: "{0[k]}".format({}),
    lambda: "{0[}".format([1]),
    lambda: "{0[]}".format([1]),
    lambda: "{0.}".format(p),
    lambda: "{0[0]x}".format([1]),
    lambda: "{0..x}".format(p),
    lambda: "{0[0]}".format(5),
    lambda: "{0[99999999999999999999]}".format([1]),
    lambda: "{99999999999999999999}".format(1),
    lambda: "{a.x}".format(b=1),
    lambda: "{0.tags[1]}".format(p),
])
