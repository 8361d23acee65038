#!/usr/bin/env python3
"""Writes string_hashes.txt: the string hash of a table of texts, computed by CPython.

Run with Debian's CPython 3.11 under PYTHONHASHSEED=0, whose bytes hash is SipHash-1-3 with zero
keys: PYTHONHASHSEED=0 /usr/bin/python3 string_hashes.py
"""
import os
import sys
from pathlib import Path

if os.environ.get("PYTHONHASHSEED") != "0":
    sys.exit("run with PYTHONHASHSEED=0")

texts = [chr(i) for i in range(128)] + [""]
texts += ["ab", "abc", "hello", "<module>", "None", "__doc__", "fifteen bytes!!", "sixteen bytes!!!",
          "\u00e9", "caf\u00e9", "\u20ac", "\U0001F600 emoji", "a" * 100, "x" * 1000,
          "mixed \u00e9\u4e2d\u6587 text", "\t\n\r", "__init__", "combinations_with_replacement"]
out = Path(__file__).with_name("string_hashes.txt")
with out.open("w") as f:
    f.write('# text as UTF-8 hex, then its string hash: ~hash(text.encode() + b"\\xff") mod 2**64 (1 for 0),\n')
    f.write("# computed by CPython 3.11 with PYTHONHASHSEED=0 (whose bytes hash is SipHash-1-3 with zero keys).\n")
    for t in texts:
        h = hash(t.encode() + b"\xff") % 2**64
        c = (~h) % 2**64 or 1
        f.write(f"{t.encode().hex()} {c:016x}\n")
