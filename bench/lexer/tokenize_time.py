#!/usr/bin/python3
"""CPython's tokenize over the same corpus as lexer_bench, for comparison (one process)."""
import io
import os
import sys
import time
import tokenize

root = sys.argv[1] if len(sys.argv) > 1 else "/usr/lib/python3.11"
sources = []
for folder, dirs, files in os.walk(root):
    dirs[:] = [d for d in dirs if d not in ("site-packages", "dist-packages")]
    for name in files:
        if name.endswith(".py"):
            with open(os.path.join(folder, name), "rb") as f:
                sources.append(f.read())
total = sum(len(s) for s in sources)
start = time.perf_counter()
count = 0
for data in sources:
    for _ in tokenize.tokenize(io.BytesIO(data).readline):
        count += 1
elapsed = time.perf_counter() - start
print(f"{len(sources)} files, {total / 1e6:.1f} MB, {count} tokens: {elapsed:.2f} s, "
      f"{total / 1e6 / elapsed:.2f} MB/s")
