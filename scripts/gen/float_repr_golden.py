#!/usr/bin/python3
"""Writes the float and complex repr goldens of the orvik_types tests, with CPython as the oracle.

    /usr/bin/python3 scripts/gen/float_repr_golden.py src/orvik_types/tests/data

The doubles come from a seeded generator that the test reproduces (tests/float_sample.h); the
files hold only CPython's texts, one per line: float_repr.txt for FLOAT_COUNT doubles,
complex_repr.txt for COMPLEX_COUNT (real, imaginary) pairs.
"""
import os
import struct
import sys

FLOAT_COUNT = 100_000
COMPLEX_COUNT = 50_000
MASK = (1 << 64) - 1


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


def sample(rng, i):
    """One double; the mode cycles so that every kind of value is well represented."""
    r = rng.next()
    mode = i % 4
    if mode == 0:  # any bit pattern: NaNs, infinities, subnormals, every exponent
        return from_bits(r)
    if mode == 1:  # exponents around the switch between fixed and scientific forms
        exponent = 1023 - 24 + (r >> 52) % 85
        return from_bits(((r >> 63) << 63) | (exponent << 52) | (r & ((1 << 52) - 1)))
    if mode == 2:  # integers
        return float((r % (1 << 21)) - (1 << 20)) * (1 << ((r >> 32) % 40))
    # short decimals n / 10**k
    n = r % 1_000_001
    k = (r >> 32) % 11
    return n / 10**k


def main():
    out = sys.argv[1]
    rng = SplitMix64(0x0F10A7)
    with open(os.path.join(out, "float_repr.txt"), "w") as f:
        for i in range(FLOAT_COUNT):
            f.write(repr(sample(rng, i)) + "\n")
    rng = SplitMix64(0xC0A1E7)
    with open(os.path.join(out, "complex_repr.txt"), "w") as f:
        for i in range(COMPLEX_COUNT):
            real = sample(rng, i)
            imag = sample(rng, i // 3)
            if i % 7 == 0:
                real = 0.0
            elif i % 11 == 0:
                real = -0.0
            if i % 13 == 0:
                imag = -imag
            f.write(repr(complex(real, imag)) + "\n")


if __name__ == "__main__":
    main()
