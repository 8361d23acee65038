#!/usr/bin/python3
"""Times CPython's ast.parse over the same segments as parser_expressions_bench: the outermost
expressions of the standard library listed in stdlib_expressions.tsv, each parsed on its own
(wrapped in parentheses, as our parser reads them in its parenthesized-expression mode).

Run with Debian's CPython 3.11:  /usr/bin/python3 bench/parser_expressions/ast_parse_time.py
"""

import ast
import base64
import os
import time

HERE = os.path.dirname(os.path.abspath(__file__))
GOLDEN = os.path.join(HERE, "../../src/yarl_python_parser/tests/stdlib_expressions.tsv")


def ranges(text):
    raw = base64.b64decode(text)
    i = 0
    previous = 0

    def varint():
        nonlocal i
        value = shift = 0
        while True:
            b = raw[i]
            i += 1
            value |= (b & 0x7F) << shift
            if not b & 0x80:
                return value
            shift += 7

    while i < len(raw):
        start = previous + varint()
        end = start + varint()
        yield start, end
        previous = end


segments = []
root = None
for line in open(GOLDEN, encoding="utf-8"):
    if line.startswith("#"):
        continue
    fields = line.rstrip("\n").split("\t")
    if fields[0] == "root":
        root = fields[1]
        continue
    if fields[2] == "rejected":
        continue
    data = open(os.path.join(root, fields[0]), "rb").read()
    segments.extend(b"(" + data[s:e] + b")" for s, e in ranges(fields[4]))

total = sum(len(s) - 2 for s in segments)
best = None
for _ in range(3):
    start = time.perf_counter()
    for s in segments:
        ast.parse(s, mode="eval")
    elapsed = time.perf_counter() - start
    best = elapsed if best is None else min(best, elapsed)
print(f"{len(segments)} segments, {total / 1e6:.2f} MB: {best * 1000:.0f} ms, {total / best / 1e6:.2f} MB/s")
