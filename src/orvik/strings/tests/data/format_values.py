# Writes format_values.txt: format(value, spec) as CPython gives it, or its error. Run with
# /usr/bin/python3. Values of other types are formatted through their str() here (CPython
# refuses a non-empty spec for them), so they are table cases of the test instead. Each line: the value (encoding of repr_values.py), the hex of the spec, then
# "=" and the hex of the text, or "!" and the hex of "Type: message".
import struct
import sys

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

STR_SPECS = ["", "s", ">10", "<10", "^10", "^9", "*>5", ".3", "10.2", "06", "0>6", "=5", "+", " ", "-", "#",
             ",", "_", "z", "d", ">3s", "é^7", "x<4", ".0", ".10"]
INT_SPECS = ["", "d", "5", "<5", "^6", "=+8", "+", "-", " ", "05", "08,", "010_", ",", "_", "_x", ",x", "x", "X",
             "#x", "#X", "#o", "#b", "b", "o", "08b", "#010x", "c", "+c", "#c", ",c", "n", ",n", ".2", "z",
             ".2f", "e", ".3e", "g", "%", ".1%", "s", "12,d", "_b", "#_b", ">+10,", "*^+9", "0=8"]
FLOAT_SPECS = ["", ".2f", "f", "10.3f", "<10.2f", "+.1f", " .1f", "08.2f", ",.2f", "_.1f", "e", ".2e", "E", "g",
               ".3g", "G", "%", ".1%", ".0f", ".0e", "#.0f", "#g", ".3", ".12", "10", "z.1f", "zf", "z", "n",
               ",", "015,.2f", "=+10.1f", "d", "x", "s", "^12.4f", "#", "c"]

def cases():
    for v in ["", "abc", "abcdef", "é", "日本", "a" * 3]:
        for s in STR_SPECS:
            yield v, s
    for v in [0, 5, -5, 42, 1234567, -1234567, 65, 255, 2 ** 63 - 1, -2 ** 63, 10 ** 25, -(2 ** 70), True, False]:
        for s in INT_SPECS:
            yield v, s
    for v in [0.0, -0.0, 1.5, -2.25, 3.14159265, 1234567.891, 1e-7, 1e22, 0.1, float("inf"), float("-inf"),
              float("nan"), 123.0, 2.5, 0.125]:
        for s in FLOAT_SPECS:
            yield v, s

def main():
    with open(sys.argv[1], "w", encoding="utf-8") as f:
        for v, s in cases():
            try:
                out = "=" + format(v, s).encode().hex()
            except Exception as e:
                out = "!" + ("%s: %s" % (type(e).__name__, e)).encode().hex()
            f.write("%s\t%s\t%s\n" % (enc(v), s.encode().hex(), out))

main()
