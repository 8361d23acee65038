#!/usr/bin/python3
"""Writes str_repr_sweep.txt: repr() of every code point as CPython 3.11 gives it, in runs.

A run is a stretch of code points of one general category whose reprs have one shape: the
character itself between quotes, or one escape form (\\x, \\u or \\U with its digits). Lines:
"start end category repr(start) repr(end)" with code points in hex and the reprs as the hex of
their UTF-8. A code point whose repr has a shape of its own (a quote, the backslash, \\t, \\n,
\\r) is a run alone. Surrogates cannot stand in a UTF-8 str and are left out.

Then one line per byte value: "byte HH repr(bytes([HH]))" (the repr's UTF-8 in hex)."""
import pathlib
import unicodedata


def shape(c):
    r = repr(chr(c))
    if r == "'" + chr(c) + "'":
        return "self"
    for prefix in ("'\\x", "'\\u", "'\\U"):
        if r.startswith(prefix) and len(r) in (6, 8, 12):
            return prefix
    return "special %x" % c


def main():
    lines = []
    start = None
    key = None
    for c in range(0x110000):
        if 0xD800 <= c < 0xE000:
            k = None
        else:
            k = (unicodedata.category(chr(c)), shape(c), c < 0x100, c < 0x10000)
        if k != key:
            if key is not None:
                lines.append((start, c - 1, key[0]))
            start, key = c, k
    lines.append((start, 0x10FFFF, key[0]))
    out = ["# repr() of every code point and byte, CPython %s (Unicode %s); see str_repr_sweep.py\n" %
           (".".join(map(str, __import__("sys").version_info[:3])), unicodedata.unidata_version)]
    for a, b, cat in lines:
        if 0xD800 <= a < 0xE000:
            continue
        out.append("%x %x %s %s %s\n" % (a, b, cat, repr(chr(a)).encode().hex(), repr(chr(b)).encode().hex()))
    for b in range(256):
        out.append("byte %02x %s\n" % (b, repr(bytes([b])).encode().hex()))
    (pathlib.Path(__file__).resolve().parent / "str_repr_sweep.txt").write_text("".join(out))


main()
