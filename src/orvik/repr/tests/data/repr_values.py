# Writes repr_values.txt: values in a compact encoding that the repr tests rebuild on the heap,
# each with repr() and str() as CPython gives them. Run with /usr/bin/python3.
#
# Encoding: i<decimal>;  f<16 hex digits of the IEEE bits>;  s<hex of the UTF-8>;  b<hex>;
# N None, T True, F False, E Ellipsis; [ ... ] list, ( ... ) tuple, { k v ... } dict,
# < ... > set (insertion order; only sets whose CPython order is the insertion order are made).
import random
import struct
import sys

def enc(v):
    if v is None: return "N"
    if v is True: return "T"
    if v is False: return "F"
    if v is Ellipsis: return "E"
    if isinstance(v, int): return "i%d;" % v
    if isinstance(v, float): return "f%016x;" % struct.unpack("<Q", struct.pack("<d", v))[0]
    if isinstance(v, str): return "s%s;" % v.encode().hex()
    if isinstance(v, bytes): return "b%s;" % v.hex()
    if isinstance(v, list): return "[" + "".join(enc(x) for x in v) + "]"
    if isinstance(v, tuple): return "(" + "".join(enc(x) for x in v) + ")"
    if isinstance(v, dict): return "{" + "".join(enc(k) + enc(x) for k, x in v.items()) + "}"
    if isinstance(v, set): return "<" + "".join(enc(x) for x in v) + ">"
    raise TypeError(v)

STRINGS = ["", "a", "ab", "it's", 'say "hi"', "both ' and \"", "tab\there", "line\nfeed",
           "cr\r", "back\\slash", "\x00", "\x7f", "\xa0", "\xad", "\u200b", "\u2028", "\ue000",
           "\U0010ffff", "\u3000", " ", "é", "日本語", "😀", "h\u00e9llo", "x" * 20, "\x1b[0m",
           "\u0378", "\U000e0001", "\ud7ff", "a\u0301", "\ufeff", "\U0001f600\u200d"]
BYTES = [b"", b"a", b"it's", b'"', b"'\"", b"\x00\x80\xff", b"\\", b"\t\n\r", bytes(range(0, 256, 7))]
FLOATS = [0.0, -0.0, 1.0, 0.1, 1e16, 1e-5, 1e-4, 123456789.0, 1.5e300, float("inf"), float("-inf"),
          float("nan"), 2.0 ** 53, 5e-324, 1 / 3]
INTS = [0, 1, -1, 2 ** 63 - 1, -2 ** 63, 2 ** 63, -2 ** 64, 10 ** 30, -(10 ** 40) - 7]

def fixed():
    out = []
    out += [[x] for x in STRINGS] + STRINGS
    out += BYTES + FLOATS + INTS
    out += [None, True, False, Ellipsis, [], (), {}, (1,), (1, 2), [1, [2, [3, []]]], {"a": 1, 2: [None]},
            {(1, 2): "x"}, {1}, {"a", "b"} if list({"a", "b"}) == ["a", "b"] else {1, 2},
            [(), ((),), [[]], {}], ({"k": (1,)},)]
    return out

def rand_value(r, depth):
    k = r.randrange(10 if depth < 4 else 5)
    if k == 0: return r.choice(INTS + [r.randrange(-10**6, 10**6)])
    if k == 1: return r.choice(FLOATS + [struct.unpack("<d", struct.pack("<Q", r.getrandbits(64)))[0]])
    if k == 2: return r.choice(STRINGS)
    if k == 3: return r.choice(BYTES + [None, True, False])
    if k == 4: return r.randrange(100)
    if k in (5, 6): return [rand_value(r, depth + 1) for _ in range(r.randrange(4))]
    if k == 7: return tuple(rand_value(r, depth + 1) for _ in range(r.randrange(4)))
    d = {}
    for _ in range(r.randrange(4)):
        key = r.choice([r.randrange(50), r.choice(STRINGS), (r.randrange(5), "t")])
        d[key] = rand_value(r, depth + 1)
    return d

def main():
    r = random.Random(22)
    values = fixed() + [rand_value(r, 0) for _ in range(300)]
    with open(sys.argv[1], "w", encoding="utf-8") as f:
        for v in values:
            f.write("%s\t%s\t%s\n" % (enc(v), repr(v).encode().hex(), str(v).encode().hex()))

main()
