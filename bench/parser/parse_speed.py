#!/usr/bin/python3
"""Parse speed against CPython, in one run: CPython 3.11's ast.parse over every .py file of the
installed standard library (the files read into memory first, single-threaded), then our
parser_bench over the same files; prints both times and the ratio. Times are CPU times of the
process, so that a loaded machine disturbs both sides alike.

    /usr/bin/python3 bench/parser/parse_speed.py [build/release/bin/parser_bench]
"""
import ast
import json
import os
import subprocess
import sys
import time

here = os.path.dirname(os.path.abspath(__file__))
bench = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "..", "build/release/bin/parser_bench")
sys.path.insert(0, os.path.join(here, ".."))
from stdlib_corpus import read_stdlib_sources  # noqa: E402

sources = read_stdlib_sources()
total = sum(len(s) for s in sources)

runs = []
for _ in range(3):
    start = time.process_time()
    for data in sources:
        ast.parse(data)
    runs.append(time.process_time() - start)
cpython = sorted(runs)[1]

result = subprocess.run([bench, "--benchmark_format=json", "--benchmark_repetitions=5",
                         "--benchmark_report_aggregates_only=true"],
                        capture_output=True, text=True, check=True)
report = json.loads(result.stdout)
ours = next(b for b in report["benchmarks"] if b["name"].endswith("_median"))["cpu_time"] / 1000.0

print(f"{len(sources)} files, {total / 1e6:.2f} MB")
print(f"CPython 3.11 ast.parse (median of 3): {cpython:.3f} s, {total / 1e6 / cpython:.2f} MB/s")
print(f"yarl parser (median of 5):           {ours:.3f} s, {total / 1e6 / ours:.2f} MB/s")
print(f"ratio: {cpython / ours:.1f} times faster")
