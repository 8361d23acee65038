# The json module's texts, errors and positions where CPython 3.11 and this interpreter agree.
import json


def show(label, f):
    try:
        print(label, repr(f()))
    except Exception as e:
        print(label, type(e).__name__ + ":", str(e))


# Floats in repr form, strings with every escape, both ensure_ascii settings.
show("floats", lambda: json.dumps([1e16, 1e15, -0.0, 1e-5, 1.5e-7, 5e-324, 1.7976931348623157e308, 0.0001, 123.456, 2.0, 0.1, 1e22, 1.5e300, -2.5e-10]))
show("specials", lambda: json.dumps([float("nan"), float("inf"), -float("inf")]))
show("escapes", lambda: json.dumps("\u00e9\U0001F600\x7f\x1b\"\\\b\f\n\r\t/ \x00\x1f"))
show("escapes raw", lambda: json.dumps("\u00e9\U0001F600\x7f\x1b\"\\\b\f\n\r\t/", ensure_ascii=False))
show("long text", lambda: json.dumps("abcdefghijklmnopqrstuvwxyz\u0101bcdefghijklmnop\nqrstuvwxyz0123456789\U00010348end"))
show("long text raw", lambda: json.dumps("abcdefghijklmnopqrstuvwxyz\u0101bcdefghijklmnop\nqrstuvwxyz0123456789\U00010348end", ensure_ascii=False))
show("scalars", lambda: json.dumps([None, True, False, 0, -1, 2**63, -2**64, 10**40, "", "a", "ab"]))
show("tuple", lambda: json.dumps((1, (2, 3), [])))
show("indent 2", lambda: json.dumps([1, 2], indent=2))
show("indent 0", lambda: json.dumps([1, 2], indent=0))
show("indent -3", lambda: json.dumps([1], indent=-3))
show("indent True", lambda: json.dumps([1], indent=True))
show("indent tab", lambda: json.dumps({"a": [1, {"b": None}], "c": {}}, indent="\t"))
show("indent nested", lambda: json.dumps([1, [2]], indent=2, separators=(",", ": ")))
show("indent empty", lambda: json.dumps([[], {}, ()], indent=4))
show("indent separators", lambda: json.dumps({"a": [1, 2]}, indent=1, separators=(";", "=")))
show("compact", lambda: json.dumps({"a": [1, 2], "b": {"c": "d"}}, separators=(",", ":")))
show("keys", lambda: json.dumps({2: 0, 2.5: 0, True: 0, None: 0, "x": 1, 10**30: 2, -0.0: 3}))
show("float keys", lambda: json.dumps({float("nan"): 1, float("inf"): 2, -float("inf"): 3, 1e16: 4}))
show("sort str", lambda: json.dumps({"b": 1, "a": 2, "\u00e9": 3, "A": 4, "ab": 5, "": 6, "\U0001F600": 7, "\uffff": 8}, sort_keys=True))
show("sort numbers", lambda: json.dumps({3: "a", 1.5: "b", True: "c", -2: "d", 0.5: "e", 2**62: "f", False: "g"}, sort_keys=True))
show("sort big", lambda: json.dumps({10**20: 1, 5: 2, -10**20: 3, 2.5: 4}, sort_keys=True))
show("sort mixed", lambda: json.dumps({1: 0, "a": 0}, sort_keys=True))
show("sort none", lambda: json.dumps({None: 0, "a": 0}, sort_keys=True))
# Keys decoded from text come in every string form (interned one-byte, inline, heap, cached):
# the sort compares their texts whatever the form.
show("sort decoded", lambda: json.dumps(json.loads('{"id": 1, "ok": 2, "name": 3, "a": 4, "": 5, "zeta_is_a_long_key_name": 6, "b": 7, "created_at_timestamp": 8}'), sort_keys=True))
show("sort decoded non-ascii", lambda: json.dumps(json.loads('{"\u00e9t\u00e9": 1, "z": 2, "\u00e9": 3, "caf\u00e9 cr\u00e8me br\u00fbl\u00e9e": 4, "\\ud83d\\ude00": 5, "E": 6, "\u00c9cole": 7}'), sort_keys=True, ensure_ascii=False))
show("sort decoded repeated", lambda: json.dumps([json.loads(t) for t in ['{"ok": 1, "id": 2}', '{"id": 3, "ok": 4}', '{"name": 5, "id": 6}']], sort_keys=True))
show("sort decoded mixed", lambda: json.dumps(dict(json.loads('{"mm": 1, "m": 2, "mmmmmmmmmmmmmmmmmm": 3}'), mmm=4, **{"mmmmmmmmmmmmmmmmm": 5}), sort_keys=True))
show("sort nested", lambda: json.dumps({"z": {"y": 1, "x": 2}, "a": [{"d": 1, "c": 2}]}, sort_keys=True, indent=2))
show("skipkeys", lambda: json.dumps({(1, 2): 3, "a": 4}, skipkeys=True))
show("skipkeys empty", lambda: json.dumps({(1, 2): 3}, skipkeys=True))
show("bad key", lambda: json.dumps({"a": 1, (1, 2): 3}))
show("bad key later", lambda: json.dumps([1, {frozenset(): 3}]))
show("set", lambda: json.dumps({1, 2}))
show("bytes", lambda: json.dumps([b"x"]))
show("ellipsis", lambda: json.dumps(...))
show("builtin", lambda: json.dumps([len]))
show("range", lambda: json.dumps(range(3)))
show("complex", lambda: json.dumps(1j))


class Point:
    def __init__(self, x, y):
        self.x = x
        self.y = y


show("instance", lambda: json.dumps([Point(1, 2)]))
show("default", lambda: json.dumps([Point(1, 2), {"p": Point(3, 4)}], default=lambda o: {"x": o.x, "y": o.y}))
show("default str", lambda: json.dumps({"b": b"x", "s": range(2)}, default=str))
show("default raises", lambda: json.dumps([Point(1, 2)], default=lambda o: 1 / 0))
show("default same", lambda: json.dumps([Point(1, 2)], default=lambda o: o))
show("default nested", lambda: json.dumps([Point(Point(1, 2), [Point(3, 4)])], default=lambda o: [o.x, o.y]))
a = [1]
a.append(a)
show("circular list", lambda: json.dumps(a))
d = {}
d["self"] = d
show("circular dict", lambda: json.dumps(d))
x = [1, 2]
show("twice", lambda: json.dumps([x, x, {"k": x}]))
show("nan not allowed", lambda: json.dumps(1.5, allow_nan=False))
show("indent float", lambda: json.dumps([1], indent=1.5))
show("str indent float", lambda: json.dumps("x", indent=1.5))
show("indent huge", lambda: json.dumps([1], indent=10**20))
show("indent list", lambda: json.dumps([1], indent=[2]))
show("separator int", lambda: json.dumps([1], separators=(1, ":")))
show("separator None", lambda: json.dumps([1], separators=(",", None)))
show("str separator int", lambda: json.dumps("x", separators=(1, ":")))
show("separators int", lambda: json.dumps([1], separators=5))
show("separators one", lambda: json.dumps([1], separators=[","]))
show("huge int", lambda: json.dumps([10**5000]))
show("huge key", lambda: json.dumps({10**5000: 1}))
show("flags truth", lambda: json.dumps({"b": "\u00e9", "a": 1}, sort_keys=1, ensure_ascii=0))
show("unknown keyword", lambda: json.dumps(1, foo=1))
show("two positional", lambda: json.dumps(1, 2))
show("no obj", lambda: json.dumps())
show("dump no fp", lambda: json.dump(1))
show("loads unknown keyword", lambda: json.loads("1", foo=1))
show("loads none", lambda: json.loads())
show("load keyword", lambda: json.load(fp=None))

# Decoding: values, then errors with their message and position.
for doc in ['1E5', '1e400', '-1e400', '1e-400', '123456789012345678901234567890', '-9223372036854775808',
            '9223372036854775807', '99999999999999999999', '-0', '-0.0', '2e-308', '5e-324', '0.1', '1.5e+3',
            ' [1, 2.5, "x", null, true, false, {"a": [{}], "b": []}] ', '{"a": 1, "a": 2, "b": 3}',
            '"\\u00e9\\ud83d\\ude00\\n\\t\\"\\\\\\/\\b\\f\\r"', '"\u00e9\U0001F600"', 'Infinity', '-Infinity', 'NaN',
            '{"long key that is shared ok": 1, "k": ["long key that is shared ok"]}', '\t\n\r 7 \r\n\t',
            '"' + 'x' * 40 + '\\u0041' + '"', '[' * 200 + ']' * 200]:
    show("loads " + repr(doc[:60]), lambda: json.loads(doc))
for doc in ['', '   ', '[1 2]', '[1', '[1,', '{"a"', '{"a":', '{"a":1', '{"a":1,', '{', '{1:2}', '"\\u12"', '"\\u12',
            '"\\x"', '"abc', '1 2', '{"a" 1}', '{"a":1 "b":2}', '-', '-x', '1.', '01', '1e', '1e+', '-NaN', 'Inf',
            '[-]', '1.5e', '.5', '"\\', '"\\u', '"\\ud800\\u', '"\\ud800\\udc', '\u00e9', '"\u00e9" x',
            '[1,\n 2,\n x]', 'truex', '-infinity', '\ufeff1', '{"a":1}}', '[1]]', '"a"\n"b"', '{"\\q": 1}',
            '[1, 2, 3,\n  4 5]', '[{"a": [1, {"b": 2 }]}, 3 x]']:
    show("error " + repr(doc), lambda: json.loads(doc))
show("bytes", lambda: json.loads(b'{"a": [1, "\xc3\xa9"]}'))
show("bytes bom", lambda: json.loads(b'\xef\xbb\xbf[1]'))
show("bytes invalid", lambda: json.loads(b'"\xff"'))
show("bytes cut", lambda: json.loads(b'["ab\xc3'))
show("list input", lambda: json.loads([1]))
show("none input", lambda: json.loads(None))
show("digits", lambda: json.loads("1" * 4301))
show("digits ok", lambda: len(str(json.loads("-" + "7" * 4300))))
show("digits hook", lambda: json.loads("1" * 4301, parse_int=len))
show("parse_int", lambda: json.loads("[-0, 12, 1.5, NaN]", parse_int=str))
show("parse_float", lambda: json.loads("[-0, 1.5e3, 2E-1, NaN, Infinity, -Infinity]", parse_float=str))
show("parse_float none", lambda: json.loads("[1.5]", parse_float=None))
show("parse both", lambda: json.loads('{"a": 1, "b": 2.0}', parse_int=lambda s: int(s) * 2, parse_float=lambda s: -float(s)))
show("hook raises", lambda: json.loads("[1]", parse_int=lambda s: 1 / 0))
show("nested loads", lambda: json.loads("[1.25]", parse_float=lambda s: json.loads("[" + s + "]")))


class Reader:
    def __init__(self, text):
        self.text = text

    def read(self):
        return self.text


class Writer:
    def __init__(self):
        self.parts = []

    def write(self, s):
        self.parts.append(s)


class NoWrite:
    pass


class BadWrite:
    write = 5


class Raising:
    def write(self, s):
        raise OSError("disk full")


show("load", lambda: json.load(Reader('{"a": [1, 2]}')))
show("load bytes", lambda: json.load(Reader(b'[true]')))
show("load error", lambda: json.load(Reader('[1,')))
show("load no read", lambda: json.load(NoWrite()))
w = Writer()
show("dump", lambda: json.dump({"a": [1, 2.5, None]}, w, indent=2, sort_keys=True))
print("".join(w.parts))
show("dump no write", lambda: json.dump([1], NoWrite()))
show("dump no write list object", lambda: json.dump([len], NoWrite()))
show("dump no write set", lambda: json.dump({1}, NoWrite()))
show("dump not callable", lambda: json.dump([1], BadWrite()))
show("dump raising", lambda: json.dump("x", Raising()))
show("dump str indent float", lambda: json.dump("x", Writer(), indent=1.5))
show("dump no write default", lambda: json.dump([Point(1, 2)], NoWrite(), default=lambda o: print("default called")))
show("dump set default", lambda: json.dump({1}, Writer(), default=lambda o: print("default called")))
