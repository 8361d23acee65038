#!/usr/bin/python3
"""Times CPython's ast.unparse over the expressions BM_GenerateExpressions prints: the outermost
expressions of the standard library listed in stdlib_expressions.tsv, parsed by CPython outside
the timing. Also times repr over the doubles of BM_FloatText.

Run with Debian's CPython 3.11:  /usr/bin/python3 bench/tree_services/unparse_time.py
"""

import ast
import os
import struct
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from stdlib_segments import outermost_segments  # noqa: E402


def parse(segment):
    for prefix, suffix in ((b"(", b")"), (b"(", b",)")):
        try:
            tree = ast.parse(prefix + segment + suffix, mode="eval").body
        except SyntaxError:
            continue
        return tree.elts[0] if suffix == b",)" else tree
    return None


def best_of_3(work):
    best = None
    for _ in range(3):
        start = time.process_time()
        work()
        elapsed = time.process_time() - start
        best = elapsed if best is None else min(best, elapsed)
    return best


def main():
    trees = [t for t in (parse(segment) for segment in outermost_segments()) if t is not None]
    seconds = best_of_3(lambda: [ast.unparse(t) for t in trees])
    print(f"ast.unparse of {len(trees)} expressions: {seconds * 1000:.0f} ms CPU")

    mask = (1 << 64) - 1
    z = 0x9E3779B97F4A7C15
    values = []
    for i in range(1_000_000):
        z = (z + 0x9E3779B97F4A7C15) & mask
        r = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & mask
        r = ((r ^ (r >> 27)) * 0x94D049BB133111EB) & mask
        r ^= r >> 31
        values.append(struct.unpack("<d", struct.pack("<Q", r))[0] if i % 2 else (r % 1_000_001) / 1000.0)
    seconds = best_of_3(lambda: [repr(v) for v in values])
    print(f"repr of {len(values)} doubles: {seconds * 1000:.0f} ms CPU")
    return 0


if __name__ == "__main__":
    sys.exit(main())
