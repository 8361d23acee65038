#!/usr/bin/python3
"""Writes the goldens of the literal tests with CPython's repr as the oracle.

    /usr/bin/python3 literal_golden.py            write data/*.digests
    /usr/bin/python3 literal_golden.py --show KIND CHUNK
                                                  print CPython's texts of one chunk
                                                  (KIND: float, str or bytes)

The values come from seeded generators that the test reproduces (sample.h must stay in step
with this file). Each golden line is the FNV-1a 64 digest of the texts of one chunk of values,
each text followed by a line feed, in hexadecimal: float.digests for FLOAT_COUNT doubles
(repr), str.digests and bytes.digests for STR_COUNT texts and BYTES_COUNT byte strings (repr,
which prefers the single quote).

Characters of the texts are drawn from ranges whose printability is the same in the Unicode
version of this CPython (14.0) and in ours.
"""
import os
import struct
import sys

FLOAT_COUNT = 1_000_000
STR_COUNT = 100_000
BYTES_COUNT = 100_000
CHUNK = 1000
MASK = (1 << 64) - 1

# (first, last) code points, inclusive; must equal kCharRanges in sample.h.
CHAR_RANGES = [
    (0x80, 0x24F), (0x370, 0x4FF), (0x590, 0x6FF), (0x900, 0x97F), (0x1100, 0x11FF),
    (0x2000, 0x206F), (0x2100, 0x21FF), (0x2800, 0x28FF), (0x3000, 0x309F), (0x4E00, 0x9FFF),
    (0xAC00, 0xD7A3), (0xE000, 0xE0FF), (0xFE00, 0xFE0F), (0xFEFF, 0xFEFF), (0xFFF0, 0xFFFF),
    (0x1D400, 0x1D4FF), (0x1F300, 0x1F5FF), (0x40000, 0xDFFFF), (0xE0000, 0xE007F),
    (0xF0000, 0xF00FF), (0x10FFF0, 0x10FFFF),
]


class SplitMix64:
    def __init__(self, seed):
        self.state = seed

    def next(self):
        self.state = (self.state + 0x9E3779B97F4A7C15) & MASK
        z = self.state
        z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & MASK
        z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & MASK
        return z ^ (z >> 31)


def from_bits(bits):
    return struct.unpack("<d", struct.pack("<Q", bits))[0]


def to_bits(x):
    return struct.unpack("<Q", struct.pack("<d", x))[0]


def float_sample(rng, i):
    """One double; the mode cycles so that every kind of value is well represented."""
    r = rng.next()
    mode = i % 6
    if mode == 0:  # any bit pattern: NaNs, infinities, subnormals, every exponent
        return from_bits(r)
    if mode == 1:  # exponents around the switch between fixed and exponent forms
        exponent = 1023 - 24 + (r >> 52) % 85
        return from_bits(((r >> 63) << 63) | (exponent << 52) | (r & ((1 << 52) - 1)))
    if mode == 2:  # integers
        return float((r % (1 << 21)) - (1 << 20)) * (1 << ((r >> 32) % 40))
    if mode == 3:  # short decimals n / 10**k
        n = r % 1_000_001
        k = (r >> 32) % 11
        return n / 10**k
    if mode == 4:  # a few units in the last place beside an integer (0.9999999999999999)
        n = 1 + (r % 64 if (r >> 40) % 2 else r % (1 << 53))
        delta = 1 + (r >> 56) % 3
        bits = to_bits(float(n))
        bits = bits - delta if (r >> 62) % 2 else bits + delta
        x = from_bits(bits)
        return -x if (r >> 63) else x
    # subnormals and the smallest normals
    return from_bits(((r >> 63) << 63) | (((r >> 52) % 3) << 52) | (r & ((1 << 52) - 1)))


def char_sample(rng):
    r = rng.next()
    mode = r % 10
    v = r >> 8
    if mode < 4:  # printable ASCII, quotes and backslashes often
        return "'\"\\"[v % 3] if mode == 0 else chr(0x20 + v % 95)
    if mode == 4:  # controls
        return chr(0x7F) if v % 33 == 32 else chr(v % 32)
    lo, hi = CHAR_RANGES[v % len(CHAR_RANGES)]
    return chr(lo + (v >> 8) % (hi - lo + 1))


def str_sample(rng):
    n = rng.next() % 25
    return "".join(char_sample(rng) for _ in range(n))


def bytes_sample(rng):
    n = rng.next() % 25
    out = bytearray()
    for _ in range(n):
        r = rng.next()
        mode = r % 10
        v = r >> 8
        if mode < 5:
            out.append(0x20 + v % 95)
        elif mode == 5:
            out.append(b"'\"\\"[v % 3])
        else:
            out.append(v % 256)
    return bytes(out)


def texts(kind):
    if kind == "float":
        rng = SplitMix64(0x5EED_F10A7)
        return (repr(float_sample(rng, i)) for i in range(FLOAT_COUNT))
    if kind == "str":
        rng = SplitMix64(0x5EED_57A)
        return (repr(str_sample(rng)) for _ in range(STR_COUNT))
    rng = SplitMix64(0x5EED_B17E5)
    return (repr(bytes_sample(rng)) for _ in range(BYTES_COUNT))


def fnv(h, data):
    for b in data:
        h = ((h ^ b) * 0x100000001B3) & MASK
    return h


def digests(kind):
    out, h, n = [], 0xCBF29CE484222325, 0
    for text in texts(kind):
        h = fnv(h, text.encode("utf-8") + b"\n")
        n += 1
        if n == CHUNK:
            out.append(f"{h:016x}")
            h, n = 0xCBF29CE484222325, 0
    if n:
        out.append(f"{h:016x}")
    return out


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "--show":
        kind, chunk = sys.argv[2], int(sys.argv[3])
        for i, text in enumerate(texts(kind)):
            if i // CHUNK == chunk:
                print(text)
        return
    here = os.path.dirname(os.path.abspath(__file__))
    for kind in ("float", "str", "bytes"):
        with open(os.path.join(here, "data", f"{kind}.digests"), "w") as f:
            f.write("\n".join(digests(kind)) + "\n")


if __name__ == "__main__":
    main()
