# Writes str_methods.txt: str method calls with their results or errors as CPython gives them.
# Run with /usr/bin/python3. Each line: receiver, method name, positional arguments, keyword
# arguments (name=value), all in the encoding of repr_values.py, then "=" and the hex of the
# result's repr, or "!" and the hex of "Type: message".
import sys
import struct

def enc(v):
    if v is None: return "N"
    if v is True: return "T"
    if v is False: return "F"
    if isinstance(v, int): return "i%d;" % v
    if isinstance(v, float): return "f%016x;" % struct.unpack("<Q", struct.pack("<d", v))[0]
    if isinstance(v, str): return "s%s;" % v.encode().hex()
    if isinstance(v, list): return "[" + "".join(enc(x) for x in v) + "]"
    if isinstance(v, tuple): return "(" + "".join(enc(x) for x in v) + ")"
    raise TypeError(v)

CASES = [
    # join
    (",", "join", [["a", "b", "c"]], {}), ("", "join", [[]], {}), ("-", "join", [("x",)], {}),
    ("ab", "join", ["xyz"], {}), ("é", "join", ["日本"], {}), (", ", "join", [["a", 1]], {}),
    ("", "join", [5], {}), ("", "join", [], {}), ("", "join", [[], []], {}), ("", "join", [None], {}),
    ("x" * 20, "join", [["a", "b"]], {}),
    # split (an unknown keyword is worded as 3.14 words it, so it is not among these cases)
    ("a b  c", "split", [], {}), ("  a\tb\n c  ", "split", [], {}), ("a,b,,c", "split", [","], {}),
    ("a,b,c", "split", [",", 1], {}), ("a b c", "split", [None, 1], {}), ("  a b c  ", "split", [None, 1], {}),
    ("", "split", [], {}), ("", "split", [","], {}), ("abc", "split", [""], {}), ("abc", "split", [1], {}),
    ("a b", "split", [None, "x"], {}), ("a b", "split", [" ", 0], {}), ("a b c", "split", [], {"maxsplit": 1}),
    ("a-b-c", "split", [], {"sep": "-"}), ("a b", "split", [1, 2, 3], {}), ("a\u3000b\xa0c", "split", [], {}),
    ("aXbXc", "split", ["X", -1], {}),
    # strip family
    ("  ab  ", "strip", [], {}), ("xxabxx", "strip", ["x"], {}), ("abcba", "strip", ["ab"], {}),
    ("  ab  ", "lstrip", [], {}), ("  ab  ", "rstrip", [], {}), ("éaé", "strip", ["é"], {}),
    ("ab", "strip", [None], {}), ("ab", "strip", [1], {}), ("ab", "strip", ["a", "b"], {}),
    ("ab", "lstrip", [3], {}), ("\u2028 x \u3000", "strip", [], {}), ("", "strip", [], {}),
    ("ab", "strip", [], {"chars": "a"}),
    # replace
    ("aaa", "replace", ["a", "b"], {}), ("aaa", "replace", ["a", "b", 2], {}), ("abc", "replace", ["", "-"], {}),
    ("abc", "replace", ["", "-", 2], {}), ("abc", "replace", ["x", "y"], {}), ("abc", "replace", ["b", ""], {}),
    ("日本日", "replace", ["日", "x"], {}), ("abc", "replace", ["a"], {}), ("abc", "replace", [1, "b"], {}),
    ("abc", "replace", ["a", 2], {}), ("abc", "replace", ["a", "b", 1, 2], {}), ("aaa", "replace", ["a", "b", -1], {}),
    ("", "replace", ["", "x"], {}), ("abc", "replace", ["a", "b", "c"], {}),
    # startswith / endswith
    ("hello", "startswith", ["he"], {}), ("hello", "startswith", ["lo"], {}), ("hello", "endswith", ["lo"], {}),
    ("hello", "startswith", [("x", "h")], {}), ("hello", "endswith", [("x", "y")], {}),
    ("hello", "startswith", ["l", 2], {}), ("hello", "startswith", ["l", 2, 3], {}), ("hello", "endswith", ["l", 0, 4], {}),
    ("hello", "startswith", ["", 5], {}), ("hello", "startswith", ["", 6], {}), ("hello", "endswith", ["", -10], {}),
    ("hello", "startswith", ["h", -5], {}), ("hello", "endswith", ["lo", None, None], {}),
    ("héllo", "startswith", ["é", 1], {}), ("héllo", "endswith", ["l", 0, -1], {}),
    ("hello", "startswith", [1], {}), ("hello", "startswith", [("h", 1)], {}), ("hello", "startswith", [], {}),
    ("hello", "startswith", ["h", "x"], {}), ("hello", "startswith", ["h", 0, 1, 2], {}), ("hello", "endswith", [["h"]], {}),
    ("hello", "startswith", [()], {}),
    # case (the final-sigma rule of lower() is not among these cases)
    ("Hello World", "upper", [], {}), ("Hello World", "lower", [], {}), ("éÀ", "upper", [], {}),
    ("x", "upper", [1], {}), ("x", "lower", [], {"a": 1}), ("abc", "isascii", [], {}), ("é", "isascii", [], {}),
    # unknown names
    ("x", "append", [1], {}), ("x", "no_such_method", [], {}),
]

def main():
    with open(sys.argv[1], "w", encoding="utf-8") as f:
        for recv, name, args, kwargs in CASES:
            try:
                r = getattr(recv, name)(*args, **kwargs)
                out = "=" + repr(r).encode().hex()
            except Exception as e:
                out = "!" + ("%s: %s" % (type(e).__name__, e)).encode().hex()
            kw = "".join("%s=%s" % (k, enc(v)) for k, v in kwargs.items())
            f.write("%s\t%s\t%s\t%s\t%s\n" % (enc(recv), name, "".join(enc(a) for a in args), kw, out))

main()
