#!/usr/bin/python3
"""Writes cpython_names.txt: the code points that CPython 3.11's unicodedata names (Unicode
14.0), as ranges, and a digest of their "CODEPOINT NAME" lines, so that the name-table test can
check every name CPython knows without running CPython.

Run with Debian's CPython 3.11:  /usr/bin/python3 cpython_names.py

The digest is 64-bit FNV-1a (offset basis 0xcbf29ce484222325, prime 0x100000001b3) over the
lines "%X NAME\\n" in code point order.
"""

import os
import unicodedata

HERE = os.path.dirname(os.path.abspath(__file__))

ranges = []
digest = 0xcbf29ce484222325
count = 0
for cp in range(0x110000):
    name = unicodedata.name(chr(cp), None)
    if name is None:
        continue
    for b in ("%X %s\n" % (cp, name)).encode("ascii"):
        digest = ((digest ^ b) * 0x100000001b3) & 0xFFFFFFFFFFFFFFFF
    count += 1
    if ranges and ranges[-1][1] == cp - 1:
        ranges[-1][1] = cp
    else:
        ranges.append([cp, cp])

with open(os.path.join(HERE, "cpython_names.txt"), "w") as out:
    out.write("# CPython %s unicodedata %s: named code points (first last, hex)\n"
              % (".".join(map(str, __import__("sys").version_info[:3])), unicodedata.unidata_version))
    for first, last in ranges:
        out.write("range %X %X\n" % (first, last))
    out.write("digest %016x %d\n" % (digest, count))
