#!/usr/bin/python3
"""CPython 3.11's C-accelerated json over the document of json_bench.cpp: the median of five
runs of loads, dumps and dumps(indent=2), in milliseconds.

    /usr/bin/python3 bench/json/cpython_json.py"""
import json
import pathlib
import statistics
import sys
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from document import document  # noqa: E402

text = document()
value = json.loads(text)
assert json.dumps(value) == text
print(f"document: {len(text) / 1e6:.1f} MB, {len(value)} records")
for name, f in [("loads", lambda: json.loads(text)), ("dumps", lambda: json.dumps(value)),
                ("dumps indent=2", lambda: json.dumps(value, indent=2))]:
    times = []
    for _ in range(5):
        t = time.perf_counter()
        f()
        times.append((time.perf_counter() - t) * 1000)
    print(f"{name}: {statistics.median(times):.0f} ms")
