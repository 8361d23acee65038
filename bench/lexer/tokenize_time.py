#!/usr/bin/python3
"""CPython's tokenize over the same corpus as lexer_bench, for comparison (one process)."""
import io
import os
import sys
import time
import tokenize

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from stdlib_corpus import read_stdlib_sources  # noqa: E402

sources = read_stdlib_sources(*sys.argv[1:2])
total = sum(len(s) for s in sources)
start = time.perf_counter()
count = 0
for data in sources:
    for _ in tokenize.tokenize(io.BytesIO(data).readline):
        count += 1
elapsed = time.perf_counter() - start
print(f"{len(sources)} files, {total / 1e6:.1f} MB, {count} tokens: {elapsed:.2f} s, "
      f"{total / 1e6 / elapsed:.2f} MB/s")
