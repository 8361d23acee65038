#!/usr/bin/env python3
"""Checks interns_snapshot.hex with an independent CBOR reader (python3-cbor2).

The golden holds the text "interns" and the interns map written for the sample of
interns_snapshot_test.cpp. The decoded items must equal the expected structure, and encoding them
again with cbor2 (shortest heads, definite lengths, maps in insertion order) must give back the
same bytes.
"""
import io
import sys
from pathlib import Path

import cbor2

golden = bytes.fromhex(Path(__file__).with_name("interns_snapshot.hex").read_text().replace("\n", ""))
decoder = cbor2.CBORDecoder(io.BytesIO(golden))
items = [decoder.decode(), decoder.decode()]
if decoder.fp.read():
    sys.exit("trailing bytes after the interns map")


def digits(n):
    out = []
    while n:
        out.append(n & 0xFFFFFFFF)
        n >>= 32
    return out


def function(with_t):
    m = {
        "N": {"P": {"F": 0, "S": 4, "E": 5}, "N": 131, "I": 3 if with_t else None, "S": "G" if with_t else "N"},
        "S": {"P": None, "Q": 0, "A": [97, 98], "B": 1, "V": 120 if with_t else None, "K": None,
              "M": [None, 300], "W": None},
        "Z": 24,
        "E": [0, 1],
        "F": [],
        "C": [2],
        "P": [None, 7],
        "D": 2,
        "A": with_t,
    }
    if with_t:
        m["T"] = 70000
    m["B"] = "code B" if with_t else "code A"
    return m


expected = [
    "interns",
    {
        "strings": ["<module>", "None", "spam and eggs, a longer name", "caf\u00e9"],
        "bytes": [b"", b"\x00\xff"],
        "long_ints": [[1, [0, 1]], [-1, [1]], [0, []], [1, digits(10**30)]],
        "functions": [function(False), function(True)],
        "frozen_functions": {"functools.reduce": 1, "builtins.map": 0},
        "eval_sources": ["1 + 1"],
        "file_sources": [{"path": "/a.py", "source": "x = 1\n"}],
    },
]


def same(a, b):
    """Equality that also compares the order of map keys."""
    if isinstance(a, dict):
        return isinstance(b, dict) and list(a) == list(b) and all(same(a[k], b[k]) for k in a)
    if isinstance(a, list):
        return isinstance(b, list) and len(a) == len(b) and all(same(x, y) for x, y in zip(a, b))
    return type(a) is type(b) and a == b


if not same(items, expected):
    sys.exit(f"decoded interns differ:\n{items!r}\nexpected:\n{expected!r}")
again = b"".join(cbor2.dumps(i) for i in items)
if again != golden:
    sys.exit("re-encoding with cbor2 gives other bytes: the golden is not in shortest form")
print("interns snapshot golden agrees with cbor2")
