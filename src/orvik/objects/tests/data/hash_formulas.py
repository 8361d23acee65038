#!/usr/bin/python3
"""Prints the Python-level hashes that the hash formulas give, for the table of
object_protocols_test.cpp (HashesFollowTheirFormulas): SipHash-1-3 with both keys zero, written
here from its definition and checked first against CPython's bytes hash under PYTHONHASHSEED=0
(the same digest).

- str: the digest of the UTF-8 bytes and one byte 0xFF;
- bytes: the digest of the length (8 bytes, little-endian) and the bytes;
- tuple: the digest of the items' hashes, 8 bytes little-endian each;
- frozenset: the XOR of the elements' stored hash words (the complements of their hashes);
- slice: the digest of presence word and value for start, stop and step;
- a digest of -1 is reported as -2.

Run: /usr/bin/python3 hash_formulas.py"""
import os
import struct
import subprocess
import sys

M = (1 << 64) - 1


def rotl(x, b):
    return ((x << b) | (x >> (64 - b))) & M


def siphash13(data):
    v0, v1, v2, v3 = 0x736F6D6570736575, 0x646F72616E646F6D, 0x6C7967656E657261, 0x7465646279746573

    def sip_round():
        nonlocal v0, v1, v2, v3
        v0 = (v0 + v1) & M; v1 = rotl(v1, 13) ^ v0; v0 = rotl(v0, 32)
        v2 = (v2 + v3) & M; v3 = rotl(v3, 16) ^ v2
        v0 = (v0 + v3) & M; v3 = rotl(v3, 21) ^ v0
        v2 = (v2 + v1) & M; v1 = rotl(v1, 17) ^ v2; v2 = rotl(v2, 32)

    whole = len(data) - len(data) % 8
    for i in range(0, whole, 8):
        m = struct.unpack("<Q", data[i:i + 8])[0]
        v3 ^= m; sip_round(); v0 ^= m
    last = (len(data) & 0xFF) << 56
    for i, c in enumerate(data[whole:]):
        last |= c << (8 * i)
    v3 ^= last; sip_round(); v0 ^= last
    v2 ^= 0xFF
    for _ in range(3):
        sip_round()
    return (v0 ^ v1 ^ v2 ^ v3) & M


def python_hash(word):
    signed = word - (1 << 64) if word >= 1 << 63 else word
    return -2 if signed == -1 else signed


def le64(n):
    return struct.pack("<Q", n & M)


def str_hash(text):
    return python_hash(siphash13(text.encode() + b"\xff"))


def bytes_hash(data):
    return python_hash(siphash13(le64(len(data)) + data))


def tuple_hash(*hashes):
    return python_hash(siphash13(b"".join(le64(h) for h in hashes)))


def frozenset_hash(*hashes):
    x = 0
    for h in hashes:
        x ^= ~h & M
    return python_hash(x)


def slice_hash(*parts):
    message = b""
    for p in parts:
        message += le64(0) if p is None else le64(1) + le64(p)
    return python_hash(siphash13(message))


# The digest is CPython's bytes hash under a zero seed (its empty input is special-cased to 0).
check = "import sys; print([hash(b) for b in (b'a', b'abc', b'0123456789abcdef!')])"
cpython = subprocess.run([sys.executable, "-c", check], env={**os.environ, "PYTHONHASHSEED": "0"},
                         capture_output=True, text=True, check=True).stdout.strip()
assert cpython == str([python_hash(siphash13(b)) for b in (b"a", b"abc", b"0123456789abcdef!")]), cpython

rows = [
    ("hash('')", str_hash("")),
    ("hash('abc')", str_hash("abc")),
    ("hash(''.join(['ab', 'c']))", str_hash("abc")),
    ("hash('\\u00e9t\\u00e9')", str_hash("\u00e9t\u00e9")),
    ("hash('a' * 20)", str_hash("a" * 20)),
    ("hash(b'')", bytes_hash(b"")),
    ("hash(b'abc')", bytes_hash(b"abc")),
    ("hash(())", tuple_hash()),
    ("hash((1, 2))", tuple_hash(1, 2)),
    ("hash((-1,))", tuple_hash(-2)),
    ("hash(('abc', ()))", tuple_hash(str_hash("abc"), tuple_hash())),
    ("hash(frozenset())", frozenset_hash()),
    ("hash(frozenset({1, 2}))", frozenset_hash(1, 2)),
    ("hash(frozenset({'abc'}))", frozenset_hash(str_hash("abc"))),
    ("hash(frozenset({0}))", -2),
    ("hash(Slicer()[1:2])", slice_hash(1, 2, None)),
    ("hash(Slicer()[:-3:2])", slice_hash(None, -3, 2)),
    ("hash(-1)", -2),
    ("hash(Slicer()[1:2]) == hash(Slicer()[1:2:None])", True),
    ("hash(7.0)", 7),
    ("hash(1 + 1j)", 1000004),
]
for expression, value in rows:
    print(f'        {{"{expression}", "{value}"}},')
