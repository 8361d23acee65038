#!/usr/bin/python3
"""Times CPython's ast.parse over the same segments as parser_expressions_bench: the outermost
expressions of the standard library listed in stdlib_expressions.tsv, each parsed on its own
(wrapped in parentheses, as our parser reads them in its parenthesized-expression mode).

Run with Debian's CPython 3.11:  /usr/bin/python3 bench/parser_expressions/ast_parse_time.py
"""

import ast
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from stdlib_segments import outermost_segments  # noqa: E402

segments = [b"(" + s + b")" for s in outermost_segments()]

total = sum(len(s) - 2 for s in segments)
best = None
for _ in range(3):
    start = time.perf_counter()
    for s in segments:
        ast.parse(s, mode="eval")
    elapsed = time.perf_counter() - start
    best = elapsed if best is None else min(best, elapsed)
print(f"{len(segments)} segments, {total / 1e6:.2f} MB: {best * 1000:.0f} ms, {total / best / 1e6:.2f} MB/s")
