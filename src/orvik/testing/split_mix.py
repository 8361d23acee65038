"""The random stream and the digest of the bulk goldens (the Python side of split_mix.h): a
generator draws its inputs from `Rng` exactly as its C++ test draws them, and folds CPython's
answers into 64-bit FNV-1a digests per block of `BLOCK` answers."""

MASK = (1 << 64) - 1
BLOCK = 1000
FNV_START = 0xCBF29CE484222325


class Rng:
    """SplitMix64; `below(n)` is next() % n, `unit()` a double in [0, 1) of 53 bits."""

    def __init__(self, seed):
        self.s = seed & MASK

    def next(self):
        self.s = (self.s + 0x9E3779B97F4A7C15) & MASK
        z = self.s
        z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & MASK
        z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & MASK
        return z ^ (z >> 31)

    def below(self, n):
        return self.next() % n

    def unit(self):
        return (self.next() >> 11) * (1.0 / 9007199254740992.0)

    def uniform(self, a, b):
        return a + (b - a) * self.unit()

    def pick(self, items):
        return items[self.below(len(items))]


def fnv(digest, text):
    """`digest` with the answer line `text` (and a line feed) folded in."""
    for b in text.encode() + b"\n":
        digest = ((digest ^ b) * 0x100000001B3) & MASK
    return digest
